// gaussn(n): n samples of Gaussian white noise of zero mean and unit
// variance by the Box-Muller method (Box and Muller 1958): from two uniform
// draws u1, u2, x = sqrt(-2 ln u1) cos(2π u2); the sine partner is unused.
#include <cmath>

#include "functions/noise/uniform_random.h"
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {
namespace {

// ln 2 to the 64-bit significand, the value FLDLN2 loads.
constexpr long double kLn2L = 0.6931471805599453094172321214581765681L;

// ln x with the 64-bit significand: the x87 FYL2X instruction, ln 2 · log2 x,
// without the library's call and special-case tests.
long double x87_ln(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    long double r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(kLn2L) : "st(1)");
    return r;
#else
    return std::log(x);
#endif
}

}  // namespace

void gaussn_fill(UfnCallContext* c, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        // A draw u1 = 0 is taken as 1: r = 0 and the sample is 0.
        const double u1 = uniform_random(c);
        const long double r = std::sqrt(-2.0L * x87_ln(nonzero_or_one(u1)));
        const double u2 = uniform_random(c);
        // θ = 2π u2, formed as u2 π added to itself.
        const long double t = u2 * kPiL;
        out[i] = double(window_cos(t + t) * r);
    }
}

Anyval* gaussn_impl(UfnCallContext* c, const aComplex* n) { return noise_result(c, n, gaussn_fill); }

}  // namespace pack

Anyval* gaussn_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::gaussn_impl, pack::Kind::Scalar>(c, n);
}
