// The parametric windows: Gaussian and Kaiser against their closed forms
// (I0 from the standard library), the Kaiser series' stopping rule, the
// Dolph-Chebyshev window's spectrum at the sampled frequencies against the
// Chebyshev polynomial, the raised-cosine taper against its formula and
// the Hann window, each function's checks in order, both forms of
// costaper, allocation failure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "functions/windows/parametric_windows.h"
#include "host/numkits.h"
#include "tests/support/pack_call.h"

namespace {

// Compares each window function with a reference worked out here in long double, then checks which
// arguments it refuses and in what order. Calls go by name through the fixture's pack, except for
// the direct calls of bessel_i0 and of the typed costaper. The Kaiser reference leans on the
// Bessel test, whose error bound on the series sets the tolerance for the window. Dolph-Chebyshev
// values are not compared one by one: the test transforms the window and checks its spectrum.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Carries more digits than a double holds, so the references add almost no error of their own to
// the tight tolerances.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

const char* std_text(int n) { return kvd_std_error_messages[n]; }

class ParametricWindows : public ::testing::Test {
protected:
    kt::Pack p;

    std::vector<double> window(const std::string& f, double n, double second) {
        kt::Result r = p.call(f, {p.scalar(n), p.scalar(second)});
        EXPECT_TRUE(r.is_matrix()) << f << "(" << n << ", " << second << "): " << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im()) << f;
        EXPECT_EQ(r.rows(), int(n));
        return r.re_column();
    }
};

// Equality is exact, so the two halves must agree to the last bit and not merely within rounding.
void expect_symmetric(const std::vector<double>& w) {
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i], w[w.size() - 1 - i]) << i;
}

TEST_F(ParametricWindows, GaussianMatchesItsClosedForm) {
    for (int n : {2, 3, 4, 9, 64, 101}) {
        for (double alpha : {0.0, 1.0, 2.5 - 0.5, 7.0, 20.0}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " alpha=" + std::to_string(alpha));
            const std::vector<double> w = window("gaussian", n, alpha);
            ASSERT_EQ(int(w.size()), n);
            expect_symmetric(w);
            for (int i = 0; i < n; ++i) {
                // u runs from alpha at the first point to -alpha at the last. For n = 3 and alpha
                // = 2 it is 2, 0, -2, which gives e^-2, 1, e^-2.
                const long double u = 2.0L * alpha * (0.5L - (long double)i / (n - 1));
                const double want = double(std::exp(-0.5L * u * u));
                // The tolerance is relative and just above 2^-52, so a value may be off by about
                // one unit in its last place.
                EXPECT_NEAR(w[i], want, 2.3e-16 * want) << i;
            }
            if (n % 2) {
                EXPECT_EQ(w[n / 2], 1.0);
            }
            // An even length has no point at the centre. Its two middle points have |u| = alpha /
            // (n - 1), so unless alpha is 0 even they stay below 1.
            for (double v : w) {
                if (alpha == 0.0) {
                    EXPECT_EQ(v, 1.0);
                } else if (n % 2 == 0) {
                    EXPECT_LT(v, 1.0);
                }
            }
        }
    }
}

TEST_F(ParametricWindows, BesselI0SeriesAndItsStoppingRule) {
    EXPECT_EQ(pack::bessel_i0(0.0), 1.0);
    EXPECT_EQ(pack::bessel_i0(5e-11), 1.0);
    EXPECT_EQ(pack::bessel_i0(-3.0), 1.0);   // below 1e-10: the first branch
    for (double x : {1e-10, 1e-6, 0.5, 1.0, 2.0, 5.0, 8.5, 13.0, 18.0, 20.0}) {
        SCOPED_TRACE(x);
        // The partial sum of the same terms, stopped after the first with
        // term² < sum·1e-8, or after 24 terms (x/2 near 10 reaches the cap).
        long double term = 1.0L, sum = 1.0L;
        // The term is added before the test, so the first small one still counts. For x = 2 the
        // terms are 1/k!: at k = 7 the square is 3.9e-8, above sum * 1e-8 = 2.3e-8, and at k = 8
        // it is 6.2e-10, so the loop ends with eight terms added to the leading 1.
        for (int k = 1; k <= 24; ++k) {
            term = term * (0.5L * x) / k;
            sum += term * term;
            if (sum * 1e-8 > term * term) break;
        }
        EXPECT_EQ(pack::bessel_i0(x), double(sum));
        // One term fewer would lie measurably lower.
        if (x >= 0.5) {
            // For tiny x the strict comparison could not hold: at 1e-10 the one term added is
            // 2.5e-21, which disappears when the sum is rounded to a double.
            EXPECT_LT(double(sum - term * term), pack::bessel_i0(x));
        }
        // Within 1.2e-8 of I0 even at the cap.
        const long double exact = std::cyl_bessel_i(0.0L, (long double)x);
        EXPECT_NEAR(pack::bessel_i0(x), double(exact), 1.2e-8 * double(exact));
    }
}

