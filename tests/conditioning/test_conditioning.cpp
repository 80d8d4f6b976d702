// detrend, expsmooth, movavg, recenter and quantize: short literal cases,
// each function against an independent form on random columns (residuals
// orthogonal to the fitted line, direct window means, the closed form of
// the smoothing sum, the level grid), which result arrays exist for real,
// complex and imaginary-only input, strided and empty arrays, the check
// order, faults and the out-of-memory sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

using Vec = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Vec random_vec(std::mt19937& g, int n, double scale = 1.0) {
    std::uniform_real_distribution<double> u(-scale, scale);
    Vec v(static_cast<size_t>(n));
    for (double& x : v) x = u(g);
    return v;
}

void expect_column(const kt::Result& r, int c, const Vec& want, double tol, const std::string& what) {
    ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
    ASSERT_EQ(size_t(r.rows()), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(r.re(int(i), c), want[i], tol) << what << ", row " << i << ", column " << c;
}

class Conditioning : public ::testing::Test {
protected:
    kt::Pack p;
};

TEST_F(Conditioning, ShortLiteralCases) {
    struct Case {
        const char* name;
        Vec x;
        double param;   // NaN: the one-argument functions
        Vec want;
    } cases[] = {
        {"movavg", {1, 2, 3, 4}, 2, {1, 1.5, 2.5, 3.5}},
        {"movavg", {1, 2, 3, 4}, 4, {1, 1.5, 2, 2.5}},
        {"movavg", {1, 2, 3, 4}, 2.7, {1, 1.5, 2.5, 3.5}},   // truncated to 2
        {"movavg", {3, -1, 7}, 1, {3, -1, 7}},
        {"quantize", {0, 0.2, 0.25, 1}, 3, {0, 0, 0.5, 1}},
        {"quantize", {0, 0.2, 0.25, 1}, 1, {0.5, 0.5, 0.5, 0.5}},
        {"quantize", {0, 0.2, 0.25, 1}, 2, {0, 0, 0, 1}},
        {"quantize", {0, 0.49, 0.5, 0.51, 1}, 2, {0, 0, 1, 1, 1}},   // halfway goes up
        {"quantize", {2, 2, 2}, 5, {2, 2, 2}},
        {"quantize", {2, 2, 2}, 1, {2, 2, 2}},
        // Levels 0, 1/3, 2/3, 1: 1/2 lies halfway between the middle two.
        {"quantize", {0, 0.5, 1}, 4, {0, 2.0 / 3, 1}},
        {"expsmooth", {1, 2, 3}, 0.5, {1, 1.5, 2.25}},
        {"expsmooth", {4, -2, 9}, 1, {4, -2, 9}},
        {"expsmooth", {4, -2, 9}, 0, {4, 4, 4}},
        {"recenter", {1, 2, 3, 4, 5}, kNaN, {4, 5, 1, 2, 3}},
        {"recenter", {1, 2, 3, 4}, kNaN, {4, 1, 2, 3}},
        {"recenter", {7}, kNaN, {7}},
        {"detrend", {1, 3, 5, 7, 9}, kNaN, {0, 0, 0, 0, 0}},
        {"detrend", {1, 2, 4, 8}, kNaN, {0.7, -0.6, -0.9, 0.8}},
    };
    for (const Case& k : cases) {
        std::vector<const Anyval*> args = {p.column(k.x)};
        if (!std::isnan(k.param)) args.push_back(p.scalar(k.param));
        kt::Result r = p.call(k.name, args);
        expect_column(r, 0, k.want, 1e-14, std::string(k.name) + " " + std::to_string(k.param));
        EXPECT_FALSE(r.has_im()) << k.name;
    }
    // Only alpha's real part counts.
    expect_column(p.call("expsmooth", {p.column({1, 2, 3}), p.scalar(0.5, 3)}), 0, {1, 1.5, 2.25}, 0,
                  "expsmooth alpha 0.5 + 3i");
}

// recenter moves element (r, c) to ((r + hr) mod R, (c + hc) mod K).
TEST_F(Conditioning, RecenterShiftsRowsAndColumns) {
    for (auto [rows, cols] : {std::pair{3, 3}, {2, 2}, {4, 5}, {1, 4}, {6, 1}}) {
        Vec re(size_t(rows) * cols), im(re.size());
        for (size_t i = 0; i < re.size(); ++i) re[i] = double(i), im[i] = -double(i) - 0.5;
        kt::Result r = p.call("recenter", {p.matrix(rows, cols, re, im)});
        ASSERT_TRUE(r.is_matrix());
        const int hr = (rows - 1) / 2, hc = (cols - 1) / 2;
        for (int c = 0; c < cols; ++c)
            for (int i = 0; i < rows; ++i) {
                const int to_r = (i + hr) % rows, to_c = (c + hc) % cols;
                EXPECT_EQ(r.re(to_r, to_c), re[size_t(c) * rows + i]) << rows << "x" << cols;
                EXPECT_EQ(r.im(to_r, to_c), im[size_t(c) * rows + i]) << rows << "x" << cols;
            }
    }
    // 3 x 3: (0, 0) goes to (1, 1) and (2, 2) to (0, 0).
    kt::Result r = p.call("recenter", {p.matrix(3, 3, {1, 0, 0, 0, 0, 0, 0, 0, 9})});
    EXPECT_EQ(r.re(1, 1), 1);
    EXPECT_EQ(r.re(0, 0), 9);
}

// The residuals of a least-squares line are orthogonal to 1 and to i, and
// what was removed is itself a straight line.
TEST_F(Conditioning, DetrendLeavesResidualsOrthogonalToTheLine) {
    std::mt19937 g(5);
    for (int n : {3, 4, 17, 1000}) {
        Vec x = random_vec(g, n);
        for (int i = 0; i < n; ++i) x[size_t(i)] += 3.0 - 0.25 * i;
        kt::Result r = p.call("detrend", {p.column(x)});
        ASSERT_TRUE(r.is_matrix());
        long double s0 = 0, s1 = 0, scale = 0;
        for (int i = 0; i < n; ++i) {
            s0 += r.re(i);
            s1 += (long double)i * r.re(i);
            scale += std::fabs(x[size_t(i)]) * (i + 1);
        }
        EXPECT_NEAR(double(s0), 0.0, 1e-13 * double(scale)) << n;
        EXPECT_NEAR(double(s1), 0.0, 1e-13 * double(scale)) << n;
        for (int i = 2; i < n; ++i) {
            const double l0 = x[size_t(i - 2)] - r.re(i - 2), l1 = x[size_t(i - 1)] - r.re(i - 1),
                         l2 = x[size_t(i)] - r.re(i);
            EXPECT_NEAR(l2 - 2 * l1 + l0, 0.0, 1e-12) << n << ", row " << i;
        }
    }
}

// movavg against the direct mean of each window; expsmooth against
//   y_i = (1-a)^i x_0 + Σ_{j=1..i} a (1-a)^(i-j) x_j.
TEST_F(Conditioning, MovavgAndExpsmoothMatchDirectSums) {
    std::mt19937 g(9);
    const int n = 300;
    const Vec x = random_vec(g, n, 10.0);
    for (int w : {1, 2, 7, 300}) {
        Vec want(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            long double s = 0;
            const int from = std::max(0, i - w + 1);
            for (int j = from; j <= i; ++j) s += x[size_t(j)];
            want[size_t(i)] = double(s / (i - from + 1));
        }
        expect_column(p.call("movavg", {p.column(x), p.scalar(w)}), 0, want, 1e-12,
                      "movavg " + std::to_string(w));
    }
    for (double a : {0.05, 0.3, 0.9}) {
        Vec want(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            long double s = std::pow(1.0L - a, i) * x[0];
            for (int j = 1; j <= i; ++j) s += a * std::pow(1.0L - a, i - j) * x[size_t(j)];
            want[size_t(i)] = double(s);
        }
        expect_column(p.call("expsmooth", {p.column(x), p.scalar(a)}), 0, want, 1e-12,
                      "expsmooth " + std::to_string(a));
    }
}

// One range for the whole array: every output is a level min + j step of
// that range, the nearest one (ties upward), also in a column that spans
// only a narrow part of the range.
TEST_F(Conditioning, QuantizeUsesTheLevelsOfTheWholeArray) {
    std::mt19937 g(13);
    const int rows = 50;
    Vec re = random_vec(g, rows * 2, 3.0);
    for (int i = rows; i < 2 * rows; ++i) re[size_t(i)] = 0.1 * re[size_t(i)];   // narrow column
    re[0] = -5, re[1] = 3;                                                   // the range
    const int levels = 9;
    const double step = 1.0;   // (3 - -5) / 8
    kt::Result r = p.call("quantize", {p.matrix(rows, 2, re), p.scalar(levels)});
    ASSERT_TRUE(r.is_matrix());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rows; ++i) {
            const double x = re[size_t(c) * rows + i], y = r.re(i, c);
            const double j = (y + 5) / step;
            EXPECT_EQ(j, std::round(j)) << "not a level: " << y;
            EXPECT_LE(std::fabs(y - x), step / 2) << x;
            if (std::fabs(y - x) == step / 2) {
                EXPECT_GT(y, x) << "tie not rounded up: " << x;
            }
        }
    // The narrow column within (-0.3, 0.3) lands on the level 0 of the whole range.
    for (int i = 0; i < rows; ++i) EXPECT_EQ(r.re(i, 1), 0.0);
    // The imaginary parts have a range of their own.
    kt::Result z = p.call("quantize", {p.matrix(3, 1, {0, 1, 2}, {10, 14, 20}), p.scalar(3)});
    expect_column(z, 0, {0, 1, 2}, 0, "quantize real parts");
    EXPECT_EQ(z.im(0), 10);
    EXPECT_EQ(z.im(1), 15);
    EXPECT_EQ(z.im(2), 20);
}

