// deconvol(A, B): the q of rows(A) - rows(B) + 1 values whose convolution with
// each column of B is that column of A, by spectral division FA / FB.
#include "numeric/fft_corr_engine.h"
#include "pack/entry.h"

Anyval* deconvol_entry(UfnCallContext* c, const Anyval* a, const Anyval* b) {
    return pack::plain_entry<pack::corr_engine_impl<pack::kDeconvolve>, pack::Kind::Array,
                             pack::Kind::Array>(c, a, b);
}
