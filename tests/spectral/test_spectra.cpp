// Averaged spectral estimates: pspectrum, cspectrum, coherence and snr
// against direct DFT sums in long double, the segment geometry (extended
// truncation, segments that end before the last sample), the check order
// and argument positions of each function, and the release of every
// temporary on allocation failure, host failure and the snr singularity.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>


#include "functions/spectral/spectral_engine.h"
#include "tests/support/lcg.h"
#include "tests/support/pack_call.h"

namespace {

using C = std::complex<long double>;
// Written with more digits than a long double holds, so the reference sums are limited by the type
// and not by the constant.
constexpr long double kPi = 3.141592653589793238462643383279502884L;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Deterministic test data: a sum of tones plus a small LCG noise.
std::vector<double> signal(int n, double f, unsigned seed) {
    // f is in cycles per sample, so f = 0.1 repeats every 10 samples. The second tone advances
    // 0.37 radians per sample. The same n, f and seed give the same data again, which lets
    // separate calls build equal columns.
    std::vector<double> v(static_cast<size_t>(n));
    kt::Lcg g(seed);
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = std::sin(2 * double(kPi) * f * i) + 0.5 * std::cos(0.37 * i) + g.unit() - 0.5;
    return v;
}

// The window of a type by its closed form, true π, end values as stored.
std::vector<long double> window_of(int type, int M) {
    // Starts as the rectangle. Type 1 returns before the loop, so the division by M - 1 below is
    // reached only for the tapered types, which need M of at least 2.
    std::vector<long double> w(size_t(M), 1.0L);
    if (type == 1) return w;
    for (int n = 0; n < M; ++n) {
        // The phase runs from 0 to 2π over M - 1 steps, so the first and last points both sit on
        // the window's edge and the window is symmetric.
        const long double x = 2 * kPi * n / (M - 1);
        switch (type) {
        case 4: w[size_t(n)] = 0.5L - 0.5L * std::cos(x); break;
        case 5: w[size_t(n)] = 0.54L - 0.46L * std::cos(x); break;
        case 6: w[size_t(n)] = 0.42L - 0.5L * std::cos(x) + 0.08L * std::cos(2 * x); break;
        default: ADD_FAILURE() << "no closed form for type " << type;
        }
    }
    // Overwrites the two ends, where the cosines could leave a rounding residue: 0.54 - 0.46 =
    // 0.08 for type 5, 0.5 - 0.5 = 0 for type 4 and 0.42 - 0.5 + 0.08 = 0 for type 6.
    w.front() = w.back() = type == 5 ? 0.08L : 0.0L;
    return w;
}

// Σ_k X_k conj(Y_k), Σ_k |X_k|², Σ_k |Y_k|² by direct sums, X_k[c] =
// (1/√M) Σ_n w[n] x[kH + n] exp(+2πj c n / M).
struct Sums {
    // Passing the same data as x and y makes this |X|² summed over the segments, which is how the
    // power spectrum tests obtain their reference.
    std::vector<C> sxy;
    std::vector<long double> sxx, syy;
};
// Returns sums, not averages: callers divide by K where the function under test averages. Both
// inputs must hold at least (K - 1)H + M samples, since the indexing below is unchecked.
Sums direct_sums(const std::vector<C>& x, const std::vector<C>& y, int K, int M, int H, int type) {
    const std::vector<long double> w = window_of(type, M);
    std::vector<C> twiddle(static_cast<size_t>(M));
    for (int m = 0; m < M; ++m) twiddle[size_t(m)] = std::polar(1.0L, 2 * kPi * m / M);
    // Sized construction fills all three columns with zeros, which the += accumulation below
    // relies on.
    Sums s{std::vector<C>(size_t(M)), std::vector<long double>(size_t(M)),
           std::vector<long double>(size_t(M))};
    const long double scale = 1.0L / std::sqrt((long double)M);
    for (int k = 0; k < K; ++k) {
        for (int c = 0; c < M; ++c) {
            C X = 0, Y = 0;
            for (int n = 0; n < M; ++n) {
                // The exponential has period M in c·n, so the reduced product indexes the table
                // exactly and no large angle is ever evaluated. With M = 10, c = 7 and n = 8, 56
                // reduces to entry 6. The product is formed in 64 bits before the reduction.
                const C t = twiddle[size_t((int64_t(c) * n) % M)] * w[size_t(n)];
                X += t * x[size_t(k * H + n)];
                Y += t * y[size_t(k * H + n)];
            }
            // Each transform is scaled by 1/√M, so each product of two transforms carries 1/M.
            X *= scale;
            Y *= scale;
            // The conjugate belongs to the second signal. Exchanging x and y would flip the sign
            // of the imaginary part, which the cspectrum comparison would notice.
            s.sxy[size_t(c)] += X * std::conj(Y);
            s.sxx[size_t(c)] += std::norm(X);
            s.syy[size_t(c)] += std::norm(Y);
        }
    }
    return s;
}

// Leaving out im gives purely real data. When given, im must be at least as long as re.
std::vector<C> complex_data(const std::vector<double>& re, const std::vector<double>& im = {}) {
    std::vector<C> v(re.size());
    for (size_t i = 0; i < re.size(); ++i) v[i] = C(re[i], im.empty() ? 0.0 : im[i]);
    return v;
}

// got[i] within 1e-12 of want[i], relative to the column's largest value.
void expect_close(const std::vector<double>& got, const std::vector<long double>& want,
                  const std::string& what) {
    // A fatal assertion here leaves only this helper, not the calling test. It also keeps the loop
    // below from indexing past the shorter column.
    ASSERT_EQ(got.size(), want.size()) << what;
    // Scaling by the column's peak keeps bins that nearly cancel from demanding impossible
    // relative accuracy: a peak of 1e4 allows 1e-8 in every bin. An all-zero reference allows no
    // deviation at all.
    long double top = 0;
    for (long double v : want) top = std::max(top, std::fabs(v));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], double(want[i]), double(1e-12L * top)) << what << " bin " << i;
}

