// convol, correl, covar, deconvol and twodconvol: short literal cases, the
// fast results against direct O(n^2) sums in long double on random data
// (several columns, real and complex, unequal lengths, strided arguments),
// deconvolution undoing convolution, the check order and messages, and
// release of every temporary when the host or an allocation fails.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/fourlib.h"
#include "numeric/fft_corr_engine.h"
#include "tests/support/pack_call.h"

namespace {

using cplx = std::complex<long double>;
using Col = std::vector<cplx>;

// Agreement of the fast result with the direct sums: relative to the
// largest magnitude of the expected column (rounding of an FFT of these
// lengths stays near 1e-15 of it).
constexpr double kRelTol = 1e-9;

// Which data arrays a random argument has: real only (no imaginary array),
// both, or imaginary only (no real array).
enum Parts { REAL, COMPLEX, IMAG };

struct Data {
    int rows = 0;
    std::vector<Col> cols;
    Parts parts = REAL;
};

Data random_data(std::mt19937& g, int rows, int ncols, Parts parts) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Data d{rows, {}, parts};
    for (int c = 0; c < ncols; ++c) {
        Col col;
        for (int r = 0; r < rows; ++r) {
            const double x = parts == IMAG ? 0.0 : u(g);
            col.emplace_back(x, parts == REAL ? 0.0 : u(g));
        }
        d.cols.push_back(col);
    }
    return d;
}

// The host argument; ld above rows leaves gaps between the columns.
const Anyval* to_host(kt::Pack& p, const Data& d, int ld = -1) {
    const int stride = ld < d.rows ? d.rows : ld;
    std::vector<double> re(size_t(stride) * d.cols.size(), 0.0), im(re.size(), 0.0);
    for (size_t c = 0; c < d.cols.size(); ++c)
        for (int r = 0; r < d.rows; ++r) {
            re[c * stride + r] = double(d.cols[c][r].real());
            im[c * stride + r] = double(d.cols[c][r].imag());
        }
    if (d.parts == REAL) im.clear();
    if (d.parts == IMAG) re.clear();
    return p.matrix(d.rows, int(d.cols.size()), re, im, stride);
}

// The direct sums, one column pair at a time.
Col direct_convol(const Col& a, const Col& b) {
    Col out(a.size() + b.size() - 1);
    for (size_t m = 0; m < a.size(); ++m)
        for (size_t j = 0; j < b.size(); ++j) out[m + j] += a[m] * b[j];
    return out;
}

// sum_m a[m + k] conj(b[m]) at k = 0 ... ra - 1, then -(rb - 1) ... -1.
Col direct_correl(const Col& a, const Col& b) {
    const long ra = long(a.size()), rb = long(b.size());
    Col out;
    auto lag = [&](long k) {
        cplx s = 0;
        for (long m = 0; m < rb; ++m)
            if (m + k >= 0 && m + k < ra) s += a[m + k] * std::conj(b[m]);
        return s;
    };
    for (long k = 0; k < ra; ++k) out.push_back(lag(k));
    for (long k = -(rb - 1); k <= -1; ++k) out.push_back(lag(k));
    return out;
}

Col centred(Col x) {
    cplx mean = 0;
    for (const cplx& v : x) mean += v;
    mean /= (long double)x.size();
    for (cplx& v : x) v -= mean;
    return x;
}

// The first rows(a) - rows(b) + 1 values of IDFT(DFT(a) / DFT(b)) at
// length L = rows(a) + rows(b), by the defining sums; an exactly empty bin
// is divided by 1e-6 as the engine does.
Col direct_deconvol(const Col& a, const Col& b) {
    const size_t L = a.size() + b.size(), M = a.size() - b.size() + 1;
    const long double pi = 3.141592653589793238462643383279503L;
    auto dft = [&](const Col& x, int sign) {
        Col out(L);
        for (size_t k = 0; k < L; ++k)
            for (size_t n = 0; n < x.size(); ++n)
                out[k] += x[n] * std::polar(1.0L, sign * 2 * pi * (long double)((k * n) % L) / L);
        return out;
    };
    Col fa = dft(a, 1), fb = dft(b, 1), q(L);
    for (size_t k = 0; k < L; ++k) {
        long double d = std::norm(fb[k]);
        if (d == 0) d = 1e-6L;
        q[k] = fa[k] * std::conj(fb[k]) / d;
    }
    Col back = dft(q, -1);
    back.resize(M);
    for (cplx& v : back) v /= (long double)L;
    return back;
}

