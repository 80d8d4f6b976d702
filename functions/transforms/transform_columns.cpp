// Host matrices of the column transforms and the call of the Fourier library.
#include "functions/transforms/transform_columns.h"

#include <algorithm>
#include <utility>

#include "host/fourlib.h"
#include "pack/errors.h"

namespace pack {

Anyval* make_columns(UfnCallContext* c, int64_t rows, int64_t cols, bool complex, bool zero) {
    uint32_t size = 0;
    // Only success matters here, as size is not used again; a refused shape returns before
    // anything is allocated.
    if (!matrix_size_word(rows, cols, &size)) return nullptr;
    const uint64_t n = uint64_t(rows) * uint64_t(cols);
    Doubles re = zero ? alloc_zeros(n) : alloc_doubles(n);
    if (!re) return nullptr;
    Doubles im;
    // For a real matrix im stays empty; if this allocation fails, re still owns its array and
    // frees it on return.
    if (complex && !(im = zero ? alloc_zeros(n) : alloc_doubles(n))) return nullptr;
    aMatrix* m = make_matrix(c, rows, cols, std::move(re), std::move(im));
    return m ? as_any(m) : nullptr;
}

void copy_part(double* dst, const double* src, int64_t n) {
    // Without a source the n values are still overwritten, since dst may be unzeroed or hold the
    // previous column.
    if (src)
        std::copy_n(src, n, dst);
    else
        std::fill_n(dst, n, 0.0);
}

Anyval* fourier(UfnCallContext* c, const aMatrix* w, int direction, Temp& X) {
    X.reset(complex_fft(c, w, direction, 1));
    // take() passes ownership to the caller, so X does not release the error value being returned.
    if (X.is_error()) return X.take();
    if (!X.get()) return out_of_memory();
    return nullptr;
}

}  // namespace pack
