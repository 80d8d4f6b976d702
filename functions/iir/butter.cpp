// butter(n): the analogue Butterworth low-pass prototype of order n with its
// cut-off at s = j, as second-order sections with poles on the unit circle
// (Butterworth 1930; the pole angles as in Oppenheim & Schafer, 7.1).
#include <cmath>

#include "functions/iir/prototype.h"
#include "pack/convert.h"
#include "pack/entry.h"

namespace pack {
namespace {

Anyval* butter_impl(UfnCallContext* c, const aComplex* n_arg) {
    Checks k(c);
    biquad_order(k.real(n_arg, 1), n_arg);
    if (k.failed()) return k.error();
    const int n = truncate_int(n_arg->re);

    SectionArray out(kBiquadRows, prototype_columns(n));
    if (!out.ok()) return out_of_memory();
    // Pole pair i lies at angle theta_i = (n + 1 + 2i) pi / (2n) on the unit
    // circle, giving 1 / (s^2 - 2 cos(theta_i) s + 1); the pair nearest the
    // imaginary axis comes first.
    for (int i = 0; i < n / 2; ++i) {
        const long double theta = (long double)(n + 1 + 2 * i) * kPi / (2 * n);
        out.set_biquad(i, 1.0, 0.0, 0.0, 1.0, double(-2 * std::cos(theta)), 1.0);
    }
    // Odd n: the real pole at -1, 1 / (s + 1).
    if (n % 2 == 1) out.set_first_order(n / 2, 1.0);
    return out.finish(c);
}

}  // namespace
}  // namespace pack

Anyval* butter_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::butter_impl, pack::Kind::Scalar>(c, n);
}
