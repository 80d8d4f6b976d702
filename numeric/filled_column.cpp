// The length checks and the kernel-filled result of the one-length functions.
#include "numeric/filled_column.h"

#include "pack/convert.h"
#include "pack/messages.h"

namespace pack {

// Failures are recorded in k rather than returned, so the caller must test k.failed() before using
// the length.
void length_checks(Checks& k, const aComplex* n, bool integral) {
    k.real(n, 1);
    if (integral) k.integer(n, 1);
    k.at_least(n->re, 2.0, kLengthAtLeast2, 1).not_too_long(n->re, 1);
}

// The bounds are checked before truncate_int narrows the double; the lambda's null tells
// column_result that filling succeeded.
Anyval* filled_column(UfnCallContext* c, const aComplex* n, ColumnKernel kernel, bool integral) {
    Checks k(c);
    length_checks(k, n, integral);
    if (k.failed()) return k.error();
    const int len = truncate_int(n->re);
    return column_result(c, len, [&](double* w) -> Anyval* {
        kernel(c, w, len);
        return nullptr;
    });
}

}  // namespace pack
