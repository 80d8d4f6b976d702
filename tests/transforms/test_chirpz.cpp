// chirpz: complex columns against the direct sums Σ x[n] e^(-2πi (f1 + k df) n)
// in long double, the number of frequencies (the 1e-14 rule on the quotient
// in double arithmetic), literal cases, the check order, and the release of
// every temporary when an allocation or the host fails.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

using C = std::complex<long double>;
// The π of the pack's formulas (a double), widened.
constexpr long double kPiD = 3.141592653589793;
constexpr double kRelTol = 1e-12;

class Chirpz : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result call(const Anyval* m, double f1, double f2, double df) {
        return p.call("chirpz", {m, p.scalar(f1), p.scalar(f2), p.scalar(df)});
    }
    int frequencies(double f1, double f2, double df) {
        kt::Result r = call(p.column({1.0}), f1, f2, df);
        EXPECT_TRUE(r.is_matrix()) << r.message();
        return r.is_matrix() ? r.rows() : -1;
    }
};

TEST_F(Chirpz, ComplexColumnsMatchDirectSums) {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const struct {
        int N;
        double f1, f2, df;
        int K;
        int every = 1;  // rows compared: 0, every, 2 every, ...
    } cases[] = {
        {64, 0.1, 0.2, 0.005, 20},     // a zoom
        {1, 0.0, 0.5, 0.1, 5},         // one sample
        {7, 0.0, 0.5, 0.01, 50},       // more frequencies than samples
        {100, 0.25, 0.5, 0.25, 1},     // one frequency
        {300, 0.013, 0.47, 0.0011, 415},
        {0, 0.0, 0.5, 0.125, 4},       // no samples: zeros
        // Chirp angles n² π df up to 1e5 rad: reduced in extended precision.
        {30000, 0.01, 0.49, 0.0002, 2400, 97},
    };
    for (const auto& c : cases) {
        const int J = 2, ld = c.N + 3;
        std::vector<double> re(size_t(ld) * J, 7.0), im(re.size(), -7.0);
        for (int j = 0; j < J; ++j)
            for (int n = 0; n < c.N; ++n) {
                re[size_t(j * ld + n)] = u(g);
                im[size_t(j * ld + n)] = u(g);
            }
        kt::Result r = call(p.matrix(c.N, J, re, im, ld), c.f1, c.f2, c.df);
        ASSERT_TRUE(r.is_matrix()) << r.message();
        const int K = r.rows();
        ASSERT_EQ(K, c.K) << "N=" << c.N;
        EXPECT_EQ(r.cols(), J);
        for (int j = 0; j < J; ++j) {
            std::vector<C> want(static_cast<size_t>(K));
            long double top = 0;
            for (int k = 0; k < K; k += c.every) {
                const long double f = c.f1 + (long double)k * c.df;
                for (int n = 0; n < c.N; ++n)
                    want[size_t(k)] += C(re[size_t(j * ld + n)], im[size_t(j * ld + n)]) *
                                       std::polar(1.0L, -2 * kPiD * f * n);
                top = std::max(top, std::abs(want[size_t(k)]));
            }
            for (int k = 0; k < K; k += c.every) {
                const double tol = double(kRelTol * top) + 1e-300;
                EXPECT_NEAR(r.re(k, j), double(want[size_t(k)].real()), tol) << "N=" << c.N << " k=" << k;
                EXPECT_NEAR(r.im(k, j), double(want[size_t(k)].imag()), tol) << "N=" << c.N << " k=" << k;
            }
        }
    }
}

TEST_F(Chirpz, NumberOfFrequencies) {
    EXPECT_EQ(frequencies(0, 0.5, 0.1), 5);            // 0, 0.1, ..., 0.4: f2 is not reached
    EXPECT_EQ(frequencies(0.125, 0.375, 0.25), 1);     // df = f2 - f1: f1 alone
    EXPECT_EQ(frequencies(0, 0.25, 0.1), 2);           // quotient 2.5
    EXPECT_EQ(frequencies(0, 0.299, 0.1), 2);          // quotient 2.99
    // 0.3/0.1 falls short of 3 by 4.4e-16, within 1e-14: 3; 5e-13 short: 2.
    EXPECT_EQ(frequencies(0, 0.3, 0.1), 3);
    EXPECT_EQ(frequencies(0, 0.3 - 5e-14, 0.1), 2);
    // 0.5/0.001 is 500 in double arithmetic (500 - 1.04e-14 in extended
    // precision): the 500th frequency, 0.499, is kept.
    EXPECT_EQ(frequencies(0, 0.5, 0.001), 500);
}

