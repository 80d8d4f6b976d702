// icostr(M): the inverse of costr on every real column of even length N:
// the cosine sums again, then an end correction that makes icostr(costr(x))
// return x.
#include "functions/transforms/sincos_transform.h"
#include "pack/entry.h"

namespace pack {

Anyval* icostr_impl(UfnCallContext* c, const aMatrix* M) {
    return real_sincos_impl<kInverseCosineTransform>(c, M);
}

}  // namespace pack

Anyval* icostr_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::icostr_impl, pack::Kind::Array>(c, m);
}
