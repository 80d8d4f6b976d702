// sintr(M): the sine transform of every real column of even length N,
//   S[k] = Σ_{m=0..N-1} x[m] sin(πkm/N),  k = 0 .. N-1;
// row 0 is always 0 and x[0] has no influence.
#include "functions/transforms/sincos_transform.h"
#include "pack/entry.h"

namespace pack {

Anyval* sintr_impl(UfnCallContext* c, const aMatrix* M) {
    return real_sincos_impl<kSineTransform>(c, M);
}

}  // namespace pack

Anyval* sintr_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::sintr_impl, pack::Kind::Array>(c, m);
}
