// whiten(n): n samples of uniform white noise in [-0.5, 0.5), one draw each.
#include "functions/noise/uniform_random.h"
#include "numeric/filled_column.h"
#include "pack/entry.h"

namespace pack {

void whiten_kernel(UfnCallContext* c, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = uniform_random(c) - 0.5;
}

Anyval* whiten_impl(UfnCallContext* c, const aComplex* n) { return filled_column(c, n, whiten_kernel); }

}  // namespace pack

Anyval* whiten_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::whiten_impl, pack::Kind::Scalar>(c, n);
}
