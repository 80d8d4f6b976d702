// The periodic Daubechies-4 wavelet transform of every real column whose
// length is a power of two, at least 4, and its inverse.
#pragma once

#include "host/ufn.h"

namespace pack {

// dir 1: forward; any other value: inverse. The N x J real result, a plain
// error or the out-of-memory value.
Anyval* daub4_transform(UfnCallContext* c, const aMatrix* M, int dir);

// True exactly when n is a power of two above 3.
bool is_pow2_at_least_4(int n);

}  // namespace pack
