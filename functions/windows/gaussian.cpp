// gaussian(n, α): the n-point Gaussian window (Harris 1978),
//   w_i = exp(-u²/2),  u = 2α (0.5 - i / (n - 1)),
// symmetric, with exactly 1.0 at the centre of an odd length. α is an
// integer from 0 (all ones) to 20.
#include <cmath>

#include "functions/windows/basic_windows.h"
#include "functions/windows/parametric_windows.h"
#include "pack/entry.h"

namespace pack {
namespace {

constexpr const char* kAlphaRange = "second argument between 0 and 20";

}  // namespace

void gaussian_window_fill(UfnCallContext*, double* w, double alpha, int n) {
    const long double m = n - 1;
    for (int i = 0; i < n / 2; ++i) {
        // u = 2α (0.5 - i/(n-1)), formed as t + t with t = (0.5 - i/(n-1)) α;
        // the exponential in extended precision.
        const long double t = (0.5L - i / m) * alpha;
        const long double u = t + t;
        const double v = double(std::exp(-0.5L * u * u));
        w[i] = v;
        w[n - 1 - i] = v;
    }
    if (n % 2 != 0) w[n / 2] = 1.0;
}

Anyval* gaussian_impl(UfnCallContext* c, const aComplex* n, const aComplex* alpha) {
    return shaped_window(c, n, alpha, 0.0, 20.0, kAlphaRange, gaussian_window_fill);
}

}  // namespace pack

Anyval* gaussian_entry(UfnCallContext* c, const Anyval* n, const Anyval* alpha) {
    return pack::plain_entry<pack::gaussian_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, n, alpha);
}
