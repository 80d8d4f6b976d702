// Windowed-sinc FIR designs: lowpass, highpass, bandpass, bandstop. Each
// function's own check order, exact short designs, exact symmetry, the
// identities that tie the four designs together, the responses at 0 and 0.5
// against their closed forms, the window actually applied, the low-pass
// contract for callers inside the pack, and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "functions/fir/lowpass.h"
#include "pack/entry.h"
#include "tests/support/pack_call.h"

namespace {

// Calls the pack's lowpass, highpass, bandpass and bandstop functions and checks either the error
// they report or the taps they return. The check-order tests build tables of calls with an
// expected message and argument number, and leave the comparison to the shared test support. The
// numerical tests get their taps through the fixture, then compare them with closed forms, with
// taps of the other designs, or with the response that amplitude computes. The default window set
// by setwindow carries over from one call to the next, so the order of calls matters in the test
// that changes it. A probe entry near the end reaches the low-pass implementation without going
// through the registered lowpass function.
constexpr double kPi = 3.141592653589793;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Both band functions are expected to report this text against argument 1, the low frequency, even
// when the high one is the value that is too small.
const char* const kBandOrder = "low frequency must be less than high frequency";

using S = kt::Pack::Parts;

// Arguments are written as lists of parts: {0.25} is a real scalar and {0.25, 1} has an imaginary
// part of 1, which is how the tables provoke "must be real".
class Fir : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own
    // Pack.
    kt::Pack p;

    std::vector<const Anyval*> scalars(const std::vector<S>& args) { return p.scalars(args); }
    kt::Result call(const std::string& f, const std::vector<S>& args) {
        return p.call(f, scalars(args));
    }
    // Returns the real column of a successful call, or an empty vector after recording a failure.
    // The checks are EXPECT rather than ASSERT because a fatal assertion can only be used in a
    // function returning void. Tests that index the result by a fixed position should therefore
    // assert its size first.
    std::vector<double> taps(const std::string& f, const std::vector<S>& args) {
        kt::Result r = call(f, args);
        EXPECT_TRUE(r.is_matrix()) << f << ": " << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im());
        return r.re_column();
    }
};

// Amplitude at f (cycles per sample) about the centre of the taps, which is
// the frequency response with the linear phase removed:
//   A(f) = Σ_m h[m] cos(2π f (m - (n-1)/2)).
long double amplitude(const std::vector<double>& h, double f) {
    // For an even number of taps the centre falls between two of them: n = 2 gives mid = 0.5 and
    // offsets -0.5 and +0.5. An empty vector makes the unsigned subtraction wrap, but the loop
    // below then does not run and the sum stays 0.
    const long double mid = (h.size() - 1) / 2.0L;
    long double s = 0.0L;
    // The index is converted to long double before the subtraction, so offsets left of the centre
    // come out negative instead of wrapping. Only the cosine is summed because for symmetric taps
    // the sine parts cancel in pairs; for taps without that symmetry this sum would not be the
    // full response.
    for (size_t m = 0; m < h.size(); ++m) s += h[m] * std::cos(2.0L * kPi * f * (m - mid));
    return s;
}

