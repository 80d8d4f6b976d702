// Magnitude, phase and unwrapping: short tables of exact values, the axes
// of phase, overflow-free magnitudes, makeri undone by mag and phase,
// phasecor against a wrapped ramp, matrix layouts, checks in order,
// faults on NaN, allocation failure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

class Phase : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result call(const std::string& f, const std::vector<const Anyval*>& args) {
        kt::Result r = p.call(f, args);
        EXPECT_TRUE(r.is_matrix()) << f << ": " << r.message();
        return r;
    }
};

TEST_F(Phase, MagnitudeWithoutOverflow) {
    const struct {
        double re, im, want;
    } cases[] = {
        {3, 4, 5},
        {-3, -4, 5},
        {0, 0, 0},
        {0, -2, 2},
        {1e200, 1e200, 1.4142135623730951e200},
        {3e-200, 4e-200, 5e-200},   // the squares lie below the double range
        {1e308, 1e308, 1.4142135623730951e308},
        {kInf, 1, kInf},
    };
    std::vector<double> re, im;
    for (const auto& c : cases) {
        re.push_back(c.re);
        im.push_back(c.im);
    }
    kt::Result r = call("mag", {p.column(re, im)});
    ASSERT_TRUE(r.is_matrix());
    EXPECT_FALSE(r.has_im());
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.re(int(i)), cases[i].want) << i;
    // A NaN passes through; a magnitude beyond the double range overflows.
    EXPECT_TRUE(std::isnan(call("mag", {p.column({1, kNaN})}).re(1)));
    kt::expect_error(p.call("mag", {p.column({1.5e308}, {1.5e308})}), "overflow", 0);
}

TEST_F(Phase, PhaseTakesTheAxesExactly) {
    const struct {
        double re, im, want;
    } cases[] = {
        {-1, 0, kPi},          {-1, -0.0, kPi},          {0, 0, 0},
        {-0.0, -0.0, 0},       {0, 1, kPi * 0.5},        {0, -2, kPi * -0.5},
        {-0.0, 3, kPi * 0.5},  {2, 0, 0},                {1, 1, kPi / 4},
        {-1, -1, -3 * kPi / 4}, {1e-300, 1, std::atan2(1.0, 1e-300)},
        {-3, 4, std::atan2(4.0, -3.0)},
    };
    std::vector<double> re, im;
    for (const auto& c : cases) {
        re.push_back(c.re);
        im.push_back(c.im);
    }
    kt::Result r = call("phase", {p.column(re, im)});
    ASSERT_TRUE(r.is_matrix());
    EXPECT_FALSE(r.has_im());
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(r.re(int(i)), cases[i].want) << i;
    // A real argument (no imaginary array) lies on the real axis.
    kt::Result real = call("phase", {p.row({-2, 0, 5})});
    EXPECT_EQ(real.re(0, 0), kPi);
    EXPECT_EQ(real.re(0, 1), 0.0);
    EXPECT_EQ(real.re(0, 2), 0.0);
}

TEST_F(Phase, MakeriUsesRealPartsOnly) {
    kt::Result r = call("makeri", {p.column({2, 3}, {7, 7}), p.column({kPi / 2, 0}, {1, 1})});
    ASSERT_TRUE(r.is_matrix());
    ASSERT_TRUE(r.has_im());   // complex even where every sine is 0
    EXPECT_NEAR(r.re(0), 2 * std::cos(kPi / 2), 1e-31);
    EXPECT_EQ(r.im(0), 2.0);
    EXPECT_EQ(r.re(1), 3.0);
    EXPECT_EQ(r.im(1), 0.0);
    kt::expect_error(p.call("makeri", {p.column({1, 2}), p.row({1, 2})}), "incompatible dimensions", 2);
}

// mag and phase undo makeri, column by column through any layout.
TEST_F(Phase, MagAndPhaseUndoMakeri) {
    std::vector<double> m, ph;
    for (int i = 0; i < 24; ++i) {
        m.push_back(0.25 + i);
        ph.push_back(-3.0 + 0.25 * i);
    }
    kt::Result z = call("makeri", {p.matrix(6, 4, m), p.matrix(6, 4, ph)});
    ASSERT_TRUE(z.is_matrix());
    std::vector<double> zr, zi;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 6; ++r) {
            zr.push_back(z.re(r, c));
            zi.push_back(z.im(r, c));
        }
    // The same elements with a leading dimension of 9, NaN between columns.
    std::vector<double> pr(36, kNaN), pi(36, kNaN);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 6; ++r) {
            pr[c * 9 + r] = zr[c * 6 + r];
            pi[c * 9 + r] = zi[c * 6 + r];
        }
    for (const Anyval* arg : {p.matrix(6, 4, zr, zi), p.matrix(6, 4, pr, pi, 9)}) {
        kt::Result a = call("mag", {arg});
        kt::Result b = call("phase", {arg});
        ASSERT_EQ(a.rows(), 6);
        ASSERT_EQ(a.cols(), 4);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 6; ++r) {
                EXPECT_NEAR(a.re(r, c), m[c * 6 + r], 4e-15 * m[c * 6 + r]);
                EXPECT_NEAR(b.re(r, c), ph[c * 6 + r], 1e-15);
            }
    }
}