void expect_column(const kt::Result& r, int c, const Col& want, const std::string& what,
                   bool real_part_only = false) {
    ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
    ASSERT_EQ(size_t(r.rows()), want.size()) << what;
    ASSERT_GT(r.cols(), c) << what;
    long double scale = 1e-300L;
    for (const cplx& w : want) scale = std::max(scale, std::abs(w));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(r.re(int(i), c), double(want[i].real()), kRelTol * double(scale))
            << what << ", row " << i << ", column " << c;
        if (!real_part_only) {
            EXPECT_NEAR(r.im(int(i), c), double(want[i].imag()), kRelTol * double(scale))
                << what << ", row " << i << ", column " << c;
        }
    }
}

TEST(Convolution, ShortLiteralCases) {
    kt::Pack p;
    struct Case {
        const char* name;
        std::vector<double> a, b, want;
    } cases[] = {
        {"convol", {1, 2}, {1, 1}, {1, 3, 2}},
        {"correl", {1, 2, 3}, {1, 1}, {3, 5, 3, 1}},   // lags 0, 1, 2, -1
        {"correl", {1}, {1, 2, 3}, {1, 3, 2}},         // lags 0, -2, -1
        {"covar", {4, 4, 4}, {1, 5, 2}, {0, 0, 0, 0, 0}},
        {"deconvol", {1, 3, 2}, {1, 1}, {1, 2}},
        {"deconvol", {2, 4}, {1, 2}, {2}},
        // (1, 1) at L = 6 has the empty bin 3, which goes to 0 instead of
        // 0/0: q = (1, 2, 3) loses its bin-3 part 2 (-1)^n / 6.
        {"deconvol", {1, 3, 5, 3}, {1, 1}, {2.0 / 3, 7.0 / 3, 8.0 / 3}},
    };
    for (const Case& k : cases) {
        kt::Result r = p.call(k.name, {p.column(k.a), p.column(k.b)});
        ASSERT_TRUE(r.is_matrix()) << k.name << ": " << r.message();
        ASSERT_EQ(r.rows(), int(k.want.size())) << k.name;
        ASSERT_EQ(r.cols(), 1);
        // Complex even for real data: the imaginary array exists.
        EXPECT_TRUE(r.has_im()) << k.name;
        for (int i = 0; i < r.rows(); ++i) {
            EXPECT_NEAR(r.re(i), k.want[i], 1e-12) << k.name << " row " << i;
            EXPECT_NEAR(r.im(i), 0.0, 1e-12) << k.name << " row " << i;
        }
    }
}

