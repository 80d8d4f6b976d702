// timecorr and timefreq: the lag matrix of each named kernel and of a
// kernel matrix as the library computes it, the distribution against a
// direct cosine sum over the even extension of the lags, the check order
// and argument positions of every overload (index rewriting of the custom
// form included), and that records, the lag matrix and an unfinished
// result are released on every path: allocation failure, host failure,
// floating-point faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "functions/timefreq/timefreq_engine.h"
#include "functions/timefreq/timefreq_overloads.h"
#include "host/numkits.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/pack_call.h"

namespace {

using LD = long double;
// Long double reference constant: the direct sums below carry more precision than the double
// results on this platform's 80-bit type, so their own rounding stays well under the 1e-14
// tolerances.
constexpr LD kPi = 3.141592653589793238462643383279502884L;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// n values uniform in [-1, 1), repeatable for a seed.
std::vector<double> signal(int n, unsigned seed) {
    // The engine is local, so a call depends on nothing but n and seed. Tests use this to build
    // equal data twice: signal(20, 1) gives the same 20 values wherever it appears.
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(n));
    for (double& e : v) e = u(g);
    return v;
}

// The library's lag matrix for x under a kernel, L x F column-major.
std::vector<double> library_lags(const std::vector<double>& x, const std::string& name, int L,
                                 int step, double sigma, const std::vector<double>& K = {}) {
    // Integer division drops an incomplete last step: 20 samples give 10 columns at step 2 and 6
    // at step 3. A step above len would make F zero, so callers keep step at or below len.
    const int len = int(x.size()), F = len / step;
    // The records start zeroed because uK gets storage in the "custom" branch alone, yet goes to
    // matuniv_free at the end whichever kernel ran.
    _univ_mat ux{}, uR{}, uK{};
    EXPECT_EQ(matuniv_malloc(&ux, len, 1, UNIV_DOUBLE), NUMKIT_OK);
    EXPECT_EQ(matuniv_malloc(&uR, L, F, UNIV_DOUBLE), NUMKIT_OK);
    std::copy(x.begin(), x.end(), static_cast<double*>(ux.data));
    // The name must be one of the six spellings tested below. Another name calls no kernel and
    // leaves e at NUMKIT_OK, so the check further down would not notice it.
    _numkit_errcode e = NUMKIT_OK;
    if (name == "wigner") e = siguniv_timefreq_autocorrelate_wigner(&ux, step, nullptr, &uR);
    if (name == "cone") e = siguniv_timefreq_autocorrelate_cone(&ux, step, nullptr, &uR);
    if (name == "marghill") e = siguniv_timefreq_autocorrelate_margeneau_hill(&ux, step, nullptr, &uR);
    if (name == "bornjordan") e = siguniv_timefreq_autocorrelate_born_jordan(&ux, step, nullptr, &uR);
    if (name == "choiwill")
        e = siguniv_timefreq_autocorrelate_choi_williams(&ux, sigma, step, nullptr, &uR);
    if (name == "custom") {
        // K is column-major with one column per lag, so its row count follows from its size: 12
        // values with L = 3 make a 4 x 3 kernel.
        EXPECT_EQ(matuniv_malloc(&uK, int(K.size()) / L, L, UNIV_DOUBLE), NUMKIT_OK);
        std::copy(K.begin(), K.end(), static_cast<double*>(uK.data));
        e = siguniv_timefreq_autocorrelate_custom(&ux, step, &uK, nullptr, &uR);
    }
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a vector cannot do. After a failure the code therefore still runs on and frees the
    // records.
    EXPECT_EQ(e, NUMKIT_OK) << name;
    const double* r = static_cast<const double*>(uR.data);
    // The lags are copied into a vector before uR is freed, so the returned data does not depend
    // on the record.
    std::vector<double> out(r, r + size_t(L) * size_t(F));
    matuniv_free(&ux);
    matuniv_free(&uR);
    matuniv_free(&uK);
    return out;
}

