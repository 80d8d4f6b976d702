// gain and response on section matrices in the digital form: their checks,
// the short examples, the cases without rows or columns, and two oracles:
// an independent evaluation and recursion written here, and the inverse DFT
// of gain sampled on a grid, which is the impulse response.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

using cd = std::complex<double>;
using cld = std::complex<long double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A coefficient matrix given column by column (all columns the same length).
struct Coeffs {
    std::vector<std::vector<double>> re, im;
    int rows() const { return re.empty() ? 0 : int(re[0].size()); }
    int cols() const { return int(re.size()); }
    const Anyval* make(kt::Pack& p) const {
        std::vector<double> r, i;
        for (const auto& c : re) r.insert(r.end(), c.begin(), c.end());
        for (const auto& c : im) i.insert(i.end(), c.begin(), c.end());
        return p.matrix(rows(), cols(), r, i);
    }
    cd at(int k, int c) const { return {re[c][k], im.empty() ? 0.0 : im[c][k]}; }
};

// Stable second-order sections with random zeros and poles of radius below
// 0.95, numerators of random scale; a complex part when asked.
Coeffs random_cascade(std::mt19937& g, int sections, int rows, bool complex) {
    std::uniform_real_distribution<double> u(-1, 1);
    Coeffs h;
    for (int s = 0; s < sections; ++s) {
        std::vector<double> b(rows, 0.0), a(rows, 0.0), bi(rows, 0.0), ai(rows, 0.0);
        const double radius = 0.5 + 0.45 * std::abs(u(g));
        const double angle = M_PI * std::abs(u(g));
        b[0] = u(g), b[1] = u(g), b[2] = u(g);
        a[0] = 1.0, a[1] = -2 * radius * std::cos(angle), a[2] = radius * radius;
        if (complex) bi[0] = u(g), bi[2] = u(g), ai[1] = 0.05 * u(g);
        h.re.push_back(b), h.re.push_back(a);
        if (complex) h.im.push_back(bi), h.im.push_back(ai);
    }
    return h;
}

// N/D at z^-1 = e^(-j 2 pi f), summed term by term (no Horner).
cld direct_gain(const Coeffs& h, double f) {
    const auto w = [&](int k) { return std::polar(1.0L, -2 * (long double)M_PI * f * k); };
    if (h.cols() == 1) {
        cld n = 0;
        for (int k = 0; k < h.rows(); ++k) n += (long double)h.re[0][k] * w(k);
        return n;
    }
    cld g = 1;
    for (int c = 0; c < h.cols(); c += 2) {
        cld n = 0, d = 1;
        for (int k = 0; k < h.rows(); ++k) n += (long double)h.re[c][k] * w(k);
        for (int k = 1; k < h.rows(); ++k) d += (long double)h.re[c + 1][k] * w(k);
        g *= n / d;
    }
    return g;
}

// The difference equation of every section in turn, in long double.
std::vector<cld> direct_response(const std::vector<cd>& x, const Coeffs& h, int n) {
    std::vector<cld> u(n, 0);
    for (int i = 0; i < n && i < int(x.size()); ++i) u[i] = x[i];
    const bool fir = h.cols() == 1;
    for (int c = 0; c < (fir ? 1 : h.cols()); c += 2) {
        std::vector<cld> y(n, 0);
        for (int i = 0; i < n; ++i) {
            cld s = 0;
            for (int j = 0; j < h.rows() && j <= i; ++j) s += cld(h.at(j, c)) * u[i - j];
            if (!fir)
                for (int k = 1; k < h.rows() && k <= i; ++k) s -= cld(h.at(k, c + 1)) * y[i - k];
            y[i] = s;
        }
        u = y;
    }
    return u;
}

kt::Result call_gain(kt::Pack& p, const Anyval* h, double f) {
    return p.call("gain", {h, p.scalar(f)});
}

