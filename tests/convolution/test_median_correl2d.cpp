// medfilt1d and correl2d through the function table: short literal cases,
// random matrices read through a leading dimension against sorted windows
// and the defining sums, the checks in their order with their messages and
// argument indices, faults, and every record and result freed when an
// allocation or the host fails.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/numkits/numkits_test.h"
#include "tests/support/direct_correl2d.h"
#include "tests/support/pack_call.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Column-major rows x cols values uniform in [-1, 1), stored with stride ld.
std::vector<double> random_matrix(std::mt19937& g, int rows, int cols, int ld) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(size_t(ld) * cols, kNaN);   // the gaps must never be read
    for (int j = 0; j < cols; ++j)
        for (int r = 0; r < rows; ++r) v[size_t(j) * ld + r] = u(g);
    return v;
}

// The median of rows r - n/2 .. r - n/2 + n - 1 inside the column.
double window_median(const std::vector<double>& x, int ld, int rows, int col, int r, int n) {
    std::vector<double> w;
    for (int p = r - n / 2; p < r - n / 2 + n; ++p)
        if (p >= 0 && p < rows) w.push_back(x[size_t(col) * ld + p]);
    std::sort(w.begin(), w.end());
    const size_t m = w.size();
    return m % 2 ? w[m / 2] : double(0.5L * w[m / 2 - 1] + 0.5L * w[m / 2]);
}

void expect_matrix(const kt::Result& r, int rows, int cols, const std::vector<double>& want,
                   const std::string& what) {
    ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
    ASSERT_EQ(r.rows(), rows) << what;
    ASSERT_EQ(r.cols(), cols) << what;
    EXPECT_FALSE(r.has_im()) << what;
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(r.re(i, j), want[size_t(j) * rows + i]) << what << " (" << i << ", " << j << ")";
}

TEST(MedianFilter, ShortLiteralCases) {
    kt::Pack p;
    const std::vector<double> x = {1, 5, 2, 8, 3};
    struct Case {
        const Anyval* x;
        double n;
        int rows, cols;
        std::vector<double> want;
    } cases[] = {
        {p.column(x), 1, 5, 1, x},                         // the median of one sample
        {p.column(x), 3, 5, 1, {3, 2, 5, 3, 5.5}},         // clipped at both ends
        {p.column(x), 2, 5, 1, {1, 3, 3.5, 5, 5.5}},       // rows r - 1 and r
        {p.column(x), 5, 5, 1, {2, 3.5, 3, 4, 3}},         // n = R is accepted
        // A spike in one column reaches neither neighbour.
        {p.matrix(3, 3, {0, 0, 0, 0, 9, 0, 0, 0, 0}), 1, 3, 3, {0, 0, 0, 0, 9, 0, 0, 0, 0}},
        {p.matrix(3, 3, {1, 1, 1, 0, 9, 0, 2, 2, 2}), 3, 3, 3, {1, 1, 1, 4.5, 0, 4.5, 2, 2, 2}},
    };
    for (const Case& k : cases) {
        kt::Result r = p.call("medfilt1d", {k.x, p.scalar(k.n)});
        expect_matrix(r, k.rows, k.cols, k.want, "n = " + std::to_string(k.n));
    }
}

// Windows of one sample up to the whole column, odd and even, over three
// columns read through a leading dimension of rows + 5.
TEST(MedianFilter, MatchesSortedWindows) {
    std::mt19937 g(17);
    const int rows = 240, cols = 3, ld = rows + 5;
    kt::Pack p;
    const std::vector<double> x = random_matrix(g, rows, cols, ld);
    const Anyval* hx = p.matrix(rows, cols, x, {}, ld);
    for (int n : {1, 2, 7, 50, 121, 239, 240}) {
        kt::Result r = p.call("medfilt1d", {hx, p.scalar(n)});
        std::vector<double> want;
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < rows; ++i) want.push_back(window_median(x, ld, rows, j, i, n));
        expect_matrix(r, rows, cols, want, "n = " + std::to_string(n));
    }
}

TEST(Correl2d, ShortLiteralCases) {
    kt::Pack p;
    std::mt19937 g(3);
    const std::vector<double> b = random_matrix(g, 3, 3, 3);
    struct Case {
        const Anyval *a, *b;
        int rows, cols;
        std::vector<double> want;
    } cases[] = {
        // A unit impulse gives the kernel back, turned half a turn.
        {p.matrix(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0}), p.matrix(3, 3, b), 3, 3,
         std::vector<double>(b.rbegin(), b.rend())},
        {p.matrix(2, 2, {1, 3, 2, 4}), p.row({1, 1}), 2, 2, {3, 7, 2, 4}},
        {p.column({1, 0, 0, 1}), p.column({1, 2, 3}), 4, 1, {2, 1, 3, 2}},
        // A kernel larger than A in both directions: its centre element
        // (2, 1) meets A(i, j), the rest reaches as far as A extends.
        {p.matrix(1, 1, {2}), p.matrix(5, 3, std::vector<double>(15, 1.0)), 1, 1, {2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols);
        kt::expect_real_matrix(p.call("correl2d", {k.a, k.b}), k.rows, k.cols, k.want, 1e-14);
    }
}