// Holds the function pack that both builds the arguments and runs the calls. GoogleTest constructs
// a new fixture, and so a new pack object, for each test.
class Spectra : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result call(const std::string& f, const std::vector<const Anyval*>& args) {
        return p.call(f, args);
    }
    // Uses non-fatal checks because GoogleTest's fatal ones need a function returning void. A
    // failed call yields an empty column, which then fails the caller's size or equality check and
    // never gets indexed.
    std::vector<double> real_result(const kt::Result& r, int rows) {
        EXPECT_TRUE(r.is_matrix()) << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.rows(), rows);
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im());
        return r.re_column();
    }
};

// Each row is small enough to check by hand. For N = 1000 the four segments start at 0, 200, 400
// and 600, and the last covers 399 samples, ending at index 998. For N = 35, 3 · 8 + 10 = 34,
// again one short of N.
TEST(SegmentGeometry, TruncatesTheExtendedProduct) {
    const struct {
        int64_t N, K;
        double r;
        int64_t M, H;
    } cases[] = {
        {1000, 4, 0.5, 399, 200},
        {8, 2, 0.0, 3, 3},     // not 4: the last sample is never used
        {35, 4, 0.3, 10, 8},   // ⌊10 · 0.3⌋ = 2 in extended precision, 3 in double
        {3, 2, 0.0, 1, 1},
        {1 << 20, 8, 0.5, 233016, 116508},
    };
    // The inputs are streamed into each message, so a failure identifies its row.
    for (const auto& c : cases) {
        const pack::SegmentGeometry g = pack::segment_geometry(c.N, c.K, c.r);
        EXPECT_EQ(g.length, c.M) << c.N << " " << c.K << " " << c.r;
        EXPECT_EQ(g.hop, c.H) << c.N << " " << c.K << " " << c.r;
    }
}

