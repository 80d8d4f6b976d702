// The low-pass windowed-sinc design as a typed call, for functions that
// design their own default filter with it.
#pragma once

#include "host/ufn.h"

namespace pack {

// Checks its three host scalars (cut-off 0..0.5, length integral 2..8000000,
// window type integral 1..6) and returns the n x 1 real matrix of taps, a
// plain error naming argument 1, 2 or 3 of this call, or the out-of-memory
// value. The result belongs to the caller.
Anyval* lowpass_impl(UfnCallContext* c, const aComplex* fc, const aComplex* n,
                     const aComplex* window);

}  // namespace pack