// The expected order is realness of all three arguments, range of the cut-off, then integer,
// minimum and maximum tests of n, and last the integer and range tests of the window. NaN in a
// real or imaginary part gives a floating point error with no argument number. Both cut-off ends,
// 0 and 0.5, are accepted.
TEST_F(Fir, LowpassChecksInItsOrder) {
    // A row holds the function, its arguments, the expected message and the number of the argument
    // blamed, counted from 1; nullptr with 0 means success. The values of 3e9 and -3e9 catch a
    // narrowing done too early: wrapped to 32 bits, 3e9 becomes -1294967296 and would be reported
    // as too short, while -3e9 becomes 1294967296 and would be reported as too large.
    const kt::ErrorCase cases[] = {
        {"lowpass", scalars({{0.25}, {3}, {1}}), nullptr, 0},
        {"lowpass", scalars({{0.25, 1}, {3}, {1}}), "must be real", 1},
        {"lowpass", scalars({{0.25}, {3, 1}, {1}}), "must be real", 2},
        {"lowpass", scalars({{-1}, {2.5}, {1, 1}}), "must be real", 3},   // all realness first
        {"lowpass", scalars({{-0.1}, {2.5}, {1}}), "invalid argument", 1},
        {"lowpass", scalars({{0.6}, {3}, {1}}), "invalid argument", 1},
        {"lowpass", scalars({{0.25}, {2.5}, {0}}), "must be integer", 2},
        {"lowpass", scalars({{0.25}, {kInf}, {1}}), "must be integer", 2},
        {"lowpass", scalars({{0.25}, {1}, {2.5}}), "length must be at least 2", 2},
        {"lowpass", scalars({{0.25}, {-3e9}, {1}}), "length must be at least 2", 2},
        {"lowpass", scalars({{0.25}, {8000001}, {1}}), "size too large", 2},
        {"lowpass", scalars({{0.25}, {3e9}, {1}}), "size too large", 2},   // beyond 32 bits: not wrapped
        {"lowpass", scalars({{0.25}, {1e300}, {1}}), "size too large", 2},
        {"lowpass", scalars({{0.25}, {3}, {2.5}}), "must be integer", 3},
        {"lowpass", scalars({{0.25}, {3}, {0}}), "invalid argument", 3},
        {"lowpass", scalars({{0.25}, {3}, {7}}), "invalid argument", 3},
        {"lowpass", scalars({{0.25}, {3}, {-3e9}}), "invalid argument", 3},
        {"lowpass", scalars({{0.25}, {3}, {3e9}}), "invalid argument", 3},
        {"lowpass", scalars({{kNaN}, {3}, {1}}), "floating point error", 0},
        {"lowpass", scalars({{0.25}, {3, kNaN}, {1}}), "floating point error", 0},
        {"lowpass", scalars({{0}, {2}, {6}}), nullptr, 0},
        {"lowpass", scalars({{0.5}, {2}, {6}}), nullptr, 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"lowpass", scalars({{0.25, 1}, {3, 1}, {1}}), "must be real", 1},
        {"lowpass", scalars({{0.25}, {3, 1}, {1, 1}}), "must be real", 2},
        {"lowpass", scalars({{0.6}, {2.5}, {1}}), "invalid argument", 1},
        {"lowpass", scalars({{0.25}, {8000001}, {2.5}}), "size too large", 2},
        // Two checks of one argument failing at once.
        {"lowpass", scalars({{0.25}, {1.5}, {1}}), "must be integer", 2},
    };
    kt::expect_errors(p, cases);
}

// Unlike lowpass, each argument is finished before the next is looked at: realness and range of
// the cut-off, then realness, integer, minimum and maximum of n, then the window. A complex window
// is therefore hidden by a bad n, as in the row with n = 1 and window {1, 1}.
TEST_F(Fir, HighpassChecksInItsOrderWithItsOwnText) {
    // The length 8000000.5 is both fractional and above the limit, so its row fixes the integer
    // test ahead of the size test.
    const kt::ErrorCase cases[] = {
        {"highpass", scalars({{0.25}, {3}, {1}}), nullptr, 0},
        {"highpass", scalars({{0.25, 1}, {3, 1}, {1}}), "must be real", 1},
        {"highpass", scalars({{0.6}, {3, 1}, {1}}), "invalid argument", 1},   // range before realness of n
        {"highpass", scalars({{-0.1}, {3}, {1}}), "invalid argument", 1},
        {"highpass", scalars({{0.25}, {3, 1}, {1}}), "must be real", 2},
        {"highpass", scalars({{0.25}, {2.5}, {1, 1}}), "must be integer", 2},   // window realness comes late
        {"highpass", scalars({{0.25}, {1}, {1}}), "must be >= 2", 2},
        {"highpass", scalars({{0.25}, {-3e9}, {1}}), "must be >= 2", 2},
        {"highpass", scalars({{0.25}, {8000001}, {1}}), "size too large", 2},
        {"highpass", scalars({{0.25}, {3e9}, {1}}), "size too large", 2},
        {"highpass", scalars({{0.25}, {3}, {1, 1}}), "must be real", 3},
        {"highpass", scalars({{0.25}, {3}, {2.5}}), "must be integer", 3},
        {"highpass", scalars({{0.25}, {3}, {0}}), "invalid argument", 3},
        {"highpass", scalars({{0.25}, {3}, {7}}), "invalid argument", 3},
        {"highpass", scalars({{0.25}, {1}, {1, 1}}), "must be >= 2", 2},
        // Two checks of one argument failing at once.
        {"highpass", scalars({{-0.1, 1}, {3}, {1}}), "must be real", 1},
        {"highpass", scalars({{0.25}, {2.5, 1}, {1}}), "must be real", 2},
        {"highpass", scalars({{0.25}, {8000000.5}, {1}}), "must be integer", 2},
    };
    kt::expect_errors(p, cases);
}