// (1 / N) Re sum over n of M(n) exp(-2 pi i k n / N) for the column
// `mirrored` of the lag column R (lags 0 .. L - 1), by direct sums.
std::vector<LD> distribution_column(const std::vector<LD>& mirrored) {
    const size_t N = mirrored.size();
    std::vector<LD> out(N);
    for (size_t k = 0; k < N; ++k) {
        LD s = 0;
        // k * n is reduced modulo N first, which keeps the angle below one turn and the cosine
        // accurate: for N = 31, k = n = 30 the product 900 becomes 1. A cosine sum is enough
        // because the input is real and even, M(n) = M(N - n), so the sine terms cancel in pairs.
        for (size_t n = 0; n < N; ++n) s += mirrored[n] * std::cos(2 * kPi * LD((k * n) % N) / N);
        out[k] = s / N;
    }
    return out;
}

// Lags R0 .. R(L-1) extended to N rows: [R0 .. R(L-1), (0 when N = 2L),
// R(L-1) .. R1].
std::vector<LD> extend(const double* R, int L, int N) {
    // The zero fill matters for even N: with N = 8 and L = 4 neither loop writes row 4, and it
    // must stay zero.
    std::vector<LD> m(size_t(N), 0.0L);
    for (int r = 0; r < L && r < N; ++r) m[size_t(r)] = R[r];
    // k starts at 1 because R0 has no mirror image; N - 0 would lie past the end. The bound on N -
    // k keeps the mirrored half from overwriting the direct one. For N = 7, L = 4 the rows written
    // are 6, 5 and 4; for N = 8 they are 7, 6 and 5.
    for (int k = 1; k < L; ++k)
        if (N - k >= L) m[size_t(N - k)] = R[k];
    return m;
}

// Fixture of the tests below: one Pack per test for calls by name, plus a balance check on the
// library's records, which Pack's own matrix check does not count.
class Timefreq : public testing::Test {
protected:
    // The failure setting and the block count belong to numkits_test, not to the fixture object,
    // so a new fixture alone would not clear what an earlier test left there.
    void SetUp() override {
        numkits_test::fail_malloc_at(0);
        numkits_test::reset();
    }
    // Also covers records taken outside call(), such as those of library_lags and of the tests
    // that use the library or the overloads directly.
    void TearDown() override { EXPECT_EQ(numkits_test::outstanding_blocks(), 0); }

    // Every call also checks that no record is left behind.
    kt::Result call(const char* f, const std::vector<const Anyval*>& args) {
        // The count is taken right after the call, so a leak is reported with the function that
        // caused it. It must be zero beforehand too: a test holding a record of its own across
        // call() would fail here.
        kt::Result r = p.call(f, args);
        EXPECT_EQ(numkits_test::outstanding_blocks(), 0) << f << ": records not freed";
        return r;
    }
    const Anyval* s(double re, double im = 0.0) { return p.scalar(re, im); }
    const Anyval* str(const char* t) { return p.string(t); }

    kt::Pack p;
};

// The comparison is exact, without a tolerance: timecorr must return the very doubles that the
// library gives for the same signal, lag count, step and sigma.
TEST_F(Timefreq, LagMatricesAreTheLibrarysForEveryName) {
    const std::vector<double> x = signal(20, 3);
    const Anyval* col = p.column(x);
    for (const char* name : {"wigner", "cone", "marghill", "bornjordan", "choiwill"})
        for (int step : {2, 3}) {
            SCOPED_TRACE(std::string(name) + " step " + std::to_string(step));
            kt::Result r = call("timecorr", {col, str(name), s(8), s(step), s(0.5)});
            ASSERT_TRUE(r.is_matrix()) << r.message();
            ASSERT_EQ(r.rows(), 8);
            ASSERT_EQ(r.cols(), 20 / step);
            EXPECT_FALSE(r.has_im());
            const std::vector<double> want = library_lags(x, name, 8, step, 0.5);
            // want is column-major with the lag running fastest, so lag 3 of column 2 is element 2
            // * 8 + 3 = 19.
            for (int j = 0; j < r.cols(); ++j)
                for (int tau = 0; tau < 8; ++tau) ASSERT_EQ(r.re(tau, j), want[size_t(j * 8 + tau)]);
        }
    // Four arguments: sigma 1.0, used by "choiwill" only.
    EXPECT_EQ(kt::snapshot(call("timecorr", {col, str("choiwill"), s(8), s(2)}).value),
              kt::snapshot(call("timecorr", {col, str("choiwill"), s(8), s(2), s(1.0)}).value));
    // Without this inequality the equality above would also hold if sigma were ignored. Together
    // they show that sigma reaches the kernel and that its default is 1.0.
    EXPECT_NE(kt::snapshot(call("timecorr", {col, str("choiwill"), s(8), s(2)}).value),
              kt::snapshot(call("timecorr", {col, str("choiwill"), s(8), s(2), s(0.5)}).value));
    EXPECT_EQ(kt::snapshot(call("timecorr", {col, str("wigner"), s(8), s(2)}).value),
              kt::snapshot(call("timecorr", {col, str("wigner"), s(8), s(2), s(7.0)}).value));
}