// Every mode against its direct sums: real and complex, A longer and
// shorter than B, single rows, several columns (W is reused for all of
// them), and arguments read through a leading dimension above their rows.
TEST(Convolution, EngineMatchesDirectSums) {
    struct Case {
        int ra, rb, cols;
        Parts pa, pb;
        int lda, ldb;
    } cases[] = {
        {7, 3, 3, REAL, REAL, -1, -1},   {5, 9, 2, COMPLEX, REAL, -1, -1},
        {3, 8, 3, REAL, COMPLEX, 6, -1}, {12, 12, 2, COMPLEX, COMPLEX, -1, 15},
        {1, 6, 2, COMPLEX, IMAG, -1, -1}, {6, 1, 2, IMAG, REAL, -1, 4},
        {1, 1, 1, COMPLEX, COMPLEX, -1, -1}, {64, 17, 1, REAL, COMPLEX, -1, -1},
    };
    using Oracle = Col (*)(const Col&, const Col&);
    const struct {
        const char* name;
        Oracle direct;
    } modes[] = {
        {"convol", direct_convol},
        {"correl", direct_correl},
        {"covar", [](const Col& a, const Col& b) { return direct_correl(centred(a), centred(b)); }},
        {"deconvol", direct_deconvol},
    };
    std::mt19937 g(2024);
    for (const Case& k : cases) {
        kt::Pack p;
        const Data a = random_data(g, k.ra, k.cols, k.pa), b = random_data(g, k.rb, k.cols, k.pb);
        const Anyval* ha = to_host(p, a, k.lda);
        const Anyval* hb = to_host(p, b, k.ldb);
        for (const auto& mode : modes) {
            if (mode.direct == direct_deconvol && k.rb > k.ra) continue;
            const std::string what =
                std::string(mode.name) + " " + std::to_string(k.ra) + " by " + std::to_string(k.rb);
            kt::Result r = p.call(mode.name, {ha, hb});
            for (int c = 0; c < k.cols; ++c)
                expect_column(r, c, mode.direct(a.cols[c], b.cols[c]), what);
        }
    }
}

// deconvol undoes convol: A = B * q gives q back, in every column.
TEST(Convolution, DeconvolutionRecoversTheQuotient) {
    std::mt19937 g(7);
    for (int rq : {1, 4, 11}) {
        kt::Pack p;
        const Data b = random_data(g, 5, 3, COMPLEX), q = random_data(g, rq, 3, REAL);
        Data a{rq + 5 - 1, {}, COMPLEX};
        for (int c = 0; c < 3; ++c) a.cols.push_back(direct_convol(b.cols[c], q.cols[c]));
        kt::Result r = p.call("deconvol", {to_host(p, a), to_host(p, b)});
        for (int c = 0; c < 3; ++c)
            expect_column(r, c, q.cols[c], "deconvol q of " + std::to_string(rq));
    }
}

// The direct 2-D convolution's window of A's size at (r0, c0), by columns.
std::vector<Col> direct_twod(const Data& a, const Data& b) {
    const int ra = a.rows, ca = int(a.cols.size()), rb = b.rows, cb = int(b.cols.size());
    const int r0 = (rb - 1) / 2, c0 = (cb - 1) / 2;
    std::vector<Col> out(size_t(ca), Col(size_t(ra), cplx{}));
    for (int j = 0; j < ca; ++j)
        for (int i = 0; i < ra; ++i)
            for (int v = 0; v < cb; ++v)
                for (int u = 0; u < rb; ++u) {
                    const int y = i + r0 - u, x = j + c0 - v;
                    if (y >= 0 && y < ra && x >= 0 && x < ca)
                        out[j][i] += a.cols[x][y] * b.cols[v][u];
                }
    return out;
}

TEST(TwoDConvolution, ShortLiteralCases) {
    kt::Pack p;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<double> b(9);
    for (double& x : b) x = u(g);
    struct Case {
        const Anyval *a, *b;
        int rows, cols;
        std::vector<double> want;
    } cases[] = {
        // A unit impulse at the centre gives the kernel back.
        {p.matrix(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), p.matrix(3, 3, b), 3, 3, b},
        {p.matrix(2, 2, {1, 3, 2, 4}), p.row({1, 1}), 2, 2, {1, 3, 3, 7}},
        {p.column({1, 2, 3}), p.column({1, 1}), 3, 1, {1, 3, 5}},
        // An empty kernel: the empty sums give zeros of A's size.
        {p.matrix(2, 3, {1, 2, 3, 4, 5, 6}), p.matrix(0, 2, {}), 2, 3, {0, 0, 0, 0, 0, 0}},
        {p.matrix(2, 0, {}), p.matrix(3, 3, b), 2, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols);
        kt::expect_real_matrix(p.call("twodconvol", {k.a, k.b}), k.rows, k.cols, k.want, 1e-12);
    }
}

