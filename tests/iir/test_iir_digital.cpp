// Digital IIR designs (iirlow, iirhigh, iirpass, iirstop): argument checks,
// the frequency mapping of every section against a direct evaluation of the
// analogue prototype, the Butterworth cut-off property, the shapes of the
// section matrices, the floating-point faults and allocation failures.
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pack_call.h"

namespace {

using cplx = std::complex<long double>;
using Args = std::vector<const Anyval*>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;
const double kHalfPower = 1.0 / std::sqrt(2.0);

// A section matrix given column by column (all columns of one length).
struct Sections {
    int rows;
    std::vector<std::vector<double>> cols;

    std::vector<double> data() const {
        std::vector<double> d;
        for (const auto& c : cols) d.insert(d.end(), c.begin(), c.end());
        return d;
    }
    const Anyval* value(kt::Pack& p) const { return p.matrix(rows, int(cols.size()), data()); }
};

// Sum of c_k x^k, Horner from the top.
cplx poly(const std::vector<double>& c, cplx x) {
    cplx v = 0;
    for (size_t k = c.size(); k-- > 0;) v = v * x + cplx(c[k]);
    return v;
}

// The analogue cascade at s.
cplx analog_value(const Sections& a, cplx s) {
    cplx h = 1;
    for (size_t i = 0; i + 1 < a.cols.size(); i += 2) h *= poly(a.cols[i], s) / poly(a.cols[i + 1], s);
    return h;
}

// The digital cascade of a result at f cycles per sample: every column is a
// polynomial in z^-1 = exp(-j 2 pi f), row 0 of the denominators included.
cplx digital_value(const kt::Result& r, double f) {
    const cplx zinv = std::polar(1.0L, -2 * kPi * f);
    cplx h = 1;
    for (int c = 0; c + 1 < r.cols(); c += 2)
        h *= poly(r.re_column(c), zinv) / poly(r.re_column(c + 1), zinv);
    return h;
}

// The analogue frequency that the design maps f onto: the bilinear
// substitution gives s = j tan(pi f), which each mode's frequency
// transformation turns into the prototype's argument.
cplx prototype_argument(const std::string& fn, double f, double f1, double f2) {
    const cplx sb(0, std::tan(kPi * (long double)f));
    const long double T1 = std::tan(kPi * (long double)f1), T2 = std::tan(kPi * (long double)f2);
    const long double B = T2 - T1, W = T1 * T2;
    if (fn == "iirlow") return sb / T1;
    if (fn == "iirhigh") return T1 / sb;
    if (fn == "iirpass") return (sb * sb + W) / (B * sb);
    return B * sb / (sb * sb + W);
}

bool is_band(const std::string& fn) { return fn == "iirpass" || fn == "iirstop"; }

kt::Result design(kt::Pack& p, const std::string& fn, const Anyval* A, double f1, double f2) {
    if (is_band(fn)) return p.call(fn, {A, p.scalar(f1), p.scalar(f2)});
    return p.call(fn, {A, p.scalar(f1)});
}

// Every digital section: denominator row 0 exactly 1, rows above the
// section's digital order 0, no imaginary array.
void expect_digital_form(const kt::Result& r, const std::vector<int>& orders) {
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_FALSE(r.has_im());
    ASSERT_EQ(r.cols(), int(2 * orders.size()));
    for (size_t i = 0; i < orders.size(); ++i) {
        const int c = int(2 * i);
        EXPECT_EQ(r.re(0, c + 1), 1.0) << "section " << i;
        for (int k = orders[i] + 1; k < r.rows(); ++k) {
            EXPECT_EQ(r.re(k, c), 0.0) << "section " << i << " row " << k;
            EXPECT_EQ(r.re(k, c + 1), 0.0) << "section " << i << " row " << k;
        }
    }
}

// Analogue prototypes with zeros, non-unit constant terms, mixed orders and
// rows padded with zeros (section orders 1, 2 and 4 in 7 rows).
const Sections kMixedCascade{7,
                             {{2, 0, 0, 0, 0, 0, 0},
                              {3, 1, 0, 0, 0, 0, 0},
                              {1, 0.5, 2, 0, 0, 0, 0},
                              {4, 1.5, 1, 0, 0, 0, 0},
                              {0.3, -0.2, 0.1, 0, 0.05, 0, 0},
                              {24, 50, 35, 10, 1, 0, 0}}};
// One section of order 5 over the reverse Bessel polynomial.
const Sections kBessel5{6, {{945, -300, 20, 0, 0, 0}, {945, 945, 420, 105, 15, 1}}};

// The digital design equals the analogue prototype at the mapped frequency,
// as a complex value, for every mode, several band placements and
// frequencies across the band.
TEST(IirDigital, EverySectionMapsThePrototypeOntoTheDigitalFrequency) {
    struct Case {
        std::string fn;
        double f1, f2;
    };
    const std::vector<Case> cases = {
        {"iirlow", 0.02, 0.02},  {"iirlow", 0.25, 0.25},   {"iirlow", 0.45, 0.45},
        {"iirhigh", 0.05, 0.05}, {"iirhigh", 0.3, 0.3},     {"iirpass", 0.1, 0.2},
        {"iirpass", 0.01, 0.45}, {"iirpass", 0.3, 0.32},    {"iirstop", 0.1, 0.2},
        {"iirstop", 0.02, 0.4},  {"iirstop", 0.25, 0.26},
    };
    for (const Sections* a : {&kMixedCascade, &kBessel5}) {
        for (const Case& k : cases) {
            kt::Pack p;
            const kt::Result r = design(p, k.fn, a->value(p), k.f1, k.f2);
            ASSERT_TRUE(r.is_matrix()) << k.fn << " " << r.message();
            EXPECT_EQ(r.rows(), is_band(k.fn) ? 2 * a->rows - 1 : a->rows);
            // Up to 0.46: closer to 0.5 the numerators' zeros at z = -1 cancel
            // and the evaluation itself loses digits.
            for (double f = 0.013; f < 0.47; f += 0.0371) {
                const cplx want = analog_value(*a, prototype_argument(k.fn, f, k.f1, k.f2));
                const cplx got = digital_value(r, f);
                EXPECT_LE(std::abs(got - want), 1e-10L * std::max(1.0L, std::abs(want)))
                    << k.fn << "(" << k.f1 << ", " << k.f2 << ") at f = " << f << ": got "
                    << double(got.real()) << " + " << double(got.imag()) << "j, want "
                    << double(want.real()) << " + " << double(want.imag()) << "j";
            }
        }
    }
}

TEST(IirDigital, ButterworthHasHalfPowerAtTheCutOffAndUnitGainInThePassBand) {
    for (int n : {1, 2, 3, 4, 5, 8, 13}) {
        for (double f : {0.01, 0.1, 0.25, 0.4, 0.49}) {
            kt::Pack p;
            const Anyval* proto = p.call("butter", {p.scalar(n)}).value;
            const kt::Result lo = p.call("iirlow", {proto, p.scalar(f)});
            ASSERT_TRUE(lo.is_matrix()) << lo.message();
            EXPECT_NEAR(double(std::abs(digital_value(lo, f))), kHalfPower, 1e-12) << n << " " << f;
            EXPECT_NEAR(double(std::abs(digital_value(lo, 0.0))), 1.0, 1e-12) << n << " " << f;
            const kt::Result hi = p.call("iirhigh", {proto, p.scalar(f)});
            ASSERT_TRUE(hi.is_matrix()) << hi.message();
            EXPECT_NEAR(double(std::abs(digital_value(hi, f))), kHalfPower, 1e-12) << n << " " << f;
            EXPECT_NEAR(double(std::abs(digital_value(hi, 0.5))), 1.0, 1e-12) << n << " " << f;
        }
    }
}

TEST(IirDigital, ButterworthBandsHaveHalfPowerAtBothEdges) {
    const std::vector<std::pair<double, double>> bands = {
        {0.1, 0.2}, {0.01, 0.45}, {0.2, 0.21}, {0.3, 0.49}};
    for (int n : {1, 2, 3, 6, 9}) {
        for (auto [f1, f2] : bands) {
            kt::Pack p;
            const Anyval* proto = p.call("butter", {p.scalar(n)}).value;
            // Centre of the band: its prewarped value is sqrt(T1 T2).
            const double f0 = std::atan(std::sqrt(std::tan(M_PI * f1) * std::tan(M_PI * f2))) / M_PI;
            const kt::Result bp = p.call("iirpass", {proto, p.scalar(f1), p.scalar(f2)});
            ASSERT_TRUE(bp.is_matrix()) << bp.message();
            EXPECT_EQ(bp.rows(), 5);
            for (double edge : {f1, f2})
                EXPECT_NEAR(double(std::abs(digital_value(bp, edge))), kHalfPower, 1e-11)
                    << "pass " << n << " " << f1 << " " << f2 << " at " << edge;
            EXPECT_NEAR(double(std::abs(digital_value(bp, f0))), 1.0, 1e-11);
            EXPECT_NEAR(double(std::abs(digital_value(bp, 0.5))), 0.0, 1e-11);

            const kt::Result bs = p.call("iirstop", {proto, p.scalar(f1), p.scalar(f2)});
            ASSERT_TRUE(bs.is_matrix()) << bs.message();
            for (double edge : {f1, f2})
                EXPECT_NEAR(double(std::abs(digital_value(bs, edge))), kHalfPower, 1e-11)
                    << "stop " << n << " " << f1 << " " << f2 << " at " << edge;
            EXPECT_NEAR(double(std::abs(digital_value(bs, f0))), 0.0, 1e-9);
            EXPECT_NEAR(double(std::abs(digital_value(bs, 0.5))), 1.0, 1e-11);
            EXPECT_NEAR(double(std::abs(digital_value(bs, 0.0))), 1.0, 1e-11);
        }
    }
}

// The pack's own evaluator reads the designs the same way.
TEST(IirDigital, GainOfTheDesignsAgreesWithTheDirectEvaluation) {
    kt::Pack p;
    const Anyval* proto = p.call("butter", {p.scalar(7)}).value;
    const kt::Result bp = p.call("iirpass", {proto, p.scalar(0.12), p.scalar(0.3)});
    ASSERT_TRUE(bp.is_matrix());
    const cplx at_edge = digital_value(bp, 0.12);
    const kt::Result g = p.call("gain", {bp.value, p.scalar(0.12)});
    ASSERT_TRUE(g.is_scalar()) << g.message();
    EXPECT_NEAR(g.s()->re, double(at_edge.real()), 1e-13);
    EXPECT_NEAR(g.s()->im, double(at_edge.imag()), 1e-13);
    EXPECT_NEAR(std::hypot(g.s()->re, g.s()->im), kHalfPower, 1e-12);
}

TEST(IirDigital, SecondOrderButterworthAtAQuarterOfTheSamplingRate) {
    kt::Pack p;
    const Sections butter2{3, {{1, 0, 0}, {1, std::sqrt(2.0), 1}}};
    const double g = 2 + std::sqrt(2.0);
    const kt::Result lo = p.call("iirlow", {butter2.value(p), p.scalar(0.25)});
    ASSERT_TRUE(lo.is_matrix()) << lo.message();
    ASSERT_EQ(lo.rows(), 3);
    ASSERT_EQ(lo.cols(), 2);
    const std::vector<double> num = {1 / g, 2 / g, 1 / g}, den = {1, 0, (2 - std::sqrt(2.0)) / g};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo.re(k, 0), num[k], 1e-15) << k;
        EXPECT_NEAR(lo.re(k, 1), den[k], 1e-15) << k;
    }
    // tan(pi / 4) falls just short of 1 in floating point.
    EXPECT_NE(lo.re(1, 1), 0.0);
    const kt::Result hi = p.call("iirhigh", {butter2.value(p), p.scalar(0.25)});
    ASSERT_TRUE(hi.is_matrix()) << hi.message();
    const std::vector<double> hnum = {1 / g, -2 / g, 1 / g};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(hi.re(k, 0), hnum[k], 1e-15) << k;
        EXPECT_NEAR(hi.re(k, 1), den[k], 1e-15) << k;
    }
}

