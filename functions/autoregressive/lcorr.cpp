// lcorr(x, y): the normalised cross-correlation of two real vectors of
// equal length at lags 0 .. N-1, y being the shifted vector.
#include "functions/autoregressive/lag_correlation_engine.h"
#include "pack/entry.h"

namespace pack {

Anyval* lcorr_impl(UfnCallContext* c, const aMatrix* x, const aMatrix* y) {
    return lag_correlation_engine(c, x, y, kLagCorrelation);
}

}  // namespace pack

Anyval* lcorr_entry(UfnCallContext* c, const Anyval* x, const Anyval* y) {
    return pack::plain_entry<pack::lcorr_impl, pack::Kind::Vector, pack::Kind::Vector>(c, x, y);
}