// (K - 1)H + M is one past the last index read, so a bound of N - 1 means the final sample is not
// touched. N starts at 3 because K must be at least 2 and below N. K takes every value to 12, then
// steps by 17 up to 199.
TEST(SegmentGeometry, SegmentsAlwaysEndBeforeTheLastSample) {
    for (int64_t N = 3; N <= 260; ++N)
        for (int64_t K = 2; K < N && K <= 200; K += (K < 12 ? 1 : 17))
            for (double r : {0.0, 0.1, 0.3, 0.5, 0.75, 0.9, 0.999}) {
                // The hop must stay positive even at r = 0.999; a hop of zero would lay all
                // segments on top of each other.
                const pack::SegmentGeometry g = pack::segment_geometry(N, K, r);
                ASSERT_GE(g.length, 1);
                ASSERT_GE(g.hop, 1);
                ASSERT_LE((K - 1) * g.hop + g.length, N - 1) << N << " " << K << " " << r;
            }
}

TEST_F(Spectra, PowerSpectrumMatchesDirectSums) {
    std::vector<double> x = signal(1000, 0.1, 7);
    for (int type : {1, 4, 6}) {
        kt::Result r = call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5), p.scalar(type)});
        const std::vector<double> got = real_result(r, 399);
        const std::vector<C> cx = complex_data(x);
        // The same column is passed twice, so the cross sums are the summed power. 4, 399 and 200
        // repeat the first row of the geometry table.
        const Sums s = direct_sums(cx, cx, 4, 399, 200, type);
        std::vector<long double> want(399);
        for (int c = 0; c < 399; ++c) want[size_t(c)] = s.sxy[size_t(c)].real() / 4;
        expect_close(got, want, "window " + std::to_string(type));
    }
    // Sample 999 lies beyond every segment.
    const std::vector<double> before =
        call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5)}).re_column();
    // The last index read is 3 · 200 + 399 - 1 = 998. A huge value at 999 must therefore leave the
    // result equal bit for bit, hence exact equality below with no tolerance.
    x[999] = 1e6;
    EXPECT_EQ(call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5)}).re_column(), before);
    // The missing window is the rectangle, not the default setting.
    ASSERT_TRUE(call("setwindow", {p.scalar(4)}).is_scalar());
    // The setting is 4 at this point. A missing argument that fell back on it would give the type
    // 4 spectrum and differ from the explicit type 1 call.
    EXPECT_EQ(
        call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5)}).re_column(),
        call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5), p.scalar(1)}).re_column());
    // Type 0 is the default setting.
    EXPECT_EQ(
        call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5), p.scalar(0)}).re_column(),
        call("pspectrum", {p.column(x), p.scalar(4), p.scalar(0.5), p.scalar(4)}).re_column());
    // Puts the default back to the rectangle, so that a later type 0 call does not pick up type 4
    // from here.
    ASSERT_TRUE(call("setwindow", {p.scalar(1)}).is_scalar());
}

TEST_F(Spectra, SegmentLengthAndHopReachTheResult) {
    const struct {
        int N, K;
        double r;
        // wrong_H is one away from the expected hop. For N = 35 it is 10 - 3 = 7, the value
        // reached when 10 · 0.3 is rounded up to 3 in double.
        int M, H, wrong_H;
    } cases[] = {
        {8, 2, 0.0, 3, 3, 4},
        {35, 4, 0.3, 10, 8, 7},
    };
    for (const auto& c : cases) {
        const std::vector<double> x = signal(c.N, 0.23, 3);
        const std::vector<double> got = real_result(
            call("pspectrum", {p.column(x), p.scalar(c.K), p.scalar(c.r)}), c.M);
        const std::vector<C> cx = complex_data(x);
        std::vector<long double> want(size_t(c.M)), wrong(size_t(c.M));
        // For N = 8 the segments cover samples 0 to 2 and 3 to 5. For N = 35 they start at 0, 8,
        // 16 and 24.
        const Sums s = direct_sums(cx, cx, c.K, c.M, c.H, 1);
        for (int i = 0; i < c.M; ++i) want[size_t(i)] = s.sxy[size_t(i)].real() / c.K;
        expect_close(got, want, "N=" + std::to_string(c.N));
        // The neighbouring hop gives a visibly different answer.
        if (c.wrong_H * (c.K - 1) + c.M <= c.N) {
            // Reached only when the wrong hop still fits the data: 4 + 3 = 7 of 8 samples, and 3 ·
            // 7 + 10 = 31 of 35. Otherwise the direct sums would read past the end of x.
            const Sums t = direct_sums(cx, cx, c.K, c.M, c.wrong_H, 1);
            double diff = 0;
            for (int i = 0; i < c.M; ++i)
                diff = std::max(diff,
                                std::fabs(got[size_t(i)] - double(t.sxy[size_t(i)].real() / c.K)));
            // Shows that the comparison above has teeth: an answer computed with the neighbouring
            // hop lies far outside its 1e-12 tolerance.
            EXPECT_GT(diff, 1e-3);
        }
    }
    // Three samples, K = 2: one-point segments, the rectangle alone.
    const Anyval* x3 = p.column({1, 2, 3});
    // A one-point transform is the sample itself, so the segments contribute 1 and 4, and the
    // third sample plays no part.
    EXPECT_EQ(real_result(call("pspectrum", {x3, p.scalar(2), p.scalar(0)}), 1),
              std::vector<double>{2.5});   // (1² + 2²) / 2
    EXPECT_EQ(real_result(call("pspectrum", {x3, p.scalar(2), p.scalar(0), p.scalar(1)}), 1),
              std::vector<double>{2.5});
    // Type 9 gets the length message here, yet "Unknown window type" where the segments are
    // longer, so for this type the length is tested first. Type 0 is refused as well, although
    // leaving the window out succeeds.
    for (double w : {0.0, 4.0, 9.0})
        kt::expect_error(call("pspectrum", {x3, p.scalar(2), p.scalar(0), p.scalar(w)}),
                     "window length must be at least 2", 0);
}

