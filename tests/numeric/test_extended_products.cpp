// The complex products and magnitudes formed in extended precision and
// rounded to a double once, where the value is stored: each kernel against
// a long-double model written here, bit for bit, on products whose parts
// nearly cancel and on values whose squares leave the double range; then
// the calls of the registered functions where the difference shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "functions/convolution/spectrum_product.h"
#include "numeric/complex_array.h"
#include "numeric/fft_corr_engine.h"
#include "tests/support/pack_call.h"

namespace {

using pack::Cplx;
using pack::ColumnRef;
using L = long double;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

#define EXPECT_SAME_BITS(got, want) EXPECT_EQ(bits(got), bits(want)) << (got) << " vs " << (want)

// The models: each stored part is one long-double expression, rounded once.
Cplx model_mul(Cplx a, Cplx b) {
    return {double(L(a.re) * b.re - L(a.im) * b.im), double(L(a.im) * b.re + L(a.re) * b.im)};
}

// A pair on which multirate showed the earlier rounding of each product:
// a.re b.re - a.im b.im cancels to 3.3e-12 of products near 2.9.
const Cplx kNearA{1.9597390189809785, 1.4669191079359698};
const Cplx kNearB{1.4669191079359698, 1.9597390189787047};

// Pairs (a, b) of which one part of a b (or of a conj(b)) nearly cancels:
// b close to (a.im, a.re) or (a.re, -a.im) and their negatives, off by a
// relative 1e-16 to 1e-9; then pairs whose products leave the double
// range while the stored value may not.
std::vector<std::pair<Cplx, Cplx>> test_pairs() {
    std::vector<std::pair<Cplx, Cplx>> out = {{kNearA, kNearB}, {kNearB, kNearA}};
    std::mt19937_64 g(41);
    std::uniform_real_distribution<double> u(-4, 4), e(-1, 1);
    std::uniform_int_distribution<int> exp10(-16, -9), kind(0, 3);
    for (int i = 0; i < 2000; ++i) {
        const Cplx a{u(g), u(g)};
        const double s = std::pow(10.0, exp10(g));
        const double p = 1 + s * e(g), q = 1 + s * e(g);
        Cplx b;
        switch (kind(g)) {
        case 0: b = {a.im * p, a.re * q}; break;
        case 1: b = {a.re * p, -a.im * q}; break;
        case 2: b = {-a.im * p, a.re * q}; break;
        default: b = {a.re * p, a.im * q}; break;
        }
        out.push_back({a, b});
    }
    const double big = 1e200, tiny = 1e-170;
    out.push_back({{big, big}, {1e150, -1e150}});
    out.push_back({{big, -3 * big}, {2e100, 1e100}});
    out.push_back({{tiny, tiny}, {tiny, -tiny}});
    out.push_back({{tiny, 3 * tiny}, {2e-160, 1e-150}});
    out.push_back({{1e-300, 0}, {1e-30, 1e-300}});   // a subnormal part, rounded once
    return out;
}

TEST(ExtendedProducts, ComplexMulRoundsOnce) {
    for (const auto& [a, b] : test_pairs()) {
        SCOPED_TRACE(testing::Message() << a.re << "+" << a.im << "i times " << b.re << "+" << b.im << "i");
        const Cplx got = pack::complex_mul(a, b), want = model_mul(a, b);
        EXPECT_SAME_BITS(got.re, want.re);
        EXPECT_SAME_BITS(got.im, want.im);
    }
    // That pair, against the value of each product rounded first
    // (3.3355540551838203e-12).
    EXPECT_EQ(pack::complex_mul(kNearA, kNearB).re, 3.3353879554109955e-12);
}

TEST(ExtendedProducts, RealMulIsComplexMulOfRealValues) {
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int i = 0; i < 5000; ++i) {
        const double a = u(g), b = u(g) * 1e-200;
        EXPECT_SAME_BITS(pack::real_mul(a, b), pack::complex_mul({a, 0.0}, {b, 0.0}).re);
    }
}

TEST(ExtendedProducts, ComplexAbsKeepsTheExtendedRange) {
    const struct {
        double re, im;
    } cases[] = {
        {3, -4},        {1e200, 0},     {0, -1e-170},   {1e-160, 1e-161}, {1.5e308, 1.5e307},
        {3e-320, 4e-320}, {1e154, 1e154}, {0.1, 0.7},   {-2.5, 1e-9},
    };
    std::vector<std::pair<double, double>> all;
    for (const auto& c : cases) all.push_back({c.re, c.im});
    std::mt19937_64 g(8);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> ex(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        const int e = ex(g);
        all.push_back({std::ldexp(u(g), e), std::ldexp(u(g), e + (i % 7) - 3)});
    }
    for (const auto& [re, im] : all) {
        const double want = double(std::sqrt(L(re) * re + L(im) * im));
        EXPECT_SAME_BITS(pack::complex_abs(re, im), want);
    }
    EXPECT_EQ(pack::complex_abs(1e200, 0), 1e200);
    EXPECT_EQ(pack::complex_abs(1e-170, 0), 1e-170);
}

