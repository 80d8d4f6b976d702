// timefreq(x, name, nfft, step[, sigma]) and timefreq(x, "custom", step, K):
// the time-frequency distribution of Cohen's class, one row per frequency
// bin, one column per time step: timecorr's lag matrix extended by even
// symmetry to N lags, transformed over the lag index, real part / N.
#include <cmath>

#include "functions/timefreq/timefreq_engine.h"
#include "functions/timefreq/timefreq_overloads.h"
#include "pack/errors.h"
#include "pack/memory.h"

using namespace pack;

aMatrix* timefreq(UfnCallContext* c, const aRealVec* x, const aString* name,
                  const aPureReal* nfft, const aPureReal* step, const aPureReal* sigma) {
    Checks k(c);
    check_length(check_signal(k, x), c, nfft, 3)
        .when([=] { return !isInteger(c, as_any(step)); }, MSG_NOT_INTEGER_AT_LEAST_1, 4);
    check_sigma(k, sigma);
    if (k.failed()) return as_result(k.error());

    // L = ceil(N / 2) lags give the N of the transform: timecorr numbers
    // its arguments as timefreq does, so its errors stand as they are.
    const Anyval* lags = make_scalar(c, std::ceil(0.5 * nfft->re));
    if (!lags) return as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));
    aMatrix* R = timecorr(c, x, name, static_cast<const aPureReal*>(as_scalar(lags)), step, sigma);
    if (is_error(as_any(R))) return R;
    return as_result(lag_spectrum(c, R, whole_count(nfft->re), 1.0L / nfft->re));
}

aMatrix* timefreq(UfnCallContext* c, const aRealVec* x, const aPureReal* step,
                  const aRealMatrix* K) {
    aMatrix* R = timecorr(c, x, step, K);
    if (is_error(as_any(R))) return R;
    const int64_t N = 2 * int64_t(R->rows);
    return as_result(lag_spectrum(c, R, N, 1.0L / N));
}

TIMEFREQ_HOST_OVERLOADS(timefreq)