TEST_F(Spectra, CrossSpectrumCoherenceAndSnrMatchDirectSums) {
    // Four hops of 50 plus 99 samples make 299, one short of N.
    const int N = 300, K = 5, M = 99, H = 50;   // r = 0.5
    // x and y share the 0.05 tone but differ in noise and in their imaginary parts. That keeps the
    // coherence below 1, so the reference snr has a nonzero divisor.
    const std::vector<double> xr = signal(N, 0.05, 11), xi = signal(N, 0.31, 12);
    const std::vector<double> yr = signal(N, 0.05, 13), yi = signal(N, 0.17, 14);
    // Real data has a spectrum whose power is mirrored about the middle, which would hide a
    // transform of the wrong sign. Complex data breaks that symmetry.
    const std::vector<C> cx = complex_data(xr, xi), cy = complex_data(yr, yi);
    const Anyval* x = p.column(xr, xi);
    const Anyval* y = p.column(yr, yi);
    // M and H are entered by hand and size all the reference columns, so a disagreement with the
    // engine stops the test here.
    ASSERT_EQ(pack::segment_geometry(N, K, 0.5).length, M);
    ASSERT_EQ(pack::segment_geometry(N, K, 0.5).hop, H);
    for (int type : {1, 5}) {
        const Sums s = direct_sums(cx, cy, K, M, H, type);
        const std::string what = "window " + std::to_string(type);
        std::vector<const Anyval*> args = {x, y, p.scalar(K), p.scalar(0.5), p.scalar(type)};

        kt::Result r = call("cspectrum", args);
        ASSERT_TRUE(r.is_matrix()) << r.message();
        ASSERT_TRUE(r.has_im());
        std::vector<long double> re(M), im(M), q(M), snr(M);
        for (int c = 0; c < M; ++c) {
            re[size_t(c)] = s.sxy[size_t(c)].real() / K;
            im[size_t(c)] = s.sxy[size_t(c)].imag() / K;
            // The factor 1/K cancels between numerator and denominator, so plain sums suffice.
            // With a single segment this ratio would be 1 whatever the data; only averaging over
            // several gives it meaning.
            q[size_t(c)] = std::norm(s.sxy[size_t(c)]) / s.sxx[size_t(c)] / s.syy[size_t(c)];
            // A coherence of 0.8 gives 0.8 / 0.2 = 4, and the ratio grows without bound as q
            // approaches 1.
            snr[size_t(c)] = q[size_t(c)] / (1 - q[size_t(c)]);
        }
        expect_close(r.re_column(), re, "cspectrum re " + what);
        expect_close(r.im_column(), im, "cspectrum im " + what);
        expect_close(real_result(call("coherence", args), M), q, "coherence " + what);
        expect_close(real_result(call("snr", args), M), snr, "snr " + what);
    }
    // Complex data: the power spectrum is real and matches the sums.
    const Sums s = direct_sums(cx, cx, K, M, H, 1);
    std::vector<long double> want(M);
    for (int c = 0; c < M; ++c) want[size_t(c)] = s.sxy[size_t(c)].real() / K;
    expect_close(real_result(call("pspectrum", {x, p.scalar(K), p.scalar(0.5)}), M), want,
                 "complex pspectrum");
}

