// pspectrum(x, K, r[, w]): averaged power spectrum of x, one row per bin,
//   P[c] = (1 / K) Σ_k |DFT(w · segment_k(x))[c]|²
// over K segments overlapping by the fraction r, window type w (1 if absent).
#include "functions/spectral/spectral_engine.h"
#include "pack/entry.h"

namespace pack {

Anyval* pspectrum_impl(UfnCallContext* c, const aMatrix* x, const aComplex* K, const aComplex* r,
                       const aComplex* w) {
    return averaged_spectrum_engine(c, x, x, K, r, kPowerSpectrum, w);
}

namespace {
// Tags 4 and 16 of every argument are refused before any kind is tested.
constexpr Arity pspectrum_arity{.min = 3,
                                .kinds = {Kind::Vector, Kind::Scalar, Kind::Scalar, Kind::Scalar},
                                .defaults = {{}, {}, {}, 1.0},
                                .context_pass_first = true};
}  // namespace

}  // namespace pack

PACK_VARIADIC_ENTRY(pspectrum, pack::pspectrum_impl, pack::pspectrum_arity)