// Matrices of independent sizes read through leading dimensions, by the
// library's direct sums and by its transforms.
TEST(Correl2d, MatchesDefiningSums) {
    const struct {
        int ra, ka, rb, kb;
    } cases[] = {
        {5, 4, 3, 3}, {6, 7, 2, 4}, {1, 8, 1, 3}, {9, 1, 4, 1}, {3, 2, 6, 5}, {40, 30, 15, 12},
    };
    std::mt19937 g(23);
    for (const auto& k : cases) {
        kt::Pack p;
        const int lda = k.ra + 2, ldb = k.rb + 1;
        const std::vector<double> a = random_matrix(g, k.ra, k.ka, lda);
        const std::vector<double> b = random_matrix(g, k.rb, k.kb, ldb);
        const std::vector<double> want = kt::direct_correl2d(a, k.ra, k.ka, lda, b, k.rb, k.kb, ldb);
        double scale = 0;
        for (double w : want) scale = std::max(scale, std::abs(w));
        for (int method : {1, 2}) {
            numkits_test::correlate_method(method);
            kt::Result r = p.call("correl2d", {p.matrix(k.ra, k.ka, a, {}, lda),
                                               p.matrix(k.rb, k.kb, b, {}, ldb)});
            numkits_test::correlate_method(0);
            ASSERT_TRUE(r.is_matrix()) << r.message();
            ASSERT_EQ(r.rows(), k.ra);
            ASSERT_EQ(r.cols(), k.ka);
            for (int j = 0; j < k.ka; ++j)
                for (int i = 0; i < k.ra; ++i)
                    ASSERT_NEAR(r.re(i, j), want[size_t(j) * k.ra + i], 1e-13 * scale)
                        << k.ra << "x" << k.ka << " by " << k.rb << "x" << k.kb << ", method "
                        << method;
        }
    }
}

TEST(MedianCorrel2d, ChecksInOrder) {
    kt::Pack p;
    const Anyval* col = p.column({1, 2, 3});
    const Anyval* two = p.scalar(2);
    const Anyval* zeros_im = p.matrix(3, 1, {1, 2, 3}, {0, 0, 0});
    const Anyval* nested = p.matrix(3, 1, {1, 2, 3}, {}, -1, MATRIX_NESTED);
    const Anyval* nested_cplx = p.matrix(3, 1, {1, 2, 3}, {0, 1, 0}, -1, MATRIX_NESTED);
    const char* const kind = "argument of an unsupported kind";     // 6
    const char* const not_matrix = "must be a matrix";              // 18
    const char* const not_scalar = "must be a scalar";              // 12
    const char* const imaginary = "must not have an imaginary part"; // 20
    const char* const nested19 = "must not contain nested arrays";  // 19
    const char* const at_least_1 = "must be an integer of at least 1"; // 32
    const char* const no_dims = "matrix dimensions must be at least 1";  // library 48
    const kt::ErrorCase cases[] = {
        // The unsupported kinds of both arguments come before any kind test.
        {"medfilt1d", {p.other(8), two}, kind, 1},
        {"medfilt1d", {p.string("x"), p.other(16)}, kind, 2},
        {"medfilt1d", {p.scalar(1), two}, not_matrix, 1},
        {"medfilt1d", {col, col}, not_scalar, 2},
        {"medfilt1d", {col, p.string("3")}, not_scalar, 2},
        // An imaginary array of zeros is refused as any complex matrix is,
        // before nesting.
        {"medfilt1d", {zeros_im, two}, imaginary, 1},
        {"medfilt1d", {nested_cplx, two}, imaginary, 1},
        {"medfilt1d", {nested, p.scalar(0)}, nested19, 1},
        {"medfilt1d", {col, p.scalar(0)}, at_least_1, 2},
        {"medfilt1d", {col, p.scalar(2.5)}, at_least_1, 2},
        {"medfilt1d", {col, p.scalar(-1)}, at_least_1, 2},
        {"medfilt1d", {col, p.scalar(2, 1)}, at_least_1, 2},
        {"medfilt1d", {col, p.scalar(kInf)}, at_least_1, 2},
        {"medfilt1d", {col, p.scalar(4)}, "Filter length, signal length mismatch", 2},
        {"medfilt1d", {p.matrix(0, 1, {}), p.scalar(1)}, "Filter length, signal length mismatch", 2},
        // A record without columns is refused by the library.
        {"medfilt1d", {p.matrix(3, 0, {}), two}, no_dims, 0},
        {"medfilt1d", {col, p.scalar(kNaN)}, "floating point error", 0},
        {"correl2d", {p.other(4), col}, kind, 1},
        {"correl2d", {p.scalar(1), p.other(8)}, kind, 2},
        {"correl2d", {p.scalar(1), col}, not_matrix, 1},
        {"correl2d", {col, p.string("x")}, not_matrix, 2},
        // A nested first argument has the plain text, also when complex.
        {"correl2d", {nested, nested}, "may not be nested", 1},
        {"correl2d", {nested_cplx, col}, "may not be nested", 1},
        {"correl2d", {zeros_im, col}, imaginary, 1},
        {"correl2d", {col, zeros_im}, imaginary, 2},
        {"correl2d", {col, nested_cplx}, imaginary, 2},
        {"correl2d", {col, nested}, nested19, 2},
        {"correl2d", {p.matrix(0, 3, {}), col}, no_dims, 0},
        {"correl2d", {col, p.matrix(2, 0, {})}, no_dims, 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"medfilt1d", {nested, p.scalar(2.5)}, nested19, 1},
        {"correl2d", {zeros_im, zeros_im}, imaginary, 1},
    };
    kt::expect_errors(p, cases);
}

