// interpolate, resample and multirate: the FFT interpolation against its
// defining sums in long double (the input coming back on every Q-th sample
// where N Q is even), the polyphase rate change against a direct
// upsample-filter-decimate computation, the sizes of the results, the
// check orders and messages, the interrupt checkpoints and the release of
// everything taken when the host or an allocation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "functions/rate/multirate.h"
#include "host/numkits.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/pack_call.h"

namespace {

using cplx = std::complex<long double>;
using Col = std::vector<cplx>;

const long double kPi = 3.141592653589793238462643383279503L;

// Agreement with the direct computations, relative to the largest
// magnitude of the expected column.
constexpr double kRelTol = 1e-10;

const char* std_text(int n) { return kvd_std_error_messages[n]; }

struct Data {
    int rows = 0;
    std::vector<Col> cols;
    bool complex = false;
};

Data random_data(std::mt19937& g, int rows, int ncols, bool complex) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Data d{rows, {}, complex};
    for (int c = 0; c < ncols; ++c) {
        Col col;
        for (int r = 0; r < rows; ++r) {
            // The imaginary part first: the order these tests' data were
            // first drawn in (by g++, which evaluated the two arguments of
            // one call right to left; the language leaves that order open).
            const double im = complex ? u(g) : 0.0;
            col.emplace_back(u(g), im);
        }
        d.cols.push_back(col);
    }
    return d;
}

// The host argument; ld above rows leaves NaN-filled gaps between columns,
// which no computation may read.
const Anyval* to_host(kt::Pack& p, const Data& d, int ld = -1) {
    const int stride = std::max(ld, d.rows);
    std::vector<double> re(size_t(stride) * d.cols.size(), NAN), im(re.size(), NAN);
    for (size_t c = 0; c < d.cols.size(); ++c)
        for (int r = 0; r < d.rows; ++r) {
            re[c * stride + r] = double(d.cols[c][r].real());
            im[c * stride + r] = double(d.cols[c][r].imag());
        }
    if (!d.complex) im.clear();
    return p.matrix(d.rows, int(d.cols.size()), re, im, stride);
}

void expect_column(const kt::Result& r, int c, const Col& want, const std::string& what) {
    ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
    ASSERT_EQ(size_t(r.rows()), want.size()) << what;
    long double scale = 1e-300L;
    for (const cplx& w : want) scale = std::max(scale, std::abs(w));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(r.re(int(i), c), double(want[i].real()), kRelTol * double(scale))
            << what << ", row " << i << ", column " << c;
        EXPECT_NEAR(r.im(int(i), c), double(want[i].imag()), kRelTol * double(scale))
            << what << ", row " << i << ", column " << c;
    }
}

// ---------------------------------------------------------------- FFT interpolation

// The defining sums: the unitary DFT with exponent sign +1, its bins laid
// into M (the negative frequencies N div 2 + 1 .. N − 1 at the top), the
// unitary DFT of length M with sign −1, times √Q, every p-th value kept.
Col direct_interpolation(const Col& x, int64_t Q, int64_t p = 1) {
    const int64_t N = int64_t(x.size());
    int64_t M = N * Q;
    if (M % 2) ++M;
    Col T(static_cast<size_t>(M));
    for (int64_t k = 0; k < N; ++k) {
        cplx s = 0;
        for (int64_t n = 0; n < N; ++n) s += x[size_t(n)] * std::polar(1.0L, 2 * kPi * ((k * n) % N) / N);
        T[size_t(k <= N / 2 ? k : k + M - N)] = s / std::sqrt((long double)N);
    }
    const int64_t rows = p <= M ? M / p : 1;
    Col y;
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t k = i * p;
        cplx s = 0;
        for (int64_t j = 0; j < M; ++j) s += T[size_t(j)] * std::polar(1.0L, -2 * kPi * ((j * k) % M) / M);
        y.push_back(s / std::sqrt((long double)M) * std::sqrt((long double)Q));
    }
    return y;
}