// Odd and even kernel sizes (the centring offsets), kernels larger than A,
// single rows and columns, complex data (the result keeps the real part).
TEST(TwoDConvolution, MatchesDirectSums) {
    struct Case {
        int ra, ca, rb, cb;
        Parts pa, pb;
    } cases[] = {
        {5, 4, 3, 3, REAL, REAL},       {6, 7, 2, 4, REAL, REAL},  {5, 4, 4, 1, COMPLEX, COMPLEX},
        {1, 6, 1, 3, REAL, REAL},       {3, 2, 6, 5, COMPLEX, IMAG}, {8, 1, 3, 1, REAL, REAL},
        {4, 5, 1, 1, IMAG, COMPLEX},    {9, 9, 4, 6, COMPLEX, COMPLEX},
    };
    std::mt19937 g(11);
    for (const Case& k : cases) {
        kt::Pack p;
        const Data a = random_data(g, k.ra, k.ca, k.pa), b = random_data(g, k.rb, k.cb, k.pb);
        kt::Result r = p.call("twodconvol", {to_host(p, a), to_host(p, b)});
        EXPECT_FALSE(r.is_matrix() && r.has_im());
        const std::vector<Col> want = direct_twod(a, b);
        const std::string what = std::to_string(k.ra) + "x" + std::to_string(k.ca) + " by " +
                                 std::to_string(k.rb) + "x" + std::to_string(k.cb);
        for (int j = 0; j < k.ca; ++j) expect_column(r, j, want[j], what, /*real_part_only=*/true);
    }
}

// Spectra whose product overflows: the fault ends the call (the product
// taken again in the plain order), and the next call is clean.
TEST(TwoDConvolution, ProductOverflowIsTheFault) {
    kt::Pack p;
    const Anyval* big = p.matrix(3, 3, std::vector<double>(9, 1e200));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(p.call("twodconvol", {big, big}).message(), "overflow");
        kt::Result r = p.call("twodconvol", {p.column({1, 2, 3}), p.column({1, 1})});
        ASSERT_TRUE(r.is_matrix()) << r.message();
        EXPECT_NEAR(r.re(2), 5.0, 1e-12);
    }
}

// twodconvol's plain path from its pieces: A and B zero-padded to R x C,
// their transforms, the product bin by bin, column by column (the plain
// product), its inverse by the general rule of the transform, and the
// window of A's size times sqrt(R C).
std::vector<double> plain_twodconvol(kt::Pack& p, int ra, int ca, const std::vector<double>& a,
                                     int rb, int cb, const std::vector<double>& b) {
    UfnCallContext* c = p.host.context();
    const int R = ra + rb - 1, C = ca + cb - 1;
    const auto padded = [&](int rows, int cols, const std::vector<double>& v) {
        std::vector<double> out(size_t(R) * C, 0.0);
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < rows; ++i) out[size_t(j) * R + i] = v[size_t(j) * rows + i];
        return complex_fft(c, as_matrix(p.matrix(R, C, out)), 1, 1);
    };
    Anyval* fa = padded(ra, ca, a);
    Anyval* fb = padded(rb, cb, b);
    std::vector<double> pre(size_t(R) * C), pim(pre.size());
    for (int j = 0; j < C; ++j)
        pack::multiply_spectra(pack::column_ref(as_matrix(fa), j), pack::column_ref(as_matrix(fb), j),
                               R, 1.0, pre.data() + size_t(j) * R, pim.data() + size_t(j) * R);
    Anyval* inv = complex_fft(c, as_matrix(p.matrix(R, C, pre, pim)), -1, 1);
    const aMatrix* m = as_matrix(inv);
    const double s = std::sqrt(double(R) * C);
    const int r0 = (rb - 1) / 2, c0 = (cb - 1) / 2;
    std::vector<double> out(size_t(ra) * ca);
    for (int j = 0; j < ca; ++j)
        for (int i = 0; i < ra; ++i) out[size_t(j) * ra + i] = s * m->re[size_t(j + c0) * R + i + r0];
    for (Anyval* v : {fa, fb, inv}) c->services->releaseValue(&v);
    return out;
}