TEST_F(Phase, PhasecorUnwrapsEachColumn) {
    // The example: steps of 3.5 > π each lower the rest by 2π.
    kt::Result r = call("phasecor", {p.column({0, 3.5, 7})});
    EXPECT_EQ(r.re_column(), (std::vector<double>{0, 3.5 - 2 * kPi, 7 - 4 * kPi}));
    // A step of exactly π is left alone; one just above it is not.
    EXPECT_EQ(call("phasecor", {p.column({0, kPi, 0, -kPi})}).re_column(),
              (std::vector<double>{0, kPi, 0, -kPi}));
    const double above = std::nextafter(kPi, 4.0);
    EXPECT_EQ(call("phasecor", {p.column({0, above})}).re(1), above - 2 * kPi);
    EXPECT_EQ(call("phasecor", {p.column({0, -above})}).re(1), -above + 2 * kPi);
    // A ramp wrapped into (-π, π] comes back whole, in every column, and
    // the first sample of each column is kept.
    const int n = 200;
    std::vector<double> wrapped, ramp;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i) {
            const double phi = (c == 1 ? -1.0 : 1.0) * (0.3 + 0.7 * c) * i + 0.5 * c;
            ramp.push_back(phi);
            wrapped.push_back(std::remainder(phi, 2 * kPi));
        }
    kt::Result u = call("phasecor", {p.matrix(n, 3, wrapped)});
    for (int c = 0; c < 3; ++c) {
        const double shift = ramp[c * n] - wrapped[c * n];
        EXPECT_EQ(u.re(0, c), wrapped[c * n]);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(u.re(i, c) + shift, ramp[c * n + i], 1e-12) << c << " " << i;
    }
    // One row: nothing compared, a NaN passes through.
    EXPECT_TRUE(std::isnan(call("phasecor", {p.row({kNaN, 1})}).re(0, 0)));
}

TEST_F(Phase, ChecksInOrder) {
    const auto* nested = p.matrix(2, 1, {1, 2}, {}, -1, MATRIX_NESTED);
    const auto* nested_complex = p.matrix(2, 1, {1, 2}, {0, 1}, -1, MATRIX_NESTED);
    for (const char* f : {"mag", "phase", "phasecor"}) {
        const kt::ErrorRow kinds[] = {
            {{p.scalar(1)}, "must be array", 1},
            {{p.other(16)}, "illegal context", 1},
            {{p.other(8)}, "must be array", 1},
            {{nested}, "may not be nested", 1},
        };
        kt::expect_errors(p, f, kinds);
    }
    const kt::ErrorCase cases[] = {
        // phasecor tests realness first; an all-zero imaginary array is real.
        {"phasecor", {nested_complex}, "must be real", 1},
        {"phasecor", {p.column({1, 2}, {0, 1e-300})}, "must be real", 1},
        {"phasecor", {p.column({1, 2}, {0, 0})}, nullptr},
        {"makeri", {p.scalar(1), p.other(4)}, "must be array", 1},
        {"makeri", {p.column({1}), p.other(4)}, "illegal context", 2},
        {"makeri", {nested, p.other(5)}, "may not be nested", 1},
        {"makeri", {p.column({1, 2}), nested}, "may not be nested", 2},
        {"makeri", {nested, p.row({1})}, "may not be nested", 1},
        {"makeri", {nested, nested}, "may not be nested", 1},
        // A NaN reaching a comparison ends the call.
        {"phase", {p.column({1, 2, kNaN})}, "floating point error", 0},
        {"phase", {p.column({1, 2}, {0, kNaN})}, "floating point error", 0},
        {"phasecor", {p.column({1, kNaN})}, "floating point error", 0},
        {"phasecor", {p.column({1, 2}, {0, kNaN})}, "floating point error", 0},
    };
    kt::expect_errors(p, cases);
}

TEST_F(Phase, EmptyArrays) {
    for (const char* f : {"mag", "phase", "phasecor"}) {
        kt::Result r = call(f, {p.matrix(0, 3, {})});
        EXPECT_EQ(r.rows(), 0);
        EXPECT_EQ(r.cols(), 3);
    }
    kt::Result z = call("makeri", {p.matrix(3, 0, {}), p.matrix(3, 0, {})});
    EXPECT_EQ(z.rows(), 3);
    EXPECT_EQ(z.cols(), 0);
}

TEST_F(Phase, OutOfMemory) {
    const auto* z = p.matrix(3, 2, {1, -2, 3, 0, 5, -6}, {1, 0, -1, 2, 0, 3});
    kt::oom_sweep(p, "mag", {z});
    kt::oom_sweep(p, "phase", {z});
    kt::oom_sweep(p, "makeri", {z, z});
    kt::oom_sweep(p, "phasecor", {p.matrix(3, 2, {0, 3.5, 7, 1, -3, 2})});
}

}  // namespace
