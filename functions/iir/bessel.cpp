// bessel(n, w): the analogue Bessel (maximally flat group delay) low-pass
// prototype of order n as one section d_0 / theta_n(w s), theta_n the reverse
// Bessel polynomial (Storch 1954; Thomson 1949) with coefficients
//   d_k = (2n - k)! w^k / ((n - k)! k! 2^(n - k)),
// so that the group delay at s = 0 is w.
#include "functions/iir/prototype.h"
#include "numeric/combinatorics.h"
#include "pack/convert.h"
#include "pack/entry.h"

namespace pack {
namespace {

// (2n)! for n = 35 is about 1.2e100, well inside the double range; the
// order is capped here.
constexpr int kMaxBesselOrder = 35;

Anyval* bessel_impl(UfnCallContext* c, const aComplex* n_arg, const aComplex* w_arg) {
    Checks k(c);
    k.real(n_arg, 1)
        .real(w_arg, 2)
        .integer(n_arg, 1)
        .above(n_arg->re, 0.0, kMustBePositive, 1)
        .at_most(n_arg->re, double(kMaxBesselOrder), kInvalidArgument, 1)
        .above(w_arg->re, 0.0, kMustBePositive, 2);
    if (k.failed()) return k.error();
    const int n = truncate_int(n_arg->re);

    SectionArray out(n + 1, 2);
    if (!out.ok()) return out_of_memory();
    double* b = out.column(0);
    double* a = out.column(1);
    // w^k as a running product from 1, 2^(n - k) from 2^n halved per step.
    long double wk = 1;
    long double two = 1;
    for (int k = 0; k < n; ++k) two *= 2;
    for (int k = 0; k <= n; ++k) {
        a[k] = double(factorial(2 * n - k) * wk /
                      ((long double)factorial(n - k) * factorial(k) * two));
        wk *= w_arg->re;
        two /= 2;
    }
    b[0] = a[0];
    return out.finish(c);
}

}  // namespace
}  // namespace pack

Anyval* bessel_entry(UfnCallContext* c, const Anyval* n, const Anyval* w) {
    return pack::plain_entry<pack::bessel_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, n, w);
}
