// The fast order of the mixed-radix FFT (256-bit lanes, tiles, the table of
// square-digit reversals) gives, bit for bit, the numbers of its plain
// order (each pass over the whole array, one butterfly at a time): every
// length up to 600, lengths that fill one tile or many with the last one
// cut short, several columns, both directions and a strided transformed
// index. Data of many binades, so that a changed operation shows in the
// last bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/mixed_radix_fft.h"

namespace {

using pack::Cplx;

std::vector<Cplx> varied_data(size_t n, uint64_t seed) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> binade(-30, 30);
    std::vector<Cplx> v(n);
    for (Cplx& c : v) c = Cplx{std::ldexp(u(g), binade(g)), std::ldexp(u(g), binade(g))};
    return v;
}

// ntot = n·jc·cols, nspan = n·jc: both orders of the same data, and their
// answers, agree bit for bit.
void expect_orders_agree(int n, int cols, int jc, int isn) {
    const int nspan = n * jc, ntot = nspan * cols;
    std::vector<Cplx> fast = varied_data(size_t(ntot), uint64_t(n) * 977 + uint64_t(cols * 31 + jc));
    std::vector<Cplx> plain = fast;
    const bool fast_ok = pack::fft_mixed_radix(fast.data(), ntot, n, nspan, isn);
    const bool plain_ok = pack::fft_mixed_radix_plain(plain.data(), ntot, n, nspan, isn);
    ASSERT_EQ(fast_ok, plain_ok) << "n " << n;
    const auto same_bits = [](const Cplx& a, const Cplx& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto at = std::mismatch(fast.begin(), fast.end(), plain.begin(), same_bits);
    ASSERT_TRUE(at.first == fast.end())
        << "n " << n << ", columns " << cols << ", stride " << jc << ", isn " << isn << ": element "
        << (at.first - fast.begin()) << " is (" << at.first->re << ", " << at.first->im
        << "), the plain order gives (" << at.second->re << ", " << at.second->im << ")";
}

TEST(MixedRadixFftOrders, EveryShortLength) {
    for (int n = 1; n <= 600; ++n)
        for (int cols : {1, 2, 3})
            for (int isn : {-1, 1}) ASSERT_NO_FATAL_FAILURE(expect_orders_agree(n, cols, 1, isn));
}

// Tiles hold 16384 elements; the late passes run tile by tile once their
// span is at most 4096.
TEST(MixedRadixFftOrders, OneTileAndMany) {
    struct Case { int n, cols; };
    for (Case t : {Case{4096, 4}, Case{4096, 5}, Case{3000, 7}, Case{5000, 3}, Case{12288, 3},
                   Case{65536, 1}, Case{59049, 2}, Case{129600, 1}, Case{1048576, 1},
                   Case{100000, 1}, Case{30030, 2}, Case{6300, 5}, Case{10007, 2},
                   Case{4 * 9 * 25 * 49, 1}})
        for (int isn : {-1, 1}) ASSERT_NO_FATAL_FAILURE(expect_orders_agree(t.n, t.cols, 1, isn));
}

// A stride takes the pairs of blocks instead of neighbouring offsets, and
// the square digits' reversals from their counter in both orders.
TEST(MixedRadixFftOrders, StridedIndex) {
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 25, 36, 64, 100, 210, 256, 1000, 4096, 5000})
        for (int jc : {2, 3})
            for (int cols : {1, 3})
                for (int isn : {-1, 1}) ASSERT_NO_FATAL_FAILURE(expect_orders_agree(n, cols, jc, isn));
}

}  // namespace
