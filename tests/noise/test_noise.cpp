// The noise generators: the seed's round trip through the host (the first
// draw from seed 0, the number of generator steps each call makes, nothing
// drawn by a failed call), each generator against a model written from its
// definition, Box-Muller's zero guard, the statistics of long runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The host's generator, independently: state * 214013 + 2531011 (mod 2^32).
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 214013u + 2531011u;
        return (s >> 16) & 0x7FFF;
    }
    double uniform() {
        const uint32_t d1 = next(), d2 = next();
        return (d1 * 32768.0 + d2) / 1073741824.0;
    }
};

uint32_t steps(uint32_t seed, int64_t k) {
    Lcg g{seed};
    for (int64_t i = 0; i < k; ++i) g.next();
    return g.s;
}

// Rows drawn anew by onefn over n samples: row r >= 1 at samples
// 2^r - 2, 2·2^r - 2, ... below n.
int64_t onefn_draws(int n) {
    int64_t d = 30;
    for (int r = 1; r < 30; ++r) d += (int64_t(n) + 1) >> r;
    return d;
}

class Noise : public ::testing::Test {
protected:
    kt::Pack p;

    std::vector<double> noise(const std::string& f, int n, uint32_t seed) {
        p.host.set_seed(seed);
        kt::Result r = p.call(f, {p.scalar(n)});
        EXPECT_TRUE(r.is_matrix()) << f << ": " << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.rows(), n);
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im());
        return r.re_column();
    }
};

const char* const kGenerators[] = {"whiten", "gaussn", "onefn"};

TEST_F(Noise, FirstDrawFromSeedZero) {
    // The first step gives the state 2531011, whose bits 16 .. 30 are 38.
    Lcg g{0};
    ASSERT_EQ(g.next(), 38u);
    const uint32_t d2 = g.next();
    const std::vector<double> w = noise("whiten", 2, 0);
    EXPECT_EQ(w[0], (38 * 32768.0 + d2) / 1073741824.0 - 0.5);
    EXPECT_EQ(w[1], g.uniform() - 0.5);
    EXPECT_EQ(p.host.seed(), steps(0, 4));
}

TEST_F(Noise, EachCallAdvancesTheSeedByItsDraws) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        for (int n : {2, 3, 7, 64, 1000, 4097}) {
            SCOPED_TRACE("seed=" + std::to_string(seed) + " n=" + std::to_string(n));
            noise("whiten", n, seed);
            EXPECT_EQ(p.host.seed(), steps(seed, 2 * int64_t(n)));
            noise("gaussn", n, seed);
            EXPECT_EQ(p.host.seed(), steps(seed, 4 * int64_t(n)));
            noise("onefn", n, seed);
            EXPECT_EQ(p.host.seed(), steps(seed, 2 * onefn_draws(n)));
        }
    }
    // onefn(2): 30 rows, then row 1 anew at sample 0; row 0 never again.
    EXPECT_EQ(onefn_draws(2), 31);
}

TEST_F(Noise, SameSeedSameNoise) {
    for (const char* f : kGenerators) {
        const std::vector<double> a = noise(f, 500, 777), b = noise(f, 500, 777);
        EXPECT_EQ(a, b) << f;
        EXPECT_NE(a, noise(f, 500, 778)) << f;
        // A shorter call is the start of a longer one.
        const std::vector<double> s = noise(f, 100, 777);
        EXPECT_TRUE(std::equal(s.begin(), s.end(), a.begin())) << f;
    }
}

TEST_F(Noise, WhitenIsTheUniformDrawLessAHalf) {
    Lcg g{99};
    const std::vector<double> w = noise("whiten", 20000, 99);
    double lo = 1, hi = -1;
    for (double v : w) {
        EXPECT_EQ(v, g.uniform() - 0.5);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -0.5);
    EXPECT_LT(hi, 0.5);
}

// The seed from which the next two generator outputs are both 0: the state
// after the first step has bits 16 .. 30 clear, and so has the next.
uint32_t seed_before_two_zero_outputs() {
    uint32_t inverse = 1;   // of 214013 mod 2^32, by Newton's iteration
    for (int i = 0; i < 5; ++i) inverse *= 2 - 214013u * inverse;
    for (uint32_t top = 0; top < 2; ++top)
        for (uint32_t low = 0; low < 65536; ++low) {
            const uint32_t s1 = (top << 31) | low;
            if (((s1 * 214013u + 2531011u) >> 16 & 0x7FFF) == 0) return (s1 - 2531011u) * inverse;
        }
    return 0;
}

TEST_F(Noise, ADrawOfZero) {
    const uint32_t seed = seed_before_two_zero_outputs();
    Lcg g{seed};
    ASSERT_EQ(g.uniform(), 0.0);
    EXPECT_EQ(noise("whiten", 2, seed)[0], -0.5);
    // Box-Muller takes u1 = 0 as 1: r = 0, a zero sample.
    EXPECT_EQ(noise("gaussn", 2, seed)[0], 0.0);
}