// Real columns give real results: only the real part is compared there.
Col real_parts(Col c) {
    for (cplx& v : c) v = v.real();
    return c;
}

TEST(Interpolate, MatchesTheDefiningSums) {
    struct Case {
        int N, Q, cols;
        bool complex;
        int ld;
    } cases[] = {
        {5, 2, 1, false, -1},   // N Q even, N odd
        {5, 3, 2, false, 7},    // N Q odd: M = 16
        {6, 2, 2, true, -1},    // even N: the unsplit bin N / 2
        {8, 4, 1, false, -1},   {7, 5, 1, true, 9},   {2, 2, 1, false, -1},
        {16, 3, 3, true, -1},   {33, 2, 1, false, -1}, {12, 7, 2, false, 13},
    };
    std::mt19937 g(7);
    for (const Case& k : cases) {
        kt::Pack p;
        const Data a = random_data(g, k.N, k.cols, k.complex);
        kt::Result r = p.call("interpolate", {to_host(p, a, k.ld), p.scalar(k.Q)});
        const std::string what = "interpolate N=" + std::to_string(k.N) + " Q=" + std::to_string(k.Q);
        ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
        // A real input gives a real result, even for even N.
        EXPECT_EQ(r.has_im(), k.complex) << what;
        EXPECT_EQ(r.cols(), k.cols);
        for (int c = 0; c < k.cols; ++c) {
            const Col want = direct_interpolation(a.cols[size_t(c)], k.Q);
            expect_column(r, c, k.complex ? want : real_parts(want), what);
            // With N Q even, every Q-th output is an input sample.
            if (k.N * k.Q % 2 == 0)
                for (int j = 0; j < k.N; ++j) {
                    EXPECT_NEAR(r.re(j * k.Q, c), double(a.cols[size_t(c)][size_t(j)].real()), 1e-12) << what;
                    EXPECT_NEAR(r.im(j * k.Q, c), double(a.cols[size_t(c)][size_t(j)].imag()), 1e-12) << what;
                }
        }
    }
}

// For even N the bin N / 2 is not split: a real alternating column has
// all its energy there, and the inverse transform is complex, so the real
// result is that bin's cosine alone.
TEST(Interpolate, UnsplitNyquistBinOfEvenLengths) {
    kt::Pack p;
    kt::Result r = p.call("interpolate", {p.column({1, -1, 1, -1}), p.scalar(2)});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    ASSERT_EQ(r.rows(), 8);
    EXPECT_FALSE(r.has_im());
    // x(t) = cos(π t) sampled at t = k / 2.
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(r.re(k), std::cos(kPi * k / 2), 1e-15) << k;
}

TEST(Resample, MatchesTheDefiningSums) {
    struct Case {
        int N, m, n, cols;
        bool complex;
        int rows;
    } cases[] = {
        {10, 2, 3, 1, false, 15},   // M = 30, p = 2
        {10, 50, 2, 2, true, 1},    // M = 20 < p: one row, s Y[0]
        {7, 3, 5, 2, false, 12},    // M = 36
        {9, 4, 3, 1, true, 7},      // M = 28
        {6, 7, 2, 1, false, 1},     // M = 12, M div p = 1
    };
    std::mt19937 g(11);
    for (const Case& k : cases) {
        kt::Pack p;
        const Data a = random_data(g, k.N, k.cols, k.complex);
        kt::Result r = p.call("resample", {to_host(p, a), p.scalar(k.m), p.scalar(k.n)});
        const std::string what = "resample N=" + std::to_string(k.N) + " " + std::to_string(k.m) + "/" +
                                 std::to_string(k.n);
        ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
        EXPECT_EQ(r.rows(), k.rows) << what;
        EXPECT_EQ(r.has_im(), k.complex) << what;
        for (int c = 0; c < k.cols; ++c) {
            const Col want = direct_interpolation(a.cols[size_t(c)], k.n, k.m);
            expect_column(r, c, k.complex ? want : real_parts(want), what);
        }
    }
    // The one value kept when p > M is the first sample itself.
    kt::Pack p;
    kt::Result r = p.call("resample", {p.column({0.5, 2, -1, 3, 0, 1, 2, 2, 1, -4}), p.scalar(50), p.scalar(2)});
    ASSERT_TRUE(r.is_matrix());
    EXPECT_NEAR(r.re(0), 0.5, 1e-14);
}

