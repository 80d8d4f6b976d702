// covar(A, B): the cross-covariance of each column pair (their means removed)
// at every lag, in correl's order of lags, via the DFT.
#include "numeric/fft_corr_engine.h"
#include "pack/entry.h"

Anyval* covar_entry(UfnCallContext* c, const Anyval* a, const Anyval* b) {
    return pack::plain_entry<pack::corr_engine_impl<pack::kCovariance>, pack::Kind::Array,
                             pack::Kind::Array>(c, a, b);
}