TEST(IirDigital, ShapesFollowTheSectionOrders) {
    kt::Pack p;
    // butter(3): a second-order section, then a first-order one.
    const Anyval* b3 = p.call("butter", {p.scalar(3)}).value;
    const kt::Result lo = p.call("iirlow", {b3, p.scalar(0.1)});
    EXPECT_EQ(lo.rows(), 3);
    expect_digital_form(lo, {2, 1});
    const kt::Result hi = p.call("iirhigh", {b3, p.scalar(0.1)});
    expect_digital_form(hi, {2, 1});
    const kt::Result bp = p.call("iirpass", {b3, p.scalar(0.1), p.scalar(0.2)});
    EXPECT_EQ(bp.rows(), 5);
    expect_digital_form(bp, {4, 2});
    const kt::Result bs = p.call("iirstop", {b3, p.scalar(0.1), p.scalar(0.2)});
    expect_digital_form(bs, {4, 2});

    const kt::Result b1 = p.call("iirpass", {p.call("butter", {p.scalar(1)}).value, p.scalar(0.1),
                                             p.scalar(0.2)});
    EXPECT_EQ(b1.rows(), 5);
    expect_digital_form(b1, {2});

    const kt::Result b4 = p.call("iirpass", {p.call("butter", {p.scalar(4)}).value, p.scalar(0.1),
                                             p.scalar(0.2)});
    EXPECT_EQ(b4.rows(), 5);
    expect_digital_form(b4, {4, 4});

    // The row count is not limited: padding rows change nothing but the
    // number of zero rows.
    const Sections padded{6, {{1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}}};
    const Sections tight{3, {{1, 0, 0}, {1, 1, 1}}};
    for (const char* fn : {"iirlow", "iirhigh", "iirpass", "iirstop"}) {
        const kt::Result wide = design(p, fn, padded.value(p), 0.15, 0.35);
        const std::vector<double> w0 = wide.re_column(0), w1 = wide.re_column(1);
        const kt::Result narrow = design(p, fn, tight.value(p), 0.15, 0.35);
        ASSERT_EQ(wide.rows(), is_band(fn) ? 11 : 6) << fn;
        expect_digital_form(wide, {is_band(fn) ? 4 : 2});
        for (int k = 0; k < narrow.rows(); ++k) {
            EXPECT_EQ(w0[k], narrow.re(k, 0)) << fn << " " << k;
            EXPECT_EQ(w1[k], narrow.re(k, 1)) << fn << " " << k;
        }
    }
}

