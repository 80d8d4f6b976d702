// The numeric-utility library's time-frequency computations: the six
// time-lag kernels against their formulas summed directly (x read as 0
// outside, long double), the Choi-Williams normaliser in both its direct
// and its closed form, the discrete Fourier transform against the O(N^2)
// sum, and the refusals of records and values outside what they accept.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/numkits.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/lcg.h"
#include "tests/support/numkits_ledger.h"

namespace {

using LD = long double;
// The L suffix matters: without it the literal would be rounded to double before the long double
// sums use it.
constexpr LD kPi = 3.141592653589793238462643383279502884L;

// Deterministic data: an LCG in [-1, 1) plus a slow tone.
std::vector<double> signal(int n, unsigned seed) {
    std::vector<double> v(static_cast<size_t>(n));
    kt::Lcg g(seed);
    // One draw per sample, in order, so the same seed gives the same record and a shorter one is a
    // prefix of a longer one.
    for (int i = 0; i < n; ++i) v[size_t(i)] = g.symmetric() + std::sin(0.3 * i);
    return v;
}

// A record of rows x cols doubles holding v (column-major), freed on exit.
class Rec {
public:
    // Copies v only once matuniv_malloc has succeeded, and without a bounds or type check: v must
    // hold no more than rows x cols values and needs a UNIV_DOUBLE record. A refusal is kept in
    // code_ rather than thrown, so a test can look at it.
    Rec(int rows, int cols, int type = UNIV_DOUBLE, const std::vector<double>& v = {}) {
        code_ = matuniv_malloc(&r_, rows, cols, type);
        if (code_ == NUMKIT_OK)
            for (size_t i = 0; i < v.size(); ++i) static_cast<double*>(r_.data)[i] = v[i];
    }
    ~Rec() { matuniv_free(&r_); }
    _univ_mat* get() { return &r_; }
    _numkit_errcode code() const { return code_; }
    // Valid for double records only. With 4 rows, element (1, 2) is at 2 * 4 + 1 = 9.
    double at(int r, int c) const { return static_cast<const double*>(r_.data)[c * r_.rows + r]; }
    std::complex<double> cat(int r, int c) const {
        // Complex elements are pairs of doubles, real part first, hence the factor 2: with 4 rows,
        // (1, 2) is read from doubles 18 and 19.
        const double* d = static_cast<const double*>(r_.data) + 2 * (c * r_.rows + r);
        return {d[0], d[1]};
    }

private:
    // Zeroed before matuniv_malloc sees it, because the destructor passes it to matuniv_free even
    // when the allocation was refused.
    _univ_mat r_{};
    _numkit_errcode code_;
};

class TimefreqKernels : public kt::NumkitsLedgerTest {};

// The formulas, read straight off: x[k] is 0 outside 0 .. len - 1.
struct Direct {
    // A reference, not a copy: the vector has to outlive this object.
    const std::vector<double>& x;
    // The index stays signed until the range test has passed; a negative k cast to size_t first
    // would become a huge index.
    LD at(int64_t k) const { return k >= 0 && k < int64_t(x.size()) ? LD(x[size_t(k)]) : 0.0L; }
    // Zero as soon as either factor falls outside the signal: centre 2 at lag 3 needs x[5] and
    // x[-1].
    LD product(int64_t c, int64_t tau) const { return at(c + tau) * at(c - tau); }

