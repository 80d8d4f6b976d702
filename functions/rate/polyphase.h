// Polyphase rational rate change of interleaved complex columns: each column
// upsampled by p, filtered with h and decimated by q, computing only the
// samples that are kept (Crochiere and Rabiner, "Multirate Digital Signal
// Processing", 1983, ch. 3).
#pragma once

#include <cstdint>

#include "numeric/cplx.h"

namespace pack {

// One column: y[k] = Σ_j h[φ + j p] · x[m − j], k < n = (p L) div q, where
// t = q (k + 1), m = t div p − 1 is the newest input sample in use and
// φ = t mod p the polyphase branch; the sum runs over φ + j p < nh and
// m − j ≥ 0. state holds S = ceil(nh / p) samples, newest first, and must
// be zero before the first call on a column. Nothing is written when
// n = 0 or n > ny. False, with nothing written, when the padded taps
// (S p values of work memory) cannot be had.
bool polyphase_resample(const Cplx* x, uint32_t L, Cplx* y, uint32_t ny, uint32_t p, uint32_t q,
                        const Cplx* h, uint32_t nh, Cplx* state);

// The same for cols columns of L inputs (x) and ny outputs (y), one after
// another; state (S values) is zero on entry and set to zero after every
// column, so each column starts from silence. False as soon as one
// column's work memory cannot be had; the later columns are not written.
bool polyphase_resample_columns(const Cplx* x, uint32_t L, uint32_t cols, Cplx* y, uint32_t ny,
                                uint32_t p, uint32_t q, const Cplx* h, uint32_t nh, Cplx* state);

// S·p, the length of the padded taps: S = ceil(nh / p) branches of p taps.
inline uint64_t padded_taps_length(uint32_t nh, uint32_t p) {
    return (uint64_t(nh) + p - 1) / p * p;
}

}  // namespace pack