TEST(Interpolate, ChecksInOrder) {
    kt::Pack p;
    const Anyval* A = p.column({1, 2, 3, 4, 5});
    const Anyval* one = p.column({1});
    const Anyval* nested = p.matrix(2, 1, {1, 2}, {}, -1, MATRIX_NESTED);
    const kt::ErrorCase cases[] = {
        {"interpolate", {p.scalar(1), p.scalar(2)}, "must be array", 1},
        {"interpolate", {p.other(16), p.scalar(2)}, "illegal context", 1},
        {"interpolate", {A, A}, "non-scalar value", 2},
        {"interpolate", {A, p.other(4)}, "illegal context", 2},
        {"interpolate", {nested, p.scalar(1, 1)}, "may not be nested", 1},
        {"interpolate", {A, p.scalar(2, 1)}, "must be real", 2},
        {"interpolate", {A, p.scalar(2.5)}, "must be integer", 2},
        {"interpolate", {A, p.scalar(2.5, 1)}, "must be real", 2},   // kind before value
        {"interpolate", {A, p.scalar(1)}, "invalid argument", 2},
        {"interpolate", {one, p.scalar(1)}, "invalid argument", 2},   // the factor first
        {"interpolate", {one, p.scalar(2)}, "length must be at least 2", 1},
        {"interpolate", {p.column({1, 2}), p.scalar(4000001)}, "size too large", 2},   // N Q = 8000002
        {"interpolate", {one, p.scalar(8000001)}, "size too large", 2},   // before the length
        // N Q = 8000001 with a factor of 1: the factor's range first. The
        // column has no arrays (zeros), so nothing of its size is allocated.
        {"interpolate", {p.matrix(8000001, 1, {}), p.scalar(1)}, "invalid argument", 2},
        {"resample", {A, p.scalar(2, 1), p.scalar(2)}, "must be real", 2},
        {"resample", {A, p.scalar(2), p.scalar(2, 1)}, "must be real", 3},
        {"resample", {nested, p.scalar(2), p.scalar(2)}, "may not be nested", 1},
        {"resample", {A, p.scalar(1.5), p.scalar(1.5)}, "must be integer", 2},
        {"resample", {A, p.scalar(2), p.scalar(1.5)}, "must be integer", 3},
        {"resample", {A, p.scalar(2), p.scalar(1)}, "invalid argument", 3},
        {"resample", {A, p.scalar(1), p.scalar(2)}, "invalid argument", 2},
        {"resample", {A, p.scalar(8000000), p.scalar(2)}, "invalid argument", 2},
        // M = 16000010, M / 2 above the limit.
        {"resample", {p.column({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), p.scalar(2), p.scalar(1600001)},
         "size too large", 2},
        {"resample", {one, p.scalar(2), p.scalar(3)}, "length must be at least 2", 1},
        // M / p above the limit is refused before the length; 8 M beyond the
        // size word only after it (M = 1e8, then M = 2^30).
        {"resample", {one, p.scalar(2), p.scalar(1e8)}, "size too large", 2},
        {"resample", {one, p.scalar(7999999), p.scalar(1073741824)}, "length must be at least 2", 1},
        // M = 2^30: M / p is small, but 8 M does not fit the size word.
        {"resample", {p.column({1, 2}), p.scalar(7999999), p.scalar(536870912)}, "size too large", 2},
        // N Q beyond every integer type is refused, not truncated.
        {"resample", {p.column({1, 2}), p.scalar(7999999), p.scalar(1e300)}, "size too large", 2},
        // A NaN factor faults in the first test that reads it.
        {"resample", {A, p.scalar(NAN), p.scalar(2)}, "floating point error", 0},
        {"interpolate", {A, p.scalar(NAN)}, "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"resample", {A, p.scalar(2, 1), p.scalar(2, 1)}, "must be real", 2},
        {"resample", {nested, p.scalar(2), p.scalar(2, 1)}, "must be real", 3},
        {"resample", {A, p.scalar(1), p.scalar(1)}, "invalid argument", 3},
        {"resample", {one, p.scalar(1), p.scalar(2)}, "invalid argument", 2},
    };
    kt::expect_errors(p, cases);
}

TEST(Interpolate, ReleasesEverythingWhenAllocationsOrTheHostFail) {
    kt::Pack p;
    const Anyval* real = p.matrix(6, 2, {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1});
    const Anyval* complex = p.matrix(5, 2, {1, 2, 3, 4, 5, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 5, 4, 3, 2, 1});
    for (const Anyval* A : {real, complex}) {
        // The Fourier library answers its own failures with standard
        // message 46.
        kt::oom_sweep(p, "interpolate", {A, p.scalar(3)}, /*std46=*/true);
        kt::oom_sweep(p, "resample", {A, p.scalar(2), p.scalar(3)}, /*std46=*/true);
        // Every host matrix the call makes: the temporaries, the result
        // and the transforms' values, failing in turn.
        for (const char* name : {"interpolate", "resample"}) {
            std::vector<const Anyval*> args = {A, p.scalar(2)};
            if (name == std::string("resample")) args.push_back(p.scalar(3));
            for (int k = 1; k < 40; ++k) {
                p.host.inject_mk(k, ufn::Inject::ThrowText);
                kt::Result r = p.call(name, args);
                p.host.inject_mk(0, ufn::Inject::None);
                if (!r.is_error()) break;
                EXPECT_EQ(r.leaked, 0) << name << " mk " << k;
            }
        }
    }
}

// ---------------------------------------------------------------- polyphase rate change

struct Rate {
    int p, q;
};

// Upsampling by P (P − 1 zeros after every sample of x padded with d
// zeros), the full convolution with h, then the values at Q (k + 1) − P
// for k < ny, the first d of them dropped when ny > d.
Col direct_rate_change(const Col& x, int64_t P, int64_t Q, const Col& h) {
    const int64_t nh = int64_t(h.size());
    const int64_t d = nh / (2 * Q);
    const int64_t Lp = int64_t(x.size()) + d;
    const int64_t ny = Lp * P / Q;
    std::vector<cplx> u(size_t(Lp * P));
    for (size_t i = 0; i < x.size(); ++i) u[i * size_t(P)] = x[i];
    auto filtered = [&](int64_t i) {
        cplx s = 0;
        for (int64_t l = 0; l < nh; ++l)
            if (i - l >= 0 && i - l < int64_t(u.size())) s += h[size_t(l)] * u[size_t(i - l)];
        return s;
    };
    Col y;
    for (int64_t k = ny > d ? d : 0; k < ny; ++k) y.push_back(filtered(Q * (k + 1) - P));
    return y;
}

// The default filter: lowpass(0.45 min(1/p, 1/q), 32, 4), times p.
Col default_filter(kt::Pack& p, const Rate& r) {
    const double fc = 0.45 * std::min(1.0 / r.p, 1.0 / r.q);
    kt::Result taps = p.call("lowpass", {p.scalar(fc), p.scalar(32), p.scalar(4)});
    EXPECT_TRUE(taps.is_matrix());
    Col h;
    for (double v : taps.re_column()) h.push_back(cplx(v) * (long double)r.p);
    return h;
}

const Anyval* taps_to_host(kt::Pack& p, const Col& h, bool complex) {
    std::vector<double> re, im;
    for (const cplx& v : h) {
        re.push_back(double(v.real()));
        im.push_back(double(v.imag()));
    }
    return p.column(re, complex ? im : std::vector<double>{});
}

TEST(Multirate, MatchesDirectUpsampleFilterDecimate) {
    struct Case {
        Rate rate;
        int L, cols, nh;   // nh 0: the default filter
        bool complex_x, complex_h;
        int ld;
    } cases[] = {
        {{1, 40}, 2000, 1, 0, false, false, -1},   // long decimation: a fresh state every output
        {{1, 40}, 997, 2, 0, true, false, 1001},
        {{3, 2}, 300, 2, 64, true, true, 305},
        {{3, 2}, 120, 1, 4, false, false, -1},
        {{2, 1}, 10, 1, 0, false, false, -1},
        {{1, 2}, 100, 2, 0, false, false, -1},     // a stale state would show past the d dropped
        {{5, 3}, 77, 3, 7, true, false, -1},
        {{7, 1}, 20, 1, 3, false, true, -1},       // S = 1
        {{1, 3}, 50, 2, 2, true, true, -1},
        {{4, 4}, 25, 1, 9, false, false, -1},      // P = Q > 1 still filters
        {{2, 7}, 64, 3, 40, false, false, -1},     // state advances by 3 or 4
        {{1, 2}, 2, 1, 40, false, false, -1},      // ny <= d: nothing dropped
    };
    std::mt19937 g(3);
    for (const Case& k : cases) {
        kt::Pack p;
        const Data x = random_data(g, k.L, k.cols, k.complex_x);
        Col h;
        std::vector<const Anyval*> args = {to_host(p, x, k.ld), p.scalar(k.rate.p), p.scalar(k.rate.q)};
        if (k.nh == 0) {
            h = default_filter(p, k.rate);
        } else {
            h = random_data(g, k.nh, 1, k.complex_h).cols[0];
            args.push_back(taps_to_host(p, h, k.complex_h));
        }
        kt::Result r = p.call("multirate", args);
        const std::string what = "multirate " + std::to_string(k.rate.p) + "/" + std::to_string(k.rate.q) +
                                 " L=" + std::to_string(k.L) + " nh=" + std::to_string(h.size());
        ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
        EXPECT_TRUE(r.has_im()) << what;   // complex even for real data
        EXPECT_EQ(r.cols(), k.cols);
        for (int c = 0; c < k.cols; ++c)
            expect_column(r, c, direct_rate_change(x.cols[size_t(c)], k.rate.p, k.rate.q, h), what);
    }
}

// Real finite data are summed on their real parts alone: the values must
// be those of the complex products, bit for bit (the same data with an
// imaginary array of zeros take the complex path). Non-finite real data
// take the complex path: an infinity meets a zero imaginary part there.
TEST(Multirate, RealDataAsComplexProducts) {
    kt::Pack p;
    std::mt19937 g(9);
    const Data x = random_data(g, 500, 2, false);
    const Col taps = random_data(g, 37, 1, false).cols[0];
    std::vector<double> re;
    for (const Col& c : x.cols)
        for (const cplx& v : c) re.push_back(double(v.real()));
    const Anyval* real = p.matrix(500, 2, re);
    const Anyval* with_zeros = p.matrix(500, 2, re, std::vector<double>(re.size(), 0.0));
    const Anyval* h = taps_to_host(p, taps, false);
    const Anyval* h_zeros = taps_to_host(p, taps, true);
    for (const Rate r : {Rate{3, 2}, Rate{1, 4}, Rate{5, 1}, Rate{2, 9}}) {
        const std::vector<double> want = kt::snapshot(p.call("multirate", {with_zeros, p.scalar(r.p), p.scalar(r.q), h_zeros}).value);
        EXPECT_EQ(kt::snapshot(p.call("multirate", {real, p.scalar(r.p), p.scalar(r.q), h}).value), want)
            << r.p << "/" << r.q;
    }
    const double inf = INFINITY;
    kt::expect_error(p.call("multirate", {p.column({1, inf, 2, 3}), p.scalar(3), p.scalar(2), h}),
                     "floating point error", 0);
    kt::Result nan = p.call("multirate", {p.column({1, NAN, 2, 3, 4, 5}), p.scalar(1), p.scalar(2), p.column({1, 1})});
    ASSERT_TRUE(nan.is_matrix()) << nan.message();
    // y[k] = x[2k + 1] + x[2k]: the NaN reaches both parts of y[0] only.
    EXPECT_TRUE(std::isnan(nan.re(0)) && std::isnan(nan.im(0)));
    EXPECT_EQ(nan.re(1), 5.0);
    EXPECT_EQ(nan.re(2), 9.0);
}

TEST(Multirate, ResultSizes) {
    struct Case {
        Rate rate;
        int L, nh;   // nh 0: the default filter
        int rows;
    } cases[] = {
        {{2, 1}, 10, 0, 36},    // d = 16, Lp = 26, ny = 52
        {{1, 2}, 100, 0, 46},   // d = 8, Lp = 108, ny = 54
        {{3, 2}, 9, 4, 14},     // d = 1, ny = 15
        {{1, 2}, 2, 40, 6},     // ny = 6 <= d = 10: nothing dropped
        {{1, 5}, 1, 4, 0},      // P Lp < Q: no rows
        {{1, 2000000000}, 12, 0, 0},   // a large Q leaves no output
    };
    for (const Case& k : cases) {
        kt::Pack p;
        std::vector<const Anyval*> args = {p.matrix(k.L, 2, std::vector<double>(size_t(2 * k.L), 1.0)),
                                           p.scalar(k.rate.p), p.scalar(k.rate.q)};
        if (k.nh) args.push_back(p.column(std::vector<double>(size_t(k.nh), 0.25)));
        kt::Result r = p.call("multirate", args);
        ASSERT_TRUE(r.is_matrix()) << k.rate.p << "/" << k.rate.q << ": " << r.message();
        EXPECT_EQ(r.rows(), k.rows) << k.rate.p << "/" << k.rate.q << " L=" << k.L;
        EXPECT_EQ(r.cols(), 2);
    }
}

TEST(Multirate, OneToOneCopiesTheInput) {
    kt::Pack p;
    const Anyval* h = p.column({5, 6, 7});
    const struct {
        const Anyval* x;
        bool re, im;
    } inputs[] = {
        {p.matrix(3, 2, {1, 2, 3, NAN, 4, 5, 6}, {}, 4), true, false},
        {p.matrix(2, 2, {1, 2, 3, 4}, {-1, -2, -3, -4}), true, true},
        {p.matrix(3, 1, {}, {1, 2, 3}), false, true},
    };
    for (const auto& in : inputs) {
        for (bool given : {false, true}) {
            std::vector<const Anyval*> args = {in.x, p.scalar(1), p.scalar(1)};
            if (given) args.push_back(h);
            kt::Result r = p.call("multirate", args);
            ASSERT_TRUE(r.is_matrix()) << r.message();
            const aMatrix* x = as_matrix(in.x);
            ASSERT_EQ(r.rows(), x->rows);
            ASSERT_EQ(r.cols(), x->cols);
            EXPECT_EQ(r.m()->re != nullptr, in.re);
            EXPECT_EQ(r.m()->im != nullptr, in.im);
            for (int c = 0; c < x->cols; ++c)
                for (int i = 0; i < x->rows; ++i) {
                    EXPECT_EQ(r.re(i, c), x->re ? x->re[c * x->ld + i] : 0.0);
                    EXPECT_EQ(r.im(i, c), x->im ? x->im[c * x->ld + i] : 0.0);
                }
        }
    }
}

TEST(Multirate, ChecksInOrder) {
    kt::Pack p;
    const Anyval* x = p.column({1, 2, 3, 4, 5, 6});
    const Anyval* h = p.column({0.5, 0.5});
    const Anyval* nested = p.matrix(2, 1, {1, 2}, {}, -1, MATRIX_NESTED);
    const Anyval* two = p.scalar(2);
    const Anyval* nan = p.scalar(NAN);
    const kt::ErrorRow cases[] = {
        // A NaN rate factor faults in the first test that reads it.
        {{x, nan, two, h}, "floating point error", 0},
        {{x, two, nan}, "floating point error", 0},
        {{x, two}, std_text(9), 0},
        {{x, two, two, h, h}, std_text(9), 0},
        {{}, std_text(9), 0},
        // Tags 8, 4 and 16 come before any kind test.
        {{p.scalar(1), p.other(16), two}, std_text(6), 2},
        {{x, two, p.other(8)}, std_text(6), 3},
        {{p.scalar(1), two, two, p.other(4)}, std_text(6), 4},
        {{two, two, two}, std_text(18), 1},
        {{x, x, two}, std_text(12), 2},
        {{x, p.scalar(2, 1), p.scalar(2, 1)}, std_text(13), 2},
        {{x, two, x}, std_text(12), 3},
        {{x, two, p.scalar(2, 1)}, std_text(13), 3},
        {{x, p.scalar(2.5), p.scalar(0.5)}, std_text(15), 2},   // three arguments: integrality first
        {{x, p.scalar(2), p.scalar(0.5)}, std_text(15), 3},
        {{x, p.scalar(0), p.scalar(0)}, std_text(32), 2},
        {{x, p.scalar(2), p.scalar(-1)}, std_text(32), 3},
        {{x, two, two, p.matrix(2, 2, {1, 2, 3, 4})}, std_text(16), 4},
        {{x, two, two, two}, std_text(16), 4},
        {{nested, p.scalar(2.5), two, p.column({1})}, std_text(19), 1},
        {{x, p.scalar(2.5), p.scalar(0.5), h}, std_text(32), 2},   // four arguments: the typed checks alone
        {{x, p.scalar(0), two, h}, std_text(32), 2},
        {{x, two, p.scalar(1.5), h}, std_text(32), 3},
        {{x, two, p.scalar(1e300, 0), nested}, std_text(19), 4},
        {{x, two, two, p.column({1})}, std_text(44), 4},
        // Rate factors beyond 32 bits, a result or a work block whose size
        // does not fit: refused, never wrapped.
        {{x, p.scalar(1e300), two}, std_text(46), 0},
        {{x, two, p.scalar(1e300), h}, std_text(46), 0},
        {{x, p.scalar(3e9), p.scalar(1)}, std_text(46), 0},
        {{x, p.scalar(3e9), p.scalar(3e9)}, std_text(46), 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{two, x, two}, std_text(18), 1},
        {{x, two, x, p.matrix(2, 2, {1, 2, 3, 4})}, std_text(12), 3},
        {{x, p.scalar(0), p.scalar(0.5)}, std_text(15), 3},
        {{nested, p.scalar(1), p.scalar(0)}, std_text(32), 3},
        {{x, two, p.scalar(0), nested}, std_text(32), 3},
    };
    kt::expect_errors(p, "multirate", cases);
}

// Exported forms called directly: each is an entry function of its own
// and answers as the registered function does.
using Form3 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*);
using Form4 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*, const Anyval*);
using FormV = Anyval* (*)(UfnCallContext*, int, ...);
sString g_form_name = {TAG_STRING, "multirate", 10};
const sFunctionEntry kThree{Any_Any_Any_to_Any, 0, 0, {}, &g_form_name, 0,
                            reinterpret_cast<void*>(static_cast<Form3>(&multirate)), 0};
