// hamming(n): the n-point Hamming window (Hamming 1977),
//   w_i = 0.54 - 0.46 cos x_i,  x_i = 2π i / (n - 1),
// with the constant 0.08 itself stored at both ends.
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {

void hamming_kernel(UfnCallContext*, double* w, int n) {
    cosine_sum_fill(w, n, kHammingTerms, 0.08);
}

Anyval* hamming_impl(UfnCallContext* c, const aComplex* n) {
    return filled_column(c, n, hamming_kernel);
}

}  // namespace pack

Anyval* hamming_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::hamming_impl, pack::Kind::Scalar>(c, n);
}
