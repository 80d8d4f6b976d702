// The mixed-radix FFT gives, bit for bit, the numbers of the frozen copy in
// mixed_radix_fft_reference.h: every length 1 .. 1100 and a set of long and
// awkward ones (powers of 2, 3 and 5, many square-free factors, large odd
// factors, primes), one to several columns, both directions, and a strided
// transformed index. Its speed work may reorder loops over independent
// values and drop overheads, never change an operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/mixed_radix_fft.h"
#include "platform/numkits/numkits_test.h"
#include "tests/numeric/mixed_radix_fft_reference.h"

namespace {

using pack::Cplx;

std::vector<Cplx> random_data(size_t n, uint64_t seed) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Cplx> v(n);
    for (Cplx& c : v) c = Cplx{u(g), u(g)};
    return v;
}

// Index of the first element whose bits differ, or -1.
long first_difference(const std::vector<Cplx>& a, const std::vector<Cplx>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Cplx)) != 0) return long(i);
    return -1;
}

// Both transforms of the same data (ntot = n·jc·cols, nspan = n·jc) agree
// bit for bit, and so do their answers.
void expect_same(int n, int cols, int jc, int isn) {
    const int nspan = n * jc, ntot = nspan * cols;
    const std::vector<Cplx> x = random_data(size_t(ntot), uint64_t(n) * 131 + cols * 7 + jc);
    std::vector<Cplx> ours = x, frozen = x;
    const bool ok = pack::fft_mixed_radix(ours.data(), ntot, n, nspan, isn);
    const bool ok_frozen = fft_reference::fft_mixed_radix(frozen.data(), ntot, n, nspan, isn);
    ASSERT_EQ(ok, ok_frozen) << "n " << n;
    const long at = first_difference(ours, frozen);
    ASSERT_EQ(at, -1) << "n " << n << ", columns " << cols << ", stride " << jc << ", isn " << isn
                      << ": element " << at << " is (" << ours[size_t(at)].re << ", "
                      << ours[size_t(at)].im << "), was (" << frozen[size_t(at)].re << ", "
                      << frozen[size_t(at)].im << ")";
}

TEST(MixedRadixFftFrozen, EveryShortLength) {
    for (int n = 1; n <= 1100; ++n)
        for (int cols : {1, 2, 3})
            for (int isn : {-1, 1}) ASSERT_NO_FATAL_FAILURE(expect_same(n, cols, 1, isn));
}

TEST(MixedRadixFftFrozen, LongLengths) {
    const int lengths[] = {
        1024,    65536,   1048576, 59049, 129600, 1000, 12288, 10007,   // the timed ones
        2048,    4096,    8192,    16384, 32768,  131072, 262144,       // powers of 2
        3 * 4096, 393216, 6561,   15625,  78125,  3125 * 32,            // 2, 3, 5
        30030,   510510,  6300,   11025,  3969,   1573, 9797, 1331 * 4,  // square-free, odd
        4 * 9 * 25 * 49, 2 * 2 * 2 * 2 * 2 * 3 * 3 * 5 * 7 * 11, 1021, 4099, 2 * 4099,
    };
    for (int n : lengths)
        for (int cols : {1, 3})
            for (int isn : {-1, 1}) ASSERT_NO_FATAL_FAILURE(expect_same(n, cols, 1, isn));
}

TEST(MixedRadixFftFrozen, StridedIndex) {
    for (int n : {2, 3, 4, 5, 7, 8, 12, 16, 36, 64, 100, 210, 256, 1000, 4096})
        for (int jc : {2, 3})
            for (int cols : {1, 2})
                for (int isn : {-1, 1}) ASSERT_NO_FATAL_FAILURE(expect_same(n, cols, jc, isn));
}

// The same numbers also when the work memory is taken from a ledger that
// was just reset, and every block goes back with its size.
TEST(MixedRadixFftFrozen, WorkBlocksReturned) {
    numkits_test::reset();
    for (int n : {1000, 1024, 10007, 129600}) expect_same(n, 2, 1, -1);
    EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

}  // namespace