const sFunctionEntry kFour{Any_Any_Any_Any_to_Any, 0, 0, {}, &g_form_name, 0,
                           reinterpret_cast<void*>(static_cast<Form4>(&multirate)), 0};
const sFunctionEntry kVariadic{Variable_to_Any, 0, 0, {}, &g_form_name, 0,
                               reinterpret_cast<void*>(static_cast<FormV>(&multirate)), 0};

TEST(Multirate, ExportedFormsAnswerAsTheRegisteredOne) {
    kt::Pack p;
    std::mt19937 g(5);
    const Anyval* x = to_host(p, random_data(g, 40, 2, true));
    const Anyval* h = p.column({0.25, 0.5, 0.25, 0.1, -0.2});
    const std::vector<std::vector<const Anyval*>> lists = {
        {x, p.scalar(3), p.scalar(2)}, {x, p.scalar(3), p.scalar(2), h}, {x, p.scalar(0), p.scalar(2)},
        {x, p.scalar(2), p.scalar(2), p.column({1})}};
    for (const auto& args : lists) {
        const std::vector<double> want = kt::snapshot(p.call("multirate", args).value);
        EXPECT_EQ(kt::snapshot(p.call_entry(args.size() == 3 ? kThree : kFour, args).value), want);
        EXPECT_EQ(kt::snapshot(p.call_entry(kVariadic, args).value), want);
    }
    kt::expect_error(p.call_entry(kVariadic, {x, h}), std_text(9), 0);
}

