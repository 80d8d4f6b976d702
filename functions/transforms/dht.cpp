// dht(M): the discrete Hartley transform of every column (Bracewell 1983),
// normalised by 1/N:
//   H[k] = (1/N) Σ_m x[m] cas(2πkm/N),  cas θ = cos θ + sin θ,
// read off the host's unitary DFT X of the column (exponent sign +1):
// H[k] = (Re X[k] + Im X[k]) / √N.
#include <cmath>

#include "functions/transforms/transform_columns.h"
#include "pack/entry.h"

namespace pack {

Anyval* dht_impl(UfnCallContext* c, const aMatrix* M) {
    const int64_t N = M->rows;
    return transform_real_columns(
        c, M, Work::Complex, Work::None,
        [&](int col, const aMatrix* w, const aMatrix*, double* out) -> Anyval* {
            // The imaginary parts are zeros (pure_real passed), copied as given.
            copy_part(w->re, re_column(M, col), N);
            copy_part(w->im, im_column(M, col), N);
            Temp X(c);
            if (Anyval* e = fourier(c, w, 1, X)) return e;
            const ColumnRef f = column_ref(X.matrix(), 0);
            const long double scale = 1.0L / std::sqrt(static_cast<long double>(X.matrix()->rows));
            for (int64_t i = 0; i < N; ++i)
                out[i] = double((static_cast<long double>(f.re_at(i)) + f.im_at(i)) * scale);
            return nullptr;
        });
}

}  // namespace pack

Anyval* dht_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::dht_impl, pack::Kind::Array>(c, m);
}