// Which result arrays exist: a real input never gains an imaginary array;
// without a real array only movavg and quantize make one (of zeros). Real
// and imaginary parts are conditioned apart, read through A's leading
// dimension, in every column.
TEST_F(Conditioning, ResultArraysFollowTheInput) {
    std::mt19937 g(17);
    const int rows = 6, cols = 3, ld = 8;
    const Vec re = random_vec(g, ld * cols), im = random_vec(g, ld * cols);
    auto compact = [&](const Vec& v, int c) {
        return Vec(v.begin() + c * ld, v.begin() + c * ld + rows);
    };
    const struct {
        const char* name;
        double param;
    } functions[] = {{"detrend", kNaN}, {"expsmooth", 0.4}, {"movavg", 3}, {"recenter", kNaN}, {"quantize", 4}};
    for (const auto& f : functions) {
        auto call = [&](const Anyval* a) {
            std::vector<const Anyval*> args = {a};
            if (!std::isnan(f.param)) args.push_back(p.scalar(f.param));
            return p.call(f.name, args);
        };
        SCOPED_TRACE(f.name);
        kt::Result real = call(p.matrix(rows, cols, re, {}, ld));
        ASSERT_TRUE(real.is_matrix());
        EXPECT_TRUE(real.m()->re != nullptr);
        EXPECT_FALSE(real.has_im());
        kt::Result imag = call(p.matrix(rows, cols, {}, im, ld));
        ASSERT_TRUE(imag.is_matrix());
        EXPECT_TRUE(imag.has_im());
        const bool zeros = f.name == std::string("movavg") || f.name == std::string("quantize");
        EXPECT_EQ(imag.m()->re != nullptr, zeros);
        for (int c = 0; zeros && c < cols; ++c)
            for (int i = 0; i < rows; ++i) EXPECT_EQ(imag.re(i, c), 0.0);
        kt::Result both = call(p.matrix(rows, cols, re, im, ld));
        ASSERT_TRUE(both.is_matrix());
        EXPECT_EQ(both.m()->ld, rows);
        // Each part of the complex input as the lone part of a real one.
        kt::Result re_alone = call(p.matrix(rows, cols, re, {}, ld));
        kt::Result im_alone = call(p.matrix(rows, cols, im, {}, ld));
        for (int c = 0; c < cols; ++c) {
            for (int i = 0; i < rows; ++i) {
                EXPECT_EQ(both.re(i, c), re_alone.re(i, c));
                EXPECT_EQ(both.im(i, c), im_alone.re(i, c));
                EXPECT_EQ(imag.im(i, c), im_alone.re(i, c));
            }
            if (f.name == std::string("movavg")) {
                // The strided column gives what the same column alone gives.
                kt::Result one = p.call("movavg", {p.column(compact(re, c)), p.scalar(3)});
                for (int i = 0; i < rows; ++i) EXPECT_EQ(both.re(i, c), one.re(i));
            }
        }
    }
}