// Real columns have exactly conjugate-symmetric spectra, so the Hermitian
// part of their product is the product itself: the fast path's answer is
// the plain path's bit for bit (even and odd lengths, kernels longer than
// the data, a prime length that the transform takes by another rule).
TEST(TwoDConvolution, HermitianProductIsThePlainPathForRealColumns) {
    struct Case { int ra, ca, rb, cb; } cases[] = {
        {1, 1, 1, 1}, {5, 1, 3, 1}, {6, 1, 4, 1}, {64, 1, 17, 1}, {3, 1, 12, 1},
        {97, 1, 5, 1}, {500, 1, 101, 1},
    };
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case& k : cases) {
        kt::Pack p;
        std::vector<double> a(size_t(k.ra) * k.ca), b(size_t(k.rb) * k.cb);
        for (double& v : a) v = std::ldexp(u(g), int(u(g) * 20));
        for (double& v : b) v = u(g);
        const std::vector<double> want = plain_twodconvol(p, k.ra, k.ca, a, k.rb, k.cb, b);
        kt::Result r = p.call("twodconvol", {p.matrix(k.ra, k.ca, a), p.matrix(k.rb, k.cb, b)});
        ASSERT_TRUE(r.is_matrix()) << r.message();
        std::vector<double> got;
        for (int j = 0; j < k.ca; ++j)
            for (double v : r.re_column(j)) got.push_back(v);
        EXPECT_EQ(got, want) << k.ra << "x" << k.ca << " by " << k.rb << "x" << k.cb;
    }
}

// The fast path's Hermitian sums (P(k) + conj P(-k)) / 2 can overflow where
// no product does: the plain product then meets no fault, and the call
// answers its inverse instead of the overflow.
TEST(TwoDConvolution, OverflowOfTheHermitianSumsOnly) {
    kt::Pack p;
    const double a = 1e154, b = 1.5e154;   // a b > DBL_MAX / 2
    kt::Result r = p.call("twodconvol", {p.column({a}), p.column({b})});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_EQ(r.re(0), a * b);
    // Complex data: the imaginary part of the product is no sum's.
    r = p.call("twodconvol", {p.column({a}, {1.0}), p.column({b})});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_EQ(r.re(0), a * b);
}

TEST(Convolution, ChecksInOrder) {
    kt::Pack p;
    const Anyval* col2 = p.column({1, 2});
    const Anyval* col3 = p.column({1, 2, 3});
    const Anyval* nested = p.matrix(2, 1, {1, 2}, {}, -1, MATRIX_NESTED);
    const Anyval* three = p.matrix(2, 3, {1, 2, 3, 4, 5, 6});
    const Anyval* two = p.matrix(2, 2, {1, 2, 3, 4});
    // Without data arrays: lengths near the limit cost nothing to make.
    const Anyval* long_a = p.matrix(7999999, 1, {});
    const kt::ErrorCase cases[] = {
        {"convol", {p.string("x"), col2}, "must be array", 1},
        {"correl", {col2, p.string("x")}, "must be array", 2},
        {"covar", {p.other(4), col2}, "illegal context", 1},
        {"deconvol", {col2, p.other(16)}, "illegal context", 2},
        {"convol", {nested, nested}, "may not be nested", 1},
        {"correl", {col2, nested}, "may not be nested", 2},
        {"covar", {nested, three}, "may not be nested", 1},
        {"convol", {three, two}, "incompatible dimension", 2},
        // L = rows(A) + rows(B) = 8000001.
        {"correl", {long_a, col2}, "size too large", 0},
        {"convol", {col2, long_a}, "size too large", 0},
        {"deconvol", {col2, long_a}, "size too large", 0},
        {"deconvol", {col2, col3}, "invalid argument", 2},
        // An empty column's mean is 0/0.
        {"convol", {p.matrix(0, 1, {}), col2}, "floating point error", 0},
        {"covar", {col2, p.matrix(0, 1, {})}, "floating point error", 0},
        {"twodconvol", {p.string("x"), col2}, "must be array", 1},
        {"twodconvol", {col2, nested}, "may not be nested", 2},
        {"twodconvol", {nested, nested}, "may not be nested", 1},
        // R x C2 = 2666667 x 3 = 8000001.
        {"twodconvol", {p.matrix(2666667, 1, {}), p.row({1, 1, 1})}, "size too large", 0},
        // 65536 x 65536 elements: a count that a 32-bit product wraps to 0.
        {"twodconvol", {p.matrix(65536, 65536, {}), p.column({1})}, "size too large", 0},
        // R and C2 near 2^32: a product that wraps even in signed 64 bits.
        {"twodconvol", {p.matrix(INT32_MAX, INT32_MAX, {}), p.matrix(INT32_MAX, INT32_MAX, {})},
         "size too large", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"convol", {p.matrix(7999999, 2, {}), col2}, "incompatible dimension", 2},
        {"twodconvol", {p.matrix(2666667, 1, {}), p.matrix(1, 3, {1, 1, 1}, {}, -1, MATRIX_NESTED)},
         "may not be nested", 2},
    };
    kt::expect_errors(p, cases);
}

