// plcorr(x): the partial autocorrelation of a real vector at lags
// 0 .. N-1, from its normalised autocorrelation by Durbin-Levinson.
#include "functions/autoregressive/lag_correlation_engine.h"
#include "pack/entry.h"

namespace pack {

Anyval* plcorr_impl(UfnCallContext* c, const aMatrix* x) {
    return lag_correlation_engine(c, x, x, kPartialAutocorrelation);
}

}  // namespace pack

Anyval* plcorr_entry(UfnCallContext* c, const Anyval* x) {
    return pack::plain_entry<pack::plcorr_impl, pack::Kind::Vector>(c, x);
}