// Empty arrays give empty results of the same shape; nothing is read.
TEST_F(Conditioning, EmptyArrays) {
    for (auto [rows, cols] : {std::pair{0, 0}, {0, 3}, {3, 0}}) {
        const Anyval* a = p.matrix(rows, cols, {});
        std::vector<std::pair<const char*, std::vector<const Anyval*>>> calls = {
            {"expsmooth", {a, p.scalar(0.5)}}, {"quantize", {a, p.scalar(3)}},
            {"recenter", {a}}, {"quantize", {a, p.scalar(1)}}};
        if (rows >= 3) calls.push_back({"detrend", {a}});
        if (rows >= 1) calls.push_back({"movavg", {a, p.scalar(1)}});
        for (const auto& [name, args] : calls) {
            kt::Result r = p.call(name, args);
            ASSERT_TRUE(r.is_matrix()) << name << ": " << r.message();
            EXPECT_EQ(r.rows(), rows) << name;
            EXPECT_EQ(r.cols(), cols) << name;
        }
    }
}

TEST_F(Conditioning, ChecksInOrder) {
    const Anyval* col = p.column({1, 2, 3, 4});
    const Anyval* nested = p.matrix(4, 1, {1, 2, 3, 4}, {}, -1, MATRIX_NESTED);
    const kt::ErrorCase cases[] = {
        {"detrend", {p.scalar(1)}, "must be array", 1},
        {"detrend", {p.other(4)}, "illegal context", 1},
        {"detrend", {p.other(8)}, "must be array", 1},
        {"detrend", {nested}, "may not be nested", 1},
        {"detrend", {p.matrix(2, 1, {1, 2})}, "length must be at least 3", 1},
        {"detrend", {p.matrix(2, 5, {})}, "length must be at least 3", 1},
        {"expsmooth", {col, col}, "non-scalar value", 2},
        {"expsmooth", {p.string("x"), p.other(16)}, "must be array", 1},
        {"expsmooth", {col, p.other(16)}, "illegal context", 2},
        {"expsmooth", {nested, p.scalar(5)}, "may not be nested", 1},
        {"expsmooth", {col, p.scalar(1.5)}, "invalid argument", 2},
        {"expsmooth", {col, p.scalar(-0.1)}, "invalid argument", 2},
        {"expsmooth", {col, p.scalar(kNaN)}, "floating point error", 0},
        {"movavg", {nested, p.scalar(9)}, "may not be nested", 1},
        {"movavg", {col, p.scalar(5)}, "invalid argument", 2},
        {"movavg", {col, p.scalar(4.5)}, "invalid argument", 2},
        {"movavg", {col, p.scalar(0.5)}, "invalid argument", 2},
        {"movavg", {col, p.scalar(1e300)}, "invalid argument", 2},
        {"movavg", {col, p.scalar(kNaN)}, "floating point error", 0},
        {"movavg", {p.matrix(0, 1, {}), p.scalar(1)}, "invalid argument", 2},
        {"recenter", {nested}, "may not be nested", 1},
        {"quantize", {nested, p.scalar(2, 1)}, "may not be nested", 1},
        {"quantize", {col, p.scalar(3, 1)}, "must be real", 2},
        {"quantize", {col, p.scalar(2.5)}, "must be integer", 2},
        {"quantize", {col, p.scalar(kInf)}, "must be integer", 2},
        {"quantize", {col, p.scalar(0)}, "invalid argument", 2},
        {"quantize", {col, p.scalar(-3)}, "invalid argument", 2},
        {"quantize", {col, p.scalar(1, kNaN)}, "floating point error", 0},
    };
    kt::expect_errors(p, cases);
}