// The order for bandpass is realness of all four arguments, sign of the low frequency, band order,
// upper limit of the high frequency, length limits, integer test, window. For bandstop it is
// realness of the first three, all tests of n, the frequency ranges, band order, and only then the
// window. So (0.3, 0.6, 2.5, 1) blames argument 2 in bandpass and argument 3 in bandstop, and
// (0.6, 0.55) is a band order error in the first but a range error in the second.
TEST_F(Fir, BandpassAndBandstopCheckInDifferentOrders) {
    const kt::ErrorCase cases[] = {
        {"bandpass", scalars({{0.1}, {0.2}, {3}, {1}}), nullptr, 0},
        {"bandpass", scalars({{0.3}, {0.6}, {2.5}, {1}}), "invalid argument", 2},
        {"bandstop", scalars({{0.3}, {0.6}, {2.5}, {1}}), "must be integer", 3},
        {"bandpass", scalars({{0.1}, {0.2}, {3}, {1, 1}}), "must be real", 4},
        {"bandstop", scalars({{0.3}, {0.2}, {3}, {1, 1}}), kBandOrder, 1},
        {"bandpass", scalars({{0.1}, {0.2, 1}, {3}, {1}}), "must be real", 2},
        {"bandstop", scalars({{0.1}, {0.2}, {3, 1}, {1}}), "must be real", 3},
        {"bandpass", scalars({{-0.1}, {0.2}, {3}, {1}}), "invalid argument", 1},
        {"bandstop", scalars({{-0.1}, {0.6}, {3}, {1}}), "invalid argument", 1},
        {"bandpass", scalars({{0.2}, {0.2}, {3}, {1}}), kBandOrder, 1},
        {"bandstop", scalars({{0.2}, {0.2}, {3}, {1}}), kBandOrder, 1},
        {"bandpass", scalars({{0.6}, {0.55}, {3}, {1}}), kBandOrder, 1},
        {"bandstop", scalars({{0.6}, {0.55}, {3}, {1}}), "invalid argument", 2},
        // bandpass compares the length before its integer test.
        {"bandpass", scalars({{0.1}, {0.2}, {1.5}, {1}}), "length must be at least 2", 3},
        {"bandpass", scalars({{0.1}, {0.2}, {8000000.5}, {1}}), "size too large", 3},
        {"bandpass", scalars({{0.1}, {0.2}, {3e9}, {1}}), "size too large", 3},
        {"bandpass", scalars({{0.1}, {0.2}, {2.5}, {1}}), "must be integer", 3},
        {"bandpass", scalars({{-0.1}, {-0.2}, {3}, {1}}), "invalid argument", 1},   // sign before order
        {"bandstop", scalars({{0.1}, {0.2}, {2.5, 1}, {1}}), "must be real", 3},
        {"bandstop", scalars({{0.1}, {0.2}, {1.5}, {1}}), "must be integer", 3},
        {"bandstop", scalars({{0.1}, {0.2}, {1}, {1}}), "length must be at least 2", 3},
        {"bandstop", scalars({{0.1}, {0.2}, {-3e9}, {1}}), "length must be at least 2", 3},
        {"bandstop", scalars({{0.1}, {0.2}, {3e9}, {1}}), "size too large", 3},
        {"bandpass", scalars({{0.1}, {0.2}, {3}, {2.5}}), "must be integer", 4},
        {"bandstop", scalars({{0.1}, {0.2}, {3}, {2.5}}), "must be integer", 4},
        {"bandpass", scalars({{0.1}, {0.2}, {3}, {0}}), "invalid argument", 4},
        {"bandstop", scalars({{0.1}, {0.2}, {3}, {7}}), "invalid argument", 4},
        {"bandpass", scalars({{0}, {0.5}, {3}, {1}}), nullptr, 0},
        {"bandstop", scalars({{0}, {0.5}, {3}, {1}}), nullptr, 0},
        {"bandstop", scalars({{0.1}, {kNaN}, {3}, {1}}), "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"bandpass", scalars({{0.1, 1}, {0.2, 1}, {3}, {1}}), "must be real", 1},
        {"bandpass", scalars({{0.1}, {0.2, 1}, {3, 1}, {1}}), "must be real", 2},
        {"bandpass", scalars({{0.1}, {0.2}, {3, 1}, {1, 1}}), "must be real", 3},
        {"bandpass", scalars({{-0.1}, {0.2}, {3}, {1, 1}}), "must be real", 4},
        {"bandpass", scalars({{0.1}, {0.6}, {1}, {1}}), "invalid argument", 2},
        {"bandpass", scalars({{0.1}, {0.2}, {2.5}, {2.5}}), "must be integer", 3},
        {"bandstop", scalars({{0.1, 1}, {0.2, 1}, {3}, {1}}), "must be real", 1},
        {"bandstop", scalars({{0.1}, {0.2, 1}, {3, 1}, {1}}), "must be real", 2},
        {"bandstop", scalars({{-0.1}, {0.2}, {8000001}, {1}}), "size too large", 3},
    };
    kt::expect_errors(p, cases);
}

// Argument count and kind are settled before any value is examined. The rows rely on this: the
// scalar 0.2 also stands where a length belongs, and using it for both band edges would break the
// band order, yet the count or kind error is the one expected. The window may be left out, so the
// low-pass and high-pass functions take two or three arguments and the band functions three or
// four.
TEST_F(Fir, CountsAndKindsFromTheFrame) {
    const Anyval* s = p.scalar(0.2);
    const Anyval* col = p.column({1, 2});
    const kt::ErrorCase cases[] = {
        {"lowpass", {s}, "too few arguments", 0},
        {"lowpass", {s, s, s, s}, "too many arguments", 0},
        {"highpass", {col, col}, "non-scalar value", 1},
        {"bandpass", {s, s}, "too few arguments", 0},
        {"bandstop", {s, s, s, s, s}, "too many arguments", 0},
        {"bandpass", {s, p.other(16), s}, "illegal context", 2},
        {"bandstop", {s, s, p.other(8)}, "non-scalar value", 3},
        {"lowpass", {col, s}, "non-scalar value", 1},
    };
    kt::expect_errors(p, cases);
}

// With cut-off 1/4 a rectangular low-pass tap at offset t from the centre is sin(πt/2)/(πt). For n
// = 3 the offsets are -1, 0 and 1, giving 1/π, the limit 0.5, and 1/π again.
TEST_F(Fir, ShortDesignsHaveExactValues) {
    std::vector<double> h = taps("lowpass", {{0.25}, {3}, {1}});
    ASSERT_EQ(h.size(), 3u);
    EXPECT_DOUBLE_EQ(h[0], 1 / kPi);
    EXPECT_EQ(h[1], 0.5);
    EXPECT_EQ(h[2], h[0]);

    h = taps("lowpass", {{0.25}, {2}, {1}});
    ASSERT_EQ(h.size(), 2u);
    // For n = 2 the offsets are -0.5 and 0.5, so the tap is sin(π/4)/(π/2), about 0.4502. The
    // comparison allows a few units in the last place for the sine, while the mirrored tap must be
    // equal bit for bit.
    EXPECT_DOUBLE_EQ(h[0], 2 / kPi * std::sin(kPi / 4));
    EXPECT_EQ(h[1], h[0]);

    // Nothing passes: every tap, the odd middle one included, is 0.
    for (double n : {7.0, 8.0}) {
        for (double v : taps("lowpass", {{0}, {n}, {5}})) EXPECT_EQ(v, 0.0);
        // At even length the offsets are half integers, where sin(πt) is 1 or -1. The zero taps of
        // a high-pass at 0.5 thus come from two full-sized terms cancelling, and not from each
        // term being small.
        for (double v : taps("highpass", {{0.5}, {n}, {5}})) EXPECT_EQ(v, 0.0);
    }
}

TEST_F(Fir, TapsAreExactlySymmetric) {
    // The lengths include the minimum of 2 and both parities, since an odd design has a middle tap
    // of its own and an even one has none.
    for (double n : {2.0, 3.0, 8.0, 9.0, 64.0, 101.0}) {
        for (double w = 1; w <= 6; ++w) {
            const std::vector<std::vector<double>> designs = {
                taps("lowpass", {{0.2}, {n}, {w}}), taps("highpass", {{0.3}, {n}, {w}}),
                taps("bandpass", {{0.1}, {0.35}, {n}, {w}}),
                taps("bandstop", {{0.15}, {0.4}, {n}, {w}})};
            for (const auto& h : designs) {
                ASSERT_EQ(h.size(), size_t(n));
                for (size_t i = 0; i < h.size(); ++i)
                    EXPECT_EQ(h[i], h[h.size() - 1 - i]) << n << " " << w;
            }
        }
    }
}

// For odd n, with the same window: highpass = δ - lowpass, bandpass =
// lowpass(f2) - lowpass(f1) and bandstop = δ - bandpass, tap by tap (the
// sin(π t) terms vanish at integer t up to the rounding of π).
TEST_F(Fir, DesignsAgreeWithTheirLowpassDecompositions) {
    for (double w : {1.0, 5.0}) {
        // The length must be odd: only then is there a tap at offset 0 to carry the unit impulse,
        // here index 20 of 41.
        const double n = 41;
        const auto lo1 = taps("lowpass", {{0.12}, {n}, {w}});
        const auto lo2 = taps("lowpass", {{0.31}, {n}, {w}});
        const auto hp = taps("highpass", {{0.12}, {n}, {w}});
        const auto bp = taps("bandpass", {{0.12}, {0.31}, {n}, {w}});
        const auto bs = taps("bandstop", {{0.12}, {0.31}, {n}, {w}});
        for (size_t i = 0; i < size_t(n); ++i) {
            // The impulse needs no window factor because both windows used are 1 at the middle of
            // an odd length; for the Hamming window that is 0.54 + 0.46.
            const double delta = i == size_t(n) / 2 ? 1.0 : 0.0;
            EXPECT_NEAR(hp[i], delta - lo1[i], 1e-15) << i;
            EXPECT_NEAR(bp[i], lo2[i] - lo1[i], 1e-15) << i;
            EXPECT_NEAR(bs[i], delta - bp[i], 1e-15) << i;
        }
    }
}

// Closed forms at 0 and 0.5. With the rectangular window and fc = 1/4 the
// odd low-pass taps are sin(πt/2)/(πt), so with K the odd t up to (n-1)/2
//   H(0) = 1/2 + (2/π) Σ_{k<K} (-1)^k / (2k + 1),   H(0.5) = 1 - H(0).
TEST_F(Fir, ResponsesAtZeroAndHalfMatchClosedForms) {
    // At this cut-off the taps at even offsets vanish, so n = 3 and n = 5 share one expected
    // value: one series term, H(0) = 0.5 + 2/π, about 1.1366, and H(0.5) about -0.1366.
    for (int n : {3, 5, 9, 41, 201}) {
        const auto h = taps("lowpass", {{0.25}, {double(n)}, {1}});
        long double leibniz = 0.0L;
        const int half = (n - 1) / 2;
        // The sign is that of sin(π(2k+1)/2). For n = 9, half is 4, so k = 0 and 1 take part: 1 -
        // 1/3 = 0.6667, and H(0) is about 0.9244.
        for (int k = 0; 2 * k + 1 <= half; ++k)
            leibniz += (k % 2 == 0 ? 1.0L : -1.0L) / (2 * k + 1);
        const long double h0 = 0.5L + 2.0L / kPi * leibniz;
        EXPECT_NEAR(double(amplitude(h, 0.0)), double(h0), 1e-15) << n;
        // At frequency 0.5 the cosine is -1 at each odd offset, which negates the series part
        // while the middle tap still adds 0.5; hence 1 - H(0).
        EXPECT_NEAR(double(amplitude(h, 0.5)), double(1.0L - h0), 1e-15) << n;
    }
}

// Long Blackman designs approach the ideal responses: 1 or 0 at 0 and 0.5
// and in the middle of each band, one half at a cut-off (the window's
// ripple stays below 1e-3).
TEST_F(Fir, LongDesignsApproachTheIdealResponse) {
    // The length has to stay odd here. With an even n the offsets are half integers, cos(πt) is 0
    // at all of them, and symmetric taps would give 0 at frequency 0.5, where the highpass and
    // bandstop rows expect 1.
    const double n = 201, w = 6;
    struct Case {
        const char* function;
        std::vector<S> args;
        std::vector<std::pair<double, double>> response;   // (f, ideal)
    } cases[] = {
        {"lowpass", {{0.2}, {n}, {w}}, {{0, 1}, {0.1, 1}, {0.2, 0.5}, {0.35, 0}, {0.5, 0}}},
        {"highpass", {{0.2}, {n}, {w}}, {{0, 0}, {0.1, 0}, {0.2, 0.5}, {0.35, 1}, {0.5, 1}}},
        {"bandpass", {{0.1}, {0.3}, {n}, {w}},
         {{0, 0}, {0.1, 0.5}, {0.2, 1}, {0.3, 0.5}, {0.5, 0}}},
        {"bandstop", {{0.1}, {0.3}, {n}, {w}},
         {{0, 1}, {0.1, 0.5}, {0.2, 0}, {0.3, 0.5}, {0.5, 1}}},
    };
    for (const Case& c : cases) {
        const auto h = taps(c.function, c.args);
        for (auto [f, ideal] : c.response)
            EXPECT_NEAR(double(amplitude(h, f)), ideal, 1e-3) << c.function << " at " << f;
    }
}

// The window multiplies the rectangular design: tap i of window type w is
// that of type 1 times the inner value of the window function of the same
// length (the window functions store their end values as exact constants).
TEST_F(Fir, WindowMultipliesTheRectangularDesign) {
    // An odd length puts the centre at index 16, which the comparison loop stops short of; the
    // window functions are called with the same length so that index i means the same position in
    // both arrays.
    const double n = 33;
    const auto rect = taps("bandpass", {{0.1}, {0.3}, {n}, {1}});
    // Pairs each window function's name with the type number the designs accept; type 1 is the
    // rectangular reference.
    const struct {
        const char* window;
        double type;
    } windows[] = {{"hanning", 4}, {"hamming", 5}, {"blackman", 6}};
    for (const auto& w : windows) {
        kt::Result win = p.call(w.window, {p.scalar(n)});
        ASSERT_TRUE(win.is_matrix()) << w.window << ": " << win.message();
        const std::vector<double> v = win.re_column();
        const auto h = taps("bandpass", {{0.1}, {0.3}, {n}, {w.type}});
        // Runs over indices 1 to 15, leaving out the end value and the centre. The right half is
        // not compared here because the symmetry test already ties it to the left. The tolerance
        // scales with the rectangular tap, so a tiny tap is held to the same relative accuracy as
        // a large one.
        for (size_t i = 1; i < size_t(n) / 2; ++i)
            EXPECT_NEAR(h[i], rect[i] * v[i], 1e-15 * std::fabs(rect[i])) << w.window << " " << i;
    }
}

// Each setwindow call must take effect on the designs after it, so the default is changed twice
// more to show it is not fixed at first use. The calls cannot be reordered without changing the
// expected window numbers.
TEST_F(Fir, MissingWindowIsTheDefaultAtTheTimeOfTheCall) {
    ASSERT_TRUE(p.call("setwindow", {p.scalar(5)}).is_scalar());
    EXPECT_EQ(taps("lowpass", {{0.2}, {31}}), taps("lowpass", {{0.2}, {31}, {5}}));
    EXPECT_EQ(taps("bandstop", {{0.1}, {0.2}, {30}}), taps("bandstop", {{0.1}, {0.2}, {30}, {5}}));
    // Guards the equalities around it: if the window argument had no effect, they would hold for
    // the wrong reason.
    EXPECT_NE(taps("lowpass", {{0.2}, {31}, {1}}), taps("lowpass", {{0.2}, {31}}));
    ASSERT_TRUE(p.call("setwindow", {p.scalar(6)}).is_scalar());
    EXPECT_EQ(taps("highpass", {{0.2}, {31}}), taps("highpass", {{0.2}, {31}, {6}}));
    EXPECT_EQ(taps("bandpass", {{0.1}, {0.2}, {31}}), taps("bandpass", {{0.1}, {0.2}, {31}, {6}}));
    ASSERT_TRUE(p.call("setwindow", {p.scalar(1)}).is_scalar());
    EXPECT_EQ(taps("lowpass", {{0.2}, {31}}), taps("lowpass", {{0.2}, {31}, {1}}));
}

// Counterpart of the 8000001 rows in the check-order tests: together they place the limit at
// exactly 8000000. Only success is checked, not the tap values.
TEST_F(Fir, LargestLengthIsAccepted) {
    const kt::ErrorCase cases[] = {
        {"lowpass", scalars({{0.2}, {8000000}, {1}}), nullptr, 0},
        {"highpass", scalars({{0.2}, {8000000}, {1}}), nullptr, 0},
        {"bandpass", scalars({{0.1}, {0.2}, {8000000}, {1}}), nullptr, 0},
        {"bandstop", scalars({{0.1}, {0.2}, {8000000}, {1}}), nullptr, 0},
    };
    kt::expect_errors(p, cases);
}

// lowpass_impl called on three host scalars by a function of the pack, as a
// multirate filter designs its default low-pass.
Anyval* lowpass_probe_entry(UfnCallContext* c, const Anyval* fc, const Anyval* n, const Anyval* w) {
    using pack::Kind;
    // Each of the three arguments is declared as a plain scalar, so a probe call passes the window
    // explicitly and does not exercise the default set by setwindow.
    return pack::plain_entry<pack::lowpass_impl, Kind::Scalar, Kind::Scalar, Kind::Scalar>(c, fc, n,
                                                                                         w);
}
// The length 13 counts the 12 characters of the name and its terminating zero, so it has to change
// with the name.
sString g_probe_name = {TAG_STRING, "lowpassprobe", 13};
// The cast discards the function's type, so the compiler cannot check it against the signature
// given here. Both must keep describing three Anyval arguments and an Anyval result. The entry
// stores the address of g_probe_name, which therefore has to live as long as the entry does.
const sFunctionEntry kLowpassProbe{Any_Any_Any_to_Any, 0, 0, {}, &g_probe_name, 0,
                                   reinterpret_cast<void*>(&lowpass_probe_entry), 0};

TEST_F(Fir, LowpassImplKeepsItsContract) {
    const double fc = 0.45 / 3;
    kt::Result r = p.call_entry(kLowpassProbe, {p.scalar(fc), p.scalar(32), p.scalar(4)});
    ASSERT_TRUE(r.is_matrix());
    EXPECT_EQ(r.rows(), 32);
    // The cut-off is the same double on both sides, so the probe's taps must equal those of the
    // registered function exactly, with no tolerance.
    EXPECT_EQ(r.re_column(), taps("lowpass", {{fc}, {32}, {4}}));
    const struct {
        std::vector<double> args;
        const char* message;
        int arg;
    } errors[] = {
        {{0.6, 32, 4}, "invalid argument", 1},
        {{0.1, 1, 4}, "length must be at least 2", 2},
        {{0.1, 32, 9}, "invalid argument", 3},
    };
    for (const auto& e : errors)
        kt::expect_error(p.call_entry(kLowpassProbe, {p.scalar(e.args[0]), p.scalar(e.args[1]),
                                                      p.scalar(e.args[2])}),
                         e.message, e.arg);
}

// Covers odd and even lengths, and the bandstop call leaves its window out so that the path
// through the default window is swept as well.
TEST_F(Fir, AllocationFailuresAnswerOutOfMemory) {
    kt::oom_sweep(p, "lowpass", {p.scalar(0.2), p.scalar(31), p.scalar(4)});
    kt::oom_sweep(p, "highpass", {p.scalar(0.2), p.scalar(30), p.scalar(5)});
    kt::oom_sweep(p, "bandpass", {p.scalar(0.1), p.scalar(0.3), p.scalar(31), p.scalar(6)});
    kt::oom_sweep(p, "bandstop", {p.scalar(0.1), p.scalar(0.3), p.scalar(30)});
}

}  // namespace
