// Polyphase rational rate change. The taps are padded with zeros to S p
// values so that branch φ reads every p-th tap from φ; the state holds the
// newest S input samples, newest first, and advances by about q / p
// samples per output value.
#include "functions/rate/polyphase.h"

#include <algorithm>

#include "host/numkits.h"
#include "numeric/complex_array.h"

namespace pack {

bool polyphase_resample(const Cplx* x, uint32_t L, Cplx* y, uint32_t ny, uint32_t p, uint32_t q,
                        const Cplx* h, uint32_t nh, Cplx* state) {
    const uint64_t padded = padded_taps_length(nh, p);
    const uint32_t S = uint32_t(padded / p);
    const uint64_t bytes = padded * sizeof(Cplx);
    void* block = nullptr;
    if (numkit_malloc(bytes, &block) != NUMKIT_OK) return false;
    Cplx* hp = copy_zero_pad(h, nh, static_cast<Cplx*>(block), uint32_t(padded));

    const uint64_t n = uint64_t(p) * L / q;
    if (n > 0 && n <= ny) {
        int64_t newest = -1;   // m of the previous output
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t t = uint64_t(q) * (k + 1);
            const int64_t m = int64_t(t / p) - 1;
            const uint64_t phi = t % p;
            // Bring the state up to x[m], x[m − 1], ..., x[m − S + 1].
            const int64_t advance = m - newest;
            if (advance > int64_t(S)) {
                for (uint32_t j = 0; j < S; ++j) state[j] = x[m - j];
            } else if (advance > 0) {
                shift_into_state(state, S, x + newest + 1, uint32_t(advance), 1);
            }
            newest = m;
            // y[k] = Σ_j Hp[φ + j p] · state[j], accumulated from zero in
            // the order j = 0, 1, ...
            const Cplx* branch = hp + phi;
            Cplx acc{0.0, 0.0};
            for (uint32_t j = 0; j < S; ++j) acc = complex_add(acc, complex_mul(branch[uint64_t(j) * p], state[j]));
            y[k] = acc;
        }
    }
    numkit_free(block, bytes);
    return true;
}

bool polyphase_resample_columns(const Cplx* x, uint32_t L, uint32_t cols, Cplx* y, uint32_t ny,
                                uint32_t p, uint32_t q, const Cplx* h, uint32_t nh, Cplx* state) {
    const uint32_t S = uint32_t(padded_taps_length(nh, p) / p);
    for (uint32_t c = 0; c < cols; ++c) {
        if (!polyphase_resample(x + uint64_t(c) * L, L, y + uint64_t(c) * ny, ny, p, q, h, nh, state))
            return false;
        std::fill_n(state, S, Cplx{0.0, 0.0});
    }
    return true;
}

}  // namespace pack