TEST(Gain, RefusesBadArgumentsInOrder) {
    kt::Pack p;
    const Anyval* nested = p.matrix(1, 1, {1}, {}, -1, 2);
    const Anyval* three = p.matrix(1, 3, {1, 1, 1});   // three columns: no cascade
    const Anyval* one = p.column({1});
    const kt::ErrorCase cases[] = {
        // nested before f
        {"gain", {nested, p.scalar(2, 1)}, "may not be nested", 1},
        // complex f
        {"gain", {three, p.scalar(0.1, 1)}, "must be real", 2},
        // f above 1
        {"gain", {three, p.scalar(1.1)}, "invalid argument", 2},
        // f below 0
        {"gain", {one, p.scalar(-0.1)}, "invalid argument", 2},
        // NaN f
        {"gain", {one, p.scalar(kNaN)}, "floating point error", 0},
        // 3 columns
        {"gain", {three, p.scalar(0.1)}, "wrong size array", 1},
        // 202 columns
        {"gain", {p.matrix(1, 202, std::vector<double>(202, 1.0)), p.scalar(0.1)}, "wrong size array",
         1},
        // not an array
        {"gain", {p.scalar(1), p.scalar(0.1)}, "must be array", 1},
        // matrix f
        {"gain", {one, one}, "non-scalar value", 2},
        // pole on the circle
        {"gain", {p.matrix(2, 2, {1, 0, 1, -1}), p.scalar(0)}, "floating point error", 0},
        // NaN at a cascade top
        {"gain", {p.matrix(3, 2, {1, 0, kNaN, 1, 0.5, 0}), p.scalar(0.1)}, "floating point error", 0},
    };
    kt::expect_errors(p, cases);
}

void expect_scalar(const kt::Result& r, double re, double im, double tol, const std::string& what) {
    ASSERT_TRUE(r.is_scalar()) << what << ": " << r.message();
    EXPECT_NEAR(r.s()->re, re, tol) << what;
    EXPECT_NEAR(r.s()->im, im, tol) << what;
}

TEST(Gain, ShortExamples) {
    kt::Pack p;
    expect_scalar(call_gain(p, p.column({1, 1}), 0), 2, 0, 0, "two taps at 0");
    expect_scalar(call_gain(p, p.column({1, 1}), 0.5), 0, 0, 1e-15, "two taps at 0.5");
    expect_scalar(call_gain(p, p.column({1, 1}), 1), 2, 0, 1e-15, "two taps at 1");
    expect_scalar(call_gain(p, p.column({1, 1}), 0.25), 1, -1, 1e-15, "two taps at 0.25");
    // 1 / (1 - 0.5 z^-1) at z = 1; row 0 of the denominator is never read.
    for (double a0 : {1.0, 0.0, -7.0, kNaN})
        expect_scalar(call_gain(p, p.matrix(2, 2, {1, 0, a0, -0.5}), 0), 2, 0, 0, "a0 ignored");
    // The imaginary array of H is ignored.
    expect_scalar(call_gain(p, p.matrix(2, 2, {1, 0, 1, -0.5}, {5, 5, 5, 5}), 0), 2, 0, 0, "im ignored");
    // Trailing zeros are skipped, also with NaN in the never-read row 0.
    expect_scalar(call_gain(p, p.matrix(4, 2, {1, 0, 0, 0, kNaN, -0.5, 0, 0}), 0), 2, 0, 0, "trailing zeros");
    // A NaN tap of an FIR column is not tested: NaN parts.
    kt::Result r = call_gain(p, p.column({1, kNaN}), 0.1);
    ASSERT_TRUE(r.is_scalar());
    EXPECT_TRUE(std::isnan(r.s()->re) && std::isnan(r.s()->im));
    // A 200-column cascade of 1 / (1 - 0.5 z^-1) gives 2^100 at f = 0.
    std::vector<double> wide;
    for (int s = 0; s < 100; ++s) wide.insert(wide.end(), {1, 0, 1, -0.5});
    expect_scalar(call_gain(p, p.matrix(2, 200, wide), 0), std::ldexp(1.0, 100), 0, 0, "200 columns");
}