// pollInterrupt is asked after the buffers are ready, after copying the
// taps and after the engine; an interrupt at any of them ends the call with
// standard message 5 and nothing left behind.
TEST(Multirate, InterruptCheckpoints) {
    kt::Pack p;
    const Anyval* x = p.matrix(50, 2, std::vector<double>(100, 1.0));
    const Anyval* h = p.column({0.5, 0.5, 0.5});
    for (bool given : {false, true}) {
        std::vector<const Anyval*> args = {x, p.scalar(3), p.scalar(2)};
        if (given) args.push_back(h);
        ASSERT_TRUE(p.call("multirate", args).is_matrix());
        EXPECT_EQ(p.host.polls(), 3);
        for (int k = 1; k <= 3; ++k) {
            p.host.interrupt_at_poll(k);
            kt::Result r = p.call("multirate", args);
            p.host.interrupt_at_poll(0);
            kt::expect_error(r, std_text(5), 0);
            EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
        }
    }
    // The copy by 1/1 computes nothing and asks nothing.
    ASSERT_TRUE(p.call("multirate", {x, p.scalar(1), p.scalar(1)}).is_matrix());
    EXPECT_EQ(p.host.polls(), 0);
}

TEST(Multirate, AllocationFailuresAnswerOutOfMemory) {
    kt::Pack p;
    const Anyval* real = p.matrix(30, 2, std::vector<double>(60, 0.5));
    const Anyval* complex = p.matrix(30, 2, std::vector<double>(60, 0.5), std::vector<double>(60, -1.0));
    const Anyval* h = p.column({0.25, 0.5, 0.25, 0.1}, {0, 0.1, 0, 0.1});
    for (const Anyval* x : {real, complex}) {
        // The default filter's own failure is the plain out-of-memory value;
        // every other one, the engine's work memory among them, standard
        // message 46 (no argument).
        kt::oom_sweep(p, "multirate", {x, p.scalar(3), p.scalar(2)}, /*std46=*/true);
        kt::oom_sweep(p, "multirate", {x, p.scalar(2), p.scalar(5), h}, /*std46=*/true);
        kt::oom_sweep(p, "multirate", {x, p.scalar(1), p.scalar(1), h}, /*std46=*/true);
        // The host failing to make a matrix or a scalar.
        for (int k = 1; k < 20; ++k) {
            p.host.inject_mk(k, ufn::Inject::ThrowError);
            p.host.inject_alloc_scalar(k, ufn::Inject::ThrowText);
            kt::Result r = p.call("multirate", {x, p.scalar(3), p.scalar(2)});
            p.host.inject_mk(0, ufn::Inject::None);
            p.host.inject_alloc_scalar(0, ufn::Inject::None);
            if (!r.is_error()) break;
            EXPECT_EQ(r.leaked, 0) << k;
        }
    }
}

}  // namespace
