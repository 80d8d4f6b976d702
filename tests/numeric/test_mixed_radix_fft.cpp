// The mixed-radix FFT: its factor lists, agreement with a direct DFT in
// long double (every bin for short lengths, sampled bins for long ones),
// round trips, several columns and a strided transformed index, lengths
// below 2, and work memory that cannot be had (data untouched, false).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/mixed_radix_fft.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/random_cplx.h"

namespace {

using pack::Cplx;

struct LCplx {
    long double re = 0, im = 0;
};

// X[k] = Σ_j x[j·stride] e^(s·2πi·jk/n), the angle reduced exactly (jk mod n)
// before the long double cosine and sine.
LCplx direct_bin(const Cplx* x, long n, long stride, long k, int s) {
    const long double pi2 = 6.283185307179586476925286766559L;
    LCplx acc;
    for (long j = 0; j < n; ++j) {
        const long double t = s * pi2 * (long double)((j * k) % n) / (long double)n;
        const long double c = cosl(t), sn = sinl(t);
        const long double xr = x[j * stride].re, xi = x[j * stride].im;
        acc.re += xr * c - xi * sn;
        acc.im += xr * sn + xi * c;
    }
    return acc;
}

// Largest |got - direct| over the checked bins, relative to the largest
// |direct| among them.
double dft_error(const std::vector<Cplx>& in, const std::vector<Cplx>& got, long n, int s,
                 const std::vector<long>& bins) {
    long double err = 0, big = 0;
    for (long k : bins) {
        const LCplx d = direct_bin(in.data(), n, 1, k, s);
        err = std::max(err, hypotl(got[k].re - d.re, got[k].im - d.im));
        big = std::max(big, hypotl(d.re, d.im));
    }
    return double(err / big);
}

std::vector<long> bins_for(long n) {
    std::vector<long> bins;
    if (n <= 1024) {
        for (long k = 0; k < n; ++k) bins.push_back(k);
    } else {
        std::mt19937 g{unsigned(n)};
        for (long k : {0L, 1L, n / 2, n - 1}) bins.push_back(k);
        for (int i = 0; i < 60; ++i) bins.push_back(long(g() % unsigned(n)));
    }
    return bins;
}

TEST(MixedRadixFactors, ListsInPassOrder) {
    struct Case {
        int n;
        std::vector<int> factors;
        int square;
    };
    const Case cases[] = {
        {8, {2, 2, 2}, 1},
        {9, {3, 3}, 0},
        {32, {4, 2, 4}, 1},
        {36, {2, 3, 3, 2}, 1},
        {1000, {2, 5, 2, 5, 5, 2}, 2},
        {4096, {4, 4, 4, 4, 4, 4}, 3},
        {210, {2, 3, 5, 7}, 0},
        {2, {2}, 0},
        {4, {2, 2}, 1},
        {12, {2, 3, 2}, 1},
        {97, {97}, 0},
        {129600, {4, 2, 3, 3, 5, 5, 3, 3, 2, 4}, 4},
    };
    for (const Case& c : cases) {
        int32_t list[pack::kFftFactorListSize];
        int square = -1;
        const int m = pack::fft_factorize(c.n, list, &square, nullptr);
        ASSERT_EQ(m, int(c.factors.size())) << c.n;
        EXPECT_EQ(list[0], 1);
        EXPECT_EQ(square, c.square) << c.n;
        for (int i = 0; i < m; ++i) EXPECT_EQ(list[i + 1], c.factors[i]) << c.n << " entry " << i + 1;
    }
}

TEST(MixedRadixFactors, TwentyFactorsDoNotFit) {
    // 8·3^17 is the smallest length with 20 factors; 4·3^17 has 19.
    int32_t list[pack::kFftFactorListSize];
    int square = 0;
    EXPECT_EQ(pack::fft_factorize(1033121304, list, &square, nullptr), -1);
    EXPECT_EQ(pack::fft_factorize(516560652, list, &square, nullptr), 19);
    // The transform refuses it before touching any element.
    Cplx probe{1.5, -2.5};
    numkits_test::reset();
    EXPECT_FALSE(pack::fft_mixed_radix(&probe, 1033121304, 1033121304, 1033121304, -1));
    EXPECT_EQ(probe.re, 1.5);
    EXPECT_EQ(probe.im, -2.5);
    EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

class MixedRadixLength : public ::testing::TestWithParam<int> {};

TEST_P(MixedRadixLength, MatchesDirectSumBothWaysAndRoundTrips) {
    const int n = GetParam();
    const std::vector<Cplx> x = kt::random_cplx(size_t(n), std::mt19937(unsigned(n)));
    const std::vector<long> bins = bins_for(n);
    numkits_test::reset();

    std::vector<Cplx> fwd = x;
    ASSERT_TRUE(pack::fft_mixed_radix(fwd.data(), n, n, n, -1));
    EXPECT_LT(dft_error(x, fwd, n, -1, bins), 1e-12) << "forward, n = " << n;

    // The inverse is scaled by 1/n: the direct sum of the same data over n.
    std::vector<Cplx> inv = x;
    ASSERT_TRUE(pack::fft_mixed_radix(inv.data(), n, n, n, +1));
    std::vector<Cplx> inv_n = inv;
    for (Cplx& c : inv_n) {
        c.re *= n;
        c.im *= n;
    }
    EXPECT_LT(dft_error(x, inv_n, n, +1, bins), 1e-12) << "inverse, n = " << n;

    ASSERT_TRUE(pack::fft_mixed_radix(fwd.data(), n, n, n, +1));
    double err = 0;
    for (int i = 0; i < n; ++i)
        err = std::max(err, std::hypot(fwd[i].re - x[i].re, fwd[i].im - x[i].im));
    EXPECT_LT(err, 1e-12) << "round trip, n = " << n;

    EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

// Every length up to 64 (all butterflies, both permutation stages, primes),
// squares of odd factors left over as square-free pairs (9, 25, 49, 225),
// products of many distinct primes, and the long smooth and prime lengths.
std::vector<int> lengths() {
    std::vector<int> v;
    for (int n = 2; n <= 64; ++n) v.push_back(n);
    for (int n : {81, 96, 97, 100, 121, 125, 128, 169, 210, 225, 243, 256, 343, 360, 384, 625,
                  1000, 1001, 1024, 2310, 3000, 4096, 10007, 12288, 30030, 59049, 65536})
        v.push_back(n);
    return v;
}
INSTANTIATE_TEST_SUITE_P(Lengths, MixedRadixLength, ::testing::ValuesIn(lengths()));

// Columns of an n-row array transformed in one call equal, bit for bit, each
// column transformed alone, and the inverse scaling reaches every column.
TEST(MixedRadixColumns, EachColumnAsIfAlone) {
    for (int n : {8, 36, 60, 210, 1000}) {
        for (int isn : {-1, 1}) {
            const int K = 3;
            const std::vector<Cplx> x = kt::random_cplx(size_t(n) * K, std::mt19937(7u));
            std::vector<Cplx> all = x;
            ASSERT_TRUE(pack::fft_mixed_radix(all.data(), n * K, n, n, isn));
            for (int c = 0; c < K; ++c) {
                std::vector<Cplx> one(x.begin() + c * n, x.begin() + (c + 1) * n);
                ASSERT_TRUE(pack::fft_mixed_radix(one.data(), n, n, n, isn));
                EXPECT_EQ(std::memcmp(one.data(), all.data() + c * n, n * sizeof(Cplx)), 0)
                    << "n = " << n << ", isn = " << isn << ", column " << c;
            }
        }
    }
}

// The multivariate convention: the second index of an n1 x n2 array (n1
// fastest) is transformed with ntot = nspan = n1·n2, so its consecutive
// values lie n1 apart.
TEST(MixedRadixStrided, SecondIndexOfAnArray) {
    for (auto [n1, n2] : {std::pair{3, 8}, {2, 36}, {4, 30}, {5, 210}, {6, 49}}) {
        const std::vector<Cplx> x = kt::random_cplx(size_t(n1) * n2, std::mt19937(11u));
        std::vector<Cplx> y = x;
        ASSERT_TRUE(pack::fft_mixed_radix(y.data(), n1 * n2, n2, n1 * n2, -1));
        long double err = 0, big = 0;
        for (int r = 0; r < n1; ++r)
            for (int k = 0; k < n2; ++k) {
                const LCplx d = direct_bin(x.data() + r, n2, n1, k, -1);
                const Cplx g = y[size_t(k) * n1 + r];
                err = std::max(err, hypotl(g.re - d.re, g.im - d.im));
                big = std::max(big, hypotl(d.re, d.im));
            }
        EXPECT_LT(double(err / big), 1e-13) << n1 << " x " << n2;
    }
}

TEST(MixedRadixEdges, LengthsBelowTwoTouchNothing) {
    numkits_test::reset();
    numkits_test::fail_malloc_at(1);
    for (int n : {0, 1}) {
        for (int isn : {-1, 1}) {
            Cplx d[2] = {{3.0, -4.0}, {0.5, 0.25}};
            EXPECT_TRUE(pack::fft_mixed_radix(d, 2, n, n, isn));
            EXPECT_EQ(d[0].re, 3.0);
            EXPECT_EQ(d[0].im, -4.0);
            EXPECT_EQ(d[1].re, 0.5);
            EXPECT_EQ(d[1].im, 0.25);
        }
    }
    numkits_test::fail_malloc_at(0);
}

TEST(MixedRadixEdges, PointerFormHasTheSignReversed) {
    const int n = 12;
    const std::vector<Cplx> x = kt::random_cplx(n, std::mt19937(3u));
    for (int isign : {1, -1}) {
        std::vector<Cplx> a = x, b = x;
        int nt = n, nn = n, ns = n, s = isign;
        ASSERT_TRUE(pack::fft_mixed_radix_ptr(a.data(), &nt, &nn, &ns, &s));
        ASSERT_TRUE(pack::fft_mixed_radix(b.data(), n, n, n, -isign));
        EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(Cplx) * n), 0);
    }
}

// Six work blocks (factor list, four tables, permutation array): a failure at
// any of them returns false with every element as it was and every block
// taken returned with its own size.
TEST(MixedRadixEdges, WorkMemoryFailureLeavesDataUntouched) {
    for (int n : {8, 210, 1000, 97}) {
        const std::vector<Cplx> x = kt::random_cplx(size_t(n), std::mt19937(5u));
        for (int k = 1; k <= 7; ++k) {
            std::vector<Cplx> d = x;
            numkits_test::reset();
            numkits_test::fail_malloc_at(k);
            const bool ok = pack::fft_mixed_radix(d.data(), n, n, n, +1);
            numkits_test::fail_malloc_at(0);
            EXPECT_EQ(ok, k == 7) << "n = " << n << ", failing request " << k;
            if (!ok) {
                EXPECT_EQ(std::memcmp(d.data(), x.data(), sizeof(Cplx) * n), 0);
            }
            EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
            EXPECT_TRUE(numkits_test::sizes_matched());
        }
    }
}

}  // namespace