TEST(Gain, EmptyShapes) {
    kt::Pack p;
    // No columns: the empty cascade, 1; columns without rows: every
    // coefficient is missing and reads as 0.
    expect_scalar(call_gain(p, p.matrix(3, 0, {}), 0.2), 1, 0, 0, "no columns");
    expect_scalar(call_gain(p, p.matrix(0, 1, {}), 0.2), 0, 0, 0, "FIR without rows");
    expect_scalar(call_gain(p, p.matrix(0, 4, {}), 0.2), 0, 0, 0, "cascade without rows");
    // No real array reads as zeros.
    expect_scalar(call_gain(p, p.matrix(2, 2, {}, {1, 1, 1, 1}), 0.2), 0, 0, 0, "no real array");
}

TEST(Gain, MatchesDirectEvaluation) {
    std::mt19937 g(7);
    kt::Pack p;
    for (int sections : {1, 3, 8}) {
        Coeffs h = random_cascade(g, sections, 3 + sections % 2, false);
        const Anyval* hv = h.make(p);
        for (double f : {0.0, 0.03, 0.2, 0.37, 0.5, 0.81, 1.0}) {
            const cld want = direct_gain(h, f);
            kt::Result r = call_gain(p, hv, f);
            const double tol = 1e-13 * std::abs(want) + 1e-15;
            expect_scalar(r, double(want.real()), double(want.imag()), tol, "cascade");
        }
    }
    Coeffs fir;
    std::uniform_real_distribution<double> u(-1, 1);
    fir.re.assign(1, std::vector<double>(41));
    for (double& t : fir.re[0]) t = u(g);
    const Anyval* hv = fir.make(p);
    for (double f : {0.0, 0.11, 0.5, 0.93}) {
        const cld want = direct_gain(fir, f);
        expect_scalar(call_gain(p, hv, f), double(want.real()), double(want.imag()), 1e-13, "FIR");
    }
}

kt::Result call_response(kt::Pack& p, const Anyval* x, const Anyval* h, double n) {
    return p.call("response", {x, h, p.scalar(n)});
}

TEST(Response, RefusesBadArgumentsInOrder) {
    kt::Pack p;
    const Anyval* nested = p.matrix(1, 1, {1}, {}, -1, 2);
    const Anyval* three = p.matrix(1, 3, {1, 1, 1});   // three columns: no cascade
    const Anyval* one = p.column({1});
    const kt::ErrorCase cases[] = {
        // x nested
        {"response", {nested, nested, p.scalar(2.5)}, "may not be nested", 1},
        // H nested
        {"response", {one, nested, p.scalar(2.5, 1)}, "may not be nested", 2},
        // complex n
        {"response", {one, three, p.scalar(2.5, 1)}, "must be real", 3},
        // fractional n
        {"response", {one, three, p.scalar(2.5)}, "must be integer", 3},
        // n = 0
        {"response", {one, three, p.scalar(0)}, "invalid argument", 3},
        // n above the limit
        {"response", {one, one, p.scalar(8000001)}, "invalid argument", 3},
        // huge n
        {"response", {one, one, p.scalar(1e300)}, "invalid argument", 3},
        // NaN n
        {"response", {one, one, p.scalar(kNaN)}, "floating point error", 0},
        // 3 columns
        {"response", {one, three, p.scalar(2)}, "wrong size array", 2},
        // x a scalar
        {"response", {p.scalar(1), one, p.scalar(2)}, "must be array", 1},
        // n a matrix
        {"response", {one, one, p.column({2})}, "non-scalar value", 3},
        // unstable section
        {"response", {one, p.matrix(2, 2, {1, 0, 1, -10}), p.scalar(400)}, "overflow", 0},
    };
    kt::expect_errors(p, cases);
}

