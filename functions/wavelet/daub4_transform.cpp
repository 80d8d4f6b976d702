// Periodic Daubechies-4 wavelet pyramid (Daubechies 1988; Press et al.,
// "Numerical Recipes", sec. 13.10): each level of length n splits its input
// into n/2 smooth and n/2 detail coefficients with the four-tap filters
// wrapping around modulo n, and goes on with the smooth half; the inverse
// runs the transposed (orthogonal) filters from the coarsest level up.
// Layout of a transformed column: rows 0, 1 the coarsest smooth values,
// then the details of the levels of length 4, 8, ..., N.
#include "functions/wavelet/daub4_transform.h"

#include <algorithm>
#include <cstdint>

#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/memory.h"

namespace pack {
namespace {

// (1 + √3)/(4√2), (3 + √3)/(4√2), (3 - √3)/(4√2), (1 - √3)/(4√2) to 15
// significant digits, the same four values in both directions.
constexpr double C0 = 0.482962913144534;
constexpr double C1 = 0.836516303737808;
constexpr double C2 = 0.224143868042013;
constexpr double C3 = -0.12940952255126;

// One forward level on a[0 .. n-1] into y[0 .. n-1]:
//   s_k = C0 a[2k] + C1 a[2k+1] + C2 a[2k+2] + C3 a[2k+3],
//   d_k = C3 a[2k] - C2 a[2k+1] + C1 a[2k+2] - C0 a[2k+3]  (indices mod n),
// s_k at k and d_k at n/2 + k.
void forward_level(const double* a, int64_t n, double* y) {
    const int64_t h = n / 2;
    const auto level = [&](int64_t k, long double a0, long double a1, long double a2,
                           long double a3) {
        y[k] = double(C0 * a0 + C1 * a1 + C2 * a2 + C3 * a3);
        y[h + k] = double(C3 * a0 - C2 * a1 + C1 * a2 - C0 * a3);
    };
    for (int64_t k = 0; k + 1 < h; ++k) level(k, a[2 * k], a[2 * k + 1], a[2 * k + 2], a[2 * k + 3]);
    level(h - 1, a[n - 2], a[n - 1], a[0], a[1]);
}

// One inverse level: w[0 .. n-1] interleaves the smooth and the detail
// halves (w[2j] smooth j, w[2j+1] detail j); into y[0 .. n-1]
//   y[2i]   = C0 w[2i] + C1 w[2i-1] + C2 w[2i-2] + C3 w[2i+1],
//   y[2i+1] = C1 w[2i] - C2 w[2i+1] - C0 w[2i-1] + C3 w[2i-2]  (indices mod n).
void inverse_level(const double* w, int64_t n, double* y) {
    const auto level = [&](int64_t i, long double w0, long double w1, long double wm1,
                           long double wm2) {
        y[2 * i] = double(C0 * w0 + C1 * wm1 + C2 * wm2 + C3 * w1);
        y[2 * i + 1] = double(C1 * w0 - C2 * w1 - C0 * wm1 + C3 * wm2);
    };
    level(0, w[0], w[1], w[n - 1], w[n - 2]);
    for (int64_t i = 1; i < n / 2; ++i) level(i, w[2 * i], w[2 * i + 1], w[2 * i - 1], w[2 * i - 2]);
}

// The pyramid on one column y[0 .. N-1] (holding the input), with the
// working array a of N doubles.
void forward_column(double* y, double* a, int64_t N) {
    for (int64_t n = N; n > 2; n /= 2) {
        std::copy_n(y, n, a);
        forward_level(a, n, y);
    }
}

void inverse_column(double* y, double* a, int64_t N) {
    for (int64_t n = 4; n <= N; n *= 2) {
        const int64_t h = n / 2;
        for (int64_t j = 0; j < h; ++j) {
            a[2 * j] = y[j];
            a[2 * j + 1] = y[h + j];
        }
        inverse_level(a, n, y);
    }
}

}  // namespace

bool is_pow2_at_least_4(int n) { return n > 3 && (n & (n - 1)) == 0; }

Anyval* daub4_transform(UfnCallContext* c, const aMatrix* M, int dir) {
    Checks k(c);
    k.real(M, 1).not_nested(M, 1).when([M] { return !is_pow2_at_least_4(M->rows); },
                                       "length must be power of 2, at least 4", 1);
    if (k.failed()) return k.error();

    const int64_t N = M->rows, J = M->cols;
    Temp result(c, as_any(work_matrix(c, N, J, false, false)));
    if (!result.get()) return out_of_memory();
    OwnedBuffer<double> a{uint64_t(N)};
    if (!a) return out_of_memory();
    const aMatrix* r = result.matrix();

    for (int col = 0; col < J; ++col) {
        double* y = column_of(r->re, r->ld, col);
        copy_part(y, re_column(M, col), N);
        if (dir == 1)
            forward_column(y, a.get(), N);
        else
            inverse_column(y, a.get(), N);
    }
    return result.take();
}

}  // namespace pack
