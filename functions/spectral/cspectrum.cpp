// cspectrum(x, y, K, r[, w]): averaged cross spectrum of x and y, one row
// per bin, S[c] = (1 / K) Σ_k X_k[c] conj(Y_k[c]), X_k and Y_k the DFTs of
// the k-th windowed segments (window type w, 1 if absent); always complex.
#include "functions/spectral/spectral_engine.h"
#include "pack/entry.h"

namespace pack {

Anyval* cspectrum_impl(UfnCallContext* c, const aMatrix* x, const aMatrix* y, const aComplex* K,
                       const aComplex* r, const aComplex* w) {
    return averaged_spectrum_engine(c, x, y, K, r, kCrossSpectrum, w);
}

namespace {
constexpr Arity cspectrum_arity{
    4,
    {Kind::Vector, Kind::Vector, Kind::Scalar, Kind::Scalar, Kind::Scalar},
    {{}, {}, {}, {}, 1.0}};
}  // namespace

}  // namespace pack

PACK_VARIADIC_ENTRY(cspectrum, pack::cspectrum_impl, pack::cspectrum_arity)
