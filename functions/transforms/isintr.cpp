// isintr(M): the inverse of sintr on every real column of even length N,
//   y[k] = (2/N) Σ_{m=0..N-1} x[m] sin(πkm/N);
// it returns sintr's input except row 0, which sintr loses and this gives as 0.
#include "functions/transforms/sincos_transform.h"
#include "pack/entry.h"

namespace pack {

Anyval* isintr_impl(UfnCallContext* c, const aMatrix* M) {
    return real_sincos_impl<kInverseSineTransform>(c, M);
}

}  // namespace pack

Anyval* isintr_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::isintr_impl, pack::Kind::Array>(c, m);
}
