// coherence(x, y, K, r[, w]): magnitude-squared coherence per bin,
//   C[c] = |Σ_k X_k conj(Y_k)|² / (Σ_k |X_k|² · Σ_k |Y_k|²),
// 0 where either sum of squares is 0; segments as in cspectrum.
#include "functions/spectral/spectral_engine.h"
#include "pack/entry.h"

namespace pack {

Anyval* coherence_impl(UfnCallContext* c, const aMatrix* x, const aMatrix* y, const aComplex* K,
                       const aComplex* r, const aComplex* w) {
    return averaged_spectrum_engine(c, x, y, K, r, kCoherence, w);
}

namespace {
constexpr Arity coherence_arity{
    4,
    {Kind::Vector, Kind::Vector, Kind::Scalar, Kind::Scalar, Kind::Scalar},
    {{}, {}, {}, {}, 1.0}};
}  // namespace

}  // namespace pack

PACK_VARIADIC_ENTRY(coherence, pack::coherence_impl, pack::coherence_arity)