struct Columns {
    std::vector<double> ar, ai, br, bi;
    size_t n() const { return ar.size(); }
    ColumnRef a() const { return {ar.data(), ai.data()}; }
    ColumnRef b() const { return {br.data(), bi.data()}; }
    Cplx at_a(size_t k) const { return {ar[k], ai[k]}; }
    Cplx at_b(size_t k) const { return {br[k], bi[k]}; }
};

Columns pair_columns() {
    Columns c;
    for (const auto& [a, b] : test_pairs()) {
        c.ar.push_back(a.re);
        c.ai.push_back(a.im);
        c.br.push_back(b.re);
        c.bi.push_back(b.im);
    }
    return c;
}

TEST(ExtendedProducts, SpectrumProductsRoundOnce) {
    const Columns c = pair_columns();
    const size_t n = c.n();
    for (double scale : {1.0, 31.63858403911275, 0.7071067811865476}) {
        std::vector<double> re(n), im(n);
        pack::multiply_spectra(c.a(), c.b(), int64_t(n), scale, re.data(), im.data());
        for (size_t k = 0; k < n; ++k) {
            const Cplx a = c.at_a(k), b = c.at_b(k);
            EXPECT_SAME_BITS(re[k], double((L(a.re) * b.re - L(a.im) * b.im) * scale)) << k;
            EXPECT_SAME_BITS(im[k], double((L(a.re) * b.im + L(a.im) * b.re) * scale)) << k;
        }
        pack::correlate_bins(c.a(), c.b(), int64_t(n), scale, re.data(), im.data());
        for (size_t k = 0; k < n; ++k) {
            const Cplx a = c.at_a(k), b = c.at_b(k);
            EXPECT_SAME_BITS(re[k], double((L(a.re) * b.re + L(a.im) * b.im) * scale)) << k;
            EXPECT_SAME_BITS(im[k], double((L(a.im) * b.re - L(a.re) * b.im) * scale)) << k;
        }
    }
    // Real spectra (no imaginary arrays) read zeros.
    std::vector<double> re(n), im(n);
    pack::multiply_spectra({c.ar.data(), nullptr}, {c.br.data(), nullptr}, int64_t(n), 2.0, re.data(),
                           im.data());
    for (size_t k = 0; k < n; ++k) {
        EXPECT_SAME_BITS(re[k], double(L(c.ar[k]) * c.br[k] * 2));
        EXPECT_EQ(im[k], 0.0);
    }
}

TEST(ExtendedProducts, DeconvolutionBinsRoundOnce) {
    Columns c = pair_columns();
    // |b|² below the double range, above it, and exactly zero (the floor).
    const struct {
        Cplx a, b;
    } extra[] = {
        {{1e-170, 0}, {1e-170, 0}},    {{1e-150, 0}, {1e-160, 0}}, {{1e200, 1e200}, {1e150, -1e150}},
        {{3e300, -1e300}, {1e300, 2e300}}, {{1, 2}, {0, 0}},        {{-5, 0}, {0, -0.0}},
    };
    for (const auto& x : extra) {
        c.ar.push_back(x.a.re);
        c.ai.push_back(x.a.im);
        c.br.push_back(x.b.re);
        c.bi.push_back(x.b.im);
    }
    const size_t n = c.n();
    std::vector<double> re(n), im(n);
    std::feclearexcept(FE_ALL_EXCEPT);
    pack::deconvolve_bins(c.a(), c.b(), int64_t(n), re.data(), im.data());
    // No |b|² out of the double range, nor an empty bin, faults.
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID));
    for (size_t k = 0; k < n; ++k) {
        const Cplx a = c.at_a(k), b = c.at_b(k);
        L d = L(b.re) * b.re + L(b.im) * b.im;
        if (d == 0) d = 1e-6;
        EXPECT_SAME_BITS(re[k], double((L(a.re) * b.re + L(a.im) * b.im) / d)) << k;
        EXPECT_SAME_BITS(im[k], double((L(a.im) * b.re - L(a.re) * b.im) / d)) << k;
    }
    EXPECT_EQ(re[n - 6], 1.0);    // 1e-170 / 1e-170: d = 1e-340 is no zero
    EXPECT_NEAR(im[n - 4], 1e50, 1e35);   // 2e350 / 2e300 (the real part cancels)
    EXPECT_NEAR(re[n - 3], 0.2, 1e-16);   // 1e600 / 5e600
    // A NaN d is an ordered comparison's invalid operation.
    const double nan = NAN, zero = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    pack::deconvolve_bins({&zero, &zero}, {&nan, &zero}, 1, re.data(), im.data());
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    std::feclearexcept(FE_ALL_EXCEPT);
}