TEST(IirDigital, ReadsTheArgumentThroughItsLeadingDimension) {
    kt::Pack p;
    // 3 x 2 stored with ld = 5; the gaps hold values that must not be read.
    const std::vector<double> strided = {1, 0, 0, 7, 7, 1, 1.2, 0.8, 7, 7};
    const Anyval* A = p.matrix(3, 2, strided, {}, 5);
    const Sections plain{3, {{1, 0, 0}, {1, 1.2, 0.8}}};
    for (const char* fn : {"iirlow", "iirpass"}) {
        const kt::Result a = design(p, fn, A, 0.1, 0.3);
        const std::vector<double> a0 = a.re_column(0), a1 = a.re_column(1);
        const kt::Result b = design(p, fn, plain.value(p), 0.1, 0.3);
        ASSERT_EQ(a0.size(), size_t(b.rows()));
        for (int k = 0; k < b.rows(); ++k) {
            EXPECT_EQ(a0[k], b.re(k, 0));
            EXPECT_EQ(a1[k], b.re(k, 1));
        }
    }
}

// The band-stop reversal s -> 1/s is followed by the band-pass
// transformation of the reversed section, which trims it again: a section
// without constant terms loses its top row.
TEST(IirDigital, BandStopTrimsTheReversedSection) {
    kt::Pack p;
    const Sections no_constant{3, {{0, 1, 0}, {0, 1, 1}}};  // s / (s + s^2)
    const kt::Result bs = p.call("iirstop", {no_constant.value(p), p.scalar(0.1), p.scalar(0.2)});
    expect_digital_form(bs, {2});
    const Sections reduced{2, {{1, 0}, {1, 1}}};  // 1 / (1 + s)
    const kt::Result same = p.call("iirstop", {reduced.value(p), p.scalar(0.1), p.scalar(0.2)});
    ASSERT_TRUE(same.is_matrix());
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(bs.re(k, 0), same.re(k, 0), 1e-15);
        EXPECT_NEAR(bs.re(k, 1), same.re(k, 1), 1e-15);
    }
}

