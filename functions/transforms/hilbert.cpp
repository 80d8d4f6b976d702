// hilbert(M): the discrete Hilbert transform of every column, plus the
// column's mean (Oppenheim and Schafer, "Discrete-Time Signal Processing",
// sec. 12.4): bin k of the DFT is multiplied by -i for 1 <= k < N/2 and by
// +i for N/2 <= k < N, bin 0 is kept, and the inverse DFT's real part is
// the result; cos(2πm/N) becomes sin(2πm/N), a constant stays as it is.
// The forward and the inverse unitary transforms cancel their scales.
#include "functions/transforms/transform_columns.h"
#include "pack/entry.h"

namespace pack {
namespace {

// out = X with bins 1 .. N-1 turned by -i, (a, b) -> (b, -a), below N/2
// and by +i, (a, b) -> (-b, a), from N/2 on.
void quadrature(ColumnRef X, int64_t N, double* re, double* im) {
    re[0] = X.re_at(0);
    im[0] = X.im_at(0);
    for (int64_t k = 1; k < N; ++k) {
        const double a = X.re_at(k), b = X.im_at(k);
        if (2 * k < N) {
            re[k] = b;
            im[k] = -a;
        } else {
            re[k] = -b;
            im[k] = a;
        }
    }
}

}  // namespace

Anyval* hilbert_impl(UfnCallContext* c, const aMatrix* M) {
    const int64_t N = M->rows;
    // The column goes in real (no imaginary array); the turned spectrum
    // is complex.
    return transform_real_columns(
        c, M, Work::Real, Work::Complex,
        [&](int col, const aMatrix* x, const aMatrix* s, double* out) -> Anyval* {
            copy_part(x->re, re_column(M, col), N);
            {
                Temp X(c);
                if (Anyval* e = fourier(c, x, -1, X)) return e;
                quadrature(column_ref(X.matrix(), 0), N, s->re, s->im);
            }
            Temp Y(c);
            if (Anyval* e = fourier(c, s, 1, Y)) return e;
            copy_part(out, Y.matrix()->re, N);
            return nullptr;
        });
}

}  // namespace pack

Anyval* hilbert_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::hilbert_impl, pack::Kind::Array>(c, m);
}