TEST_F(Timefreq, KernelMatrixGivesOneRowPerColumn) {
    const std::vector<double> x = signal(20, 4);
    const std::vector<double> K = signal(12, 5);   // 4 x 3
    // This form takes no lag count: argument 3 is the step, and the 3 columns of K become the 3
    // lag rows. The 10 columns are 20 samples over step 2.
    kt::Result r = call("timecorr", {p.column(x), str("custom"), s(2), p.matrix(4, 3, K)});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    ASSERT_EQ(r.rows(), 3);
    ASSERT_EQ(r.cols(), 10);
    // The 1.0 merely fills the sigma parameter; the "custom" branch of library_lags does not read
    // it.
    const std::vector<double> want = library_lags(x, "custom", 3, 2, 1.0, K);
    for (int j = 0; j < 10; ++j)
        for (int tau = 0; tau < 3; ++tau) ASSERT_EQ(r.re(tau, j), want[size_t(j * 3 + tau)]);
    // K read through its leading dimension: the gaps hold NaN.
    std::vector<double> padded(6 * 3, kNaN);
    // Element (i, c) moves from c * 4 + i to c * 6 + i, leaving rows 4 and 5 of each column as
    // NaN. A read that ignored the leading dimension would pick one up, and the result could not
    // compare equal, since NaN differs even from itself.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i) padded[size_t(c * 6 + i)] = K[size_t(c * 4 + i)];
    EXPECT_EQ(kt::snapshot(call("timecorr", {p.column(x), str("custom"), s(2),
                                         p.matrix(4, 3, padded, {}, 6)})
                           .value),
              kt::snapshot(r.value));
}

// The reference is built from timecorr's own lags, so this test judges the mirroring, the
// transform and the 1 / N scaling; wrong lag values are the business of the two tests above.
TEST_F(Timefreq, DistributionIsTheScaledTransformOfTheMirroredLags) {
    const std::vector<double> x = signal(20, 6);
    const Anyval* col = p.column(x);
    // N = 8: [R0 R1 R2 R3 0 R3 R2 R1]; N = 7: [R0 R1 R2 R3 R3 R2 R1].
    for (const char* name : {"wigner", "choiwill", "cone"})
        for (int N : {8, 7, 3, 31}) {
            SCOPED_TRACE(std::string(name) + " nfft " + std::to_string(N));
            // The lag count that goes with an FFT length: 8 and 7 both give 4, 3 gives 2 (the
            // fewest lags accepted) and 31 gives 16. Asking timecorr for another count would
            // compare against different lags.
            const int L = (N + 1) / 2;
            kt::Result lags = call("timecorr", {col, str(name), s(L), s(2)});
            ASSERT_TRUE(lags.is_matrix()) << lags.message();
            std::vector<std::vector<double>> cols;
            // The lag columns are copied out before timefreq is called, because a Result is
            // readable just until the next call of the same Pack.
            for (int j = 0; j < 10; ++j) cols.push_back(lags.re_column(j));
            kt::Result r = call("timefreq", {col, str(name), s(N), s(2)});
            ASSERT_TRUE(r.is_matrix()) << r.message();
            ASSERT_EQ(r.rows(), N);
            ASSERT_EQ(r.cols(), 10);
            EXPECT_FALSE(r.has_im());
            for (int j = 0; j < 10; ++j) {
                const std::vector<LD> want = distribution_column(extend(cols[size_t(j)].data(), L, N));
                // The tolerance scales with the largest bin of the column, not with each bin: a
                // bin near zero comes from cancelling large terms and keeps their rounding error.
                // With a peak of 2 the margin is 2e-14. The tiny start value keeps the margin
                // above zero for a column of zeros.
                LD top = 1e-300L;
                for (LD v : want) top = std::max(top, std::fabs(v));
                for (int k = 0; k < N; ++k)
                    ASSERT_NEAR(r.re(k, j), double(want[size_t(k)]), double(1e-14L * top))
                        << "bin " << k << " column " << j;
            }
        }
    // Kernel matrix: N = 2 Kc, [R0 R1 R2 0 R2 R1] / 6.
    const std::vector<double> K = signal(12, 7);
    // The same arguments go to both functions here, as neither takes a length: 3 kernel columns
    // give 3 lags and an FFT length of 6.
    kt::Result lags = call("timecorr", {col, str("custom"), s(2), p.matrix(4, 3, K)});
    kt::Result r = call("timefreq", {col, str("custom"), s(2), p.matrix(4, 3, K)});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    ASSERT_EQ(r.rows(), 6);
    ASSERT_EQ(r.cols(), 10);
    for (int j = 0; j < 10; ++j) {
        const std::vector<LD> want = distribution_column(extend(lags.re_column(j).data(), 3, 6));
        for (int k = 0; k < 6; ++k) ASSERT_NEAR(r.re(k, j), double(want[size_t(k)]), 1e-14);
    }
}

