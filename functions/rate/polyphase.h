// Polyphase rational rate change of complex columns: each column upsampled
// by p, filtered with h and decimated by q, computing only the samples that
// are kept (Crochiere and Rabiner, "Multirate Digital Signal Processing",
// 1983, ch. 3).
#pragma once

#include <cstdint>

#include "numeric/cplx.h"

namespace pack {

// One column of input where it is: L samples from two arrays (a null array
// reads as zeros); samples at L and beyond read as zeros, the padding that
// lets the filter's tail reach the output.
struct SplitInput {
    const double* re;
    const double* im;
    uint64_t L;
};

// Where one column's output goes: value k of the engine to (re, im)[k −
// drop] for k ≥ drop; the first drop values are not stored.
struct SplitOutput {
    double* re;
    double* im;
    uint64_t drop;
};

// S = ceil(nh / p) polyphase branches of p taps each: the S p padded taps.
inline uint64_t padded_taps_length(uint32_t nh, uint32_t p) {
    return (uint64_t(nh) + p - 1) / p * p;
}

// Length W of the state the engine keeps: the S newest samples that one
// output reads and, when few samples arrive per output, as many more as
// let a block of consecutive outputs read their windows from one state.
// The caller's state buffer holds 2 W values: the state, then room for
// the samples on their way into it.
uint64_t polyphase_state_length(uint32_t nh, uint32_t p, uint32_t q);

// One column of Lp inputs (x.L samples, then zeros): y[k] = Σ_j h[φ + j p]
// · x[m − j] for k < n = (p Lp) div q, where t = q (k + 1), m = t div p − 1
// is the newest input sample in use and φ = t mod p the polyphase branch;
// the sum runs over φ + j p < nh and m − j ≥ 0 and is accumulated from
// zero in the order j = 0, 1, ... . The state (newest first) must be zero
// on entry. Nothing is written when n = 0 or n > ny. False, with nothing
// written, when the padded taps (work memory) cannot be had.
bool polyphase_resample(SplitInput x, uint32_t Lp, SplitOutput y, uint32_t ny, uint32_t p,
                        uint32_t q, const Cplx* h, uint32_t nh, Cplx* state);

// The same for cols columns of x.L samples, ld apart in x's arrays, each
// padded to Lp; column c goes to y + c (ny − drop). The state is zero on
// entry and set to zero after every column, so each column starts from
// silence. False as soon as one column's work memory cannot be had.
bool polyphase_resample_columns(SplitInput x, uint64_t ld, uint32_t Lp, uint32_t cols,
                                SplitOutput y, uint32_t ny, uint32_t p, uint32_t q, const Cplx* h,
                                uint32_t nh, Cplx* state);

}  // namespace pack
