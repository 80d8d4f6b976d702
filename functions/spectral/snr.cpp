// snr(x, y, K, r[, w]): signal-to-noise ratio per bin from the coherence C
// of x and y (as in coherence): C / (1 - C). A bin of coherence exactly 1
// divides by zero and ends the call with "singularity".
#include "functions/spectral/spectral_engine.h"
#include "pack/entry.h"

namespace pack {

Anyval* snr_impl(UfnCallContext* c, const aMatrix* x, const aMatrix* y, const aComplex* K,
                 const aComplex* r, const aComplex* w) {
    return averaged_spectrum_engine(c, x, y, K, r, kSignalToNoise, w);
}

namespace {
constexpr Arity snr_arity{4,
                          {Kind::Vector, Kind::Vector, Kind::Scalar, Kind::Scalar, Kind::Scalar},
                          {{}, {}, {}, {}, 1.0}};
}  // namespace

}  // namespace pack

PACK_VARIADIC_ENTRY(snr, pack::snr_impl, pack::snr_arity)
