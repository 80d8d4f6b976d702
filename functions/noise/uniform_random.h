// The noise generators' uniform source and their kernels. Each generator's
// result is the column its kernel fills (numeric/filled_column.h): n an
// integer of 2 .. 8000000, else a plain error naming argument 1, and nothing
// is drawn unless every check passes and the array is had.
#pragma once

#include <cstdint>

#include "host/ufn.h"
#include "pack/fpu.h"
#include "pack/services.h"

namespace pack {

// One uniform number u = k / 2^30, k = 0 .. 2^30 - 1, from two steps of the
// host's generator: the seed is fetched from the host, advanced twice and
// stored back on every draw, so nothing is kept between draws.
// k = 2 (32768 d1 + d2) < 2^31 times 2^-31 is the exact quotient.
inline double uniform_random(UfnCallContext* c) {
    constexpr double kTwoToMinus31 = 4.656612873077393e-10;
    const SeedDraw d = draw_from_host_seed(c);
    const int32_t k = int32_t(2 * (d.d1 * 32768u + d.d2));
    return k * kTwoToMinus31;
}

// x, or 1.0 when x equals 0.0 (an ordered test): keeps the logarithm of a
// draw finite.
inline double nonzero_or_one(double x) { return feq(x, 0.0) ? 1.0 : x; }

// Kernels: fill out[0 .. n-1] in order; they cannot fail.
void whiten_kernel(UfnCallContext* c, double* out, int n);
void gaussn_fill(UfnCallContext* c, double* out, int n);
void pink_noise_fill(UfnCallContext* c, double* out, int n);

Anyval* whiten_impl(UfnCallContext* c, const aComplex* n);
Anyval* gaussn_impl(UfnCallContext* c, const aComplex* n);
Anyval* onefn_impl(UfnCallContext* c, const aComplex* n);

}  // namespace pack
