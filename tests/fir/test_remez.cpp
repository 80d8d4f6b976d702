// Equiripple FIR design (remez): the check order, the design itself (the
// weighted error of the returned taps alternates with equal magnitude at
// r + 1 grid points, for odd and even n), symmetry, the exchange's
// division faults and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

constexpr double kPi = 3.141592653589793;

// A design grid: frequencies, desired values and weights.
struct Grid {
    std::vector<double> f, d, w;
};

// One band of a design grid: frequencies lo .. hi, desired value and
// weight.
struct Band {
    double lo, hi, d, w;
};

// g grid points over the bands, shared in proportion to their widths, both
// edges of each band exact.
Grid band_grid(int g, const std::vector<Band>& bands) {
    double total = 0.0;
    for (const Band& b : bands) total += b.hi - b.lo;
    Grid s;
    int used = 0;
    for (size_t k = 0; k < bands.size(); ++k) {
        const Band& b = bands[k];
        const int m =
            k + 1 == bands.size() ? g - used : int(std::lround(g * (b.hi - b.lo) / total));
        used += m;
        for (int i = 0; i < m; ++i) {
            s.f.push_back(i == m - 1 ? b.hi : b.lo + (b.hi - b.lo) * i / (m - 1));
            s.d.push_back(b.d);
            s.w.push_back(b.w);
        }
    }
    return s;
}

// The low-pass bands: pass band 0 .. 0.1 (D = 1), stop band
// 0.15 .. 0.5 (D = 0), weight 1.
const std::vector<Band> kLowpass = {{0.0, 0.1, 1, 1}, {0.15, 0.5, 0, 1}};
Grid lowpass_grid(int g) { return band_grid(g, kLowpass); }

// Amplitude of symmetric taps at f:  A(f) = Σ_m h[m] cos(2π f (m - (n-1)/2)).
long double amplitude(const std::vector<double>& h, double f) {
    const long double mid = (h.size() - 1) / 2.0L;
    long double s = 0.0L;
    for (size_t m = 0; m < h.size(); ++m) s += h[m] * std::cos(2.0L * kPi * f * (m - mid));
    return s;
}

// Weighted error (A(f) - D) W of the taps on the grid.
std::vector<double> weighted_error(const std::vector<double>& h, const Grid& s) {
    std::vector<double> e(s.f.size());
    for (size_t i = 0; i < e.size(); ++i) e[i] = double((amplitude(h, s.f[i]) - s.d[i]) * s.w[i]);
    return e;
}

double largest_magnitude(const std::vector<double>& e) {
    double emax = 0.0;
    for (double v : e) emax = std::max(emax, std::fabs(v));
    return emax;
}

// Alternations of the error among the grid points whose magnitude is within
// the relative tolerance of the largest: consecutive such points of equal
// sign count once.
int alternations(const std::vector<double>& e, double tol) {
    const double emax = largest_magnitude(e);
    int count = 0, last = 0;
    for (double v : e) {
        if (std::fabs(v) < (1.0 - tol) * emax) continue;
        const int sign = v > 0 ? 1 : -1;
        if (sign != last) ++count;
        last = sign;
    }
    return count;
}

class Remez : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result design(const Grid& s, double n) {
        return p.call("remez", {p.column(s.f), p.column(s.d), p.column(s.w), p.scalar(n)});
    }
    std::vector<double> taps(const Grid& s, int n) {
        kt::Result r = design(s, n);
        EXPECT_TRUE(r.is_matrix()) << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.rows(), n);
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im());
        return r.re_column();
    }
};

struct Expect {
    const char* message;
    int arg;
};

TEST_F(Remez, ChecksInOrder) {
    const char* const kResponse = "response must be between 0 and 1";
    const char* const kWeights = "weights must be positive, not > 1";
    using Change = void (*)(Grid&);
    const Change none = [](Grid&) {};
    struct Case {
        const char* what;
        Change change;   // applied to the low-pass grid of 32 points
        double n, n_im;
        Expect e;
    } cases[] = {
        {"n = 7", none, 7, 0, {"order must be at least 8", 4}},
        {"n = 1", none, 1, 0, {"invalid argument", 4}},
        {"n above the limit", none, 8000001, 0, {"invalid argument", 4}},
        {"n beyond 32 bits", none, 3e9, 0, {"invalid argument", 4}},
        {"n below -2^31", none, -3e9, 0, {"invalid argument", 4}},
        {"n fractional", none, 8.5, 0, {"must be integer", 4}},
        {"n complex", none, 8, 1, {"must be real", 4}},
        {"g = 4n - 1", [](Grid& s) { s = lowpass_grid(31); }, 8, 0, {"grid density too low", 1}},
        {"equal neighbours", [](Grid& s) { s.f[5] = s.f[4]; }, 8, 0,
         {"grid must be increasing", 1}},
        {"decreasing and out of range", [](Grid& s) { s.f[0] = -1; s.f[1] = -2; }, 8, 0,
         {"grid must be increasing", 1}},
        {"above 0.5", [](Grid& s) { s.f.back() = 0.5000001; }, 8, 0, {"grid between 0 and .5", 1}},
        {"below 0", [](Grid& s) { s.f[0] = -0.01; }, 8, 0, {"grid between 0 and .5", 1}},
        {"range before density", [](Grid& s) { s = lowpass_grid(31); s.f[0] = -0.01; }, 8, 0,
         {"grid between 0 and .5", 1}},
        {"density before D", [](Grid& s) { s = lowpass_grid(31); s.d[0] = 2; }, 8, 0,
         {"grid density too low", 1}},
        {"D above 1", [](Grid& s) { s.d[3] = 1.0000001; }, 8, 0, {kResponse, 2}},
        {"D below 0", [](Grid& s) { s.d[20] = -0.1; }, 8, 0, {kResponse, 2}},
        {"all of D before W", [](Grid& s) { s.w[0] = 0; s.d[31] = 2; }, 8, 0, {kResponse, 2}},
        {"W zero", [](Grid& s) { s.w[7] = 0; }, 8, 0, {kWeights, 3}},
        {"W above 1", [](Grid& s) { s.w[7] = 1.0000001; }, 8, 0, {kWeights, 3}},
        {"NaN in F", [](Grid& s) { s.f[9] = std::numeric_limits<double>::quiet_NaN(); }, 8, 0,
         {"floating point error", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid s = lowpass_grid(32);
        c.change(s);
        kt::expect_error(
            p.call("remez", {p.column(s.f), p.column(s.d), p.column(s.w), p.scalar(c.n, c.n_im)}),
            c.e.message, c.e.arg);
    }
    // The boundaries pass: g = 4n, F from 0.0 to 0.5, D of 0.0 and 1.0, W of 1.0.
    EXPECT_TRUE(design(lowpass_grid(32), 8).is_matrix());
}

TEST_F(Remez, ChecksOnArgumentsAsWholes) {
    const Grid s = lowpass_grid(32);
    const Anyval* F = p.column(s.f);
    const Anyval* D = p.column(s.d);
    const Anyval* W = p.column(s.w);
    const Anyval* N = p.scalar(8);
    std::vector<double> zeros(32, 0.0), ones(32, 1.0);
    const Anyval* complexD = p.column(s.d, ones);
    const Anyval* nestedF = p.matrix(32, 1, s.f, {}, -1, 2);
    const Anyval* nestedD = p.matrix(32, 1, s.d, {}, -1, 2);
    const Anyval* shortD = p.column(std::vector<double>(s.d.begin(), s.d.end() - 1));
    const Anyval* shortW = p.column(std::vector<double>(s.w.begin(), s.w.end() - 1));
    const Anyval* nullRe = p.matrix(32, 1, {}, zeros);   // no real array, all-zero imaginary one
    // No grid points at all (the arrays exist): the range test reads no end values.
    const Anyval* empty = p.matrix(0, 1, {0.5});
    const Anyval* complexF = p.column(s.f, ones);
    const Anyval* complexW = p.column(s.w, ones);
    const Anyval* nestedW = p.matrix(32, 1, s.w, {}, -1, 2);
    std::vector<double> backwards = s.f;
    std::swap(backwards[3], backwards[4]);
    const Anyval* backwardsF = p.column(backwards);
    const Anyval* nullD = p.matrix(32, 1, {}, zeros);
    const kt::ErrorCase cases[] = {
        {"remez", {nestedF, complexD, W, N}, "must be real", 2},   // complex D before nested F
        {"remez", {nestedF, D, W, p.scalar(8, 1)}, "must be real", 4},
        {"remez", {F, nestedD, W, N}, "may not be nested", 2},
        {"remez", {F, shortD, W, p.scalar(8.5)}, "array size mismatch", 2},   // rows before n
        {"remez", {F, D, shortW, N}, "array size mismatch", 3},
        {"remez", {F, D, nullRe, N}, "null pointer", 0},
        {"remez", {empty, empty, empty, N}, "grid density too low", 1},
        {"remez", {p.matrix(16, 2, s.f), D, W, N}, "must be vector", 1},
        {"remez", {F, p.scalar(1), W, N}, "must be vector", 2},
        {"remez", {F, D, p.other(16), N}, "illegal context", 3},
        {"remez", {F, D, W, p.column({8})}, "non-scalar value", 4},
        {"remez", {F, D, W, p.other(4)}, "illegal context", 4},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"remez", {complexF, complexD, W, N}, "must be real", 1},
        {"remez", {F, complexD, complexW, N}, "must be real", 2},
        {"remez", {F, D, complexW, p.scalar(8, 1)}, "must be real", 3},
        {"remez", {nestedF, nestedD, W, N}, "may not be nested", 1},
        {"remez", {F, nestedD, nestedW, N}, "may not be nested", 2},
        {"remez", {F, shortD, nestedW, N}, "may not be nested", 3},
        {"remez", {F, shortD, shortW, N}, "array size mismatch", 2},
        {"remez", {F, D, shortW, p.scalar(8.5)}, "array size mismatch", 3},
        {"remez", {F, D, nullRe, p.scalar(7)}, "order must be at least 8", 4},
        {"remez", {backwardsF, nullD, W, N}, "null pointer", 0},
    };
    kt::expect_errors(p, cases);
}

// The design itself: the weighted error of the taps reaches its largest
// magnitude, with alternating signs, at r + 1 or more grid points
// (r = ceil(n/2) cosine terms), which by the alternation theorem makes it
// the minimax design. Equal magnitude is asked to 1e-6 of the ripple, to
// 1e-3 for even n on the low-pass grid that includes 0.5: there the
// conversion of the approximation into taps is accurate to a few parts in
// 1e4 of the ripple near 0.5. The band-pass and weighted cases move
// extremal points across the outermost ones.
TEST_F(Remez, DesignsAreEquiripple) {
    const std::vector<Band> bandpass = {{0, 0.1, 0, 1}, {0.15, 0.3, 1, 1}, {0.35, 0.5, 0, 1}};
    const std::vector<Band> weighted = {{0, 0.2, 1, 0.5}, {0.22, 0.5, 0, 1}};
    const std::vector<Band> stepped = {{0.05, 0.2, 0.5, 1}, {0.3, 0.48, 1, 1}};
    const struct {
        const char* what;
        const std::vector<Band>& bands;
        int n, density;
        double tol;
    } cases[] = {
        {"low-pass", kLowpass, 8, 4, 1e-6},   {"low-pass", kLowpass, 9, 8, 1e-6},
        {"low-pass", kLowpass, 16, 8, 1e-3},  {"low-pass", kLowpass, 21, 16, 1e-6},
        {"low-pass", kLowpass, 24, 4, 1e-3},  {"low-pass", kLowpass, 31, 8, 1e-6},
        {"low-pass", kLowpass, 32, 16, 1e-3}, {"low-pass", kLowpass, 51, 8, 1e-6},
        {"low-pass", kLowpass, 64, 8, 1e-3},  {"low-pass", kLowpass, 101, 4, 1e-6},
        {"band-pass", bandpass, 40, 4, 1e-6}, {"band-pass", bandpass, 40, 8, 1e-6},
        {"band-pass", bandpass, 51, 8, 1e-6}, {"weighted", weighted, 9, 4, 1e-6},
        {"weighted", weighted, 33, 8, 1e-6},  {"stepped", stepped, 21, 8, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", n = " + std::to_string(c.n) + ", g = " +
                     std::to_string(c.density) + "n");
        const Grid s = band_grid(c.density * c.n, c.bands);
        const std::vector<double> h = taps(s, c.n);
        ASSERT_EQ(h.size(), size_t(c.n));
        const std::vector<double> e = weighted_error(h, s);
        EXPECT_GE(alternations(e, c.tol), (c.n + 1) / 2 + 1);
    }
}

// A low-pass at all: near 1 in the pass band and near 0 in the stop band,
// within the ripple (5 % more between the grid points).
// A design mirrored about f = 0.25 has a mirrored best response: a band
// pass or a band stop centred there (A(f) = A(0.5 - f)) has zero taps at
// odd distances from the centre, a half-band low pass (A(f) + A(0.5 - f) = 1)
// at even distances other than 0. Its grid mirrors itself up to rounding,
// so the extremum just beyond an outermost extremal point matches the one
// just inside the set to rounding. The exchange takes such an outer
// extremum in only when it is clearly larger; taken on rounding alone, it
// moves the set by one point and leaves those taps 1e-15 to 1e-14 away
// from 0 (the designs below keep them below 7e-16).
TEST_F(Remez, MirroredDesignsKeepTheirSymmetry) {
    const std::vector<Band> bandpass = {{0, 0.1, 0, 1}, {0.15, 0.35, 1, 1}, {0.4, 0.5, 0, 1}};
    const std::vector<Band> bandstop = {{0, 0.1, 1, 1}, {0.15, 0.35, 0, 1}, {0.4, 0.5, 1, 1}};
    const std::vector<Band> halfband = {{0, 0.2, 1, 1}, {0.3, 0.5, 0, 1}};
    const struct {
        const char* what;
        const std::vector<Band>& bands;
        int n, density;
        int first_zero;   // distance from the centre of the first tap that vanishes
    } cases[] = {
        {"band-pass", bandpass, 37, 8, 1},
        {"band-stop", bandstop, 61, 8, 1},
        {"half-band", halfband, 63, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", n = " + std::to_string(c.n));
        const std::vector<double> h = taps(band_grid(c.density * c.n, c.bands), c.n);
        ASSERT_EQ(h.size(), size_t(c.n));
        const int centre = (c.n - 1) / 2;
        for (int k = c.first_zero; k <= centre; k += 2) EXPECT_NEAR(h[centre + k], 0.0, 1e-15) << k;
        // The taps that do not vanish are of a real filter.
        EXPECT_GT(std::fabs(h[centre + c.first_zero - 1]), 0.1);
    }
}

TEST_F(Remez, LowpassPassesAndStops) {
    for (int n : {8, 21, 32, 51}) {
        const Grid s = lowpass_grid(8 * n);
        const std::vector<double> h = taps(s, n);
        const double ripple = largest_magnitude(weighted_error(h, s));
        EXPECT_LT(ripple, 0.3) << n;
        for (double f : {0.0, 0.05, 0.1})
            EXPECT_LE(std::fabs(double(amplitude(h, f)) - 1.0), ripple * 1.05) << n << " " << f;
        for (double f : {0.15, 0.3, 0.45})
            EXPECT_LE(std::fabs(double(amplitude(h, f))), ripple * 1.05) << n << " " << f;
    }
}

TEST_F(Remez, LongerFiltersHaveSmallerRipple) {
    double previous = 1.0;
    for (int n : {11, 21, 41, 61}) {
        const Grid s = lowpass_grid(8 * n);
        const double ripple = largest_magnitude(weighted_error(taps(s, n), s));
        EXPECT_LT(ripple, 0.5 * previous) << n;
        previous = ripple;
    }
}

TEST_F(Remez, TapsAreExactlySymmetric) {
    for (int n : {8, 9, 20, 33}) {
        const std::vector<double> h = taps(lowpass_grid(8 * n), n);
        ASSERT_EQ(h.size(), size_t(n));
        for (int m = 0; m < n; ++m) EXPECT_EQ(h[m], h[n - 1 - m]) << n << " " << m;
        // The largest tap sits at the centre of a low-pass.
        EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), (n - 1) / 2);
    }
}