// A fault ends its call only: the next call starts from a clean unit (an
// overflow inside the extended-precision sums must not leave a register
// behind).
TEST(Response, FaultLeavesNothingBehind) {
    kt::Pack p;
    std::vector<double> taps(101, 0.01);
    for (int round = 0; round < 3; ++round) {
        kt::Result r = call_response(p, p.column({1}), p.matrix(2, 2, {1, 0, 1, -10}), 400);
        EXPECT_EQ(r.message(), "overflow");
        r = call_response(p, p.column({1, 1, 1}), p.column(taps), 8);
        ASSERT_TRUE(r.is_matrix()) << r.message();
        EXPECT_NEAR(r.re(7), 0.03, 1e-15);
    }
}

TEST(Response, ShortExamples) {
    kt::Pack p;
    // The impulse through 1 / (1 - 0.5 z^-1), continued with zeros; the
    // never-read row 0 of the denominator may hold anything.
    for (double a0 : {1.0, 3.0, kNaN}) {
        const Anyval* h = p.matrix(2, 2, {1, 0, a0, -0.5});
        kt::Result r = call_response(p, p.column({1, 0, 0, 0}), h, 4);
        ASSERT_TRUE(r.is_matrix()) << a0 << " " << r.message();
        EXPECT_EQ(r.re_column(), (std::vector<double>{1, 0.5, 0.25, 0.125}));
        EXPECT_FALSE(r.has_im());
        r = call_response(p, p.column({1, 0, 0, 0}), h, 6);
        EXPECT_EQ(r.re_column(), (std::vector<double>{1, 0.5, 0.25, 0.125, 0.0625, 0.03125}));
    }
    // The one-tap FIR (1), and the empty cascade (rows, no columns), copy x
    // cut or continued with zeros to n rows.
    for (const Anyval* h : {p.column({1}), p.matrix(3, 0, {})}) {
        kt::Result r = call_response(p, p.matrix(3, 2, {1, 2, 3, 4, 5, 6}), h, 2);
        EXPECT_EQ(r.rows(), 2);
        EXPECT_EQ(r.re_column(0), (std::vector<double>{1, 2}));
        EXPECT_EQ(r.re_column(1), (std::vector<double>{4, 5}));
        r = call_response(p, p.matrix(3, 2, {1, 2, 3, 4, 5, 6}, {0, 1, 0, 0, 0, 2}), h, 5);
        EXPECT_EQ(r.re_column(1), (std::vector<double>{4, 5, 6, 0, 0}));
        EXPECT_EQ(r.im_column(1), (std::vector<double>{0, 0, 2, 0, 0}));
    }
    // Arguments are read through their leading dimension.
    {
        const Anyval* x = p.matrix(2, 2, {1, 0, 99, 2, 0, 99}, {}, 3);
        const Anyval* h = p.matrix(2, 2, {1, 0, 99, 1, -0.5, 99}, {}, 3);
        kt::Result r = call_response(p, x, h, 3);
        EXPECT_EQ(r.re_column(0), (std::vector<double>{1, 0.5, 0.25}));
        EXPECT_EQ(r.re_column(1), (std::vector<double>{2, 1, 0.5}));
        expect_scalar(call_gain(p, h, 0), 2, 0, 0, "gain through ld");
    }
    // A coefficient array without rows: all-zero output.
    for (int cols : {1, 2, 6}) {
        kt::Result r = call_response(p, p.column({1, 2, 3}), p.matrix(0, cols, {}), 4);
        EXPECT_EQ(r.re_column(), (std::vector<double>(4, 0.0))) << cols;
    }
    // No columns of x: an n x 0 result.
    kt::Result r = call_response(p, p.matrix(4, 0, {}), p.column({1, 2}), 3);
    ASSERT_TRUE(r.is_matrix());
    EXPECT_EQ(r.rows(), 3);
    EXPECT_EQ(r.cols(), 0);
    // 202 columns (101 sections of 1 + z^-1 over 1) are accepted.
    std::vector<double> wide;
    for (int s = 0; s < 101; ++s) wide.insert(wide.end(), {1, 1, 1, 0});
    r = call_response(p, p.column({1}), p.matrix(2, 202, wide), 3);
    ASSERT_TRUE(r.is_matrix());
    EXPECT_EQ(r.re(1), 101.0);
    EXPECT_EQ(r.re(2), 101.0 * 100 / 2);
    // NaN samples are not tested; they propagate.
    r = call_response(p, p.column({1, kNaN, 0}), p.column({1, 1}), 4);
    EXPECT_EQ(r.re(0), 1.0);
    EXPECT_TRUE(std::isnan(r.re(1)) && std::isnan(r.re(2)));
    EXPECT_EQ(r.re(3), 0.0);
}

// Complex exactly when x or H has an imaginary array, even an all-zero one.
TEST(Response, ComplexExactlyWhenAnArgumentHasAnImaginaryArray) {
    struct Case { bool x_im, h_im; };
    for (Case t : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        kt::Pack p;
        const Anyval* x = t.x_im ? p.column({1, 2}, {0, 0}) : p.column({1, 2});
        const Anyval* h = t.h_im ? p.matrix(2, 2, {1, 0, 1, -0.5}, {0, 0, 0, 0}) : p.matrix(2, 2, {1, 0, 1, -0.5});
        kt::Result r = call_response(p, x, h, 3);
        ASSERT_TRUE(r.is_matrix());
        EXPECT_EQ(r.has_im(), t.x_im || t.h_im);
        EXPECT_EQ(r.re_column(), (std::vector<double>{1, 2.5, 1.25}));
    }
}

void expect_close(const kt::Result& r, int col, const std::vector<cld>& want, double rel,
                  const std::string& what) {
    ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
    long double scale = 0;
    for (const cld& v : want) scale = std::max(scale, std::abs(v));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(r.re(int(i), col), double(want[i].real()), rel * double(scale)) << what << " " << i;
        EXPECT_NEAR(r.im(int(i), col), double(want[i].imag()), rel * double(scale)) << what << " " << i;
    }
}

// Real cascades of sections up to four rows run as a wavefront across the
// sections; every sample must still be the one the plain order gives: each
// section's sum in extended precision, terms in order, rounded once. Short
// n (inside the wavefront's start and end), x shorter than n, a hundred
// sections, and 101 sections and five rows (stage by stage) for comparison.
TEST(Response, SamplesAreThePlainOrdersBitForBit) {
    std::mt19937 g(23);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case { int sections, rows, nx, n; };
    for (Case t : {Case{2, 3, 50, 1}, Case{2, 2, 50, 7}, Case{3, 4, 9, 40}, Case{8, 3, 300, 1000},
                   Case{8, 3, 2000, 2000}, Case{100, 3, 500, 600}, Case{101, 3, 200, 250},
                   Case{5, 5, 100, 120}}) {
        kt::Pack p;
        Coeffs h = random_cascade(g, t.sections, std::max(t.rows, 3), false);
        if (t.rows == 2)  // first-order sections
            for (auto& c : h.re) c.resize(2);
        std::vector<double> x(size_t(t.nx) * 2);
        for (double& v : x) v = u(g);
        kt::Result r = call_response(p, p.matrix(t.nx, 2, x), h.make(p), t.n);
        ASSERT_TRUE(r.is_matrix()) << r.message();
        for (int col = 0; col < 2; ++col) {
            std::vector<double> v(t.n, 0.0);
            for (int i = 0; i < std::min(t.nx, t.n); ++i) v[i] = x[size_t(col) * t.nx + i];
            for (int c = 0; c < h.cols(); c += 2) {
                const std::vector<double>&b = h.re[c], &a = h.re[c + 1];
                std::vector<double> y(t.n);
                for (int i = 0; i < t.n; ++i) {
                    long double acc = 0;
                    for (int j = 0; j < h.rows(); ++j) acc += (long double)b[j] * (i >= j ? v[i - j] : 0.0);
                    for (int k = 1; k < h.rows(); ++k) acc -= (long double)a[k] * (i >= k ? y[i - k] : 0.0);
                    y[i] = double(acc);
                }
                v = y;
            }
            EXPECT_EQ(r.re_column(col), v) << t.sections << " sections, " << t.rows << " rows, n " << t.n;
        }
    }
    // An FIR column, several outputs summed side by side (six at a time,
    // four in the order a fault replays): each is still its own sum over the
    // taps in order. Lengths leave every remainder of six and of four, and
    // three columns share the working buffers.
    for (int taps : {1, 7, 101}) {
        for (int n : {1, 2, 3, 4, 5, 6, 7, 11, 12, 613, 614, 615, 616, 617, 618}) {
            kt::Pack p;
            const int nx = 500, cols = 3;
            std::vector<double> h(taps), x(size_t(nx) * cols);
            for (double& v : h) v = u(g);
            for (double& v : x) v = u(g);
            kt::Result r = call_response(p, p.matrix(nx, cols, x), p.column(h), n);
            ASSERT_TRUE(r.is_matrix()) << r.message();
            for (int col = 0; col < cols; ++col) {
                const double* xc = x.data() + size_t(col) * nx;
                std::vector<double> want(n);
                for (int i = 0; i < n; ++i) {
                    long double acc = 0;
                    for (int j = 0; j < taps; ++j) acc += (long double)h[j] * (i >= j && i - j < nx ? xc[i - j] : 0.0);
                    want[i] = double(acc);
                }
                EXPECT_EQ(r.re_column(col), want) << taps << " taps, n " << n << ", column " << col;
            }
        }
    }
}

// The first fault of a cascade is the one the plain order (section after
// section) meets: here section 0 (y = x + 10 y1) overflows at sample 308,
// long before section 1 (y = inf x - y1) gets to its inf - inf, although
// section 1's fault comes first in sample order. The next call is not
// affected. The same for the blocks of an FIR.
TEST(Response, CascadeFaultIsThePlainOrdersFirst) {
    kt::Pack p;
    const double inf = std::numeric_limits<double>::infinity();
    const Anyval* h = p.matrix(3, 4, {1, 0, 0, 1, -10, 0, inf, 0, 0, 1, 1, 0});
    const Anyval* x = p.column({1});
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(call_response(p, x, h, 400).message(), "overflow");
        EXPECT_EQ(call_response(p, x, h, 300).message(), "floating point error");
        kt::Result r = call_response(p, x, p.matrix(3, 4, {1, 0, 0, 1, -0.5, 0, 1, 0, 0, 1, 0, 0}), 3);
        ASSERT_TRUE(r.is_matrix()) << r.message();
        EXPECT_EQ(r.re_column(), (std::vector<double>{1, 0.5, 0.25}));
    }
    // An FIR (1 + z^-1) sums its outputs in blocks: the overflow of y[1]
    // when stored comes before the inf - inf of y[4] in blocks of four, the
    // order the call answers by.
    const Anyval* xf = p.column({1.5e308, 1.5e308, 0, -inf, inf, 0, 0, 0});
    EXPECT_EQ(call_response(p, xf, p.column({1, 1}), 8).message(), "overflow");
    // Without the trap handler the flags of the whole call tell, the
    // invalid operation first: the same in either order.
    ufn::remove_fpe_handler();
    EXPECT_EQ(call_response(p, x, h, 400).message(), "floating point error");
    EXPECT_EQ(call_response(p, x, h, 300).message(), "floating point error");
    ufn::install_fpe_handler();
    EXPECT_EQ(call_response(p, x, h, 400).message(), "overflow");
}