// A matrix with a real array but no elements, which the host's own
// constructor never makes.
struct EmptyMatrix {
    double cell = 0.0;
    aMatrix m{};
    EmptyMatrix(int rows, int cols) {
        m.tag = TAG_MATRIX;
        m.ld = rows;
        m.re = &cell;
        m.rows = rows;
        m.cols = cols;
    }
};

TEST(IirDigital, ArgumentErrors) {
    kt::Pack p;
    const Sections b2{3, {{1, 0, 0}, {1, std::sqrt(2.0), 1}}};
    const Anyval* A = b2.value(p);
    const Anyval* complexA = p.matrix(3, 2, b2.data(), {0, 0, 0, 0, 1, 0});
    const Anyval* nested = p.matrix(3, 2, b2.data(), {}, -1, MATRIX_NESTED);
    auto zeros = [&](int rows, int cols) {
        return p.matrix(rows, cols, std::vector<double>(size_t(rows) * cols, 0.0));
    };
    auto cols = [&](int n) {
        std::vector<double> d(size_t(3) * n, 0.0);
        for (int c = 0; c < n; ++c) d[size_t(3) * c] = 1.0;
        return p.matrix(3, n, d);
    };
    const double nan = std::nan("");
    const EmptyMatrix no_rows(0, 2), no_cols(3, 0);
    const char* const kNormalizing = "Error when normalizing coefficients";
    const kt::ErrorCase cases[] = {
        // A a scalar
        {"iirlow", {p.scalar(1), p.scalar(0.1)}, "must be array", 1},
        // A of tag 4
        {"iirpass", {p.other(4), p.scalar(0.1), p.scalar(0.2)}, "illegal context", 1},
        // f a matrix
        {"iirhigh", {A, A}, "non-scalar value", 2},
        // f2 of tag 16
        {"iirstop", {A, p.scalar(0.1), p.other(16)}, "illegal context", 3},
        // Complex A before a bad frequency
        {"iirlow", {complexA, p.scalar(0.6)}, "must be real", 1},
        // Complex f
        {"iirlow", {A, p.scalar(0.1, 1)}, "must be real", 2},
        // Complex f2 before a bad f1
        {"iirpass", {A, p.scalar(0.7), p.scalar(0.2, 1)}, "must be real", 3},
        // f above 0.5
        {"iirlow", {A, p.scalar(0.6)}, "invalid argument", 2},
        // f below 0
        {"iirhigh", {A, p.scalar(-0.1)}, "invalid argument", 2},
        // f1 below 0
        {"iirpass", {A, p.scalar(-0.1), p.scalar(0.6)}, "invalid argument", 2},
        // f2 above 0.5
        {"iirstop", {A, p.scalar(0.1), p.scalar(0.6)}, "invalid argument", 3},
        // Frequency before nesting
        {"iirlow", {nested, p.scalar(0.6)}, "invalid argument", 2},
        // Nested
        {"iirlow", {nested, p.scalar(0.1)}, "may not be nested", 1},
        // No real array
        {"iirlow", {p.matrix(3, 3, {}), p.scalar(0.1)}, "must be real", 1},
        // Equal band edges
        {"iirpass", {A, p.scalar(0.2), p.scalar(0.2)}, "invalid argument", 3},
        // Edges in the wrong order before the column count
        {"iirstop", {cols(3), p.scalar(0.3), p.scalar(0.2)}, "invalid argument", 3},
        // One column
        {"iirlow", {cols(1), p.scalar(0.1)}, "invalid argument", 1},
        // Three columns
        {"iirlow", {cols(3), p.scalar(0.1)}, "invalid argument", 1},
        // 202 columns
        {"iirpass", {cols(202), p.scalar(0.1), p.scalar(0.2)}, "invalid argument", 1},
        // All zero
        {"iirlow", {zeros(3, 4), p.scalar(0.1)}, "all coeffs are 0", 1},
        // No rows
        {"iirhigh", {as_any(&no_rows.m), p.scalar(0.1)}, "all coeffs are 0", 1},
        // No columns
        {"iirpass", {as_any(&no_cols.m), p.scalar(0.1), p.scalar(0.2)}, "all coeffs are 0", 1},
        // Zero denominator
        {"iirlow", {p.matrix(2, 2, {1, 0, 0, 0}), p.scalar(0.1)}, kNormalizing, 0},
        // Zero denominator, band
        {"iirstop", {p.matrix(2, 2, {1, 0, 0, 0}), p.scalar(0.1), p.scalar(0.2)}, kNormalizing, 0},
        // Valid section, then an empty one
        {"iirpass",
         {p.matrix(3, 4, {1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}), p.scalar(0.1), p.scalar(0.2)},
         kNormalizing, 0},
        // Zero denominator, then a valid section
        {"iirhigh", {p.matrix(3, 4, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1}), p.scalar(0.1)},
         kNormalizing, 0},
        // NaN frequency
        {"iirlow", {A, p.scalar(nan)}, "floating point error", 0},
        // NaN imaginary part
        {"iirpass", {A, p.scalar(0.1), p.scalar(0.2, nan)}, "floating point error", 0},
        // NaN where the zero scan starts
        {"iirlow", {p.matrix(3, 2, {nan, 1, 0, 1, 1, 1}), p.scalar(0.1)}, "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"iirlow", {complexA, p.scalar(0.1, 1)}, "must be real", 1},
        {"iirpass", {A, p.scalar(0.1, 1), p.scalar(0.2, 1)}, "must be real", 2},
        {"iirpass", {nested, p.scalar(0.1), p.scalar(0.6)}, "invalid argument", 3},
        {"iirpass", {p.matrix(3, 3, {}), p.scalar(0.3), p.scalar(0.2)}, "must be real", 1},
    };
    kt::expect_errors(p, cases);
}

