// Windowed-sinc FIR taps (the window method): the ideal impulse response of
// a piecewise-constant amplitude response sampled at half-integer or integer
// offsets from the centre, times a window, in extended precision.
#include "functions/fir/windowed_sinc.h"

#include <cmath>

#include "functions/windows/windows.h"
#include "numeric/ext_trig.h"
#include "pack/convert.h"
#include "pack/memory.h"

namespace pack {

void windowed_sinc_fill(double* h, int n, int type, const SincTerm* terms, int count,
                        long double centre) {
    const long double mid = (n - 1) / 2.0L;
    // For i < n/2: t = i - (n-1)/2 is never 0, and
    //   v = (w / π) · ((Σ_k sign_k sin(ω_k t)) / t),
    // the window value divided by π first and multiplied by the quotient
    // last; v is rounded once and stored at both mirrored positions, so the
    // taps are exactly symmetric.
    for (int i = 0; i < n / 2; ++i) {
        const long double t = i - mid;
        long double s = 0.0L;
        for (int k = 0; k < count; ++k) {
            const long double term = ext_sin(t * terms[k].omega);
            s = terms[k].sign > 0 ? s + term : s - term;
        }
        const long double w = static_cast<long double>(window_value(type, n, i)) / kPiL;
        const double v = static_cast<double>(w * (s / t));
        h[i] = v;
        h[n - 1 - i] = v;
    }
    if (n % 2 != 0) h[n / 2] = static_cast<double>(centre);
}

Checks& window_type_checks(Checks& k, const aComplex* window, int arg) {
    return k.integer(window, arg)
        .above(window->re, 0.0, kInvalidArgument, arg)
        .at_most(window->re, 6.0, kInvalidArgument, arg);
}

Anyval* windowed_sinc_result(UfnCallContext* c, const aComplex* n, const aComplex* window,
                             SincKernel kernel, double f1, double f2) {
    const int taps = truncate_int(n->re);
    const int type = truncate_int(window->re);
    Doubles h = alloc_doubles(uint64_t(taps));
    if (!h) return out_of_memory();
    kernel(h.get(), f1, f2, taps, type);
    aMatrix* m = make_matrix(c, taps, 1, std::move(h), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack
