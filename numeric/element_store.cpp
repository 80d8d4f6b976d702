// Element stores of result matrices.
#include "numeric/element_store.h"

#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {

void store_element(double* data, int ld, int row, int col, const double* value) {
    // Widening col first makes the product 64-bit, so a large col * ld cannot overflow an int.
    if (data) data[int64_t(col) * ld + row] = *value;
}

bool store_element_alloc(double** data, int ld, int row, int col, uint32_t size,
                         const double* value) {
    if (!*data) {
        if (feq(*value, 0.0)) return true;
        // The zeros stand for elements skipped earlier; size counts bytes, so 48 for a 3 x 2
        // matrix gives 6 doubles.
        Doubles fresh = alloc_zeros(size / 8);
        if (!fresh) return false;
        *data = fresh.release();
    }
    (*data)[int64_t(col) * ld + row] = *value;
    return true;
}

}  // namespace pack
