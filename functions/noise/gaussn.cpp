// gaussn(n): n samples of Gaussian white noise of zero mean and unit
// variance by the Box-Muller method (Box and Muller 1958): from two uniform
// draws u1, u2, x = sqrt(-2 ln u1) cos(2π u2); the sine partner is unused.
#include <cmath>

#include "functions/noise/uniform_random.h"
#include "numeric/constants.h"
#include "numeric/filled_column.h"
#include "numeric/x87_cos.h"
#include "numeric/x87_log.h"
#include "pack/entry.h"

namespace pack {

void gaussn_fill(UfnCallContext* c, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        // A draw u1 = 0 is taken as 1: r = 0 and the sample is 0.
        const double u1 = uniform_random(c);
        const long double r = std::sqrt(-2.0L * x87_ln(nonzero_or_one(u1)));
        const double u2 = uniform_random(c);
        // θ = 2π u2, formed as u2 π added to itself.
        const long double t = u2 * kPiL;
        out[i] = double(x87_cos(t + t) * r);
    }
}

Anyval* gaussn_impl(UfnCallContext* c, const aComplex* n) { return filled_column(c, n, gaussn_fill); }

}  // namespace pack

Anyval* gaussn_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::gaussn_impl, pack::Kind::Scalar>(c, n);
}