TEST_F(ParametricWindows, KaiserMatchesItsClosedForm) {
    for (int n : {2, 3, 4, 10, 65, 100}) {
        for (double beta : {2.0, 5.0, 8.0, 20.0}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " beta=" + std::to_string(beta));
            const std::vector<double> w = window("kaiser", n, beta);
            ASSERT_EQ(int(w.size()), n);
            expect_symmetric(w);
            const long double i0b = std::cyl_bessel_i(0.0L, (long double)beta);
            for (int j = 0; j < n; ++j) {
                // q goes from -1 to 1 and is exact at both ends, so the root below is 0 there and
                // never sees a negative number.
                const long double q = (2.0L * j - (n - 1)) / (n - 1);
                const double want =
                    double(std::cyl_bessel_i(0.0L, beta * std::sqrt(1.0L - q * q)) / i0b);
                // Numerator and denominator both come from the truncated series, each up to 1.2e-8
                // off, so the quotient is allowed slightly more than twice that.
                EXPECT_NEAR(w[j], want, 2.5e-8 * want) << j;
            }
            // The ends are 1 / I0(β) of the series, the middle of an odd
            // length the series over itself.
            EXPECT_EQ(w[0], double(1.0L / pack::bessel_i0(beta)));
            if (n % 2) {
                EXPECT_EQ(w[n / 2], 1.0);
            }
        }
    }
}

// At the sampled frequencies k/n the window's spectrum, relative to its
// value at 0, is the Chebyshev polynomial T_{n-1}(x0 cos(πk/n)) over
// T_{n-1}(x0) = 1/δ + 1: the side lobes lie at ±δ/(1 + δ).
TEST_F(ParametricWindows, ChebyshevSpectrumAtTheSampledFrequencies) {
    for (int n : {3, 5, 11, 51, 101, 401}) {
        for (double r : {1.5, 20.0, 50.0, 100.0}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " r=" + std::to_string(r));
            const std::vector<double> w = window("cheby", n, r);
            ASSERT_EQ(int(w.size()), n);
            const int h = n / 2;
            EXPECT_EQ(w[h], 1.0);
            expect_symmetric(w);
            // r is the attenuation in decibels: r = 20 gives delta = 0.1, and the side lobes lie
            // at 0.1 / 1.1 = 0.091 of the peak.
            const long double delta = std::pow(10.0L, -r / 20.0L);
            const long double order = n - 1;
            // Chosen so that the polynomial of degree n - 1 equals 1/delta + 1 at x0. For n = 3
            // and r = 20, 2 x0² - 1 = 11 gives x0 = √6. At k = 1 the argument is √6 / 2, the
            // polynomial is 2 and the expected ratio is 0.2 / 1.1 = 0.18, which the window 0.6, 1,
            // 0.6 has.
            const long double x0 = std::cosh(std::acosh(1.0L / delta + 1.0L) / order);
            // The cosine form holds only on [-1, 1], and acosh needs an argument of at least 1.
            // Outside the interval the size is therefore taken from |x| and the sign from the
            // parity of the degree.
            auto cheb = [&](long double x) {
                return std::fabs(x) <= 1.0L ? std::cos(order * std::acos(x))
                                            : std::cosh(order * std::acosh(std::fabs(x))) *
                                                  ((x < 0 && (n - 1) % 2) ? -1.0L : 1.0L);
            };
            long double w0 = 0.0L;
            for (int i = 0; i < n; ++i) w0 += w[i];
            for (int k = 1; k < n; ++k) {
                long double wk = 0.0L;
                // Phases are measured from the centre h. The window is symmetric about it, so the
                // sine parts cancel and the cosine sum is the whole spectrum.
                for (int i = 0; i < n; ++i) wk += w[i] * std::cos(2.0L * kPi * k * (i - h) / n);
                const long double want = cheb(x0 * std::cos(kPi * k / n)) * delta / (1.0L + delta);
                EXPECT_NEAR(double(wk / w0), double(want), 1e-12 + 1e-9 * double(delta)) << k;
            }
        }
    }
}

