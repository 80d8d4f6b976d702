// nuttall(n): the n-point four-term minimum-sidelobe window (Nuttall 1981),
//   w_i = 0.3635819 - 0.4891775 cos x_i + 0.1365995 cos 2x_i - 0.0106411 cos 3x_i,
// x_i = 2π i / (n - 1); 0.0 is stored at both ends (the sum gives 0.0003628).
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {

void nuttall_kernel(UfnCallContext*, double* w, int n) {
    cosine_sum_fill(w, n, kNuttallTerms, 0.0);
}

Anyval* nuttall_impl(UfnCallContext* c, const aComplex* n) {
    return filled_column(c, n, nuttall_kernel);
}

}  // namespace pack

Anyval* nuttall_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::nuttall_impl, pack::Kind::Scalar>(c, n);
}
