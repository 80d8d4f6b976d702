// The numeric-utility library's image filters against direct versions
// written here: the quantile filter (every window gathered and sorted) and
// the two-dimensional correlation (the defining sums in long double, by
// both the direct and the transform method). Also their refusals, the NaN
// that an ordered comparison would meet, and the work memory under failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/numkits.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/numkits_ledger.h"
#include "tests/support/direct_correl2d.h"

namespace {

// A record made and freed by the test.
struct Rec {
    _univ_mat m{};
    Rec(int rows, int cols, int type = UNIV_DOUBLE) {
        EXPECT_EQ(matuniv_malloc(&m, rows, cols, type), NUMKIT_OK);
    }
    ~Rec() { matuniv_free(&m); }
    double* d() { return static_cast<double*>(m.data); }
    uint8_t* bytes() { return static_cast<uint8_t*>(m.data); }
    std::vector<double> values() const {
        const double* p = static_cast<const double*>(m.data);
        return std::vector<double>(p, p + m.count);
    }
};

// The correlation chooses its own method unless a test forces one.
class Image : public kt::NumkitsLedgerTest {
protected:
    void SetUp() override {
        numkits_test::correlate_method(0);
        NumkitsLedgerTest::SetUp();
    }
    void TearDown() override {
        numkits_test::correlate_method(0);
        NumkitsLedgerTest::TearDown();
    }
};

std::vector<double> random_values(std::mt19937& g, size_t n, bool ties) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> small(-3, 3);
    std::vector<double> v(n);
    for (double& x : v) x = ties ? double(small(g)) : u(g);
    return v;
}

// The quantile of every window, gathered and sorted afresh.
std::vector<double> direct_quantile(const std::vector<double>& x, int rows, int cols,
                                    const std::vector<int>& mask, int origin, double q) {
    std::vector<double> y(x.size());
    for (int j = 0; j < cols; ++j)
        for (int r = 0; r < rows; ++r) {
            std::vector<double> w;
            for (size_t i = 0; i < mask.size(); ++i) {
                const int p = r - origin + int(i);
                if (mask[i] && p >= 0 && p < rows) w.push_back(x[size_t(j) * rows + p]);
            }
            std::sort(w.begin(), w.end());
            const long double h = (long double)q * (long double)(w.size() - 1);
            const size_t at = size_t(h);
            const long double f = h - (long double)at;
            y[size_t(j) * rows + r] =
                f == 0 ? w[at] : double((1 - f) * w[at] + f * w[at + 1]);
        }
    return y;
}

std::vector<int> ones(int n) { return std::vector<int>(size_t(n), 1); }

_numkit_errcode run_quantile(const std::vector<double>& x, int rows, int cols,
                             const std::vector<int>& mask, int origin, double q,
                             std::vector<double>* y, int mask_type = UNIV_UBYTE) {
    Rec in(rows, cols), out(rows, cols), m(int(mask.size()), 1, mask_type);
    std::copy(x.begin(), x.end(), in.d());
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask_type == UNIV_UBYTE) m.bytes()[i] = uint8_t(mask[i]);
        else m.d()[i] = mask[i];
    }
    const _numkit_errcode e = imguniv_filter_quantile(&in.m, &m.m, origin, 0, q, nullptr, &out.m);
    if (y) *y = out.values();
    return e;
}

