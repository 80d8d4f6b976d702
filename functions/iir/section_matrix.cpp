// Scans and the factorial shared by the code that reads and writes section
// matrices.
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

double factorial(int n) {
    // The running product keeps the 64-bit significand: exact through 25!.
    long double p = 1.0L;
    for (int i = 2; i <= n; ++i) p *= i;
    // Beyond 170! the rounding to a double overflows. The x87 reports an
    // unmasked overflow of a store only at its next waiting instruction and
    // leaves the destination unwritten: wait here so that the fault is
    // recorded at once, and store again (the call now runs masked, which
    // gives infinity) so that no caller reads an unwritten value.
    volatile double r = double(p);
    asm volatile("fwait" ::: "memory");
    if (ufn_fpe_pending()) r = double(p);
    return r;
}

}  // namespace pack
