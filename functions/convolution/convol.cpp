// convol(A, B): the full linear convolution of each column of A with the same
// column of B, rows(A) + rows(B) - 1 values per column, by fast convolution.
#include "numeric/fft_corr_engine.h"
#include "pack/entry.h"

Anyval* convol_entry(UfnCallContext* c, const Anyval* a, const Anyval* b) {
    return pack::plain_entry<pack::corr_engine_impl<pack::kConvolve>, pack::Kind::Array,
                             pack::Kind::Array>(c, a, b);
}