TEST_F(Timefreq, MirrorWithoutARealArrayUsesTheElementStores) {
    // R 3 x 2 with ld 4; M 6 x 2 without arrays (size word 6 * 2 * 8).
    std::vector<double> re = {1, 2, 3, kNaN, 4, 5, 6, kNaN};
    // The size word is 4 * 2 * 8 = 64 bytes, padding included. The NaN in the fourth row of each
    // column lies outside the 3 rows, so it must not turn up in the mirrored result.
    aMatrix R{TAG_MATRIX, 4, 64, 0, re.data(), nullptr, 3, 2, 0, 0};
    aMatrix M{TAG_MATRIX, 6, 96, 0, nullptr, nullptr, 6, 2, 0, 0};
    ASSERT_TRUE(pack::mirror_lag_columns(&R, &M));
    ASSERT_NE(M.re, nullptr);
    // Each column of three lags fills six rows: 1 2 3 directly, a zero in row 3, then 3 and 2
    // backwards; lag 0 is not repeated.
    const std::vector<double> want = {1, 2, 3, 0, 3, 2, 4, 5, 6, 0, 6, 5};
    EXPECT_EQ(std::vector<double>(M.re, M.re + 12), want);
    // The plain writes of a matrix with its array give the same.
    std::vector<double> out(12, -1.0);
    // The buffer starts at -1, so the zeros in elements 3 and 9 must really be written; a skipped
    // store would show.
    aMatrix M2{TAG_MATRIX, 6, 96, 0, out.data(), nullptr, 6, 2, 0, 0};
    ASSERT_TRUE(pack::mirror_lag_columns(&R, &M2));
    EXPECT_EQ(out, want);
    // The array was made inside mirror_lag_columns and M is a plain local, so the test has to free
    // it. M2 points into a vector and needs nothing.
    delete[] M.re;
}