// Windows short and long against the column (blocks of one row up to one
// block for the whole column), centred and off-centre, masks with gaps,
// every quantile kind, ties, several columns and both mask types.
TEST_F(Image, QuantileFilterMatchesSortedWindows) {
    const struct {
        int rows, cols;
        std::vector<int> mask;
        int origin;
        double q;
        bool ties;
    } cases[] = {
        {9, 1, ones(1), 0, 0.5, false},          {9, 2, ones(3), 1, 0.5, false},
        {10, 1, ones(4), 2, 0.5, false},         {10, 3, ones(10), 5, 0.5, true},
        {13, 2, ones(13), 6, 0.5, false},        {7, 1, ones(7), 0, 0.5, false},
        {7, 1, ones(7), 6, 0.5, false},          {40, 2, ones(5), 2, 0.0, true},
        {40, 2, ones(6), 3, 1.0, false},         {41, 1, ones(8), 3, 0.25, false},
        {50, 1, ones(9), 4, 0.9, true},          {33, 2, {1, 0, 1, 1, 0, 0, 1}, 3, 0.5, false},
        {33, 1, {0, 0, 1, 1, 1}, 3, 0.5, false}, {30, 1, {1, 1, 0, 1}, 2, 0.5, true},
        {1, 3, ones(1), 0, 0.5, false},          {500, 3, ones(37), 18, 0.5, false},
        {500, 1, ones(64), 31, 0.37, true},      {2000, 1, ones(301), 150, 0.5, false},
    };
    std::mt19937 g(5);
    for (const auto& k : cases) {
        const std::vector<double> x = random_values(g, size_t(k.rows) * k.cols, k.ties);
        const std::vector<double> want = direct_quantile(x, k.rows, k.cols, k.mask, k.origin, k.q);
        for (int type : {UNIV_UBYTE, UNIV_DOUBLE}) {
            std::vector<double> y;
            ASSERT_EQ(run_quantile(x, k.rows, k.cols, k.mask, k.origin, k.q, &y, type), NUMKIT_OK)
                << k.rows << " rows, mask of " << k.mask.size();
            for (size_t i = 0; i < y.size(); ++i)
                ASSERT_EQ(y[i], want[i]) << k.rows << " rows, mask of " << k.mask.size()
                                         << ", origin " << k.origin << ", q " << k.q << ", element "
                                         << i;
        }
    }
}

// The median of an even count is the mean of its two middle values; the
// window is clipped, never padded.
TEST_F(Image, QuantileFilterShortLiterals) {
    std::vector<double> y;
    ASSERT_EQ(run_quantile({1, 5, 2, 8, 3}, 5, 1, ones(3), 1, 0.5, &y), NUMKIT_OK);
    EXPECT_EQ(y, (std::vector<double>{3, 2, 5, 3, 5.5}));
    ASSERT_EQ(run_quantile({1, 5, 2, 8, 3}, 5, 1, ones(5), 2, 0.5, &y), NUMKIT_OK);
    EXPECT_EQ(y, (std::vector<double>{2, 3.5, 3, 4, 3}));
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities pass through where the position is whole.
    ASSERT_EQ(run_quantile({-inf, 1, inf}, 3, 1, ones(3), 1, 0.0, &y), NUMKIT_OK);
    EXPECT_EQ(y, (std::vector<double>{-inf, -inf, 1}));
}

