// highpass(fc, n[, window]): n-tap linear-phase high-pass FIR filter with
// cut-off fc (cycles per sample) by the window method: an all-pass minus a
// low-pass,
//   h(t) = w(t) · (sin(π t) - sin(2π fc t)) / (π t),  h(0) = 1 - 2 fc.
#include "functions/fir/windowed_sinc.h"

namespace pack {

void highpass_fir_fill(double* h, double fc, int n, int type) {
    const long double wc = angular(fc);
    const SincTerm terms[] = {{kPiL, +1}, {wc, -1}};
    windowed_sinc_fill(h, n, type, terms, 2, 1.0L - wc / kPiL);
}

namespace {

Anyval* highpass_impl(UfnCallContext* c, const aComplex* fc, const aComplex* n,
                      const aComplex* window) {
    Checks k(c);
    k.real(fc, 1)
        .at_least(fc->re, 0.0, kInvalidArgument, 1)
        .at_most(fc->re, 0.5, kInvalidArgument, 1)
        .real(n, 2)
        .integer(n, 2)
        .not_too_long(n->re, 2)
        .at_least(n->re, 2.0, "must be >= 2", 2)
        .real(window, 3);
    window_type_checks(k, window, 3);
    if (k.failed()) return k.error();
    // One cut-off: the kernel's second frequency is unused.
    const SincKernel kernel = [](double* h, double f, double, int len, int type) {
        highpass_fir_fill(h, f, len, type);
    };
    return windowed_sinc_result(c, n, window, kernel, fc->re, 0.0);
}

}  // namespace
}  // namespace pack

PACK_VARIADIC_ENTRY(highpass, pack::highpass_impl, pack::kCutoffArity)
