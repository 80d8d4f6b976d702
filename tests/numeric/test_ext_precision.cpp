// The hand-made extended-precision routines against independent oracles:
// the series sine and cosine against the library's sinl and cosl, the x87
// cosine and logarithm against quad precision (libquadmath), each on the
// range its header states and to the accuracy it states.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "numeric/constants.h"
#include "numeric/ext_trig.h"
#include "numeric/x87_cos.h"
#include "numeric/x87_log.h"

namespace {

using pack::kPi;

// |got - want| in units of u.
double error_in(long double got, __float128 want, long double u) {
    return double(fabsq(__float128(got) - want) / __float128(u));
}

// The designs' extended-precision sine and cosine against the library's
// sinl and cosl (correctly reduced, within a unit of the 64-bit
// significand): random angles of every size up to 1.26e7 rad, the largest a
// tap reaches, and the taps' own angles t·2πf, t integral or half-integral,
// at cut-offs whose angles fall on or near multiples of π/2. Two units of
// the 64-bit significand leave the double taps within one unit.
TEST(ExtTrig, WithinTwoUnitsOfTheLibrary) {
    const auto ulps = [](long double got, long double want) {
        const long double unit = std::nextafter(std::fabs(want), (long double)INFINITY) - std::fabs(want);
        return double(std::fabs(got - want) / unit);
    };
    double worst = 0;
    const auto check = [&](long double x) {
        worst = std::max({worst, ulps(pack::ext_sin(x), std::sin(x)), ulps(pack::ext_cos(x), std::cos(x))});
    };
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 200000; ++i) check((long double)u(g) * std::pow(10.0, 7.1 * std::fabs(u(g))));
    for (double f : {0.5, 0.25, 0.125, 0.2, 0.1}) {
        const long double half = (long double)kPi * f, w = half + half;
        for (int i = 0; i < 4000000; i += 997) check((i + 0.5L) * w), check(-(long double)i * w);
    }
    check(0.0L);
    EXPECT_LE(worst, 2.0);
}

// The FCOS cosine is within 2^-64 of cos x on |x| <= 6π: random angles, and
// the windows' own angles k·2πi/m (k <= 3) whose cosines pass through 0 and
// ±1. Near a zero the relative error is large (the instruction reduces by a
// 66-bit π); what the windows take, 1 - cos and the cosine sums, sees the
// absolute error.
TEST(X87Cos, WithinTwoToMinus64OnTheWindowAngles) {
    double worst = 0;
    const auto check = [&](long double x) {
        worst = std::max(worst, error_in(pack::x87_cos(x), cosq(__float128(x)), 0x1p-64L));
    };
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < 200000; ++i) check(u(g) * 6.0L * pack::kPiL);
    for (int m = 1; m < 600; ++m)
        for (int i = 0; i <= m; ++i)
            for (int k = 1; k <= 3; ++k) check(k * (2.0L * pack::kPiL * i / m));
    check(6.0L * pack::kPiL);
    check(-6.0L * pack::kPiL);
    EXPECT_LE(worst, 1.0);
}

// The FYL2X logarithm is within one unit of the 64-bit significand of ln x:
// every size of uniform draw k·2^-30 (k = 1 .. 2^30), the draws next to 1,
// where ln x is small and its units are fine, and exact powers of 2.
TEST(X87Ln, WithinOneUnitOnTheUniformDraws) {
    double worst = 0;
    const auto check = [&](long double x) {
        const long double want = (long double)logq(__float128(x));
        if (want == 0) {
            EXPECT_EQ(pack::x87_ln(x), 0.0L);
            return;
        }
        const long double unit = std::nextafter(std::fabs(want), (long double)INFINITY) - std::fabs(want);
        worst = std::max(worst, error_in(pack::x87_ln(x), logq(__float128(x)), unit));
    };
    std::mt19937_64 g(13);
    std::uniform_int_distribution<int64_t> k(1, int64_t(1) << 30);
    for (int i = 0; i < 200000; ++i) check(k(g) * 0x1p-30L);
    for (int i = 0; i < 20000; ++i) check(1.0L - i * 0x1p-30L);
    for (int e = 0; e <= 30; ++e) check(std::ldexp(1.0L, -e));
    EXPECT_LE(worst, 1.0);
}

}  // namespace
