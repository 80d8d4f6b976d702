// idht(M): the inverse of dht, column by column, unscaled:
//   y[m] = Σ_k H[k] cas(2πkm/N).
// The Hartley values split into the even and odd parts of a Hermitian
// spectrum, X[k] = E[k] + i O[k] with E = (H[k] + H[N-k])/2 and
// O = (H[k] - H[N-k])/2; the host's unitary inverse DFT of X times √N is y.
#include <cmath>

#include "functions/transforms/transform_columns.h"
#include "pack/entry.h"

namespace pack {
namespace {

// X[0] = H[0]; X[k] = E + iO and X[N-k] = E - iO for k = 1 .. ⌊N/2⌋, in
// that order, so that for even N the middle bin ends as H[N/2] - 0i.
void hermitian_from_hartley(const double* h, int64_t N, double* re, double* im) {
    re[0] = h[0];
    im[0] = 0.0;
    for (int64_t k = 1; k <= N / 2; ++k) {
        const long double a = h[k], b = h[N - k];
        const double E = double((a + b) * 0.5L), O = double((a - b) * 0.5L);
        re[k] = E;
        im[k] = O;
        re[N - k] = E;
        im[N - k] = -O;
    }
}

}  // namespace

Anyval* idht_impl(UfnCallContext* c, const aMatrix* M) {
    const int64_t N = M->rows;
    const long double scale = std::sqrt(static_cast<long double>(N));
    return transform_real_columns(
        c, M, Work::Complex, Work::None,
        [&](int col, const aMatrix* w, const aMatrix*, double* out) -> Anyval* {
            if (const double* h = re_column(M, col)) {
                hermitian_from_hartley(h, N, w->re, w->im);
            } else {
                copy_part(w->re, nullptr, N);
                copy_part(w->im, nullptr, N);
            }
            Temp Y(c);
            if (Anyval* e = fourier(c, w, -1, Y)) return e;
            const ColumnRef y = column_ref(Y.matrix(), 0);
            for (int64_t i = 0; i < N; ++i) out[i] = double(scale * y.re_at(i));
            return nullptr;
        });
}

}  // namespace pack

Anyval* idht_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::idht_impl, pack::Kind::Array>(c, m);
}
