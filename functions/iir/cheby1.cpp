// cheby1(n, eps): the analogue Chebyshev type I low-pass prototype of order n
// and ripple factor eps (pass-band magnitude between 1/sqrt(1 + eps^2) and 1
// up to s = j), as second-order sections; poles on the ellipse of the
// classical construction (Daniels, Approximation Methods for Electronic
// Filter Design, ch. 4).
#include <cmath>

#include "functions/iir/prototype.h"
#include "pack/convert.h"
#include "pack/entry.h"

namespace pack {
namespace {

Anyval* cheby1_impl(UfnCallContext* c, const aComplex* n_arg, const aComplex* eps_arg) {
    Checks k(c);
    biquad_order(k.real(n_arg, 1).real(eps_arg, 2), n_arg)
        .above(eps_arg->re, 0.0, kMustBePositive, 2);
    if (k.failed()) return k.error();
    const int n = truncate_int(n_arg->re);

    const long double eps = eps_arg->re;
    const long double r0 = std::sqrt(eps * eps + 1);
    // v = e^(asinh(1/eps) / n), written as ln((r0 + 1) / eps).
    const long double v = std::exp(std::log((r0 + 1) / eps) / n);

    SectionArray out(kBiquadRows, prototype_columns(n));
    if (!out.ok()) return out_of_memory();
    // Each pole pair sigma +- j omega gives P / (s^2 - 2 sigma s + P),
    // P = sigma^2 + omega^2, unit gain at s = 0; the real pole of odd n
    // gives -sigma / (s - sigma).
    for (int k = 0; k <= (n - 1) / 2; ++k) {
        const ChebyshevPole q = chebyshev_pole(v, n, k);
        if (q.real) {
            out.set_first_order(k, double(-q.sigma));
        } else {
            const double p = double(q.sigma * q.sigma + q.omega * q.omega);
            out.set_biquad(k, p, 0.0, 0.0, p, double(-2 * q.sigma), 1.0);
        }
    }
    // An even order starts at the ripple's bottom: gain 1/r0 at s = 0.
    if (n % 2 == 0) out.column(0)[0] = double(out.column(0)[0] / r0);
    return out.finish(c);
}

}  // namespace
}  // namespace pack

Anyval* cheby1_entry(UfnCallContext* c, const Anyval* n, const Anyval* eps) {
    return pack::plain_entry<pack::cheby1_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, n, eps);
}
