// hanning(n): the n-point Hann window, the raised cosine (Blackman and
// Tukey 1958), w_i = 0.5 (1 - cos x_i), x_i = 2π i / (n - 1), with exactly
// 0.0 stored at both ends. A fractional length in 2 .. 8000000 is truncated.
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {

void hanning_kernel(UfnCallContext*, double* w, int n) {
    cosine_sum_fill(w, n, kHanningTerms, 0.0);
}

Anyval* hanning_impl(UfnCallContext* c, const aComplex* n) {
    return filled_column(c, n, hanning_kernel, /*integral=*/false);
}

}  // namespace pack

Anyval* hanning_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::hanning_impl, pack::Kind::Scalar>(c, n);
}
