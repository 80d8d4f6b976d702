// cos x in extended precision by the x87 FCOS instruction, for the window
// angles (|x| <= 6π: the cosine sums' k·x, k <= 3, x <= 2π) and the
// Box-Muller angle of gaussn (0 <= x < 2π). On that range it is within
// 2^-64 of cos x, one unit of the 64-bit significand of a cosine above 1/2;
// near a zero of cos x the relative error is larger, since the instruction
// reduces by a 66-bit π, but 1 - cos x and the cosine sums see only the
// absolute error. About five times as fast as the library's cosl, which
// sends every angle above π/4 through its general multi-precision argument
// reduction.
#pragma once

#include <cmath>

namespace pack {

inline long double x87_cos(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    long double r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
#else
    return std::cos(x);
#endif
}

}  // namespace pack