// An argument index of 0 means that the error names no argument. The index also tells the
// overloads apart: "custom" without a kernel is blamed on argument 4 in the four-argument call,
// where K belongs, but on argument 2 in the five-argument call, which has no place for K.
TEST_F(Timefreq, TimecorrChecksInOrder) {
    const Anyval* x = p.column(signal(20, 1));
    const Anyval* K = p.matrix(4, 3, signal(12, 2));
    const Anyval* other8 = p.other(8);
    // Same shape and data as x, so the nested flag is the sole reason for refusal. The -1 is the
    // default leading dimension, spelled out because the flags follow it.
    const Anyval* nested = p.matrix(20, 1, signal(20, 1), {}, -1, MATRIX_NESTED);
    const kt::ErrorRow cases[] = {
        // Counts.
        {{x, str("wigner"), s(8)}, "too few arguments", 0},
        {{x, str("wigner"), s(8), s(2), s(1), s(1)}, "too many arguments", 0},
        // Kinds: tags 8, 4, 16 first, at any position.
        {{s(1), str("wigner"), s(8), p.other(16)}, "argument of an unsupported kind", 4},
        {{p.other(4), str("wigner"), s(8), s(2), s(1)}, "argument of an unsupported kind", 1},
        {{x, str("wigner"), s(8), s(2), other8}, "argument of an unsupported kind", 5},
        {{str("x"), str("wigner"), s(8), s(2)}, "must be a matrix", 1},
        {{x, s(1), s(8), s(2)}, "must be a string", 2},
        {{x, str("wigner"), x, s(2)}, "must be a scalar", 3},
        {{x, str("wigner"), s(8), x, s(1)}, "must be a scalar", 4},
        {{x, str("wigner"), s(8), s(2), x}, "must be a scalar", 5},
        {{x, str("wigner"), s(8), str("2")}, "must be a scalar or a matrix", 4},
        // The named form.
        {{p.column({1, 2, 3}, {0, 1, 0}), str("wigner"), s(8), s(2)}, "must be a real column vector", 1},
        {{p.matrix(10, 2, signal(20, 1)), str("wigner"), s(8), s(2)}, "must be a real column vector", 1},
        {{p.matrix(20, 1, signal(20, 1), {}, -1, MATRIX_NESTED), str("wigner"), s(8), s(2)},
         "must not contain nested arrays", 1},
        {{x, str("cone"), s(2.5), s(1)}, "must be an integer of at least 1", 3},
        {{x, str("cone"), s(-2), s(1)}, "must be positive", 3},
        {{x, str("cone"), s(1), s(1)}, "FFT length too short or not enough lags", 3},
        {{x, str("cone"), s(8), s(0)}, "must be an integer of at least 1", 4},
        {{x, str("cone"), s(8), s(1.5)}, "must be an integer of at least 1", 4},
        {{x, str("cone"), s(8), s(2), s(1, 2)}, "must be a real scalar", 5},
        {{x, str("cone"), s(8), s(2), s(0)}, "must be positive", 5},
        {{x, str("cone"), s(8), s(2), s(-1)}, "must be positive", 5},
        {{x, str("custom"), s(8), s(2), s(1)}, "Missing time-frequency kernel", 2},
        {{x, str("Wigner"), s(8), s(2)}, "Unknown time-frequency distribution", 2},
        {{x, str("wigner "), s(8), s(2)}, "Unknown time-frequency distribution", 2},
        {{x, str("choi"), s(8), s(2)}, "Unknown time-frequency distribution", 2},
        // A matrix where a named kernel takes its step.
        {{x, str("wigner"), s(8), K}, "must be a scalar", 4},
        // The kernel-matrix form: step is argument 3, K argument 4.
        {{x, str("custom"), s(2), s(5)}, "Missing time-frequency kernel", 4},
        {{p.column({1, 2}, {0, 0.5}), str("custom"), s(2), K}, "must be a real column vector", 1},
        {{x, str("custom"), s(0), K}, "must be an integer of at least 1", 3},
        {{x, str("custom"), s(2), p.matrix(4, 3, signal(12, 2), std::vector<double>(12, 0.0))},
         "must not have an imaginary part", 4},
        {{x, str("custom"), s(2), p.matrix(4, 3, signal(12, 2), {}, -1, MATRIX_NESTED)},
         "must not contain nested arrays", 4},
        {{x, str("custom"), s(2), p.matrix(5, 1, signal(5, 2))}, "must have at least 2 elements", 4},
        // The library's refusals: no column (step above len), a record
        // too large, no row of x.
        {{x, str("wigner"), s(8), s(21)}, "matrix dimensions must be at least 1", 0},
        {{x, str("custom"), s(3e9), K}, "matrix dimensions must be at least 1", 0},
        {{x, str("wigner"), s(1e300), s(2)}, "out of memory", 0},
        {{x, str("wigner"), s(3e9), s(2)}, "out of memory", 0},
        {{p.matrix(0, 1, {}), str("wigner"), s(8), s(1)}, "matrix sizes do not match", 0},
        {{x, str("custom"), s(2), p.matrix(0, 3, {})}, "matrix dimensions must be at least 1", 0},
        // An ordered comparison with a NaN faults.
        {{x, str("cone"), s(8), s(2), s(kNaN)}, "floating point error", 0},
        {{p.column({1, 2, 3}, {0, kNaN, 0}), str("wigner"), s(2), s(1)}, "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{str("x"), s(1), s(8), s(2)}, "must be a matrix", 1},
        {{x, s(1), x, s(2)}, "must be a string", 2},
        {{x, str("wigner"), x, x, s(1)}, "must be a scalar", 3},
        {{x, str("wigner"), s(8), x, x}, "must be a scalar", 4},
        {{x, str("wigner"), x, str("2")}, "must be a scalar", 3},
        {{p.matrix(10, 2, signal(20, 1)), str("wigner"), s(8), str("2")},
         "must be a scalar or a matrix", 4},
        {{nested, str("custom"), s(2), s(5)}, "Missing time-frequency kernel", 4},
        {{nested, str("cone"), s(2.5), s(1)}, "must not contain nested arrays", 1},
        {{x, str("cone"), s(1), s(0)}, "FFT length too short or not enough lags", 3},
        {{x, str("cone"), s(8), s(0), s(1, 2)}, "must be an integer of at least 1", 4},
        {{x, str("custom"), s(8), s(2), s(0)}, "must be positive", 5},
        {{x, str("custom"), s(8), s(21), s(1)}, "Missing time-frequency kernel", 2},
        {{x, str("choi"), s(8), s(21)}, "matrix dimensions must be at least 1", 0},
        {{nested, str("custom"), s(0), K}, "must not contain nested arrays", 1},
        {{x, str("custom"), s(0), p.matrix(4, 3, signal(12, 2), std::vector<double>(12, 0.0))},
         "must be an integer of at least 1", 3},
        {{x, str("custom"), s(3e9), p.matrix(5, 1, signal(5, 2))}, "must have at least 2 elements", 4},
    };
    kt::expect_errors(p, "timecorr", cases);
    // sigma 0.5 is tested and then unused by "wigner".
    EXPECT_TRUE(call("timecorr", {x, str("wigner"), s(8), s(2), s(0.5)}).is_matrix());
    // 20 samples at step 3 give 6 columns; the last two samples do not complete a step.
    EXPECT_EQ(call("timecorr", {x, str("wigner"), s(8), s(3)}).cols(), 6);
}

// Argument 3 is an FFT length here, not a lag count. Lengths 0 and 2 halve to 0 and 1 lags and are
// refused as too short, while -1 is caught earlier as not positive. The last row shows the order:
// a bad sigma is answered before a length that is too short, unlike in timecorr.
TEST_F(Timefreq, TimefreqChecksInOrder) {
    const Anyval* x = p.column(signal(20, 1));
    const Anyval* K = p.matrix(4, 3, signal(12, 2));
    const Anyval* nested = p.matrix(20, 1, signal(20, 1), {}, -1, MATRIX_NESTED);
    const kt::ErrorRow cases[] = {
        {{x}, "too few arguments", 0},
        {{x, str("wigner"), s(8), s(2), s(1), s(1)}, "too many arguments", 0},
        {{x, str("wigner"), s(8), p.other(4)}, "argument of an unsupported kind", 4},
        {{s(3), str("wigner"), s(8), s(2)}, "must be a matrix", 1},
        {{x, str("wigner"), s(8), s(2), x}, "must be a scalar", 5},
        {{p.matrix(10, 2, signal(20, 1)), str("wigner"), s(8), s(2)}, "must be a real column vector", 1},
        {{x, str("wigner"), s(8.5), s(2)}, "must be an integer of at least 1", 3},
        {{x, str("wigner"), s(-1), s(2)}, "must be positive", 3},
        {{x, str("wigner"), s(8), s(0.5)}, "must be an integer of at least 1", 4},
        {{x, str("wigner"), s(8), s(2), s(1, 1)}, "must be a real scalar", 5},
        {{x, str("wigner"), s(8), s(2), s(-1)}, "must be positive", 5},
        // From timecorr, whose numbering is the same.
        {{x, str("wigner"), s(2), s(1)}, "FFT length too short or not enough lags", 3},
        {{x, str("wigner"), s(0), s(1)}, "FFT length too short or not enough lags", 3},
        {{x, str("wigner"), s(8), s(0)}, "must be an integer of at least 1", 4},
        {{x, str("custom"), s(8), s(2), s(1)}, "Missing time-frequency kernel", 2},
        {{x, str("marghil"), s(8), s(2)}, "Unknown time-frequency distribution", 2},
        {{x, str("wigner"), s(8), K}, "must be a scalar", 4},
        {{x, str("custom"), s(8), s(2)}, "Missing time-frequency kernel", 4},
        {{x, str("custom"), s(0), K}, "must be an integer of at least 1", 3},
        {{x, str("custom"), s(2), p.matrix(4, 1, signal(4, 2))}, "must have at least 2 elements", 4},
        {{x, str("wigner"), s(8), s(40)}, "matrix dimensions must be at least 1", 0},
        {{x, str("wigner"), s(1e300), s(2)}, "out of memory", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{nested, str("wigner"), s(8.5), s(2)}, "must not contain nested arrays", 1},
        {{x, str("wigner"), s(-1), s(0.5)}, "must be positive", 3},
        {{x, str("wigner"), s(8), s(0.5), s(1, 1)}, "must be an integer of at least 1", 4},
        {{x, str("wigner"), s(2), s(1), s(-1)}, "must be positive", 5},
    };
    kt::expect_errors(p, "timefreq", cases);
    // Length 3 is the smallest accepted, giving (3 + 1) / 2 = 2 lags.
    EXPECT_TRUE(call("timefreq", {x, str("bornjordan"), s(3), s(1)}).is_matrix());
}

TEST_F(Timefreq, TypedOverloadsNumberTheirOwnArguments) {
    // Called directly, the kernel-matrix form names step 2 and K 3; the
    // four-argument overload rewrites them to 3 and 4.
    const Anyval* x = p.column(signal(20, 1));
    // One column means one lag, which is below the minimum of 2, so calls with K1 end in an error
    // naming the kernel.
    const Anyval* K1 = p.matrix(4, 1, signal(4, 2));
    // These static casts check nothing at run time. They hold because x was built as a real
    // column, K1 as a real matrix and the scalars without an imaginary part.
    const auto* xv = static_cast<const aRealVec*>(as_matrix(x));
    const auto* k1 = static_cast<const aRealMatrix*>(as_matrix(K1));
    const auto* two = static_cast<const aPureReal*>(as_scalar(s(2)));
    const auto* zero = static_cast<const aPureReal*>(as_scalar(s(0)));
    const Anyval *wigner = str("wigner"), *custom = str("custom"), *eight = s(8), *one = s(1);
    UfnCallContext* c = p.host.context();
    // The typed overloads bypass Pack::call, so the test opens and closes the host's bookkeeping
    // itself to get the leak count.
    p.host.begin();
    aMatrix* e1 = timecorr(c, xv, two, k1);
    aMatrix* e2 = timefreq(c, xv, zero, k1);
    EXPECT_EQ(p.host.finish(nullptr).leaked, 0);
    // An error comes back through the aMatrix* return type, so it has to be viewed as a host value
    // before its argument index and message can be read.
    EXPECT_EQ(ufn::error_arg(as_any(e1)), 3);
    EXPECT_STREQ(ufn::error_message(as_any(e1)), "must have at least 2 elements");
    EXPECT_EQ(ufn::error_arg(as_any(e2)), 2);
    // The host-value overloads are entry functions of their own.
    const Anyval* step = as_any(static_cast<const aComplex*>(two));
    Anyval* r4 = timecorr(c, x, wigner, eight, step);
    Anyval* r5 = timefreq(c, x, wigner, eight, step, one);
    // The 4 is the number of host values that follow. K1 stands fourth in this list, after the
    // name, so the index is 4 where the typed call reported 3.
    Anyval* rv = timefreq(c, 4, x, custom, step, K1);
    EXPECT_EQ(r4->tag, TAG_MATRIX);
    EXPECT_EQ(r5->tag, TAG_MATRIX);
    EXPECT_EQ(ufn::error_arg(rv), 4);
    // These results were obtained without Pack::call, so the test releases the two matrices
    // itself.
    c->services->releaseValue(&r4);
    c->services->releaseValue(&r5);
}

// The three sweeps cover the named form with the default sigma, the named form with sigma given,
// and the kernel-matrix form.
TEST_F(Timefreq, OutOfMemoryReleasesEverything) {
    const Anyval* x = p.column(signal(24, 8));
    const Anyval* K = p.matrix(3, 4, signal(12, 9));
    for (const char* f : {"timecorr", "timefreq"}) {
        SCOPED_TRACE(f);
        kt::oom_sweep(p, f, {x, str("wigner"), s(8), s(2)}, true);
        kt::oom_sweep(p, f, {x, str("choiwill"), s(8), s(3), s(0.7)}, true);
        kt::oom_sweep(p, f, {x, str("custom"), s(2), K}, true);
    }
}

TEST_F(Timefreq, HostFailuresReleaseEverything) {
    const Anyval* x = p.column(signal(24, 8));
    const Anyval* K = p.matrix(3, 4, signal(12, 9));
    const std::vector<std::vector<const Anyval*>> calls = {
        {x, str("wigner"), s(8), s(2)}, {x, str("custom"), s(2), K}};
    for (const char* f : {"timecorr", "timefreq"})
        for (const auto& args : calls)
            for (ufn::Inject how : {ufn::Inject::ThrowText, ufn::Inject::ThrowError}) {
                // Each matrix made, each scalar made, then each error value.
                for (int k = 1;; ++k) {
                    p.host.inject_mk(k, how);
                    kt::Result r = call(f, args);
                    // The injection is switched off straight after the call, so that a count not
                    // yet reached cannot strike a later one.
                    p.host.inject_mk(0, ufn::Inject::None);
                    // A matrix as the answer means k has passed the last matrix the call makes, so
                    // each earlier one has failed once. The bound of 10 stops the loop if the call
                    // never succeeds.
                    if (r.is_matrix()) break;
                    ASSERT_LT(k, 10) << f;
                }
                for (int k = 1; k <= 2; ++k) {
                    // The result is ignored on purpose, since a call making fewer than k scalars
                    // simply succeeds. What counts are the leak checks made on each call.
                    p.host.inject_alloc_scalar(k, how);
                    call(f, args);
                    p.host.inject_alloc_scalar(0, ufn::Inject::None);
                }
                p.host.inject_mk_error(1, how);
                // An unknown name forces the function to make an error value, which is the step
                // set to fail here.
                call(f, {x, str("nope"), s(8), s(2)});
                p.host.inject_mk_error(0, ufn::Inject::None);
            }
}

TEST_F(Timefreq, FaultsReleaseTheLagMatrixAndTheResult) {
    // 1e200^2 overflows in the kernel; inf * 0 is invalid; a signal whose
    // lag products are finite but whose transform sums overflow faults
    // after the lag matrix and M exist.
    const Anyval* big = p.column({1e200, 1e200, 1e200, 1e200});
    const Anyval* infs = p.column({kInf, 0, 0, 0, 0});
    // 1.2e154 squared is 1.44e308, still below the double limit of about 1.8e308, but the sum of
    // two such products is 2.88e308 and overflows.
    const Anyval* edge = p.column(std::vector<double>(64, 1.2e154));
    for (const char* f : {"timecorr", "timefreq"}) {
        kt::expect_error(call(f, {big, str("wigner"), s(4), s(1)}), "overflow", 0);
        kt::expect_error(call(f, {infs, str("cone"), s(4), s(1)}), "floating point error", 0);
    }
    // This success shows that the lags themselves stay finite, so the overflow below must arise
    // later, in timefreq's transform. The 32 lags are those of FFT length 64.
    ASSERT_TRUE(call("timecorr", {edge, str("wigner"), s(32), s(1)}).is_matrix());
    kt::expect_error(call("timefreq", {edge, str("wigner"), s(64), s(1)}), "overflow", 0);
}

TEST_F(Timefreq, ReusedRecordsStartZeroed) {
    // A large block given back and taken again is cleared for a record.
    _univ_mat a{}, b{};
    ASSERT_EQ(matuniv_malloc(&a, 512, 256, UNIV_DOUBLE), NUMKIT_OK);
    // The block is filled with a nonzero value so that stale contents would be visible. The second
    // record needs 128000 doubles against 131072 here, so the freed block is big enough to serve
    // it.
    std::fill_n(static_cast<double*>(a.data), 512 * 256, 7.0);
    matuniv_free(&a);
    ASSERT_EQ(matuniv_malloc(&b, 500, 256, UNIV_DOUBLE), NUMKIT_OK);
    const double* d = static_cast<const double*>(b.data);
    // The whole record is counted, not a sample. The check holds whether or not the allocator
    // hands back the same block.
    EXPECT_EQ(std::count(d, d + 500 * 256, 0.0), 500 * 256);
    matuniv_free(&b);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

}  // namespace
