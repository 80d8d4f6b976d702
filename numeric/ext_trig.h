// Sine and cosine in extended precision (64-bit significand) of angles up
// to about 1.3e7 rad, the range of the FIR designs' taps and grids. The
// angle is reduced by the nearest multiple k of π/2 in three parts (Cody and
// Waite): π/2 = P1 + P2 + P3 with P1 and P2 of 40 significant bits, so k·P1
// and k·P2 are exact for |k| < 2^23 and x - k·P1 cancels exactly; the
// reduced angle r is within a unit or two of its 64-bit significand. On
// |r| <= π/4 the Taylor series to r^19 (sine) and r^18 (cosine) are within
// 2^-66 relative, below the rounding of the evaluation. The library's sinl
// would send every angle above π/4 through a multi-precision reduction
// about four times as slow. Angles beyond the range (and NaN) go to the
// library's sinl and cosl.
#pragma once

#include <cmath>
#include <cstdint>

namespace pack {

namespace ext_trig_detail {

// π/2 = kHalfPi1 + kHalfPi2 + kHalfPi3 + O(2^-144).
constexpr long double kHalfPi1 = 0xc90fdaa221p-39L;
constexpr long double kHalfPi2 = 0xd18469898cp-80L;
constexpr long double kHalfPi3 = 0xc51701b839a25204p-144L;
constexpr long double kTwoOverPi = 0xa2f9836e4e441529p-64L;
// Adding and subtracting 1.5 · 2^63 rounds a long double to an integer.
constexpr long double kRoundToInteger = 0x3p62L;
// |k| < 2^23 keeps k·kHalfPi1 and k·kHalfPi2 exact with a bit to spare.
constexpr long double kReducedRange = 0x1p23L * 1.5707963267948966L;

// 1/m! for m = 0 .. 19, with alternating signs: (-1)^(m/2) / m!.
constexpr long double taylor(int m) {
    long double f = 1.0L;
    for (int i = 2; i <= m; ++i) f *= i;
    return ((m / 2) % 2 != 0 ? -1.0L : 1.0L) / f;
}

// The series' coefficients, highest power first.
constexpr long double kSinSeries[] = {taylor(19), taylor(17), taylor(15), taylor(13), taylor(11),
                                      taylor(9),  taylor(7),  taylor(5),  taylor(3)};
constexpr long double kCosSeries[] = {taylor(18), taylor(16), taylor(14), taylor(12), taylor(10),
                                      taylor(8),  taylor(6),  taylor(4),  taylor(2)};

// Σ c_i z^(8-i) (Horner), the coefficients above.
inline long double series(const long double (&c)[9], long double z) {
    long double p = c[0];
    for (int i = 1; i < 9; ++i) p = p * z + c[i];
    return p;
}

// sin r and cos r for |r| <= π/4.
inline long double sin_near_zero(long double r) {
    const long double z = r * r;
    return r + r * (z * series(kSinSeries, z));
}
inline long double cos_near_zero(long double r) {
    const long double z = r * r;
    return 1.0L + z * series(kCosSeries, z);
}

// x = k·π/2 + r, |r| <= π/4 (a hair more where k·π/2 is rounded); the
// quadrant k mod 4 in *q.
inline long double reduce(long double x, int* q) {
    const long double kf = (x * kTwoOverPi + kRoundToInteger) - kRoundToInteger;
    *q = int(int64_t(kf) & 3);
    return ((x - kf * kHalfPi1) - kf * kHalfPi2) - kf * kHalfPi3;
}

// sin(k·π/2 + r) for the quadrant q = k mod 4 (cos x = sin(x + π/2) is
// quadrant q + 1).
inline long double quadrant_sine(long double r, int q) {
    switch (q & 3) {
    case 0: return sin_near_zero(r);
    case 1: return cos_near_zero(r);
    case 2: return -sin_near_zero(r);
    default: return -cos_near_zero(r);
    }
}

}  // namespace ext_trig_detail

inline long double ext_sin(long double x) {
    using namespace ext_trig_detail;
    if (!(std::fabs(x) < kReducedRange)) return std::sin(x);
    int q = 0;
    const long double r = reduce(x, &q);
    return quadrant_sine(r, q);
}

inline long double ext_cos(long double x) {
    using namespace ext_trig_detail;
    if (!(std::fabs(x) < kReducedRange)) return std::cos(x);
    int q = 0;
    const long double r = reduce(x, &q);
    return quadrant_sine(r, q + 1);
}

}  // namespace pack
