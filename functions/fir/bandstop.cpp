// bandstop(f1, f2, n[, window]): n-tap linear-phase band-stop FIR filter
// rejecting f1..f2 (cycles per sample) by the window method: an all-pass
// minus a band-pass,
//   h(t) = w(t) · (sin(π t) + sin(2π f1 t) - sin(2π f2 t)) / (π t),
//   h(0) = 1 - 2 (f2 - f1).
#include "functions/fir/windowed_sinc.h"

namespace pack {

void bandstop_kernel(double* h, double f1, double f2, int n, int type) {
    const long double w1 = angular(f1);
    const long double w2 = angular(f2);
    const SincTerm terms[] = {{kPiL, +1}, {w1, +1}, {w2, -1}};
    windowed_sinc_fill(h, n, type, terms, 3, (kPiL + w1 - w2) / kPiL);
}

namespace {

Anyval* bandstop_impl(UfnCallContext* c, const aComplex* f1, const aComplex* f2,
                      const aComplex* n, const aComplex* window) {
    Checks k(c);
    k.real(f1, 1)
        .real(f2, 2)
        .real(n, 3)
        .integer(n, 3)
        .at_least(n->re, 2.0, kLengthAtLeast2, 3)
        .not_too_long(n->re, 3)
        .at_least(f1->re, 0.0, kInvalidArgument, 1)
        .at_most(f2->re, 0.5, kInvalidArgument, 2)
        .below(f1->re, f2->re, kBandOrder, 1)
        .real(window, 4);
    window_type_checks(k, window, 4);
    if (k.failed()) return k.error();
    return windowed_sinc_result(c, n, window, &bandstop_kernel, f1->re, f2->re);
}

}  // namespace
}  // namespace pack

PACK_VARIADIC_ENTRY(bandstop, pack::bandstop_impl, pack::kBandArity)
