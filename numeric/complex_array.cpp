// Copies on interleaved complex arrays: zero-padded copy and the shift of a
// filter state by k new values.
#include "numeric/complex_array.h"

#include <algorithm>

namespace pack {

Cplx* copy_zero_pad(const Cplx* src, unsigned n, Cplx* dst, unsigned m) {
    if (n > m) return dst;
    std::copy(src, src + n, dst);
    std::fill(dst + n, dst + m, Cplx{0.0, 0.0});
    return dst;
}

Cplx* shift_into_state(Cplx* state, unsigned n, const Cplx* src, unsigned k, unsigned mode) {
    if (k == 0 || mode > 1 || k > n) return state;
    // From the top down, so that the overlapping move is safe.
    std::copy_backward(state, state + (n - k), state + n);
    if (mode == 0) {
        std::copy(src, src + k, state);
    } else {
        for (unsigned i = 0; i < k; ++i) state[i] = src[k - 1 - i];
    }
    return state;
}

}  // namespace pack
