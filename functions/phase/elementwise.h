// What the magnitude and phase utilities share: a real result of the size
// of the argument, one value per element, read through the leading
// dimension (a missing part reads 0.0).
#pragma once

#include <cstdint>
#include <utility>

#include "host/ufn.h"
#include "numeric/columns.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {

// An array of rows x cols doubles, null when it cannot be had (a negative
// count included).
inline Doubles alloc_like(const aMatrix* z) {
    if (z->rows < 0 || z->cols < 0) return nullptr;
    return alloc_doubles(uint64_t(z->rows) * uint64_t(z->cols));
}

// The rows x cols real result r(i, j) = f(re, im) of each element of z;
// the out-of-memory value when the array cannot be had.
template <class F>
Anyval* real_of_elements(UfnCallContext* c, const aMatrix* z, F f) {
    Doubles out = alloc_like(z);
    if (!out) return out_of_memory();
    double* o = out.get();
    for (int j = 0; j < z->cols; ++j) {
        const ColumnRef col = column_ref(z, j);
        for (int i = 0; i < z->rows; ++i) *o++ = f(col.re_at(i), col.im_at(i));
    }
    aMatrix* m = make_matrix(c, z->rows, z->cols, std::move(out), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack
