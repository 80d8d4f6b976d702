// phase(Z): the argument of every element in (-π, π], the axes taken
// exactly (0 for 0, ±π/2 on the imaginary axis, π on the negative real
// axis, whatever the sign of a zero part) and atan2 elsewhere.
#include <cmath>

#include "functions/phase/elementwise.h"
#include "numeric/constants.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/fpu.h"

namespace pack {
namespace {

// The branches in this order; each test is ordered, so a NaN part faults
// at the first test it enters.
double argument(double re, double im) {
    if (feq(im, 0.0) && feq(re, 0.0)) return 0.0;
    if (feq(re, 0.0)) return im > 0.0 ? kPi * 0.5 : kPi * -0.5;
    if (feq(im, 0.0)) return re < 0.0 ? kPi : 0.0;
    return double(std::atan2((long double)im, (long double)re));
}

}  // namespace

Anyval* phase_impl(UfnCallContext* c, const aMatrix* z) {
    Checks k(c);
    k.not_nested(z, 1);
    if (k.failed()) return k.error();
    return real_of_elements(c, z, argument);
}

}  // namespace pack

Anyval* phase_entry(UfnCallContext* c, const Anyval* z) {
    return pack::plain_entry<pack::phase_impl, pack::Kind::Array>(c, z);
}
