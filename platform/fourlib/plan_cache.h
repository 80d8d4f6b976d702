// Cache of FFTW plans, keyed by kind, shape, direction and the alignment of
// the arrays, so that repeated transforms of one size plan once. Planning
// uses FFTW_ESTIMATE, which never touches the arrays it is given, so a plan
// can be made on arrays that already hold data.
#pragma once

#include <fftw3.h>

#include <memory>

namespace fourlib {

// The transforms the library makes, all on column-major R x C data (a
// row-major C x R array), along the column when C == 1 and in two
// dimensions otherwise:
//   Complex: in place on an interleaved complex array, sign FFTW_FORWARD or
//            FFTW_BACKWARD;
//   RealToHalf: real array to the half spectrum (R/2 + 1 per column),
//            exponent sign -1;
//   HalfToReal: half spectrum to real array, exponent sign +1 (the half
//            spectrum is overwritten).
enum class PlanKind { Complex, RealToHalf, HalfToReal };

// The plan may be executed with the new-array execute functions on any
// arrays of the same sizes and alignments for as long as the caller holds
// it, also when the cache has dropped it meanwhile. Null when FFTW cannot
// plan the transform.
using SharedPlan = std::shared_ptr<fftw_plan_s>;
SharedPlan cached_plan(PlanKind kind, int rows, int cols, int sign, double* real,
                       fftw_complex* spectrum);

}  // namespace fourlib