// Spectra of R x C bins (column after column); with `symmetric`, X(-r, -c)
// is exactly conj X(r, c), as for the transform of a real array. Every
// other bin pair of the two spectra nearly cancels in one part.
struct Spectra {
    int64_t R, C;
    std::vector<double> ar, ai, br, bi;
};

Spectra make_spectra(int64_t R, int64_t C, bool symmetric, uint64_t seed) {
    Spectra s{R, C, {}, {}, {}, {}};
    const auto pairs = test_pairs();
    const size_t n = size_t(R * C);
    s.ar.resize(n), s.ai.resize(n), s.br.resize(n), s.bi.resize(n);
    std::mt19937_64 g(seed);
    std::uniform_int_distribution<size_t> pick(0, pairs.size() - 1);
    for (int64_t c = 0; c < C; ++c)
        for (int64_t r = 0; r < R; ++r) {
            const size_t k = size_t(c * R + r);
            const size_t m = size_t(((C - c) % C) * R + (R - r) % R);
            const auto& [a, b] = pairs[pick(g)];
            if (symmetric && m < k) {
                s.ar[k] = s.ar[m], s.ai[k] = -s.ai[m], s.br[k] = s.br[m], s.bi[k] = -s.bi[m];
                continue;
            }
            const bool own = symmetric && m == k;
            s.ar[k] = a.re, s.ai[k] = own ? 0.0 : a.im, s.br[k] = b.re, s.bi[k] = own ? 0.0 : b.im;
        }
    return s;
}

// The fast (Hermitian) product of twodconvol against the plain product,
// column by column, that it replays on a fault: for spectra with exact conjugate symmetry they are
// the same values (the imaginary part of a bin that is its own partner is
// a zero of either sign, which the real-output transform does not read).
TEST(TwoDConvolution, HermitianProductIsThePlainProductOfRealSpectra) {
    for (const auto& [R, C] : {std::pair<int64_t, int64_t>{5, 4}, {4, 3}, {6, 6}, {1, 7}, {8, 1}}) {
        SCOPED_TRACE(testing::Message() << R << " x " << C);
        const Spectra s = make_spectra(R, C, true, uint64_t(R * 10 + C));
        const size_t n = size_t(R * C);
        std::vector<double> hre(n), him(n), pre(n), pim(n);
        pack::hermitian_product({s.ar.data(), s.ai.data()}, {s.br.data(), s.bi.data()}, R, C, hre.data(),
                                him.data());
        for (int64_t c = 0; c < C; ++c) {
            const size_t at = size_t(c * R);
            pack::multiply_spectra({s.ar.data() + at, s.ai.data() + at}, {s.br.data() + at, s.bi.data() + at},
                                   R, 1.0, pre.data() + at, pim.data() + at);
        }
        for (size_t k = 0; k < n; ++k) {
            EXPECT_SAME_BITS(hre[k], pre[k]) << k;
            EXPECT_EQ(him[k], pim[k]) << k;
            const Cplx want = model_mul({s.ar[k], s.ai[k]}, {s.br[k], s.bi[k]});
            EXPECT_SAME_BITS(pre[k], want.re) << k;
            EXPECT_SAME_BITS(pim[k], want.im) << k;
        }
    }
}