// Random cascades and data, real and complex, several columns each from
// rest, against the recursion written above.
TEST(Response, MatchesDirectRecursion) {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (bool complex : {false, true}) {
        for (int sections : {1, 2, 8}) {
            kt::Pack p;
            const int rows = sections == 2 ? 5 : 3;  // rows above the order hold 0
            Coeffs h = random_cascade(g, sections, rows, complex);
            std::vector<std::vector<cd>> cols(3);
            std::vector<double> xr, xi;
            const int nx = 37;
            for (auto& c : cols)
                for (int i = 0; i < nx; ++i) {
                    c.push_back({u(g), complex ? u(g) : 0.0});
                    xr.push_back(c.back().real());
                    xi.push_back(c.back().imag());
                }
            const Anyval* x = p.matrix(nx, 3, xr, complex ? xi : std::vector<double>{});
            for (int n : {1, 20, 90}) {
                kt::Result r = call_response(p, x, h.make(p), n);
                ASSERT_TRUE(r.is_matrix());
                EXPECT_EQ(r.has_im(), complex);
                for (int c = 0; c < 3; ++c)
                    expect_close(r, c, direct_response(cols[c], h, n), 1e-13, "cascade");
            }
        }
    }
    // A long FIR, real and complex taps, shorter and longer than x.
    for (int taps : {5, 64}) {
        kt::Pack p;
        Coeffs h;
        h.re.assign(1, std::vector<double>(taps));
        h.im.assign(1, std::vector<double>(taps));
        for (double& t : h.re[0]) t = u(g);
        for (double& t : h.im[0]) t = u(g);
        std::vector<cd> xc;
        std::vector<double> xr;
        for (int i = 0; i < 30; ++i) xc.push_back(u(g)), xr.push_back(xc.back().real());
        kt::Result r = call_response(p, p.column(xr), h.make(p), 100);
        expect_close(r, 0, direct_response(xc, h, 100), 1e-14, "complex FIR");
        Coeffs hr = h;
        hr.im.clear();
        r = call_response(p, p.column(xr), hr.make(p), 100);
        EXPECT_FALSE(r.has_im());
        expect_close(r, 0, direct_response(xc, hr, 100), 1e-14, "real FIR");
    }
}

// The impulse response is the inverse DFT of the frequency response sampled
// at f = m/N: exact for an FIR shorter than N, and for a stable cascade up
// to the aliased tail, below 0.95^N.
TEST(Response, ImpulseResponseIsTheInverseDftOfGain) {
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case { Coeffs h; int n_grid; double tol; };
    std::vector<Case> cases;
    Coeffs fir;
    fir.re.assign(1, std::vector<double>(23));
    for (double& t : fir.re[0]) t = u(g);
    cases.push_back({fir, 64, 1e-14});
    cases.push_back({random_cascade(g, 4, 3, false), 2048, 1e-12});
    for (const Case& t : cases) {
        kt::Pack p;
        const Anyval* h = t.h.make(p);
        std::vector<cld> gains;
        for (int m = 0; m < t.n_grid; ++m) {
            kt::Result r = call_gain(p, h, double(m) / t.n_grid);
            ASSERT_TRUE(r.is_scalar());
            gains.push_back({r.s()->re, r.s()->im});
        }
        const int n = 40;
        std::vector<double> impulse(n, 0.0);
        impulse[0] = 1;
        kt::Result r = call_response(p, p.column(impulse), h, n);
        ASSERT_TRUE(r.is_matrix());
        for (int k = 0; k < n; ++k) {
            cld s = 0;
            for (int m = 0; m < t.n_grid; ++m)
                s += gains[m] * std::polar(1.0L, 2 * (long double)M_PI * m * k / t.n_grid);
            s /= t.n_grid;
            EXPECT_NEAR(r.re(k), double(s.real()), t.tol) << k;
            EXPECT_NEAR(double(s.imag()), 0.0, t.tol) << k;
        }
    }
}

bool designs_built() {
    for (const char* f : {"iirlow", "iirhigh", "iirpass", "iirstop"}) {
        const sFunctionEntry* e = kt::find_function(f);
        if (!e || !e->entry) return false;
    }
    return true;
}

double magnitude(kt::Pack& p, const Anyval* h, double f) {
    kt::Result r = call_gain(p, h, f);
    EXPECT_TRUE(r.is_scalar()) << r.message();
    return r.is_scalar() ? std::hypot(r.s()->re, r.s()->im) : kNaN;
}

