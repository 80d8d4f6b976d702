// The raised-cosine (Tukey) taper of the numeric-utility library (Harris
// 1978): a rectangle whose ends fall along half a cosine period over the
// fraction p of the length, evaluated in extended precision and rounded
// once, where each value is stored.
#include <cmath>
#include <cstdint>

#include "host/numkits.h"

namespace {

// π rounded to a double, widened.
constexpr long double kPi = 3.141592653589793;

}  // namespace

_numkit_errcode siguniv_window_raised_cosine(double p, UfnCallContext*, _univ_mat* record) {
    if (!record || !record->data || record->type != UNIV_DOUBLE || record->rows < 1 ||
        record->cols != 1 || record->count != record->rows)
        return NUMKIT_SIZE_MISMATCH;
    // Ordered tests: a NaN fraction raises the invalid-operation fault, and
    // is refused where that fault is masked.
    if (!(p >= 0.0 && p <= 1.0)) return NUMKIT_BAD_ARGUMENT;
    double* w = static_cast<double*>(record->data);
    const int n = record->rows;
    // a = p (n - 1) / 2 points of each end lie on the cosine; a = 0 leaves
    // both loops below empty, so the division by a happens only for a > 0.
    const long double a = p * (long double)(n - 1) / 2.0L;
    for (int i = 0; i < n; ++i) {
        long double v = 1.0L;
        if (i < a)
            v = 0.5L * (1.0L - std::cos(kPi * i / a));
        else if (i > (n - 1) - a)
            v = 0.5L * (1.0L - std::cos(kPi * (n - 1 - i) / a));
        w[i] = double(v);
    }
    return NUMKIT_OK;
}
