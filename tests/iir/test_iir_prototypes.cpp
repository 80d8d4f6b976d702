// The analogue low-pass prototypes butter, cheby1, cheby2 and bessel: their
// checks, exact short designs, and their defining magnitude properties
// evaluated on the returned sections with a small s-polynomial evaluator
// (Butterworth and Chebyshev closed forms, the Bessel recurrence).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

using cld = std::complex<long double>;

// H(s) = prod_i B_i(s) / A_i(s) for a section matrix in the analogue form:
// row k of each column the coefficient of s^k.
cld analogue_response(const kt::Result& r, cld s) {
    cld h = 1;
    for (int c = 0; c + 1 < r.cols(); c += 2) {
        cld b = 0, a = 0;
        for (int k = r.rows() - 1; k >= 0; --k) {
            b = b * s + (long double)r.re(k, c);
            a = a * s + (long double)r.re(k, c + 1);
        }
        h *= b / a;
    }
    return h;
}

long double magnitude_at(const kt::Result& r, long double w) {
    return std::abs(analogue_response(r, cld(0, w)));
}

// Chebyshev polynomial T_n(x) for x >= 0.
long double cheb_t(int n, long double x) {
    return x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
}

TEST(Prototypes, RefuseBadArgumentsInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    kt::Pack p;
    const auto s = [&](const std::vector<kt::Pack::Parts>& parts) { return p.scalars(parts); };
    const kt::ErrorCase cases[] = {
        {"butter", s({{2.5, 1}}), "must be real", 1},
        {"butter", s({{2.5}}), "must be integer", 1},
        {"butter", s({{0}}), "invalid argument", 1},
        {"butter", s({{201}}), "invalid argument", 1},
        {"butter", s({{3e9}}), "invalid argument", 1},
        {"butter", s({{nan}}), "floating point error", 0},
        {"cheby1", s({{2.5}, {0, 1}}), "must be real", 2},
        {"cheby1", s({{2, 1}, {0.5}}), "must be real", 1},
        {"cheby1", s({{2.5}, {0}}), "must be integer", 1},
        {"cheby1", s({{201}, {0}}), "invalid argument", 1},
        {"cheby1", s({{3}, {0}}), "must be positive", 2},
        {"cheby1", s({{3}, {-1}}), "must be positive", 2},
        {"cheby1", s({{3}, {nan}}), "floating point error", 0},
        {"cheby2", s({{4}, {1}, {1, 1}}), "must be real", 3},
        {"cheby2", s({{4.5}, {1, 1}, {1}}), "must be real", 2},
        {"cheby2", s({{4.5}, {1}, {1}}), "must be integer", 1},
        {"cheby2", s({{0}, {1}, {1}}), "invalid argument", 1},
        {"cheby2", s({{4}, {1}, {100}}), "scale must be > 1", 2},
        {"cheby2", s({{4}, {2}, {1}}), "invalid argument", 3},
        {"bessel", s({{1.5}, {0, 1}}), "must be real", 2},
        {"bessel", s({{1.5}, {0}}), "must be integer", 1},
        {"bessel", s({{0}, {1}}), "must be positive", 1},
        {"bessel", s({{-1}, {-1}}), "must be positive", 1},
        {"bessel", s({{36}, {1}}), "invalid argument", 1},
        {"bessel", s({{3}, {0}}), "must be positive", 2},
        {"bessel", s({{3}, {nan}}), "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"cheby1", s({{2, 1}, {0.5, 1}}), "must be real", 1},
        {"cheby2", s({{4, 1}, {1, 1}, {1}}), "must be real", 1},
        {"cheby2", s({{4}, {1, 1}, {1, 1}}), "must be real", 2},
        {"cheby2", s({{4.5}, {1}, {1, 1}}), "must be real", 3},
        {"cheby2", s({{4}, {1}, {1}}), "scale must be > 1", 2},
        {"bessel", s({{1.5, 1}, {1, 1}}), "must be real", 1},
        {"bessel", s({{36}, {0}}), "invalid argument", 1},
    };
    kt::expect_errors(p, cases);
}

TEST(Prototypes, ArgumentsMustBeScalars) {
    kt::Pack p;
    kt::Result r = p.call("cheby1", {p.scalar(2), p.column({1, 2})});
    EXPECT_EQ(r.message(), "non-scalar value");
    EXPECT_EQ(r.arg(), 2);
    r = p.call("bessel", {p.other(16), p.scalar(1)});
    EXPECT_EQ(r.message(), "illegal context");
    EXPECT_EQ(r.arg(), 1);
}

void expect_matrix(const kt::Result& r, int rows, int cols, const std::vector<double>& colmajor) {
    ASSERT_TRUE(r.is_matrix());
    ASSERT_EQ(r.rows(), rows);
    ASSERT_EQ(r.cols(), cols);
    EXPECT_FALSE(r.has_im());
    for (int c = 0; c < cols; ++c)
        for (int k = 0; k < rows; ++k)
            EXPECT_NEAR(r.re(k, c), colmajor[c * rows + k], 4e-16 * std::abs(colmajor[c * rows + k]))
                << "row " << k << " col " << c;
}

TEST(Prototypes, ShortDesignsHaveTheirTextbookCoefficients) {
    kt::Pack p;
    expect_matrix(p.call("butter", {p.scalar(1)}), 3, 2, {1, 0, 0, 1, 1, 0});
    expect_matrix(p.call("butter", {p.scalar(2)}), 3, 2, {1, 0, 0, 1, std::sqrt(2.0), 1});
    expect_matrix(p.call("butter", {p.scalar(3)}), 3, 4, {1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0});
    expect_matrix(p.call("bessel", {p.scalar(2), p.scalar(1)}), 3, 2, {3, 0, 0, 3, 3, 1});
    expect_matrix(p.call("bessel", {p.scalar(3), p.scalar(1)}), 4, 2, {15, 0, 0, 0, 15, 15, 6, 1});
    expect_matrix(p.call("bessel", {p.scalar(2), p.scalar(2)}), 3, 2, {3, 0, 0, 3, 6, 4});
    // The fourth-order Butterworth sections, 2 sin((2i + 1) pi / 8).
    expect_matrix(p.call("butter", {p.scalar(4)}), 3, 4,
                  {1, 0, 0, 1, 2 * std::sin(M_PI / 8), 1, 1, 0, 0, 1, 2 * std::sin(3 * M_PI / 8), 1});
}

TEST(Prototypes, ShapesFollowTheOrder) {
    kt::Pack p;
    for (int n : {1, 2, 5, 6, 199, 200}) {
        for (const char* name : {"butter", "cheby1", "cheby2"}) {
            std::vector<const Anyval*> args = {p.scalar(n)};
            if (std::string(name) != "butter") args.push_back(p.scalar(2));
            if (std::string(name) == "cheby2") args.push_back(p.scalar(10));
            kt::Result r = p.call(name, args);
            ASSERT_TRUE(r.is_matrix()) << name << n;
            EXPECT_EQ(r.rows(), 3);
            EXPECT_EQ(r.cols(), 2 * ((n + 1) / 2)) << name << n;
            // Odd orders end with the first-order section c / (s + c).
            if (n % 2 == 1) {
                const int c = r.cols() - 2;
                EXPECT_EQ(r.re(1, c), 0.0);
                EXPECT_EQ(r.re(2, c), 0.0);
                EXPECT_EQ(r.re(1, c + 1), 1.0);
                EXPECT_EQ(r.re(2, c + 1), 0.0);
                EXPECT_EQ(r.re(0, c), r.re(0, c + 1));
            }
        }
        kt::Result b = p.call("bessel", {p.scalar(std::min(n, 35)), p.scalar(1)});
        EXPECT_EQ(b.rows(), std::min(n, 35) + 1);
        EXPECT_EQ(b.cols(), 2);
    }
}

// |H(jw)|^2 = 1 / (1 + w^(2n)): half power at w = 1 for every order.
TEST(Prototypes, ButterworthMagnitudeIsMaximallyFlat) {
    kt::Pack p;
    for (int n = 1; n <= 200; n += (n < 12 ? 1 : 17)) {
        kt::Result r = p.call("butter", {p.scalar(n)});
        // Each of the n/2 sections carries its own rounding.
        const long double tol = 1e-15 + 2e-16 * n;
        EXPECT_NEAR(magnitude_at(r, 1), 1 / std::sqrt(2.0L), tol) << n;
        for (long double w : {0.0L, 0.3L, 0.9L, 1.1L, 2.0L}) {
            const long double want = 1 / std::sqrt(1 + std::pow(w, 2 * n));
            EXPECT_NEAR(magnitude_at(r, w), want, tol) << n << " at " << w;
        }
    }
}

// |H(jw)|^2 = 1 / (1 + eps^2 T_n(w)^2): between 1/r0 and 1 up to w = 1,
// 1/r0 at w = 1; 1/r0 at s = 0 for even n, 1 for odd n.
TEST(Prototypes, ChebyshevIRipplesBetweenItsBounds) {
    kt::Pack p;
    for (int n : {1, 2, 3, 4, 7, 10, 25, 60}) {
        for (double eps : {0.1, 0.5, 1.0, 3.0}) {
            kt::Result r = p.call("cheby1", {p.scalar(n), p.scalar(eps)});
            const long double r0 = std::sqrt(1 + (long double)eps * eps);
            const long double tol = 1e-12;
            EXPECT_NEAR(magnitude_at(r, 0), n % 2 ? 1 : 1 / r0, tol) << n << " " << eps;
            EXPECT_NEAR(magnitude_at(r, 1), 1 / r0, tol) << n << " " << eps;
            for (int i = 0; i <= 200; ++i) {
                const long double w = i / 200.0L;
                const long double m = magnitude_at(r, w);
                EXPECT_LE(m, 1 + tol);
                EXPECT_GE(m, 1 / r0 - tol);
                const long double t = cheb_t(n, w);
                EXPECT_NEAR(m, 1 / std::sqrt(1 + eps * eps * t * t), tol) << n << " " << eps << " " << w;
            }
            // Beyond the pass band it falls as the closed form says.
            const long double t = cheb_t(n, 1.5L);
            EXPECT_NEAR(magnitude_at(r, 1.5L), 1 / std::sqrt(1 + eps * eps * t * t), 1e-12);
        }
    }
}

// With e^2 = 1/(r^2 - 1) and T = T_n(scale/w): |H(jw)|^2 = e^2 T^2 / (1 + e^2 T^2),
// which is 1 at s = 0 and at most 1/r^2 from w = scale upwards.
TEST(Prototypes, ChebyshevIIStaysBelowItsStopBandBound) {
    kt::Pack p;
    for (int n : {1, 2, 3, 4, 5, 8, 13, 30}) {
        for (double scale : {1.2, 2.0, 5.0}) {
            for (double ratio : {1.5, 10.0, 100.0, 1e4}) {
                kt::Result r = p.call("cheby2", {p.scalar(n), p.scalar(scale), p.scalar(ratio)});
                ASSERT_TRUE(r.is_matrix());
                EXPECT_NEAR(magnitude_at(r, 0), 1, 1e-13);
                const long double e2 = 1 / ((long double)ratio * ratio - 1);
                for (int i = 0; i <= 300; ++i) {
                    const long double w = scale * (1 + i / 30.0L);
                    const long double m = magnitude_at(r, w);
                    EXPECT_LE(m, 1 / ratio * (1 + 1e-10) + 1e-15) << n << " " << scale << " " << w;
                    const long double t = cheb_t(n, scale / w);
                    EXPECT_NEAR(m, std::sqrt(e2 * t * t / (1 + e2 * t * t)), 1e-11 / ratio + 1e-15);
                }
                // The pass band follows the same form.
                for (long double w : {0.1L, 0.5L, 1.0L}) {
                    const long double t = cheb_t(n, 1 / w);
                    EXPECT_NEAR(magnitude_at(r, w * scale), std::sqrt(e2 * t * t / (1 + e2 * t * t)),
                                1e-11);
                }
            }
        }
    }
}

TEST(Prototypes, ChebyshevIIExampleOfTheHandbook) {
    kt::Pack p;
    kt::Result r = p.call("cheby2", {p.scalar(4), p.scalar(2), p.scalar(100)});
    EXPECT_NEAR(magnitude_at(r, 0), 1, 1e-15);
    for (long double w = 2; w < 200; w *= 1.05L) EXPECT_LE(magnitude_at(r, w), 0.01 + 1e-15);
    // The zeros of each pair, at j scale / cos(theta_k), null the magnitude.
    EXPECT_NEAR(magnitude_at(r, 2 / std::cos(M_PI / 8)), 0, 1e-14);
    EXPECT_NEAR(magnitude_at(r, 2 / std::cos(3 * M_PI / 8)), 0, 1e-14);
}

// The reverse Bessel polynomials by their recurrence
//   theta_n(s) = (2n - 1) theta_{n-1}(s) + s^2 theta_{n-2}(s),
// theta_0 = 1, theta_1 = s + 1; bessel(n, w) is theta_n(w s) over its
// constant term.
TEST(Prototypes, BesselFollowsTheRecurrence) {
    std::vector<std::vector<long double>> theta = {{1}, {1, 1}};
    for (int n = 2; n <= 35; ++n) {
        std::vector<long double> t(n + 1, 0);
        for (int k = 0; k < n; ++k) t[k] += (2 * n - 1) * theta[n - 1][k];
        for (int k = 0; k + 2 <= n; ++k) t[k + 2] += theta[n - 2][k];
        theta.push_back(t);
    }
    kt::Pack p;
    for (int n : {1, 2, 4, 9, 20, 35}) {
        for (double w : {1.0, 0.5, 3.0}) {
            kt::Result r = p.call("bessel", {p.scalar(n), p.scalar(w)});
            ASSERT_EQ(r.rows(), n + 1);
            long double wk = 1;
            for (int k = 0; k <= n; ++k, wk *= w) {
                const long double want = theta[n][k] * wk;
                EXPECT_NEAR(r.re(k, 1), want, 2e-15 * want) << n << " " << w << " " << k;
                if (k > 0) {
                    EXPECT_EQ(r.re(k, 0), 0.0);
                }
            }
            EXPECT_EQ(r.re(0, 0), r.re(0, 1));
            // Group delay at s = 0: -d/dw arg H(jw) = a_1 / a_0 = w.
            EXPECT_NEAR(r.re(1, 1) / r.re(0, 1), w, 1e-15 * w);
        }
    }
}

TEST(Prototypes, OutOfMemoryReleasesEverything) {
    kt::Pack p;
    kt::oom_sweep(p, "butter", {p.scalar(7)});
    kt::oom_sweep(p, "cheby1", {p.scalar(6), p.scalar(0.5)});
    kt::oom_sweep(p, "cheby2", {p.scalar(5), p.scalar(2), p.scalar(100)});
    kt::oom_sweep(p, "bessel", {p.scalar(6), p.scalar(1)});
}

}  // namespace