TEST_F(Spectra, IdentitiesBetweenTheFunctions) {
    const std::vector<double> xr = signal(64, 0.2, 5);
    const Anyval* x = p.column(xr);
    const Anyval* zero = p.column(std::vector<double>(64, 0.0));
    const std::vector<double> ps =
        call("pspectrum", {x, p.scalar(3), p.scalar(0.25), p.scalar(4)}).re_column();
    // x against itself must reproduce the power spectrum exactly. The result still has to carry an
    // imaginary part, even though every entry of it is zero.
    kt::Result cs = call("cspectrum", {x, x, p.scalar(3), p.scalar(0.25), p.scalar(4)});
    ASSERT_TRUE(cs.is_matrix());
    ASSERT_TRUE(cs.has_im());
    EXPECT_EQ(cs.re_column(), ps);
    for (double v : cs.im_column()) EXPECT_EQ(v, 0.0);
    // A silent y: no coherence and no signal-to-noise ratio anywhere.
    for (const char* f : {"coherence", "snr"}) {
        // With y all zero the plain formula is 0/0. The expected answer is 0, and a NaN would fail
        // the equality. The emptiness check keeps a failed call from passing through a loop that
        // never runs.
        const std::vector<double> v = call(f, {x, zero, p.scalar(3), p.scalar(0.25)}).re_column();
        ASSERT_FALSE(v.empty()) << f;
        for (double e : v) EXPECT_EQ(e, 0.0) << f;
    }
    // A signal against itself is coherent, q = 1: snr divides by zero.
    for (double q : call("coherence", {x, x, p.scalar(3), p.scalar(0.25)}).re_column())
        EXPECT_NEAR(q, 1.0, 1e-14);
    // Both three-point segments are 1, 1, 1, so their transforms are identical and q reaches
    // exactly 1 at the zero frequency. Less regular data may miss 1 by a rounding error, as the
    // tolerance above allows, and then no division by zero occurs.
    const Anyval* step = p.column({1, 1, 1, 1, 1, 1, 1, 1});
    kt::expect_error(call("snr", {step, step, p.scalar(2), p.scalar(0)}), "singularity", 0);
}

