// kaiser(n, β): the n-point Kaiser window (Kaiser 1974),
//   w_j = I0(β sqrt(1 - q²)) / I0(β),  q = (2j - (n - 1)) / (n - 1),
// with I0 from its power series. β is an integer from 2 to 20; the end
// values are 1 / I0(β).
#include <cmath>

#include "functions/windows/basic_windows.h"
#include "functions/windows/parametric_windows.h"
#include "pack/entry.h"

namespace pack {
namespace {

constexpr const char* kBetaRange = "second argument between 2 and 20";

// Below this argument I0 is 1.0 to far beyond double precision.
constexpr double kI0Tiny = 1e-10;
// The series stops once a squared term falls below this fraction of the sum.
constexpr double kI0Tolerance = 1e-8;
constexpr int kI0MaxTerms = 24;

}  // namespace

double bessel_i0(double x) {
    if (x < kI0Tiny) return 1.0;
    // I0(x) = Σ_k ((x/2)^k / k!)², term_k = term_{k-1} (x/2) / k.
    const long double h = 0.5L * x;
    long double term = 1.0L, sum = 1.0L;
    for (int k = 1; k <= kI0MaxTerms; ++k) {
        term = term * h / k;
        sum = sum + term * term;
        if (sum * kI0Tolerance > term * term) break;
    }
    return double(sum);
}

void kaiser_window_fill(UfnCallContext*, double* w, double beta, int n) {
    const double d = bessel_i0(beta);
    const long double m = n - 1;
    // The formula at j and at n - 1 - j gives the same bits: q there is
    // exactly -q (rounding is symmetric in sign) and only q² enters, so the
    // upper half is copied from the lower one.
    for (int j = 0; j < (n + 1) / 2; ++j) {
        const long double q = (2 * j - (n - 1)) / m;
        w[j] = double(bessel_i0(double(beta * std::sqrt(1.0L - q * q))) / (long double)d);
        w[n - 1 - j] = w[j];
    }
}

Anyval* kaiser_impl(UfnCallContext* c, const aComplex* n, const aComplex* beta) {
    return shaped_window(c, n, beta, 2.0, 20.0, kBetaRange, kaiser_window_fill);
}

}  // namespace pack

Anyval* kaiser_entry(UfnCallContext* c, const Anyval* n, const Anyval* beta) {
    return pack::plain_entry<pack::kaiser_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, n, beta);
}