TEST(IirDigital, BoundaryArgumentsAreAccepted) {
    kt::Pack p;
    const Anyval* b2 = p.call("butter", {p.scalar(2)}).value;
    const kt::Result half = p.call("iirlow", {b2, p.scalar(0.5)});
    ASSERT_TRUE(half.is_matrix()) << half.message();
    EXPECT_NEAR(double(std::abs(digital_value(half, 0.0))), 1.0, 1e-12);
    for (auto [f1, f2] : {std::pair{0.0, 0.2}, std::pair{0.1, 0.5}}) {
        const kt::Result band = p.call("iirpass", {b2, p.scalar(f1), p.scalar(f2)});
        ASSERT_TRUE(band.is_matrix()) << f1 << " " << f2 << " " << band.message();
    }
    // 100 sections, the widest cascade.
    std::vector<double> d;
    for (int s = 0; s < 100; ++s) d.insert(d.end(), {1, 0, 0, 1, 1, 0});
    const kt::Result wide = p.call("iirhigh", {p.matrix(3, 200, d), p.scalar(0.2)});
    ASSERT_TRUE(wide.is_matrix()) << wide.message();
    EXPECT_EQ(wide.cols(), 200);
}

// A NaN that no test reaches flows through into the design.
TEST(IirDigital, UntestedNaNCoefficientPropagates) {
    kt::Pack p;
    const kt::Result r =
        p.call("iirlow", {p.matrix(3, 2, {1, std::nan(""), 2, 1, 1, 1}), p.scalar(0.1)});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_TRUE(std::isnan(r.re(0, 0)));
    EXPECT_EQ(r.re(0, 1), 1.0);
    EXPECT_FALSE(std::isnan(r.re(1, 1)));
}