TEST_F(Spectra, PspectrumChecksInOrder) {
    // Ten samples accept K = 2 and refuse K = 10, so the upper bound is strict.
    const Anyval* x = p.column(signal(10, 0.1, 1));
    // Long enough that K = 201 is below the vector length, leaving the limit of 200 as the only
    // reason to refuse it.
    const Anyval* x1000 = p.column(signal(1000, 0.1, 1));
    // Valid in shape and values, so nesting is its only fault. Paired with a complex K it shows
    // that the test for real scalars comes before the one for nesting.
    const Anyval* nested = p.matrix(10, 1, signal(10, 0.1, 1), {}, -1, MATRIX_NESTED);
    const Anyval* row = p.row({1, 2, 3});
    const Anyval* two = p.column({1, 2});
    const Anyval* s = p.scalar(2);
    const Anyval* zero = p.scalar(0);
    // A row holds the arguments, the expected message (null for success) and the argument
    // position, 0 when no single argument is named. K = 1e300 must get the ordinary bound message,
    // so it has to be compared before any conversion to an integer. 4294967300 is 2³² + 4, which
    // 32 bits would reduce to the valid type 4.
    const kt::ErrorRow cases[] = {
        {{x, s, zero}, nullptr, 0},
        {{x, s}, "too few arguments", 0},
        {{x, s, zero, s, s}, "too many arguments", 0},
        {{row, s, p.other(16)}, "illegal context", 3},   // before any kind test
        {{p.other(4), s, zero}, "illegal context", 1},
        {{row, s, zero}, "must be vector", 1},
        {{x, x, zero}, "non-scalar value", 2},
        {{x, s, x}, "non-scalar value", 3},
        {{x, s, zero, p.string("1")}, "non-scalar value", 4},
        {{nested, p.scalar(2, 1), zero}, "must be real", 2},
        {{nested, s, zero}, "may not be nested", 1},
        {{two, s, zero}, "vector length must be at least 3", 1},
        {{x, p.scalar(0.5), zero}, "must be integer", 2},
        {{x, p.scalar(0), zero}, "invalid argument", 2},
        {{x, p.scalar(-3), zero}, "invalid argument", 2},
        {{x, p.scalar(10), zero}, "number of intervals must be < length of array", 2},
        {{x, p.scalar(1e300), zero}, "number of intervals must be < length of array", 2},
        {{x, p.scalar(1), zero}, "invalid argument", 2},
        {{x1000, p.scalar(200), zero}, nullptr, 0},
        {{x1000, p.scalar(201), zero}, "invalid argument", 2},
        {{x, s, p.scalar(0.5, 1)}, "must be real", 3},
        {{x, s, p.scalar(1)}, "invalid argument", 3},
        {{x, s, p.scalar(-0.1)}, "invalid argument", 3},
        {{x, s, p.scalar(kNaN)}, "floating point error", 0},
        {{x, s, p.scalar(0.999)}, nullptr, 0},
        {{x, s, zero, p.scalar(1, 1)}, "must be real", 4},
        {{x, s, zero, p.scalar(2.5)}, "must be integer", 4},
        {{x, s, zero, p.scalar(12)}, "Unknown window type", 4},
        {{x, s, zero, p.scalar(-1)}, "Unknown window type", 4},
        {{x, s, zero, p.scalar(4294967300.0)}, "Unknown window type", 4},   // never wrapped to 4
        {{x, s, zero, p.scalar(9)}, "Unknown window type", 4},
        {{x, s, zero, p.scalar(7)}, nullptr, 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{two, p.scalar(0.5), zero}, "vector length must be at least 3", 1},
        {{x1000, p.scalar(201), p.scalar(0.5, 1)}, "invalid argument", 2},
        {{x, s, p.scalar(1), p.scalar(1, 1)}, "invalid argument", 3},
        // A type outside 0 .. 11 before the segment length (one point here).
        {{p.column({1, 2, 3}), s, zero, p.scalar(12)}, "Unknown window type", 4},
    };
    kt::expect_errors(p, "pspectrum", cases);
}