// Even n with a point at 0.5: the design's cos(π f) there is a tiny nonzero
// number, not a division by zero. The grid is 4n points, 0 .. 0.5 both in.
TEST_F(Remez, EvenLengthWithAPointAtHalf) {
    const Grid s = lowpass_grid(32);
    ASSERT_EQ(s.f.front(), 0.0);
    ASSERT_EQ(s.f.back(), 0.5);
    const std::vector<double> h = taps(s, 8);
    EXPECT_GE(alternations(weighted_error(h, s), 1e-6), 5);
}

// Two extremal points whose cosines are equal as doubles (grid values
// closer together near 0 than the cosine resolves) make the barycentric
// weight divide by zero: the call ends with the fault, nothing left behind.
TEST_F(Remez, CoincidentCosinesEndInAFault) {
    Grid s = lowpass_grid(32);
    for (int i = 0; i < 8; ++i) s.f[i] = i * 1e-13;
    kt::expect_error(design(s, 8), "singularity", 0);
}

TEST_F(Remez, AllocationFailuresAnswerOutOfMemory) {
    for (int n : {8, 9}) {
        const Grid s = lowpass_grid(4 * n);
        kt::oom_sweep(p, "remez", {p.column(s.f), p.column(s.d), p.column(s.w), p.scalar(n)});
    }
}

}  // namespace