// A section of trimmed order m >= 1 in rows 0 ... m: numerator 1, denominator 1 + s^m.
const Anyval* high_order_section(kt::Pack& p, int m) {
    std::vector<double> d(size_t(2) * (m + 1), 0.0);
    d[0] = 1;
    d[size_t(m) + 1] = 1;
    d[size_t(2) * m + 1] = 1;
    return p.matrix(m + 1, 2, d);
}

TEST(IirDigital, FloatingPointFaultsEndTheDesign) {
    kt::Pack p;
    auto butter = [&p](int n) { return p.call("butter", {p.scalar(n)}).value; };
    const kt::ErrorCase cases[] = {
        // A low-pass at 0: s -> s / 0, the numerator's row 1 is 0, so 0 / 0.
        {"iirlow", {butter(2), p.scalar(0.0)}, "floating point error", 0},
        // A first-order high-pass at 0: reversed, the numerator's row 1 is 1: 1 / 0.
        {"iirhigh", {butter(1), p.scalar(0.0)}, "singularity", 0},
        {"iirhigh", {butter(2), p.scalar(0.0)}, "floating point error", 0},
        // From order 1030 on the binomial coefficients themselves exceed the
        // double range, before the table is built (T = tan(pi / 4) keeps the
        // powers T^k near 1). The table's recurrence amplifies its rounding
        // and overflows already from an order of a few hundred.
        {"iirlow", {high_order_section(p, 1030), p.scalar(0.25)}, "overflow", 0},
        // 171! exceeds the double range.
        {"iirpass", {high_order_section(p, 171), p.scalar(0.1), p.scalar(0.2)}, "overflow", 0},
        {"iirstop", {high_order_section(p, 400), p.scalar(0.1), p.scalar(0.2)}, "overflow", 0},
    };
    kt::expect_errors(p, cases);
    const kt::Result r170 = p.call("iirpass", {high_order_section(p, 170), p.scalar(0.1), p.scalar(0.2)});
    ASSERT_TRUE(r170.is_matrix()) << r170.message();
    EXPECT_EQ(r170.rows(), 341);
}