// Faults inside the library end the call like any other; the records are
// freed all the same (the per-test ledger check below).
TEST(MedianCorrel2d, FaultsInTheLibrary) {
    kt::Pack p;
    numkits_test::reset();
    struct Case {
        const char* name;
        const Anyval *a, *b;
    } cases[] = {
        // A NaN meets the window's ordering.
        {"medfilt1d", p.column({1, kNaN, 3}), p.scalar(3)},
        // Infinity times zero in the direct sums.
        {"correl2d", p.column({1, kInf, 3}), p.column({0, 1, 0})},
    };
    for (const Case& k : cases) {
        kt::Result r = p.call(k.name, {k.a, k.b});
        EXPECT_EQ(r.message(), "floating point error") << k.name;
        EXPECT_EQ(r.arg(), 0) << k.name;
        EXPECT_EQ(numkits_test::outstanding_blocks(), 0) << k.name;
    }
}

// Every nothrow new[] and every record or work block in turn fails: standard
// message 46 or the library's "out of memory", nothing left behind.
TEST(MedianCorrel2d, OutOfMemory) {
    kt::Pack p;
    std::mt19937 g(2);
    const Anyval* x = p.matrix(60, 2, random_matrix(g, 60, 2, 60));
    kt::oom_sweep(p, "medfilt1d", {x, p.scalar(9)}, /*std46=*/true);
    const Anyval* a = p.matrix(30, 20, random_matrix(g, 30, 20, 30));
    const Anyval* b = p.matrix(9, 7, random_matrix(g, 9, 7, 9));
    for (int method : {1, 2}) {
        numkits_test::correlate_method(method);
        kt::oom_sweep(p, "correl2d", {a, b}, /*std46=*/true);
    }
    numkits_test::correlate_method(0);
}

// The host fails to make the result or an error value: the call answers the
// host's failure, and the records and the result array are freed.
TEST(MedianCorrel2d, HostFailuresReleaseEverything) {
    for (ufn::Inject how : {ufn::Inject::ThrowText, ufn::Inject::ThrowError}) {
        kt::Pack p;
        const Anyval* x = p.column({4, 1, 3, 2});
        const char* want = how == ufn::Inject::ThrowText ? "host failure" : "host error";
        numkits_test::reset();
        p.host.inject_mk(1, how);
        kt::Result r = p.call("medfilt1d", {x, p.scalar(3)});
        EXPECT_EQ(r.message(), want);
        r = p.call("correl2d", {x, x});
        EXPECT_EQ(r.message(), want);
        p.host.inject_mk(0, ufn::Inject::None);
        EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
        // A library error whose error value the host fails to make.
        p.host.inject_mk_error(1, how);
        r = p.call("correl2d", {x, p.matrix(2, 0, {})});
        EXPECT_EQ(r.message(), want);
        p.host.inject_mk_error(0, ufn::Inject::None);
        EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
    }
}

// Both overloads of each function are exported under its own name.
TEST(MedianCorrel2d, OverloadsAreExported) {
    void* lib = dlopen(KALVO_LIB_DIR "/libkalvo_signal.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* symbol : {"_Z9medfilt1dP14UfnCallContextPK7aMatrixPK9aPureReal",
                               "_Z9medfilt1dP14UfnCallContextPK6AnyvalS3_",
                               "_Z8correl2dP14UfnCallContextPK7aMatrixS3_",
                               "_Z8correl2dP14UfnCallContextPK6AnyvalS3_"})
        EXPECT_NE(dlsym(lib, symbol), nullptr) << symbol;
    dlclose(lib);
}

}  // namespace