TEST_F(ParametricWindows, ChecksInOrder) {
    const auto s = [&](const std::vector<kt::Pack::Parts>& parts) { return p.scalars(parts); };
    const kt::ErrorCase cases[] = {
        // The length checks of the basic windows, before the second argument.
        {"gaussian", s({{4, 1}, {kNaN}}), "must be real", 1},
        {"gaussian", s({{4.5}, {1}}), "must be integer", 1},
        {"gaussian", s({{1}, {1}}), "length must be at least 2", 1},
        {"gaussian", s({{8000001}, {1}}), "size too large", 1},
        {"gaussian", s({{kNaN}, {1}}), "floating point error", 0},
        {"gaussian", s({{4}, {1, 1}}), "must be real", 2},
        {"gaussian", s({{4}, {20.5}}), "must be integer", 2},
        {"gaussian", s({{4}, {21}}), "second argument between 0 and 20", 2},
        {"gaussian", s({{4}, {-1}}), "second argument between 0 and 20", 2},
        {"gaussian", s({{4}, {kInf}}), "must be integer", 2},
        {"gaussian", s({{4}, {kNaN}}), "floating point error", 0},
        {"gaussian", s({{4}, {20}}), nullptr, 0},
        {"kaiser", s({{2.5}, {1}}), "must be integer", 1},
        {"kaiser", s({{4}, {1}}), "second argument between 2 and 20", 2},
        {"kaiser", s({{4}, {21}}), "second argument between 2 and 20", 2},
        {"kaiser", s({{4}, {2.5}}), "must be integer", 2},
        {"kaiser", s({{4}, {3, -1}}), "must be real", 2},
        {"kaiser", s({{4}, {2}}), nullptr, 0},
        {"cheby", s({{3, 1}, {50}}), "must be real", 1},
        {"cheby", s({{1}, {50}}), "length must be at least 2", 1},
        {"cheby", s({{8000001}, {50}}), "size too large", 1},
        {"cheby", s({{4}, {1, 1}}), "length should be odd", 1},
        {"cheby", s({{2}, {50}}), "length should be odd", 1},
        {"cheby", s({{5}, {50, 1}}), "must be real", 2},
        {"cheby", s({{5}, {1}}), "1 < second argument", 2},
        {"cheby", s({{5}, {-kInf}}), "1 < second argument", 2},
        {"cheby", s({{5}, {kNaN}}), "floating point error", 0},
        {"cheby", s({{5}, {1.0000001}}), nullptr, 0},
        {"cheby", s({{3}, {300}}), nullptr, 0},
        // Two arguments bad at once: the length's last check before the second's first.
        {"gaussian", s({{8000001}, {1, 1}}), "size too large", 1},
        {"kaiser", s({{8000001}, {1, 1}}), "size too large", 1},
        // Two checks of one argument failing at once.
        {"gaussian", s({{4.5, 1}, {1}}), "must be real", 1},
        {"gaussian", s({{1.5}, {1}}), "must be integer", 1},
        {"gaussian", s({{4}, {20.5, 1}}), "must be real", 2},
        {"gaussian", s({{4}, {21.5}}), "must be integer", 2},
        {"cheby", s({{8000002}, {50}}), "size too large", 1},
        {"cheby", s({{5}, {0.5, 1}}), "must be real", 2},
    };
    kt::expect_errors(p, cases);
    for (const char* f : {"gaussian", "kaiser", "cheby"}) {
        const kt::ErrorRow kinds[] = {
            {{p.column({5}), p.scalar(3)}, "non-scalar value", 1},
            {{p.scalar(5), p.other(8)}, "non-scalar value", 2},
            {{p.scalar(5), p.other(4)}, "illegal context", 2},
            {{p.other(16), p.other(4)}, "illegal context", 1},
        };
        kt::expect_errors(p, f, kinds);
    }
}

TEST_F(ParametricWindows, CostaperShapes) {
    // p = 0 is the rectangle, p = 1 the Hann window.
    for (int n : {1, 2, 3, 8, 9, 100}) {
        const std::vector<double> ones = window("costaper", n, 0.0);
        for (double v : ones) EXPECT_EQ(v, 1.0) << n;
        const std::vector<double> hann = window("costaper", n, 1.0);
        for (int i = 0; i < n; ++i) {
            // A single point would make the formula divide by n - 1 = 0; the window is then 1.
            const double want = n == 1 ? 1.0 : double(0.5L - 0.5L * std::cos(2 * kPi * i / (n - 1)));
            EXPECT_NEAR(hann[i], want, 2.3e-16) << "n=" << n << " i=" << i;
        }
    }
    // n = 9, p = 0.5: a = 2, two points of each end on the cosine.
    const std::vector<double> w = window("costaper", 9, 0.5);
    const std::vector<double> want = {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0};
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], want[i], 1.2e-16) << i;
    // n = 21, p = 0.3: a = 3, points 0 .. 2 and 18 .. 20 on the cosine.
    const std::vector<double> t = window("costaper", 21, 0.3);
    // j is the distance to the nearer end. Points at distance 0, 1 and 2 are 0, 0.25 and 0.75, and
    // at 3 the cosine itself reaches 1, so the taper joins the flat part without a step.
    for (int i = 0; i < 21; ++i) {
        const int j = std::min(i, 20 - i);
        const double v = j < 3 ? double(0.5L - 0.5L * std::cos(kPi * j / 3)) : 1.0;
        EXPECT_NEAR(t[i], v, 1.2e-16) << i;
    }
    // The longest length accepted; ChecksInOrder's counterpart for costaper refuses one more.
    kt::Result big = p.call("costaper", {p.scalar(8000000), p.scalar(0.1)});
    ASSERT_TRUE(big.is_matrix());
    EXPECT_EQ(big.rows(), 8000000);
}