// The count in double arithmetic, one rounding per operation.
int64_t double_rule(double f1, double f2, double df) {
    const volatile double d = f2 - f1;
    const volatile double q = d / df;
    const volatile double up = q + 0.5;
    double K = std::floor(up);
    const volatile double above = K - q;
    if (above > 1e-14) K -= 1.0;
    return int64_t(K);
}

// The same with the quotient formed in extended precision, for contrast.
int64_t extended_rule(double f1, double f2, double df) {
    const long double q = ((long double)f2 - f1) / df;
    long double K = std::floor(q + 0.5L);
    if (K - q > 1e-14L) K -= 1.0L;
    return int64_t(K);
}

// Calls where rounding q twice (the extended quotient to a double) gave a
// count that neither plain double nor plain extended arithmetic gives, and
// one where the extended count is one short.
TEST_F(Chirpz, CountsOfQuotientsNearAnInteger) {
    const struct {
        double f1, f2, df;
        int rows;
    } cases[] = {
        {0.05, 0.3, 0.0025, 100},
        {0.1, 0.4773572755228447, 0.0029481037150222242, 128},
        {0.01, 0.15158604759027602, 0.07079302379513837, 1},
        {0.123456789, 0.4235728397249305, 0.00010003868357497684, 2999},
        {0, 0.5, 0.001, 500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frequencies(c.f1, c.f2, c.df), c.rows) << c.f1 << " " << c.f2 << " " << c.df;
        EXPECT_EQ(double_rule(c.f1, c.f2, c.df), c.rows);
    }
}

// Triples whose quotient lies within a few units in the last place of an
// integer, in either direction: the count is the double rule's. Where the
// extended count differs, the double rule is the one kept.
TEST_F(Chirpz, CountFollowsTheDoubleRuleNearIntegers) {
    std::mt19937_64 g(2027);
    std::uniform_real_distribution<double> lo(0.0, 0.25), step(1e-5, 0.05);
    std::uniform_int_distribution<int> nudge(-4, 4);
    int tried = 0, differ = 0;
    while (tried < 3000) {
        const double f1 = lo(g), df = step(g);
        const int64_t whole = std::uniform_int_distribution<int64_t>(1, 3000)(g);
        double f2 = f1 + double(whole) * df;
        for (int k = nudge(g); k != 0; k += k > 0 ? -1 : 1)
            f2 = std::nextafter(f2, k > 0 ? 1.0 : 0.0);
        if (f2 > 0.5 || f2 - f1 < df || f2 - f1 < 2.220446049250313e-16) continue;
        ++tried;
        const int64_t want = double_rule(f1, f2, df);
        if (want != extended_rule(f1, f2, df)) ++differ;
        ASSERT_EQ(frequencies(f1, f2, df), want) << std::hexfloat << f1 << " " << f2 << " " << df;
    }
    // The triples reach the cases where the two rules part.
    EXPECT_GT(differ, 20);
}

TEST_F(Chirpz, LiteralCases) {
    // The unit impulse: 1 + 0i at every frequency.
    kt::Result r = call(p.column({1, 0, 0, 0, 0}), 0.05, 0.45, 0.05);
    ASSERT_TRUE(r.is_matrix()) << r.message();
    ASSERT_EQ(r.rows(), 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(r.re(k), 1.0, 1e-14);
        EXPECT_NEAR(r.im(k), 0.0, 1e-14);
    }
    // N ones: N at frequency 0, nothing at the multiples of 1/N.
    r = call(p.column(std::vector<double>(10, 1.0)), 0, 0.5, 0.1);
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_NEAR(r.re(0), 10.0, 1e-13);
    for (int k = 1; k < 5; ++k) EXPECT_NEAR(std::abs(std::complex<double>(r.re(k), r.im(k))), 0, 1e-13);
    EXPECT_TRUE(r.has_im());
}

