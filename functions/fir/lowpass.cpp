// lowpass(fc, n[, window]): n-tap linear-phase low-pass FIR filter with
// cut-off fc (cycles per sample) by the window method,
//   h(t) = w(t) · sin(2π fc t) / (π t),  h(0) = 2 fc.
#include "functions/fir/lowpass.h"

#include "functions/fir/windowed_sinc.h"

namespace pack {

void lowpass_kernel(double* h, double fc, int n, int type) {
    const long double wc = angular(fc);
    const SincTerm terms[] = {{wc, +1}};
    windowed_sinc_fill(h, n, type, terms, 1, wc / kPiL);
}

Anyval* lowpass_impl(UfnCallContext* c, const aComplex* fc, const aComplex* n,
                     const aComplex* window) {
    Checks k(c);
    k.real(fc, 1)
        .real(n, 2)
        .real(window, 3)
        .at_least(fc->re, 0.0, kInvalidArgument, 1)
        .at_most(fc->re, 0.5, kInvalidArgument, 1)
        .integer(n, 2)
        .at_least(n->re, 2.0, kLengthAtLeast2, 2)
        .not_too_long(n->re, 2);
    window_type_checks(k, window, 3);
    if (k.failed()) return k.error();
    // One cut-off: the kernel's second frequency is unused.
    const SincKernel kernel = [](double* h, double f, double, int len, int type) {
        lowpass_kernel(h, f, len, type);
    };
    return windowed_sinc_result(c, n, window, kernel, fc->re, 0.0);
}

}  // namespace pack

PACK_VARIADIC_ENTRY(lowpass, pack::lowpass_impl, pack::kCutoffArity)
