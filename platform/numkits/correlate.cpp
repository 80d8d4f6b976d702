// imguniv_correlate: the two-dimensional correlation of A with B, of A's
// size, B's element (r0, c0) lying on the output element.
//
// Only the rows and columns of B that can meet A take part (offsets within
// A's extent), so a kernel larger than A costs no more than one of twice
// A's size. Small kernels are summed directly: one multiply-add down a
// column of A per kernel element and output column. Large ones go through
// the circular correlation G of both arrays zero-padded so far that no
// offset of the output wraps onto another of the linear correlation, with
// real-to-complex transforms (FFTW): DFT(G) = DFT(A) conj(DFT(B)), and
// C(i, j) = G(i - r0, j - c0) modulo the padded sizes. Both ways give the
// same sums up to rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include <fftw3.h>

#include "host/numkits.h"
#include "platform/fftw_guard.h"
#include "platform/numkits/numkits_test.h"
#include "platform/numkits/records.h"
#include "platform/numkits/work_memory.h"

namespace {

using numkits_detail::WorkArray;

int g_method = 0;   // test hook: 0 by cost, 1 direct, 2 FFT

// The rows (or columns) of a kernel of n that can meet an array of extent
// m: those whose offset u - (n - 1) / 2 lies within -(m - 1) .. m - 1.
struct Span {
    int64_t first;
    int64_t count;
    int64_t centre;   // the kernel's centre, counted from first
};

Span reach(int64_t m, int64_t n) {
    const int64_t centre = (n - 1) / 2;
    const int64_t first = std::max<int64_t>(0, centre - (m - 1));
    const int64_t last = std::min<int64_t>(n - 1, centre + m - 1);
    return Span{first, last - first + 1, centre - first};
}

struct Plane {
    const double* data;
    int64_t rows;
    int64_t cols;
    double at(int64_t r, int64_t c) const { return data[c * rows + r]; }
};

// y[i] += w x[i] for i < n; four at a time, which the compiler turns into
// vector operations.
void axpy(double w, const double* __restrict x, double* __restrict y, int64_t n) {
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        y[i] += w * x[i];
        y[i + 1] += w * x[i + 1];
        y[i + 2] += w * x[i + 2];
        y[i + 3] += w * x[i + 3];
    }
    for (; i < n; ++i) y[i] += w * x[i];
}

// The direct sums, column of C by column: C(:, j) += B(u, v) A(: + s, col).
void correlate_direct(const Plane& a, const Plane& b, const Span& ur, const Span& vr,
                      double* c) {
    const int64_t ra = a.rows, ka = a.cols;
    std::fill(c, c + ra * ka, 0.0);
    for (int64_t j = 0; j < ka; ++j) {
        double* cj = c + j * ra;
        for (int64_t v = 0; v < vr.count; ++v) {
            const int64_t col = j + v - vr.centre;
            if (col < 0 || col >= ka) continue;
            const double* acol = a.data + col * ra;
            for (int64_t u = 0; u < ur.count; ++u) {
                const int64_t s = u - ur.centre;
                const int64_t i0 = std::max<int64_t>(0, -s), i1 = std::min(ra, ra - s);
                axpy(b.at(ur.first + u, vr.first + v), acol + i0 + s, cj + i0, i1 - i0);
            }
        }
    }
}

// The smallest n' >= n whose only prime factors are 2, 3, 5 and 7, the
// lengths FFTW transforms fastest.
int64_t fast_length(int64_t n) {
    int64_t best = INT64_MAX;
    for (int64_t p2 = 1; p2 < 2 * n; p2 *= 2)
        for (int64_t p3 = p2; p3 < 2 * n; p3 *= 3)
            for (int64_t p5 = p3; p5 < 2 * n; p5 *= 5)
                for (int64_t p7 = p5; p7 < 2 * n; p7 *= 7)
                    if (p7 >= n && p7 < best) best = p7;
    return best;
}

// Work of the correlation through transforms of n real points, in units of
// one multiply-add of the direct sums: measured, the three transforms and
// the product of the spectra take about 4.5 n log2 n, planning about 2e5.
double transform_cost(double n) { return 4.5 * n * std::log2(std::max(n, 2.0)) + 2e5; }

// The padded length of one dimension: the circular correlation at offsets
// -centre .. m - 1 - centre must not wrap onto any nonzero offset of the
// linear one, -(count - 1) .. m - 1.
int64_t padded_length(int64_t m, const Span& s) {
    return fast_length(m + std::max(s.centre, s.count - 1 - s.centre));
}

// The planner is not reentrant; plans are made and destroyed under one lock.
std::mutex& planner_lock() {
    static std::mutex m;
    return m;
}