// The powers T^k are running products with the extended exponent range: at
// f = 0.5, T = tan(pi / 2) is about 1.6e16, so T^20 lies beyond the double
// range but not beyond the extended one. The top denominator coefficient
// 1 / T^20 then underflows to 0 and the section reduces to 1 / 1.
TEST(IirDigital, PowersOfTheCutOffKeepTheExtendedRange) {
    kt::Pack p;
    for (int m : {19, 20}) {
        const kt::Result r = p.call("iirlow", {high_order_section(p, m), p.scalar(0.5)});
        ASSERT_TRUE(r.is_matrix()) << m << " " << r.message();
        EXPECT_EQ(r.rows(), m + 1);
        expect_digital_form(r, {m == 20 ? 0 : m});
        if (m == 20) {
            EXPECT_EQ(r.re(0, 0), 1.0);
        }
    }
}

// A fault ends a call without disturbing the next ones: repeated overflows
// leave the floating-point unit as it was, and a design after them equals
// one made before.
TEST(IirDigital, RepeatedFaultsLeaveLaterCallsUnchanged) {
    kt::Pack p;
    const kt::Result before = p.call("iirstop", {kBessel5.value(p), p.scalar(0.1), p.scalar(0.3)});
    ASSERT_TRUE(before.is_matrix());
    const std::vector<double> num = before.re_column(0), den = before.re_column(1);
    for (int i = 0; i < 12; ++i) {
        const kt::Result r = p.call("iirpass", {high_order_section(p, 171), p.scalar(0.1), p.scalar(0.2)});
        ASSERT_EQ(r.message(), "overflow") << i;
    }
    const kt::Result after = p.call("iirstop", {kBessel5.value(p), p.scalar(0.1), p.scalar(0.3)});
    ASSERT_TRUE(after.is_matrix()) << after.message();
    EXPECT_EQ(after.re_column(0), num);
    EXPECT_EQ(after.re_column(1), den);
}

TEST(IirDigital, OutOfMemory) {
    kt::Pack p;
    const Anyval* b3 = p.call("butter", {p.scalar(3)}).value;
    kt::oom_sweep(p, "iirlow", {b3, p.scalar(0.1)});
    kt::oom_sweep(p, "iirhigh", {b3, p.scalar(0.1)});
    kt::oom_sweep(p, "iirpass", {b3, p.scalar(0.1), p.scalar(0.2)});
    kt::oom_sweep(p, "iirstop", {kMixedCascade.value(p), p.scalar(0.1), p.scalar(0.2)});
}

}  // namespace