TEST_F(Image, QuantileFilterRefusals) {
    const std::vector<double> x = {1, 2, 3, 4};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(run_quantile(x, 4, 1, {0, 0}, 0, 0.5, nullptr), NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(run_quantile(x, 4, 1, ones(2), 0, 1.5, nullptr), NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(run_quantile(x, 4, 1, ones(2), 0, -0.1, nullptr), NUMKIT_BAD_ARGUMENT);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(run_quantile(x, 4, 1, ones(2), 0, nan, nullptr), NUMKIT_BAD_ARGUMENT);
    std::feclearexcept(FE_ALL_EXCEPT);
    // Row 0's window would be the row 4 above it.
    EXPECT_EQ(run_quantile(x, 4, 1, {1, 0, 0, 0, 0}, 4, 0.5, nullptr), NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(run_quantile(x, 4, 1, ones(2), 100, 0.5, nullptr), NUMKIT_BAD_ARGUMENT);
    // A window ahead of its row runs off the end of the column.
    EXPECT_EQ(run_quantile(x, 4, 1, ones(2), -1, 0.5, nullptr), NUMKIT_BAD_ARGUMENT);

    Rec in(4, 1), out(4, 1), other(3, 1), mask(2, 1, UNIV_UBYTE), cplx(4, 1, UNIV_COMPLEX);
    mask.bytes()[0] = mask.bytes()[1] = 1;
    EXPECT_EQ(imguniv_filter_quantile(&in.m, &mask.m, 0, 0, 0.5, nullptr, &other.m),
              NUMKIT_SIZE_MISMATCH);
    EXPECT_EQ(imguniv_filter_quantile(&in.m, &mask.m, 0, 1, 0.5, nullptr, &out.m),
              NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(imguniv_filter_quantile(&in.m, &mask.m, 0, 0, 0.5, nullptr, &in.m),
              NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(imguniv_filter_quantile(&cplx.m, &mask.m, 0, 0, 0.5, nullptr, &out.m),
              NUMKIT_BAD_ARGUMENT);
    _univ_mat empty{};
    EXPECT_EQ(imguniv_filter_quantile(&empty, &mask.m, 0, 0, 0.5, nullptr, &out.m),
              NUMKIT_BAD_DIMENSIONS);
}

// A NaN in a window is ordered like an ordered comparison meets it: the
// invalid operation is raised (the result is defined all the same).
TEST_F(Image, QuantileFilterRaisesInvalidForNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool with_nan : {false, true}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        std::vector<double> y;
        ASSERT_EQ(run_quantile({1, with_nan ? nan : 2.0, 3, 4, 5}, 5, 1, ones(3), 1, 0.5, &y),
                  NUMKIT_OK);
        EXPECT_EQ(std::fetestexcept(FE_INVALID) != 0, with_nan);
        EXPECT_EQ(y[4], 4.5);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

_numkit_errcode run_correlate(const std::vector<double>& a, int ra, int ka,
                              const std::vector<double>& b, int rb, int kb,
                              std::vector<double>* c) {
    Rec ua(ra, ka), ub(rb, kb), uc(ra, ka);
    std::copy(a.begin(), a.end(), ua.d());
    std::copy(b.begin(), b.end(), ub.d());
    const _numkit_errcode e = imguniv_correlate(&ua.m, &ub.m, 0, nullptr, &uc.m);
    EXPECT_EQ(uc.m.rows, ra);
    EXPECT_EQ(uc.m.cols, ka);
    if (c) *c = uc.values();
    return e;
}

// Odd and even kernels, kernels larger than the array in one or both
// dimensions (only the part that meets A counts), single rows and columns;
// each by the direct sums, by the transforms and by the cost choice.
TEST_F(Image, CorrelationMatchesDefiningSums) {
    const struct {
        int ra, ka, rb, kb;
    } cases[] = {
        {1, 1, 1, 1},   {5, 4, 3, 3},  {6, 7, 2, 4},    {7, 5, 4, 1},  {1, 9, 1, 3},
        {9, 1, 5, 1},   {3, 2, 8, 7},  {4, 6, 11, 2},   {2, 3, 1, 9},  {16, 12, 9, 6},
        {30, 25, 17, 22}, {64, 48, 63, 63}, {100, 80, 5, 5},
    };
    std::mt19937 g(9);
    for (const auto& k : cases) {
        const std::vector<double> a = random_values(g, size_t(k.ra) * k.ka, false);
        const std::vector<double> b = random_values(g, size_t(k.rb) * k.kb, false);
        const std::vector<double> want = kt::direct_correl2d(a, k.ra, k.ka, k.ra, b, k.rb, k.kb, k.rb);
        double scale = 1e-300;
        for (double w : want) scale = std::max(scale, std::abs(w));
        for (int method : {0, 1, 2}) {
            numkits_test::correlate_method(method);
            std::vector<double> c;
            ASSERT_EQ(run_correlate(a, k.ra, k.ka, b, k.rb, k.kb, &c), NUMKIT_OK);
            for (size_t i = 0; i < c.size(); ++i)
                ASSERT_NEAR(c[i], want[i], 1e-13 * scale)
                    << k.ra << "x" << k.ka << " by " << k.rb << "x" << k.kb << ", method "
                    << method << ", element " << i;
        }
    }
}

TEST_F(Image, CorrelationShortLiterals) {
    std::vector<double> c;
    // A 1 x 2 kernel [1 1]: centre (0, 0), so C(i, j) = A(i, j) + A(i, j + 1).
    ASSERT_EQ(run_correlate({1, 3, 2, 4}, 2, 2, {1, 1}, 1, 2, &c), NUMKIT_OK);
    EXPECT_EQ(c, (std::vector<double>{3, 7, 2, 4}));
    // A 3 x 1 kernel [1 2 3]: C(i) = A(i - 1) + 2 A(i) + 3 A(i + 1).
    ASSERT_EQ(run_correlate({1, 0, 0, 1}, 4, 1, {1, 2, 3}, 3, 1, &c), NUMKIT_OK);
    EXPECT_EQ(c, (std::vector<double>{2, 1, 3, 2}));
}

TEST_F(Image, CorrelationRefusals) {
    Rec a(3, 3), b(2, 2), c(3, 3), small(2, 3), bytes(3, 3, UNIV_UBYTE);
    EXPECT_EQ(imguniv_correlate(&a.m, &b.m, 0, nullptr, &small.m), NUMKIT_SIZE_MISMATCH);
    EXPECT_EQ(imguniv_correlate(&a.m, &b.m, 1, nullptr, &c.m), NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(imguniv_correlate(&a.m, &b.m, 0, nullptr, &a.m), NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(imguniv_correlate(&bytes.m, &b.m, 0, nullptr, &c.m), NUMKIT_BAD_ARGUMENT);
    _univ_mat empty{};
    EXPECT_EQ(imguniv_correlate(&a.m, &empty, 0, nullptr, &c.m), NUMKIT_BAD_DIMENSIONS);
}

// Each work block in turn fails: the answer is out of memory and nothing is
// left taken, until the computation runs through with the same result.
TEST_F(Image, WorkMemoryFailures) {
    std::mt19937 g(1);
    const std::vector<double> x = random_values(g, 300, false);
    const std::vector<double> kernel = random_values(g, 49, false);
    struct Computation {
        const char* name;
        int method;
        _numkit_errcode (*run)(const std::vector<double>&, const std::vector<double>&,
                               std::vector<double>*);
    } computations[] = {
        {"quantile", 0,
         [](const std::vector<double>& a, const std::vector<double>&, std::vector<double>* y) {
             return run_quantile(a, 100, 3, ones(9), 4, 0.5, y);
         }},
        {"correlate, transforms", 2,
         [](const std::vector<double>& a, const std::vector<double>& b, std::vector<double>* y) {
             return run_correlate(a, 20, 15, b, 7, 7, y);
         }},
    };
    for (const auto& comp : computations) {
        numkits_test::correlate_method(comp.method);
        std::vector<double> want;
        ASSERT_EQ(comp.run(x, kernel, &want), NUMKIT_OK) << comp.name;
        // The three records of the call come first.
        int k = 4;
        for (;; ++k) {
            ASSERT_LT(k, 100) << comp.name;
            numkits_test::reset();
            numkits_test::fail_malloc_at(k);
            std::vector<double> y;
            const _numkit_errcode e = comp.run(x, kernel, &y);
            numkits_test::fail_malloc_at(0);
            if (e == NUMKIT_OK) {
                EXPECT_EQ(y, want) << comp.name;
                break;
            }
            EXPECT_EQ(e, NUMKIT_OUT_OF_MEMORY) << comp.name << " at " << k;
            EXPECT_EQ(numkits_test::outstanding_blocks(), base_) << comp.name << " at " << k;
        }
        EXPECT_GT(k, 4) << comp.name << ": takes work memory";
    }
}

}  // namespace
