// costr(M): the cosine transform of every real column of even length N,
//   c[k] = Σ_{m=0..N-1} x[m] cos(πkm/N),  k = 0 .. N-1.
// Nesting is tested before realness here.
#include "functions/transforms/sincos_transform.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {

Anyval* costr_impl(UfnCallContext* c, const aMatrix* M) {
    Checks k(c);
    k.not_nested(M, 1).real(M, 1);
    if (k.failed()) return k.error();
    return sincos_transform(c, M, kCosineTransform);
}

}  // namespace pack

Anyval* costr_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::costr_impl, pack::Kind::Array>(c, m);
}
