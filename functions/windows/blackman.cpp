// blackman(n): the n-point Blackman window (Blackman and Tukey 1958),
//   w_i = 0.42 - 0.5 cos x_i + 0.08 cos 2x_i,  x_i = 2π i / (n - 1),
// with exactly 0.0 stored at both ends.
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {

void blackman_kernel(UfnCallContext*, double* w, int n) {
    cosine_sum_fill(w, n, kBlackmanTerms, 0.0);
}

Anyval* blackman_impl(UfnCallContext* c, const aComplex* n) {
    return filled_column(c, n, blackman_kernel);
}

}  // namespace pack

Anyval* blackman_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::blackman_impl, pack::Kind::Scalar>(c, n);
}