TEST_F(Noise, GaussnIsBoxMullerOfThePairs) {
    Lcg g{4242};
    const std::vector<double> x = noise("gaussn", 20000, 4242);
    int exact = 0;
    for (double v : x) {
        const double u1 = g.uniform(), u2 = g.uniform();
        const long double r = std::sqrt(-2.0L * std::log((long double)(u1 == 0 ? 1 : u1)));
        // π is the double 3.141592653589793, widened.
        const long double t = u2 * (long double)3.141592653589793;
        const double want = double(std::cos(t + t) * r);
        EXPECT_NEAR(v, want, 2.3e-16 * std::fabs(want) + 1e-300);
        exact += v == want;
    }
    // Evaluated with the 64-bit significand, the samples round as the
    // extended reference does but for rare ties of the last bit.
    EXPECT_GT(exact, 19900);
}

TEST_F(Noise, GaussnStatistics) {
    const std::vector<double> x = noise("gaussn", 200000, 31337);
    double mean = 0, m2 = 0, m4 = 0;
    for (double v : x) mean += v;
    mean /= x.size();
    for (double v : x) {
        m2 += (v - mean) * (v - mean);
        m4 += std::pow(v - mean, 4);
    }
    m2 /= x.size();
    m4 /= x.size();
    // Five standard errors: of the mean 1/sqrt(N), of the variance sqrt(2/N).
    EXPECT_NEAR(mean, 0.0, 5 / std::sqrt(2e5));
    EXPECT_NEAR(m2, 1.0, 5 * std::sqrt(2 / 2e5));
    EXPECT_NEAR(m4 / (m2 * m2), 3.0, 0.1);
}

// onefn from its definition: 30 rows drawn in order, row r >= 1 drawn anew
// at samples k·2^r - 2, each sample the sum of the rows from row 0 up.
TEST_F(Noise, OnefnIsTheSumOfOctaveRows) {
    for (int n : {2, 3, 6, 1000}) {
        Lcg g{2024};
        double rows[30];
        for (double& v : rows) v = g.uniform() - 0.5;
        const std::vector<double> x = noise("onefn", n, 2024);
        for (int i = 0; i < n; ++i) {
            long double sum = 0.0L;
            for (int r = 0; r < 30; ++r) {
                if (r >= 1 && (int64_t(i) + 2) % (int64_t(1) << r) == 0) rows[r] = g.uniform() - 0.5;
                sum = rows[r] + sum;
            }
            ASSERT_EQ(x[i], double(sum)) << "n=" << n << " i=" << i;
        }
    }
}

TEST_F(Noise, FailedCallsDrawNothing) {
    const struct {
        double re, im;
        const char* message;
        int arg;
    } bad[] = {
        {4, 1, "must be real", 1},        {2.5, 0, "must be integer", 1},
        {1, 0, "length must be at least 2", 1}, {-4, 0, "length must be at least 2", 1},
        {8000001, 0, "size too large", 1}, {1e300, 0, "size too large", 1},
        {kNaN, 0, "floating point error", 0}, {4, kNaN, "floating point error", 0},
    };
    for (const char* f : kGenerators) {
        for (const auto& b : bad) {
            p.host.set_seed(555);
            SCOPED_TRACE(std::string(f) + " of " + std::to_string(b.re));
            kt::expect_error(p.call(f, {p.scalar(b.re, b.im)}), b.message, b.arg);
            EXPECT_EQ(p.host.seed(), 555u);
        }
        p.host.set_seed(555);
        kt::expect_error(p.call(f, {p.column({4})}), "non-scalar value", 1);
        kt::expect_error(p.call(f, {p.other(4)}), "illegal context", 1);
        EXPECT_EQ(p.host.seed(), 555u) << f;
    }
}

// The sweep for functions whose answer depends on the seed: each failing
// run answers out of memory and leaves the seed as it was; the first run
// that succeeds gives the undisturbed answer from the same seed.
TEST_F(Noise, OutOfMemoryDrawsNothing) {
    for (const char* f : kGenerators) {
        const std::vector<double> want = noise(f, 50, 808);
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 100) << f;
            p.host.set_seed(808);
            kt::fail_new_at(k);
            kt::Result r = p.call(f, {p.scalar(50)});
            kt::fail_new_at(0);
            if (!r.is_oom()) {
                ASSERT_TRUE(r.is_matrix()) << f << ": " << r.message();
                EXPECT_EQ(r.re_column(), want) << f;
                break;
            }
            EXPECT_EQ(p.host.seed(), 808u) << f << " failing at " << k;
        }
    }
}

}  // namespace