// The digital designs of the prototypes keep their defining magnitudes at
// the prewarped frequencies; these run once the digital designs are built.
TEST(Designs, ButterworthHalfPowerAtTheEdges) {
    if (!designs_built()) GTEST_SKIP() << "digital designs not built";
    kt::Pack p;
    for (int order : {1, 2, 3, 6, 11}) {
        const Anyval* proto = p.call("butter", {p.scalar(order)}).value;
        for (double f1 : {0.05, 0.2, 0.31}) {
            for (const char* name : {"iirlow", "iirhigh"}) {
                const Anyval* d = p.call(name, {proto, p.scalar(f1)}).value;
                kt::Result r = call_gain(p, d, f1);
                ASSERT_TRUE(r.is_scalar()) << name;
                EXPECT_NEAR(std::hypot(r.s()->re, r.s()->im), 1 / std::sqrt(2.0), 1e-12)
                    << name << " " << order << " " << f1;
            }
            const double f2 = f1 + 0.1;
            for (const char* name : {"iirpass", "iirstop"}) {
                const Anyval* d = p.call(name, {proto, p.scalar(f1), p.scalar(f2)}).value;
                for (double f : {f1, f2}) {
                    kt::Result r = call_gain(p, d, f);
                    ASSERT_TRUE(r.is_scalar()) << name;
                    EXPECT_NEAR(std::hypot(r.s()->re, r.s()->im), 1 / std::sqrt(2.0), 1e-11)
                        << name << " " << order << " " << f;
                }
            }
        }
    }
}

// Chebyshev I through the low-pass design: ripple between 1/r0 and 1 up to
// the cut-off, 1/r0 there. Chebyshev II: at most 1/r from the frequency
// that the prewarping maps its stop-band edge to.
TEST(Designs, ChebyshevBoundsSurviveTheBilinearMap) {
    if (!designs_built()) GTEST_SKIP() << "digital designs not built";
    kt::Pack p;
    for (int order : {2, 5, 8}) {
        const double eps = 0.5, fc = 0.15;
        const double r0 = std::sqrt(1 + eps * eps);
        const Anyval* d1 = p.call("iirlow", {p.call("cheby1", {p.scalar(order), p.scalar(eps)}).value, p.scalar(fc)}).value;
        EXPECT_NEAR(magnitude(p, d1, fc), 1 / r0, 1e-12) << order;
        for (int i = 0; i <= 100; ++i) {
            const double m = magnitude(p, d1, fc * i / 100);
            EXPECT_LE(m, 1 + 1e-12) << order << " " << i;
            EXPECT_GE(m, 1 / r0 - 1e-12) << order << " " << i;
        }
        const double scale = 2, ratio = 100;
        const Anyval* d2 = p.call("iirlow", {p.call("cheby2", {p.scalar(order), p.scalar(scale), p.scalar(ratio)}).value, p.scalar(fc)}).value;
        EXPECT_NEAR(magnitude(p, d2, 0), 1, 1e-12);
        const double f_stop = std::atan(scale * std::tan(M_PI * fc)) / M_PI;
        for (int i = 0; i <= 100; ++i) {
            const double f = f_stop + (0.5 - f_stop) * i / 100;
            EXPECT_LE(magnitude(p, d2, f), 1 / ratio + 1e-12) << order << " " << f;
        }
    }
}

TEST(FilterEval, OutOfMemoryReleasesEverything) {
    kt::Pack p;
    kt::oom_sweep(p, "gain", {p.matrix(3, 4, {1, 2, 1, 1, -0.5, 0.2, 1, 0, 0, 1, 0.3, 0}), p.scalar(0.1)});
    kt::oom_sweep(p, "response", {p.matrix(3, 2, {1, 0, 0, 0, 1, 2}), p.matrix(3, 4, {1, 2, 1, 1, -0.5, 0.2, 1, 0, 0, 1, 0.3, 0}), p.scalar(5)});
    kt::oom_sweep(p, "response", {p.column({1, 2}, {0, 1}), p.column({1, 2, 3}), p.scalar(4)});
}

}  // namespace