class Plan {
public:
    explicit Plan(fftw_plan p) : p_(p) {}
    ~Plan() {
        if (!p_) return;
        std::lock_guard<std::mutex> g(planner_lock());
        fftw_destroy_plan(p_);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    fftw_plan get() const { return p_; }

private:
    fftw_plan p_;
};

constexpr uint64_t kAlign = 64;   // bytes: any SIMD width FFTW uses

// x is one padded plane: nc columns of `stride` doubles, the first `rows`
// of each column from p (columns beyond p's are zero).
void load_padded(double* x, int64_t stride, int64_t nc, const Plane& p, int64_t first_row,
                 int64_t rows, int64_t first_col, int64_t cols) {
    for (int64_t j = 0; j < nc; ++j) {
        double* col = x + j * stride;
        int64_t filled = 0;
        if (j < cols) {
            const double* src = p.data + (first_col + j) * p.rows + first_row;
            std::copy(src, src + rows, col);
            filled = rows;
        }
        std::fill(col + filled, col + stride, 0.0);
    }
}

_numkit_errcode correlate_fft(const Plane& a, const Plane& b, const Span& ur, const Span& vr,
                              int64_t nr, int64_t nc, double* c) {
    // In-place real-to-complex layout: a column of nr reals padded to the
    // 2 (nr / 2 + 1) doubles of its nr / 2 + 1 complex coefficients.
    const int64_t half = nr / 2 + 1, stride = 2 * half;
    const int64_t plane = (nc * stride + 7) / 8 * 8;   // whole multiples of kAlign
    WorkArray<double> work{uint64_t(2 * plane) + kAlign / sizeof(double)};
    if (!work) return NUMKIT_OUT_OF_MEMORY;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(work.get());
    double* x = reinterpret_cast<double*>((raw + kAlign - 1) / kAlign * kAlign);
    double* y = x + plane;
    auto* xf = reinterpret_cast<fftw_complex*>(x);
    auto* yf = reinterpret_cast<fftw_complex*>(y);

    // FFTW's own work memory for both plans must be there before it plans.
    if (!fftw_guard::room_for_transform(2 * uint64_t(std::max(nr, nc)))) return NUMKIT_OUT_OF_MEMORY;
    // FFTW_ESTIMATE leaves the arrays alone while planning. FFTW's arrays
    // are row-major: a column-major nr x nc array is nc x nr to it.
    fftw_plan fp = nullptr, bp = nullptr;
    {
        std::lock_guard<std::mutex> g(planner_lock());
        fp = fftw_plan_dft_r2c_2d(int(nc), int(nr), x, xf, FFTW_ESTIMATE);
        bp = fftw_plan_dft_c2r_2d(int(nc), int(nr), xf, x, FFTW_ESTIMATE);
    }
    const Plan forward(fp), backward(bp);
    if (!fp || !bp) return NUMKIT_OUT_OF_MEMORY;

    load_padded(x, stride, nc, a, 0, a.rows, 0, a.cols);
    load_padded(y, stride, nc, b, ur.first, ur.count, vr.first, vr.count);
    // Same size, alignment and layout as the planned arrays.
    fftw_execute_dft_r2c(fp, x, xf);
    fftw_execute_dft_r2c(fp, y, yf);
    // The unnormalised inverse gains nr nc; the scale goes in here.
    const double scale = 1.0 / (double(nr) * double(nc));
    for (int64_t k = 0; k < nc * half; ++k) {
        const double xr = xf[k][0], xi = xf[k][1], yr = yf[k][0], yi = yf[k][1];
        xf[k][0] = (xr * yr + xi * yi) * scale;
        xf[k][1] = (xi * yr - xr * yi) * scale;
    }
    fftw_execute_dft_c2r(bp, xf, x);

    const int64_t ra = a.rows, ka = a.cols;
    for (int64_t j = 0; j < ka; ++j) {
        const int64_t dc = (j - vr.centre + nc) % nc;
        const double* g = x + dc * stride;
        double* cj = c + j * ra;
        for (int64_t i = 0; i < ra; ++i) cj[i] = g[(i - ur.centre + nr) % nr];
    }
    return NUMKIT_OK;
}

}  // namespace

_numkit_errcode imguniv_correlate(const _univ_mat* a, const _univ_mat* b, int options,
                                  UfnCallContext* /*context*/, _univ_mat* c) {
    using numkits_detail::holds_storage;
    if (!a || !b || !c || !holds_storage(a) || !holds_storage(b) || !holds_storage(c))
        return NUMKIT_BAD_DIMENSIONS;
    if (c->rows != a->rows || c->cols != a->cols) return NUMKIT_SIZE_MISMATCH;
    if (a->type != UNIV_DOUBLE || b->type != UNIV_DOUBLE || c->type != UNIV_DOUBLE || options != 0)
        return NUMKIT_BAD_ARGUMENT;
    // C is written while A and B are still read.
    if (c->data == a->data || c->data == b->data) return NUMKIT_BAD_ARGUMENT;

    const Plane pa{static_cast<const double*>(a->data), a->rows, a->cols};
    const Plane pb{static_cast<const double*>(b->data), b->rows, b->cols};
    const Span ur = reach(pa.rows, pb.rows), vr = reach(pa.cols, pb.cols);
    double* out = static_cast<double*>(c->data);

    const int64_t nr = padded_length(pa.rows, ur), nc = padded_length(pa.cols, vr);
    const double direct = double(pa.rows) * double(pa.cols) * double(ur.count) * double(vr.count);
    // FFTW takes its sizes as int.
    const bool fft_possible = nr <= INT32_MAX / 2 && nc <= INT32_MAX / 2;
    bool use_fft = fft_possible && transform_cost(double(nr) * double(nc)) < direct;
    if (g_method != 0) use_fft = fft_possible && g_method == 2;
    if (!use_fft) {
        correlate_direct(pa, pb, ur, vr, out);
        return NUMKIT_OK;
    }
    return correlate_fft(pa, pb, ur, vr, nr, nc, out);
}

namespace numkits_test {

void correlate_method(int method) { g_method = method; }

}  // namespace numkits_test
