// cheby2(n, scale, r): the analogue Chebyshev type II (inverse Chebyshev)
// low-pass prototype of order n: unit gain at s = 0 and a magnitude of at
// most 1/r from |s| = scale upwards, as second-order sections whose poles
// are the reciprocals of type I poles and whose zeros lie on the imaginary
// axis (Daniels, Approximation Methods for Electronic Filter Design, ch. 5).
#include <cmath>

#include "functions/iir/prototype.h"
#include "pack/convert.h"
#include "pack/entry.h"

namespace pack {
namespace {

Anyval* cheby2_impl(UfnCallContext* c, const aComplex* n_arg, const aComplex* scale_arg,
                    const aComplex* r_arg) {
    Checks k(c);
    biquad_order(k.real(n_arg, 1).real(scale_arg, 2).real(r_arg, 3), n_arg)
        .above(scale_arg->re, 1.0, "scale must be > 1", 2)
        .above(r_arg->re, 1.0, kInvalidArgument, 3);
    if (k.failed()) return k.error();
    const int n = truncate_int(n_arg->re);

    const long double scale = scale_arg->re;
    const long double r = r_arg->re;
    // v = e^(acosh(r) / n), written as ln(r + sqrt(r^2 - 1)).
    const long double v = std::exp(std::log(r + std::sqrt(r * r - 1)) / n);

    SectionArray out(kBiquadRows, prototype_columns(n));
    if (!out.ok()) return out_of_memory();
    // The type I pole sigma' + j omega' of the same v is inverted and
    // scaled: sigma + j omega = scale / (sigma' + j omega'). A pair gives
    //   P (s^2 + Z) / (Z (s^2 - 2 sigma s + P)),  P = sigma^2 + omega^2,
    // Z = (scale / cos(theta_k))^2: zeros at +-j scale / cos(theta_k), unit
    // gain at s = 0. The real pole of odd n gives -sigma / (s - sigma).
    for (int k = 0; k <= (n - 1) / 2; ++k) {
        const ChebyshevPole q = chebyshev_pole(v, n, k);
        const long double d = q.sigma * q.sigma + q.omega * q.omega;
        const long double sigma = scale * q.sigma / d;
        const long double omega = -scale * q.omega / d;
        if (q.real) {
            out.set_first_order(k, double(-sigma));
        } else {
            const long double p = sigma * sigma + omega * omega;
            const long double w = scale / std::cos(q.theta);
            const long double z = w * w;
            out.set_biquad(k, double(z * p), 0.0, double(p), double(z * p), double(-2 * sigma * z),
                           double(z));
        }
    }
    return out.finish(c);
}

}  // namespace
}  // namespace pack

Anyval* cheby2_entry(UfnCallContext* c, const Anyval* n, const Anyval* scale, const Anyval* r) {
    return pack::plain_entry<pack::cheby2_impl, pack::Kind::Scalar, pack::Kind::Scalar,
                             pack::Kind::Scalar>(c, n, scale, r);
}