TEST_F(ParametricWindows, CostaperChecksInOrder) {
    const auto* m = p.matrix(2, 2, {1, 2, 3, 4});
    const char* const fault = "floating point error";
    const kt::ErrorRow cases[] = {
        // Tags 4, 8 and 16 of both arguments come before any kind test.
        {{p.other(8), p.scalar(0.5)}, std_text(6), 1},
        {{m, p.other(8)}, std_text(6), 2},
        {{p.other(4), p.other(16)}, std_text(6), 1},
        {{p.scalar(5), p.other(16)}, std_text(6), 2},
        {{m, p.scalar(0.5)}, std_text(12), 1},
        {{p.string("5"), p.scalar(0.5)}, std_text(12), 1},
        {{p.scalar(5, 1), m}, std_text(13), 1},
        {{p.scalar(5), m}, std_text(12), 2},
        {{p.scalar(5), p.scalar(0.5, -1)}, std_text(13), 2},
        {{p.scalar(5.5), p.scalar(2)}, std_text(15), 1},
        {{p.scalar(kInf), p.scalar(2)}, std_text(15), 1},
        {{p.scalar(8000001), p.scalar(2)}, std_text(47), 1},
        {{p.scalar(5), p.scalar(-0.1)}, std_text(35), 2},
        {{p.scalar(5), p.scalar(1.5)}, std_text(7), 2},
        // A length below 1 is the library's refusal, with no argument.
        {{p.scalar(0), p.scalar(0.5)}, std_text(48), 0},
        {{p.scalar(-7), p.scalar(0.5)}, std_text(48), 0},
        {{p.scalar(5), p.scalar(kNaN)}, fault, 0},
        {{p.scalar(5, kNaN), p.scalar(0.5)}, fault, 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{p.scalar(8000001), p.scalar(-0.1)}, std_text(47), 1},
        {{p.scalar(0), p.scalar(1.5)}, std_text(7), 2},
    };
    kt::expect_errors(p, "costaper", cases);
}

// The typed form, called as the host would: values tested, realness not.
TEST_F(ParametricWindows, CostaperTypedForm) {
    UfnCallContext* c = p.host.context();
    const auto* n = static_cast<const aPureReal*>(as_scalar(p.scalar(9)));
    // The imaginary part 3 must have no effect here; the call by name refuses such an argument.
    const auto* half = static_cast<const aPureReal*>(as_scalar(p.scalar(0.5, 3)));
    // A direct call bypasses p.call, so the test itself has to open the call with begin and close
    // it with finish, which also reports what was left unreleased.
    p.host.begin();
    aVector* v = costaper(c, n, half);
    // An error comes back through the same pointer type, so the tag is tested before the vector's
    // fields are read.
    ASSERT_EQ(v->tag, TAG_MATRIX);
    EXPECT_EQ(v->rows, 9);
    EXPECT_NEAR(v->re[1], 0.5, 1.2e-16);
    EXPECT_EQ(p.host.finish(as_any(v)).leaked, 0);
    const auto* frac = static_cast<const aPureReal*>(as_scalar(p.scalar(9.5)));
    p.host.begin();
    Anyval* e = as_any(costaper(c, frac, half));
    EXPECT_EQ(std::string(ufn::error_message(e)), std_text(15));
    EXPECT_EQ(ufn::error_arg(e), 1);
    p.host.finish(e);
}

TEST_F(ParametricWindows, OutOfMemory) {
    // The arguments pass the functions' checks, so a call in the sweep gets as far as its
    // allocations.
    kt::oom_sweep(p, "gaussian", {p.scalar(9), p.scalar(3)});
    kt::oom_sweep(p, "kaiser", {p.scalar(9), p.scalar(3)});
    kt::oom_sweep(p, "cheby", {p.scalar(9), p.scalar(40)});
    kt::oom_sweep(p, "costaper", {p.scalar(9), p.scalar(0.5)}, /*std46=*/true);
}

}  // namespace