TEST_F(Spectra, TwoVectorFunctionsNameTheirOwnPositions) {
    const Anyval* x = p.column(signal(10, 0.1, 1));
    const Anyval* y = p.column(signal(10, 0.3, 2));
    // With y4 this makes two lengths that are both acceptable alone, so only their inequality can
    // be refused. Paired with two samples instead, the minimum length answers first, and at
    // position 1 although y is the short one.
    const Anyval* x5 = p.column({1, 2, 3, 4, 5});
    const Anyval* y4 = p.column({1, 2, 3, 4});
    const Anyval* x1000 = p.column(signal(1000, 0.1, 1));
    // Both nested and too short. The nesting message is expected at position 2, which places that
    // test before the ones on length.
    const Anyval* nested2 = p.matrix(2, 1, {1, 2}, {}, -1, MATRIX_NESTED);
    const Anyval* nested = p.matrix(10, 1, signal(10, 0.1, 1), {}, -1, MATRIX_NESTED);
    const Anyval* s = p.scalar(2);
    const Anyval* zero = p.scalar(0);
    // K, the overlap and the window sit one position later than in pspectrum, and the expected
    // positions move with them. The string row shows the first argument judged completely before
    // the second is looked at.
    const kt::ErrorRow cases[] = {
        {{x, y, s, zero}, nullptr, 0},
        {{x, y, s, zero, p.scalar(6)}, nullptr, 0},
        {{x, x, s}, "too few arguments", 0},
        {{p.string("x"), p.other(4), s, zero}, "must be vector", 1},   // argument by argument
        {{x, p.other(4), s, zero}, "illegal context", 2},
        {{x, p.row({1, 2, 3}), s, zero}, "must be vector", 2},
        {{x, x, p.other(16), zero}, "illegal context", 3},
        {{x, x, s, zero, x}, "non-scalar value", 5},
        {{x, nested, s, zero}, "may not be nested", 2},
        {{x5, y4, s, zero}, "invalid argument", 1},
        {{x5, p.column({1, 2}), s, zero}, "vector length must be at least 3", 1},
        {{x, x, p.scalar(2, 1), zero}, "must be real", 3},
        {{x, x, p.scalar(10), zero}, "number of intervals must be < length of array", 3},
        {{x, x, s, p.scalar(1)}, "invalid argument", 4},
        {{x, x, s, zero, p.scalar(2.5)}, "must be integer", 5},
        {{x, x, s, zero, p.scalar(9)}, "Unknown window type", 5},
        {{x, x, s, zero, p.scalar(-1)}, "Unknown window type", 5},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{nested, x, p.scalar(2, 1), zero}, "must be real", 3},
        {{nested, nested, s, zero}, "may not be nested", 1},
        {{x, nested2, s, zero}, "may not be nested", 2},
        {{x5, y4, p.scalar(2.5), zero}, "invalid argument", 1},
        {{x1000, x1000, p.scalar(201), p.scalar(0.5, 1)}, "invalid argument", 3},
        {{x, x, s, p.scalar(1), p.scalar(1, 1)}, "invalid argument", 4},
    };
    // One table serves all three functions, so a change to the check order in one of them must be
    // made in the others too.
    for (const char* f : {"cspectrum", "coherence", "snr"}) kt::expect_errors(p, f, cases);
}

TEST_F(Spectra, EveryTemporaryIsReleasedOnFailure) {
    const Anyval* x = p.column(signal(40, 0.1, 1));
    const Anyval* y = p.column(signal(40, 0.2, 2));
    // Out of memory anywhere: the plain value from the engine, standard
    // message 46 from the Fourier library or the chooser's rectangle.
    for (int w : {1, 4}) {
        kt::oom_sweep(p, "pspectrum", {x, p.scalar(3), p.scalar(0.5), p.scalar(w)}, true);
        for (const char* f : {"cspectrum", "coherence", "snr"}) {
            kt::oom_sweep(p, f, {x, y, p.scalar(3), p.scalar(0.5), p.scalar(w)}, true);
        }
    }
    // A host failure in any matrix construction unwinds through the engine;
    // the per-call check finds nothing left unreleased.
    for (const char* f : {"pspectrum", "coherence"}) {
        // Wrapping the literal in std::string compares the text; two const char pointers would be
        // compared by address.
        const std::vector<const Anyval*> args =
            f == std::string("pspectrum")
                ? std::vector<const Anyval*>{x, p.scalar(3), p.scalar(0.5), p.scalar(4)}
                : std::vector<const Anyval*>{x, y, p.scalar(3), p.scalar(0.5), p.scalar(4)};
        // The number of matrix constructions is not fixed here. k moves the failure one
        // construction further each time, until it lies beyond the last one and the call succeeds.
        for (int k = 1;; ++k) {
            // Ends the loop if the call never succeeds.
            ASSERT_LT(k, 100) << f;
            p.host.inject_mk(k, ufn::Inject::ThrowText);
            kt::Result r = call(f, args);
            // Disarms the injection before anything else runs; on the final pass it has not fired
            // and could otherwise hit a later construction.
            p.host.inject_mk(0, ufn::Inject::None);
            if (!r.is_error()) {
                // Success first at k = 4 or later means at least three constructions were made to
                // fail, so the sweep did not pass by finding nothing to break.
                EXPECT_GT(k, 3) << f << ": the window, the copies and the transforms are matrices";
                break;
            }
            EXPECT_EQ(r.message(), "host failure") << f << " at " << k;
        }
    }
}

}  // namespace