// Arguments without columns give results without columns; no transform runs.
TEST(Convolution, NoColumns) {
    kt::Pack p;
    for (const char* name : {"convol", "correl", "covar"}) {
        kt::Result r = p.call(name, {p.matrix(3, 0, {}), p.matrix(2, 0, {})});
        ASSERT_TRUE(r.is_matrix()) << name;
        EXPECT_EQ(r.rows(), 4);
        EXPECT_EQ(r.cols(), 0);
        kt::Result e = p.call(name, {p.matrix(0, 0, {}), p.matrix(0, 0, {})});
        ASSERT_TRUE(e.is_matrix()) << name;
        EXPECT_EQ(e.rows(), 0);
    }
}

const char* const kAllFunctions[] = {"convol", "correl", "covar", "deconvol", "twodconvol"};

// Each aMatrix::mk of the call in turn throws (the work and result
// matrices, every complex_fft result): the call answers the host's error
// and the per-call check finds nothing unreleased.
TEST(Convolution, HostFailureAtEveryMatrixReleasesAll) {
    for (ufn::Inject how : {ufn::Inject::ThrowText, ufn::Inject::ThrowError}) {
        kt::Pack p;
        const Anyval* a = p.matrix(5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const Anyval* b = p.matrix(3, 2, {1, -1, 2, 0.5, 0.5, 1});
        for (const char* name : kAllFunctions) {
            int k = 1;
            for (;; ++k) {
                ASSERT_LT(k, 100) << name;
                p.host.inject_mk(k, how);
                kt::Result r = p.call(name, {a, b});
                p.host.inject_mk(0, ufn::Inject::None);
                if (!r.is_error()) break;
                const char* want = how == ufn::Inject::ThrowText ? "host failure" : "host error";
                EXPECT_EQ(r.message(), want) << name << " at mk " << k;
            }
            // Two columns: W, R and 3 transforms per column; twodconvol:
            // three work matrices, three transforms and the result.
            EXPECT_EQ(k, std::string(name) == "twodconvol" ? 8 : 9) << name;
        }
    }
}

// The pack's own arrays (W, then R) answer the ready-made out-of-memory
// value; complex_fft's shortages come back as its "out of memory" error,
// which the sweep accepts as well.
TEST(Convolution, OutOfMemory) {
    kt::Pack p;
    const Anyval* a =
        p.matrix(6, 2, {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
    const Anyval* b = p.matrix(3, 2, {1, -1, 2, 0.5, 0.5, 1});
    for (int k = 1; k <= 4; ++k) {
        kt::fail_new_at(k);
        kt::Result r = p.call("convol", {a, b});
        kt::fail_new_at(0);
        EXPECT_TRUE(r.is_oom()) << "allocation " << k;
    }
    for (const char* name : kAllFunctions) kt::oom_sweep(p, name, {a, b}, /*std46=*/true);
}

}  // namespace
