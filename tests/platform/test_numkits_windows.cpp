// The numeric-utility library's raised-cosine taper: its shape against the
// formula, the rectangle and the Hann window at the ends of the fraction's
// range, refusals of a bad record or fraction, and the translation of its
// codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/numkits.h"

namespace {

// The taper is filled into a one-column record owned by the fixture and compared sample by sample
// with a long double formula. Each case allocates through make, runs the window function on m and
// frees m before the next allocation. TearDown frees m again, so the tests rely on a freed record
// being accepted by matuniv_free a second time.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

class TaperRecord : public ::testing::Test {
protected:
    void TearDown() override { matuniv_free(&m); }
    // EXPECT_EQ is used because ASSERT_EQ cannot return from a function with a result. The pointer
    // is good only until m is freed.
    double* make(int n) {
        EXPECT_EQ(matuniv_malloc(&m, n, 1, UNIV_DOUBLE), NUMKIT_OK);
        return static_cast<double*>(m.data);
    }
    _univ_mat m{};
};

TEST_F(TaperRecord, ShapeFollowsTheFraction) {
    for (int n : {1, 2, 5, 10, 33, 1000}) {
        for (double frac : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " p=" + std::to_string(frac));
            double* w = make(n);
            ASSERT_EQ(siguniv_window_raised_cosine(frac, nullptr, &m), NUMKIT_OK);
            // The length of each sloping end, in samples. For n = 10 and frac = 0.5 it is 2.25, so
            // j = 0, 1, 2 give about 0, 0.413 and 0.970, and the samples from j = 3 inwards are 1.
            const long double a = frac * (n - 1) / 2.0L;
            for (int i = 0; i < n; ++i) {
                const int j = std::min(i, n - 1 - i);   // distance from the nearer end
                // The strict comparison also guards the division: when a is 0, for frac 0 or n 1,
                // no j is below it.
                const long double want = j < a ? 0.5L - 0.5L * std::cos(kPi * j / a) : 1.0L;
                EXPECT_NEAR(w[i], double(want), 2.3e-16) << i;
                // Mirror samples must be equal exactly, not merely within the tolerance.
                EXPECT_EQ(w[i], w[n - 1 - i]) << i;
                if (frac == 0.0 || n == 1) {
                    EXPECT_EQ(w[i], 1.0);
                }
                // At frac 1 the two slopes meet and form one full cosine period; n = 5 gives 0,
                // 0.5, 1, 0.5, 0. A single sample is left out because n - 1 would be a zero
                // divisor.
                if (frac == 1.0 && n > 1) {
                    EXPECT_NEAR(w[i], double(0.5L - 0.5L * std::cos(2 * kPi * i / (n - 1))), 2.3e-16);
                }
            }
            matuniv_free(&m);
        }
    }
}

TEST_F(TaperRecord, RefusesBadRecordsAndFractions) {
    EXPECT_EQ(siguniv_window_raised_cosine(0.5, nullptr, nullptr), NUMKIT_SIZE_MISMATCH);
    _univ_mat empty{};
    EXPECT_EQ(siguniv_window_raised_cosine(0.5, nullptr, &empty), NUMKIT_SIZE_MISMATCH);
    ASSERT_EQ(matuniv_malloc(&m, 4, 2, UNIV_DOUBLE), NUMKIT_OK);
    EXPECT_EQ(siguniv_window_raised_cosine(0.5, nullptr, &m), NUMKIT_SIZE_MISMATCH);
    matuniv_free(&m);
    ASSERT_EQ(matuniv_malloc(&m, 4, 1, UNIV_COMPLEX), NUMKIT_OK);
    EXPECT_EQ(siguniv_window_raised_cosine(0.5, nullptr, &m), NUMKIT_SIZE_MISMATCH);
    matuniv_free(&m);
    double* w = make(4);
    // The marker 7 lies outside the taper's range of 0 to 1, so any write to the first sample
    // would show.
    w[0] = 7.0;
    for (double bad : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(siguniv_window_raised_cosine(bad, nullptr, &m), NUMKIT_BAD_ARGUMENT) << bad;
    EXPECT_EQ(w[0], 7.0);   // a refusal writes nothing
    EXPECT_STREQ(kvd_std_error_messages[numkit_err_translate(NUMKIT_BAD_ARGUMENT)], "invalid argument");
}

}  // namespace
