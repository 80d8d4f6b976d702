// dwavelet(M): the periodic Daubechies-4 wavelet transform of every real
// column of 2^m >= 4 rows.
#include "functions/wavelet/daub4_transform.h"
#include "pack/entry.h"

namespace pack {

Anyval* dwavelet_impl(UfnCallContext* c, const aMatrix* M) { return daub4_transform(c, M, 1); }

}  // namespace pack

Anyval* dwavelet_entry(UfnCallContext* c, const Anyval* m) {
    return pack::plain_entry<pack::dwavelet_impl, pack::Kind::Array>(c, m);
}