// Faults the computations can still raise end the call with their error
// value, the result made beforehand released (Pack checks every call).
TEST_F(Conditioning, FaultsReleaseTheResult) {
    const kt::ErrorCase cases[] = {
        // inf - inf in the slope's numerator.
        {"detrend", {p.column({1, kInf, 3})}, "floating point error"},
        {"quantize", {p.column({1, kNaN, 3}), p.scalar(3)}, "floating point error"},
        // The step (1e308 - -1e308) / 1 does not fit a double.
        {"quantize", {p.column({-1e308, 1e308}), p.scalar(2)}, "overflow"},
        {"movavg", {p.column({1e308, 1e308, 1e308}), p.scalar(3)}, "overflow"},
    };
    kt::expect_errors(p, cases);
    // A NaN that no test reaches passes through.
    kt::Result r = p.call("movavg", {p.column({1, kNaN, 3, 4}), p.scalar(2)});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_EQ(r.re(0), 1);
    EXPECT_TRUE(std::isnan(r.re(1)) && std::isnan(r.re(2)));
}

TEST_F(Conditioning, OutOfMemory) {
    const Anyval* real = p.matrix(4, 2, {1, 5, 2, 8, 3, 3, 9, 0});
    const Anyval* complex = p.matrix(4, 2, {1, 5, 2, 8, 3, 3, 9, 0}, {0, 1, 0, -1, 2, 2, 0, 1});
    const Anyval* imaginary = p.matrix(4, 2, {}, {0, 1, 0, -1, 2, 2, 0, 1});
    for (const Anyval* a : {real, complex, imaginary}) {
        kt::oom_sweep(p, "detrend", {a});
        kt::oom_sweep(p, "expsmooth", {a, p.scalar(0.3)});
        kt::oom_sweep(p, "movavg", {a, p.scalar(2)});
        kt::oom_sweep(p, "recenter", {a});
        kt::oom_sweep(p, "quantize", {a, p.scalar(4)});
    }
}

// The result is made by the host before it is filled: a host that fails
// there answers its own error, and nothing is left behind.
TEST_F(Conditioning, HostFailureMakingTheResult) {
    const Anyval* a = p.matrix(3, 1, {1, 2, 4}, {1, 0, 1});
    for (const char* name : {"detrend", "recenter"}) {
        p.host.inject_mk(1, ufn::Inject::ThrowText);
        kt::Result r = p.call(name, {a});
        p.host.inject_mk(0, ufn::Inject::None);
        EXPECT_EQ(r.message(), "host failure") << name;
    }
}

}  // namespace