    LD wigner(int tau, int64_t t) const { return product(t, tau); }
    LD marghill(int tau, int64_t t) const {
        return (at(t + tau) * at(t) + at(t) * at(t - tau)) / 2;
    }
    // Sums 2 tau + 1 products around t. Lag 1 at t = 5 gives x[5]x[3] + x[6]x[4] + x[7]x[5].
    LD cone(int tau, int64_t t) const {
        LD s = 0;
        for (int64_t u = -tau; u <= tau; ++u) s += product(t + u, tau);
        return s;
    }
    // The divisor is the full count of terms, even near the ends of the signal where some of them
    // are zero.
    LD bornjordan(int tau, int64_t t) const { return cone(tau, t) / (2 * tau + 1); }
    LD choiwill(int tau, int64_t t, double sigma) const {
        // Lag 0 has to leave here: the exponent below divides by tau squared, and with U = 0 it
        // would be 0 / 0.
        if (tau == 0) return at(t) * at(t);
        // Cuts the Gaussian where its exponent has reached -8: putting u = 4 tau sqrt(2 / sigma)
        // into sigma u^2 / (4 tau^2) gives 8. For sigma 1 and lag 1 this is 5.66, rounded up to U
        // = 6.
        const int64_t U = int64_t(std::ceil(4.0L * tau * std::sqrt(2.0L / sigma)));
        LD d = 0, s = 0;
        for (int64_t u = -U; u <= U; ++u) {
            const LD g = std::exp(-LD(sigma) * u * u / (4.0L * tau * tau));
            // Every weight counts, including those whose product lies outside the signal, so the
            // normaliser depends on the lag and sigma but not on t.
            d += g;
            s += g * product(t + u, tau);
        }
        return s / d;
    }
    LD custom(int tau, int64_t t, const std::vector<double>& K, int kr) const {
        // For an even kr the centre is the earlier of the two middle rows: kr = 4 gives c = 1 and
        // offsets -1, 0, 1, 2.
        const int c = (kr - 1) / 2;
        LD s = 0;
        for (int i = 0; i < kr; ++i) s += K[size_t(tau * kr + i)] * product(t + i - c, tau);
        return s;
    }
};

// Every element of R within tol (relative to the largest |R|) of want.
void expect_lags(const Rec& R, int L, int F, int step, const std::function<LD(int, int64_t)>& want,
                 const std::string& what, LD tol = 1e-15L) {
    // Starts just above zero so that the tolerance stays positive even when all expected values
    // are zero.
    LD top = 1e-300L;
    // A first pass finds the scale, since values made small by cancellation can only be held to
    // the size of the largest one.
    for (int j = 0; j < F; ++j)
        for (int tau = 0; tau < L; ++tau) top = std::max(top, std::fabs(want(tau, int64_t(j) * step)));
    // A failed ASSERT_NEAR returns from this helper only; the calling test goes on to its next
    // case.
    for (int j = 0; j < F; ++j)
        for (int tau = 0; tau < L; ++tau)
            ASSERT_NEAR(R.at(tau, j), double(want(tau, int64_t(j) * step)), double(tol * top))
                << what << " lag " << tau << " column " << j;
}

using NamedKernel = _numkit_errcode (*)(const _univ_mat*, int, UfnCallContext*, _univ_mat*);

TEST_F(TimefreqKernels, NamedKernelsFollowTheirFormulas) {
    // Pairs each kernel with the Direct member it must reproduce, so one loop runs all of them
    // over the same shapes.
    const struct {
        const char* name;
        NamedKernel kernel;
        LD (Direct::*formula)(int, int64_t) const;
    } kernels[] = {
        {"wigner", siguniv_timefreq_autocorrelate_wigner, &Direct::wigner},
        {"margeneau_hill", siguniv_timefreq_autocorrelate_margeneau_hill, &Direct::marghill},
        {"cone", siguniv_timefreq_autocorrelate_cone, &Direct::cone},
        {"born_jordan", siguniv_timefreq_autocorrelate_born_jordan, &Direct::bornjordan},
    };
    // Lags beyond half the signal, a step that divides len and one that
    // does not, a one-sample signal.
    const struct {
        int len, L, step;
    } shapes[] = {{40, 8, 1}, {41, 30, 3}, {64, 64, 7}, {1, 3, 1}, {9, 2, 9}};
    for (const auto& k : kernels)
        for (const auto& s : shapes) {
            const std::vector<double> x = signal(s.len, unsigned(s.len * 31 + s.L));
            // A partial last step gives no column: 41 samples at step 3 make 13 columns, the last
            // at t = 36.
            const int F = s.len / s.step;
            Rec ux(s.len, 1, UNIV_DOUBLE, x), uR(s.L, F);
            ASSERT_EQ(k.kernel(ux.get(), s.step, nullptr, uR.get()), NUMKIT_OK) << k.name;
            const Direct d{x};
            expect_lags(uR, s.L, F, s.step, [&](int tau, int64_t t) { return (d.*k.formula)(tau, t); },
                        std::string(k.name) + " len " + std::to_string(s.len));
        }
}

TEST_F(TimefreqKernels, ChoiWilliamsWeightsAreNormalisedGaussians) {
    const std::vector<double> x = signal(48, 5);
    // sigma = 1e-5 takes the closed-form normaliser (U above 4096 from lag
    // 2 on); 1e300 and infinity leave the centre weight only.
    for (double sigma : {1.0, 0.05, 10.0, 1e-5, 1e300, std::numeric_limits<double>::infinity()}) {
        for (int step : {1, 5}) {
            const int L = 7, F = 48 / step;
            Rec ux(48, 1, UNIV_DOUBLE, x), uR(L, F);
            ASSERT_EQ(siguniv_timefreq_autocorrelate_choi_williams(ux.get(), sigma, step, nullptr,
                                                                    uR.get()),
                      NUMKIT_OK);
            const Direct d{x};
            // The direct sum cannot serve for infinity: U becomes 0 and the exponent infinity
            // times 0, a NaN. With the centre weight alone, the normalised sum is just the Wigner
            // product.
            const bool centre_only = sigma > 1e299;
            expect_lags(uR, L, F, step,
                        [&](int tau, int64_t t) {
                            return centre_only ? d.wigner(tau, t) : d.choiwill(tau, t, sigma);
                        },
                        "sigma " + std::to_string(sigma), 1e-14L);
        }
    }
}

TEST_F(TimefreqKernels, CustomKernelWeighsEachLagByItsColumn) {
    const std::vector<double> x = signal(30, 9);
    // Odd and even row counts (the centre is (Kr - 1) / 2), one row, and
    // more rows than samples.
    for (int kr : {1, 4, 5, 45}) {
        const int L = 6, step = 2, F = 15;
        // These weights may be negative and do not add up to 1; the expected sum is not divided by
        // their total.
        const std::vector<double> K = signal(kr * L, unsigned(kr));
        Rec ux(30, 1, UNIV_DOUBLE, x), uK(kr, L, UNIV_DOUBLE, K), uR(L, F);
        ASSERT_EQ(siguniv_timefreq_autocorrelate_custom(ux.get(), step, uK.get(), nullptr, uR.get()),
                  NUMKIT_OK);
        const Direct d{x};
        expect_lags(uR, L, F, step, [&](int tau, int64_t t) { return d.custom(tau, t, K, kr); },
                    "Kr " + std::to_string(kr));
    }
}

TEST_F(TimefreqKernels, KernelsRefuseWhatTheyCannotRead) {
    // With 10 samples and step 2, ux, uR (4 lags, 5 columns) and uK (one column per lag) fit
    // together, so most calls below spoil a single argument.
    Rec ux(10, 1, UNIV_DOUBLE, signal(10, 1)), uR(4, 5), cx(10, 1, UNIV_COMPLEX), uK(3, 4),
        wrongK(3, 5), unmade(0, 1);
    ASSERT_EQ(unmade.code(), NUMKIT_BAD_DIMENSIONS);
    const NamedKernel named[] = {siguniv_timefreq_autocorrelate_wigner,
                                 siguniv_timefreq_autocorrelate_margeneau_hill,
                                 siguniv_timefreq_autocorrelate_cone,
                                 siguniv_timefreq_autocorrelate_born_jordan};
    for (NamedKernel k : named) {
        EXPECT_EQ(k(ux.get(), 0, nullptr, uR.get()), NUMKIT_BAD_ARGUMENT);
        // cx has the right shape, so this shows that a wrong element type is also reported as a
        // size mismatch.
        EXPECT_EQ(k(cx.get(), 2, nullptr, uR.get()), NUMKIT_SIZE_MISMATCH);
        EXPECT_EQ(k(ux.get(), 2, nullptr, unmade.get()), NUMKIT_SIZE_MISMATCH);
        EXPECT_EQ(k(nullptr, 2, nullptr, uR.get()), NUMKIT_SIZE_MISMATCH);
    }
    // NaN needs its own case: it compares false with everything, so a plain sigma <= 0 test would
    // let it through.
    for (double sigma : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(siguniv_timefreq_autocorrelate_choi_williams(ux.get(), sigma, 2, nullptr, uR.get()),
                  NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(siguniv_timefreq_autocorrelate_custom(ux.get(), 2, wrongK.get(), nullptr, uR.get()),
              NUMKIT_SIZE_MISMATCH);
    EXPECT_EQ(siguniv_timefreq_autocorrelate_custom(ux.get(), 2, cx.get(), nullptr, uR.get()),
              NUMKIT_SIZE_MISMATCH);
    EXPECT_EQ(siguniv_timefreq_autocorrelate_custom(ux.get(), 0, uK.get(), nullptr, uR.get()),
              NUMKIT_BAD_ARGUMENT);
}

TEST_F(TimefreqKernels, ChoiWilliamsReturnsItsWorkMemoryWhenRefused) {
    Rec ux(10, 1, UNIV_DOUBLE, signal(10, 1)), uR(4, 5);
    numkits_test::reset();
    // Armed after the records exist, so the failure falls on the kernel's own allocation and not
    // on theirs.
    numkits_test::fail_malloc_at(1);
    // EXPECT rather than ASSERT, so that a mismatch still reaches the call that sets the failure
    // back to 0.
    EXPECT_EQ(siguniv_timefreq_autocorrelate_choi_williams(ux.get(), 1.0, 2, nullptr, uR.get()),
              NUMKIT_OUT_OF_MEMORY);
    numkits_test::fail_malloc_at(0);
}

TEST_F(TimefreqKernels, TransformMatchesTheDirectSum) {
    // Odd and even lengths, a prime, one sample, several columns.
    const struct {
        int n, cols;
    } shapes[] = {{1, 3}, {2, 2}, {7, 4}, {8, 5}, {255, 3}, {256, 2}, {1009, 1}};
    for (const auto& s : shapes) {
        const std::vector<double> m = signal(s.n * s.cols, unsigned(s.n));
        Rec uM(s.n, s.cols, UNIV_DOUBLE, m), uF(s.n, s.cols, UNIV_COMPLEX);
        ASSERT_EQ(siguniv_transform_discrete_fourier(uM.get(), 0, nullptr, uF.get()), NUMKIT_OK);
        for (int j = 0; j < s.cols; ++j) {
            LD top = 0;
            // Fresh zeros for each column, since the terms are added in place.
            std::vector<std::complex<LD>> want(size_t(s.n));
            for (int k = 0; k < s.n; ++k) {
                // Reducing k n modulo N leaves the root of unity unchanged and keeps the angle
                // within one turn. For N = 1009 and k = n = 1008 the remainder is 1. The product
                // is formed in 64 bits.
                for (int n = 0; n < s.n; ++n)
                    want[size_t(k)] += LD(m[size_t(j * s.n + n)]) *
                                       std::polar(1.0L, -2 * kPi * LD((int64_t(k) * n) % s.n) / s.n);
                top = std::max(top, std::abs(want[size_t(k)]));
            }
            for (int k = 0; k < s.n; ++k) {
                ASSERT_NEAR(uF.cat(k, j).real(), double(want[size_t(k)].real()), double(1e-14L * top))
                    << s.n << " bin " << k << " column " << j;
                ASSERT_NEAR(uF.cat(k, j).imag(), double(want[size_t(k)].imag()), double(1e-14L * top))
                    << s.n << " bin " << k << " column " << j;
            }
        }
        // The input is left as it was.
        for (int i = 0; i < s.n * s.cols; ++i) ASSERT_EQ(uM.at(i % s.n, i / s.n), m[size_t(i)]);
    }
}

TEST_F(TimefreqKernels, TransformRefusesMismatchedRecords) {
    // uM and uF match; the other three each differ from uF in one respect: rows, columns or
    // element type.
    Rec uM(8, 2, UNIV_DOUBLE), uF(8, 2, UNIV_COMPLEX), shorter(7, 2, UNIV_COMPLEX),
        narrow(8, 1, UNIV_COMPLEX), real(8, 2, UNIV_DOUBLE);
    EXPECT_EQ(siguniv_transform_discrete_fourier(uM.get(), 1, nullptr, uF.get()), NUMKIT_BAD_ARGUMENT);
    EXPECT_EQ(siguniv_transform_discrete_fourier(uM.get(), 0, nullptr, shorter.get()),
              NUMKIT_SIZE_MISMATCH);
    EXPECT_EQ(siguniv_transform_discrete_fourier(uM.get(), 0, nullptr, narrow.get()),
              NUMKIT_SIZE_MISMATCH);
    EXPECT_EQ(siguniv_transform_discrete_fourier(uM.get(), 0, nullptr, real.get()),
              NUMKIT_SIZE_MISMATCH);
    // uF fits as the result, but here it is also the input, where a complex record is not
    // accepted.
    EXPECT_EQ(siguniv_transform_discrete_fourier(uF.get(), 0, nullptr, uF.get()),
              NUMKIT_SIZE_MISMATCH);
}

TEST_F(TimefreqKernels, BadArgumentTranslatesToInvalidArgument) {
    // The library's code is not itself an index into the message table; numkit_err_translate
    // supplies that.
    EXPECT_STREQ(kvd_std_error_messages[numkit_err_translate(NUMKIT_BAD_ARGUMENT)],
                 "invalid argument");
}

}  // namespace
