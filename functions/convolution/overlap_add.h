// Overlap-add FFT filtering of interleaved complex columns (Stockham 1966):
// the filter spectrum once per column, then blocks of nfft - nh + 1 input
// values, each transformed, multiplied and transformed back, their tails
// added into the next block's outputs.
#pragma once

#include "numeric/cplx.h"

namespace pack {

// y[0 .. ny - 1] := the convolution of x[0 .. nx - 1] with h[0 .. nh - 1]
// by FFTs of length nfft. False, with y not (or not fully) written, when
// the work memory (two blocks of nfft Cplx) or the FFT's cannot be had, or
// when the sizes do not fit: nfft < nh, ny < nx + nh - 1, nx = 0, nh = 0 or
// nfft > ny. All sizes are only read.
bool overlap_add_filter(Cplx* x, unsigned* nx, Cplx* h, unsigned* nh, Cplx* y, unsigned* ny,
                        unsigned* nfft);

// The same for each of the cols columns of x (rows values each, one after
// another) into the columns of y (ny values each); false at the first
// column that fails.
bool overlap_add_filter_columns(Cplx* x, unsigned* rows, unsigned* cols, Cplx* h, unsigned* nh,
                                Cplx* y, unsigned* ny, unsigned* nfft);

}  // namespace pack
