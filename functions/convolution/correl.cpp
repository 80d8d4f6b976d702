// correl(A, B): the cross-correlation sum_m a[m + k] conj(b[m]) of each column
// pair at every lag k, lags 0 and up first, then the negative lags, via the DFT.
#include "numeric/fft_corr_engine.h"
#include "pack/entry.h"

Anyval* correl_entry(UfnCallContext* c, const Anyval* a, const Anyval* b) {
    return pack::plain_entry<pack::corr_engine_impl<pack::kCorrelate>, pack::Kind::Array,
                             pack::Kind::Array>(c, a, b);
}
