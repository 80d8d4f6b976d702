// idwavelet(M): the inverse of dwavelet on every real column of 2^m >= 4
// rows laid out as dwavelet leaves them.
#include "functions/wavelet/daub4_transform.h"
#include "pack/entry.h"

namespace pack {

Anyval* idwavelet_impl(UfnCallContext* c, const aMatrix* M) { return daub4_transform(c, M, -1); }

}  // namespace pack

Anyval* idwavelet_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::idwavelet_impl, pack::Kind::Array>(c, m);
}
