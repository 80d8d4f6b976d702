// The pack's own in-place FFT over interleaved complex arrays: Singleton's
// mixed-radix algorithm (1969), any length, the K columns of an n-row array
// transformed in one call (ntot = n·K, nspan = n).
#pragma once

#include "numeric/cplx.h"

namespace pack {

// X[k] = Σ x[j]·e^(s·2πi·jk/n), s = isn (−1 forward, unscaled; +1 inverse,
// scaled by 1/n). n < 2 touches nothing and succeeds. False, with the data
// untouched, when the work memory cannot be had or n has more factors than
// the factor list holds.
bool fft_mixed_radix(Cplx* data, int ntot, int n, int nspan, int isn);

// The same with the sizes by address and the sign reversed: *isign = +1 is
// the forward transform, −1 the inverse one.
bool fft_mixed_radix_ptr(Cplx* data, int* ntot, int* n, int* nspan, int* isign);

}  // namespace pack
