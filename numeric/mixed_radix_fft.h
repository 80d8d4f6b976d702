// The pack's own in-place FFT over interleaved complex arrays: Singleton's
// mixed-radix algorithm (1969), any length, the K columns of an n-row array
// transformed in one call (ntot = n·K, nspan = n).
#pragma once

#include <cstdint>

#include "numeric/cplx.h"

namespace pack {

// X[k] = Σ x[j]·e^(s·2πi·jk/n), s = isn (−1 forward, unscaled; +1 inverse,
// scaled by 1/n). n < 2 touches nothing and succeeds. False, with the data
// untouched, when the work memory cannot be had or n has more factors than
// the factor list holds.
bool fft_mixed_radix(Cplx* data, int ntot, int n, int nspan, int isn);

// The same transform in the plain order of its work, the reference that
// the fast order of fft_mixed_radix is held to: each pass over the whole
// array in turn, one butterfly at a time in the pair form, the square
// digits' reversals from their counter. The same numbers bit for bit,
// slower; the tests compare the two.
bool fft_mixed_radix_plain(Cplx* data, int ntot, int n, int nspan, int isn);

// The same with the sizes by address and the sign reversed: *isign = +1 is
// the forward transform, −1 the inverse one.
bool fft_mixed_radix_ptr(Cplx* data, int* ntot, int* n, int* nspan, int* isign);

// Entries of the factor list: entry 0 holds 1, the factors of n stand from
// entry 1 on, so at most kFftFactorListSize - 1 of them fit.
inline constexpr int kFftFactorListSize = 20;

// The factors of n (n >= 2) in the order the passes take them, written to
// factor[1 ..] with factor[0] = 1: the square factors (4 for each power of
// 16 first, then j for each j² in ascending j), the square-free factors
// ascending, the square factors again in reverse. Returns their count, with
// the count of square factors in *square and of the 4s from powers of 16 in
// *fours (when not null); -1 when they do not fit the list.
int fft_factorize(int n, int32_t* factor, int* square, int* fours);

}  // namespace pack
