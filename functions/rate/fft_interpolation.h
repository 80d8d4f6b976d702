// Rate change by zero-padding the spectrum of each column: the engine of
// interpolate (mode 0, factor Q) and resample (mode 1, up by Q, then every
// P-th sample).
#pragma once

#include "host/ufn.h"

namespace pack {

enum InterpolationMode : int { kInterpolate = 0, kResample = 1 };

// Checks the factors and returns the interpolated columns of A (complex
// only when A has an imaginary array), a plain error, the out-of-memory
// value or an error of the host's transform. An error about Q names
// argument 2 in mode 0, argument 3 in mode 1.
Anyval* fft_interpolation_engine(UfnCallContext* c, const aMatrix* A, const aComplex* P,
                                 const aComplex* Q, int mode);

}  // namespace pack
