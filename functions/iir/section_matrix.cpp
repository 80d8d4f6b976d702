// Scans shared by the code that reads and writes section matrices.
#include "functions/iir/section_matrix.h"

#include "host/ufn.h"
#include "pack/fpu.h"

namespace pack {

int last_nonzero(const double* col, int n) {
    if (!col) return -1;
    int k = n - 1;
    while (k >= 0 && feq(col[k], 0.0)) --k;
    return k;
}

int trimmed_order(const double* b, const double* a, int top) {
    int k = top;
    while (k >= 0 && feq(b[k], 0.0) && feq(a[k], 0.0)) --k;
    return k;
}


}  // namespace pack
