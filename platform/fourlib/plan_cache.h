// Cache of FFTW plans for in-place transforms of an interleaved complex
// buffer, keyed by shape, direction and buffer alignment, so that repeated
// transforms of one size plan once.
#pragma once

#include <fftw3.h>

#include <memory>

namespace fourlib {

// A plan for the in-place transform of `buffer` (rows * cols complex values,
// column-major, from fftw_malloc): along the column when cols == 1, in two
// dimensions otherwise; sign is FFTW_FORWARD or FFTW_BACKWARD. The plan may
// be executed with fftw_execute_dft on any buffer of the same size and
// alignment for as long as the caller holds it, also when the cache has
// dropped it meanwhile. Null when FFTW cannot plan the transform.
// With sign kRealInput and cols == 1 the plan is FFTW's in-place real-input
// transform of the column (exponent sign -1): rows reals at the start of
// the buffer in, rows/2 + 1 complex values out, run with
// fftw_execute_dft_r2c.
constexpr int kRealInput = 0;
using SharedPlan = std::shared_ptr<fftw_plan_s>;
SharedPlan cached_plan(int rows, int cols, int sign, fftw_complex* buffer);

}  // namespace fourlib
