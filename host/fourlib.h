// The Fourier library: a unitary discrete Fourier transform of a host matrix.
#pragma once

#include "host/ufn.h"

// Returns a new matrix of the same shape holding the DFT of m scaled by
// 1/sqrt(N), with exponent sign = direction (+1 or -1): along the column
// for one column, in two dimensions for several. Or an error value.
// The last argument is always 1.
Anyval* complex_fft(UfnCallContext* c, const aMatrix* m, int direction, int one);