// Spectra without the symmetry: the Hermitian part (P(k) + conj P(m)) / 2
// of the extended products, rounded once.
TEST(TwoDConvolution, HermitianProductRoundsOnce) {
    for (const auto& [R, C] : {std::pair<int64_t, int64_t>{5, 4}, {4, 3}, {3, 1}})
    for (const bool real_b : {false, true}) {
        SCOPED_TRACE(testing::Message() << R << " x " << C << (real_b ? ", b real" : ""));
        Spectra s = make_spectra(R, C, false, uint64_t(R + C));
        const size_t n = size_t(R * C);
        // A spectrum without an imaginary array reads zeros.
        if (real_b) std::fill(s.bi.begin(), s.bi.end(), 0.0);
        std::vector<double> re(n), im(n);
        pack::hermitian_product({s.ar.data(), s.ai.data()}, {s.br.data(), real_b ? nullptr : s.bi.data()}, R,
                                C, re.data(), im.data());
        for (int64_t c = 0; c < C; ++c)
            for (int64_t r = 0; r < R; ++r) {
                const size_t k = size_t(c * R + r), m = size_t(((C - c) % C) * R + (R - r) % R);
                const L pr = L(s.ar[k]) * s.br[k] - L(s.ai[k]) * s.bi[k];
                const L pi = L(s.ar[k]) * s.bi[k] + L(s.ai[k]) * s.br[k];
                const L qr = L(s.ar[m]) * s.br[m] - L(s.ai[m]) * s.bi[m];
                const L qi = L(s.ar[m]) * s.bi[m] + L(s.ai[m]) * s.br[m];
                EXPECT_SAME_BITS(re[k], double((pr + qr) / 2)) << R << "x" << C << " " << k;
                if (m != k) EXPECT_SAME_BITS(im[k], double((pi - qi) / 2)) << R << "x" << C << " " << k;
                else EXPECT_EQ(im[k], 0.0);
            }
    }
}

// The calls where the rounding shows: magnitudes and |b|² beyond the
// double range no longer fault, the products of the near pair round once.
TEST(ExtendedProducts, CallsOfTheRegisteredFunctions) {
    kt::Pack p;
    const struct {
        const char* what;
        std::vector<double> x;
        std::vector<double> want;
    } cepstra[] = {
        {"1e200", {1e200, 0, 0, 0}, {460.51701859880916, 0, 0, 0}},
        {"1e-170", {1e-170, 0, 0, 0}, {-391.4394658089878, 0, 0, 0}},
        {"1e-160", {1e-160, 0, 0, 0}, {-368.4136148790473, 0, 0, 0}},
    };
    for (const auto& c : cepstra) {
        kt::Result r = p.call("ccepstrum", {p.column(c.x)});
        ASSERT_TRUE(r.is_matrix()) << c.what << ": " << r.message();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.re(i), c.want[size_t(i)]) << c.what << " row " << i;
    }

    kt::Result big = p.call("deconvol", {p.column({1e200, 2e200, 1e200}), p.column({1e150, 1e150})});
    ASSERT_TRUE(big.is_matrix()) << big.message();
    EXPECT_NEAR(big.re(0), 1e50, 1e35);
    EXPECT_NEAR(big.re(1), 1e50, 1e35);
    kt::Result tiny = p.call("deconvol", {p.column({1e-170, 0}), p.column({1e-170})});
    ASSERT_TRUE(tiny.is_matrix()) << tiny.message();
    EXPECT_NEAR(tiny.re(0), 1.0, 1e-15);
    EXPECT_NEAR(tiny.re(1), 0.0, 1e-15);
    kt::Result ratio = p.call("deconvol", {p.column({1e-150, 0}), p.column({1e-160})});
    ASSERT_TRUE(ratio.is_matrix()) << ratio.message();
    EXPECT_EQ(ratio.re(0), 1.0000000000000002e10);

    // x = (0, a, 0, 0) filtered by h = (b, 0): y[1] = a b, whose real part
    // is 3.3355540551838203e-12 with each product rounded first.
    const Anyval* x = p.column({0, kNearA.re, 0, 0}, {0, kNearA.im, 0, 0});
    const Anyval* h = p.column({kNearB.re, 0}, {kNearB.im, 0});
    const double want = model_mul(kNearA, kNearB).re;
    kt::Result m = p.call("multirate", {x, p.scalar(1), p.scalar(2), h});
    ASSERT_TRUE(m.is_matrix()) << m.message();
    EXPECT_EQ(m.re(0), want);
    // Through the transforms the value carries their rounding (up to
    // 4.1e-17 here), well below the 1.7e-16 by which rounding each product
    // first moves it.
    const double each_rounded = 3.3355540551838203e-12;
    ASSERT_GT(std::fabs(each_rounded - want), 1e-16);
    kt::Result f = p.call("fftfilt", {x, h});
    ASSERT_TRUE(f.is_matrix()) << f.message();
    EXPECT_NEAR(f.re(1), want, 1e-26);
    kt::Result t = p.call("twodconvol", {x, h});
    ASSERT_TRUE(t.is_matrix()) << t.message();
    EXPECT_NEAR(t.re(1), want, 6e-17);
}

}  // namespace