TEST_F(Chirpz, ChecksInOrder) {
    const Anyval* x = p.column({1, 2, 3});
    const Anyval* nested = p.matrix(3, 1, {1, 2, 3}, {}, -1, 2);
    auto s = [&](double re, double im = 0) { return p.scalar(re, im); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const kt::ErrorRow cases[] = {
        {{s(1), s(0), s(0.5), s(0.1)}, "must be array", 1},
        {{p.other(16), s(0), s(0.5), s(0.1)}, "illegal context", 1},
        {{x, x, s(0.5), s(0.1)}, "non-scalar value", 2},
        {{x, s(0), p.other(4), s(0.1)}, "illegal context", 3},
        {{x, s(0), s(0.5), p.string("a")}, "non-scalar value", 4},
        // The nesting before the scalars' values.
        {{nested, s(0, 1), s(0.5), s(0.1)}, "may not be nested", 1},
        {{x, s(0, 1), s(0.5, 1), s(0.1)}, "must be real", 2},
        {{x, s(0), s(0.5, 1), s(0.1, 1)}, "must be real", 3},
        {{x, s(0), s(0.5), s(0.1, -1)}, "must be real", 4},
        {{x, s(-0.1), s(0.6), s(0)}, "invalid argument", 2},
        {{x, s(0.3), s(0.2), s(0.1)}, "invalid argument", 2},
        {{x, s(0.1), s(0.5000001), s(0.1)}, "invalid argument", 3},
        {{x, s(0.2), s(0.2), s(0.1)}, "invalid argument", 3},
        {{x, s(0.1), s(0.2), s(0)}, "invalid argument", 4},
        {{x, s(0.1), s(0.2), s(-0.01)}, "invalid argument", 4},
        {{x, s(0.125), s(0.375), s(0.2500001)}, "invalid argument", 4},
        // Above 8000000 frequencies, however large the quotient.
        {{x, s(0), s(0.5), s(0.5 / 8000001.5)}, "size too large", 3},
        {{x, s(0), s(0.5), s(5e-324)}, "size too large", 3},
        // A NaN reaching an ordered test.
        {{x, s(nan), s(0.5), s(0.1)}, "floating point error", 0},
        {{x, s(0), s(0.5), s(0.1, nan)}, "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{x, s(-0.1), s(0.5), s(0.1, 1)}, "must be real", 4},
        {{x, s(0.6), s(0.55), s(0.1)}, "invalid argument", 2},
        {{x, s(0.2), s(0.2), s(0)}, "invalid argument", 3},
    };
    kt::expect_errors(p, "chirpz", cases);
}

TEST_F(Chirpz, OutOfMemoryAndHostFailures) {
    const Anyval* x = p.matrix(5, 2, {1, 2, 3, 4, 5, 5, 4, 3, 2, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
    const std::vector<const Anyval*> args = {x, p.scalar(0.1), p.scalar(0.4), p.scalar(0.05)};
    kt::oom_sweep(p, "chirpz", args, /*std46=*/true);
    // The result, A, B, P and three transforms per column.
    int k = 1;
    for (;; ++k) {
        ASSERT_LT(k, 50);
        p.host.inject_mk(k, ufn::Inject::ThrowError);
        kt::Result r = p.call("chirpz", args);
        p.host.inject_mk(0, ufn::Inject::None);
        if (!r.is_error()) break;
        EXPECT_EQ(r.message(), "host error") << "at mk " << k;
    }
    EXPECT_EQ(k, 4 + 2 * 3 + 1);
    // A result too large for its size word is refused, never made short.
    kt::Result r = p.call("chirpz", {p.matrix(3, 100, std::vector<double>(300, 1.0)), p.scalar(0),
                                     p.scalar(0.5), p.scalar(0.5 / 8000000)});
    EXPECT_TRUE(r.is_oom()) << r.message();
}

}  // namespace
