// The complex-array routines: the zero-padded copy and the shift of a state
// by new values, with the cases that must write nothing.
#include <gtest/gtest.h>

#include <vector>

#include "numeric/complex_array.h"

namespace {

using pack::Cplx;

// Interleaves the parts, so {1, -1}, {2, -2} becomes 1, -1, 2, -2 and one vector comparison checks
// length, order and both parts exactly.
std::vector<double> flat(const std::vector<Cplx>& v) {
    std::vector<double> out;
    for (const Cplx& c : v) {
        out.push_back(c.re);
        out.push_back(c.im);
    }
    return out;
}

// Holds three elements, so a case that really copies more than 3 would read past the end.
const std::vector<Cplx> kSrc = {{1, -1}, {2, -2}, {3, -3}};
// Differs from zero and from every source value, so an untouched slot cannot pass for a filled or
// copied one.
const Cplx kMark{9, 9};

TEST(CopyZeroPad, CopiesThenZeroFills) {
    struct Case {
        unsigned n, m;
        std::vector<Cplx> expected;
    };
    const Case cases[] = {
        {3, 5, {{1, -1}, {2, -2}, {3, -3}, {0, 0}, {0, 0}}},
        {3, 3, {{1, -1}, {2, -2}, {3, -3}}},
        {0, 2, {{0, 0}, {0, 0}}},
        {3, 2, {kMark, kMark}},   // n > m: nothing written
    };
    for (const Case& c : cases) {
        std::vector<Cplx> dst(c.m, kMark);
        EXPECT_EQ(pack::copy_zero_pad(kSrc.data(), c.n, dst.data(), c.m), dst.data());
        EXPECT_EQ(flat(dst), flat(c.expected)) << c.n << " into " << c.m;
    }
}

TEST(ShiftIntoState, MovesUpAndFillsInEitherOrder) {
    const std::vector<Cplx> state0 = {{10, 0}, {20, 0}, {30, 0}, {40, 0}};
    struct Case {
        // n counts the elements taking part, not the array: with n = 3 the fourth, 40, must stay.
        // Mode 0 keeps source order and mode 1 reverses it, so {4, 2, 1} puts 2, 1 before 10, 20
        // while 30 and 40 drop out.
        unsigned n, k, mode;
        std::vector<Cplx> expected;
    };
    const Case cases[] = {
        {4, 2, 0, {{1, -1}, {2, -2}, {10, 0}, {20, 0}}},
        {4, 2, 1, {{2, -2}, {1, -1}, {10, 0}, {20, 0}}},
        {3, 3, 0, {{1, -1}, {2, -2}, {3, -3}, {40, 0}}},   // k = n replaces the whole state
        {3, 3, 1, {{3, -3}, {2, -2}, {1, -1}, {40, 0}}},
        {4, 1, 1, {{1, -1}, {10, 0}, {20, 0}, {30, 0}}},
        {2, 3, 0, state0},   // k > n
        {4, 0, 0, state0},   // k = 0
        {4, 2, 2, state0},   // unknown mode
    };
    for (const Case& c : cases) {
        std::vector<Cplx> state = state0;
        EXPECT_EQ(pack::shift_into_state(state.data(), c.n, kSrc.data(), c.k, c.mode), state.data());
        EXPECT_EQ(flat(state), flat(c.expected)) << c.n << " " << c.k << " " << c.mode;
    }
}

TEST(SmallRoutines, ProductsSumsAndPolarParts) {
    // Real part 1·3 - 2·(-4) = 11, imaginary part 1·(-4) + 2·3 = 2; small integers stay exact, so
    // plain equality holds.
    const Cplx p = pack::complex_mul({1, 2}, {3, -4});
    EXPECT_EQ(p.re, 11.0);
    EXPECT_EQ(p.im, 2.0);
    const Cplx s = pack::complex_add({1, 2}, {3, -4});
    EXPECT_EQ(s.re, 4.0);
    EXPECT_EQ(s.im, -2.0);
    EXPECT_EQ(pack::complex_abs(3, -4), 5.0);
    // The real part comes first: swapped arguments would give -π/2 here instead of π.
    EXPECT_DOUBLE_EQ(pack::complex_arg(-1, 0), 3.141592653589793);
    EXPECT_DOUBLE_EQ(pack::complex_arg(0, -1), -1.5707963267948966);
}

}  // namespace
