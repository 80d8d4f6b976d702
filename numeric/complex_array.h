// Small routines on Cplx values and arrays, shared by the engines that work
// on interleaved complex arrays.
#pragma once

#include <cmath>

#include "numeric/cplx.h"

namespace pack {

inline Cplx complex_add(Cplx a, Cplx b) { return {a.re + b.re, a.im + b.im}; }

inline Cplx complex_mul(Cplx a, Cplx b) {
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}

// √(re² + im²), squared and summed directly.
inline double complex_abs(double re, double im) { return std::sqrt(re * re + im * im); }

// atan2(im, re), from −π to π.
inline double complex_arg(double re, double im) { return std::atan2(im, re); }

// dst[0 .. n−1] := src, dst[n .. m−1] := 0; nothing is written when n > m.
// Returns dst.
Cplx* copy_zero_pad(const Cplx* src, unsigned n, Cplx* dst, unsigned m);

// Moves state[0 .. n−k−1] up to state[k .. n−1], then fills state[0 .. k−1]
// from src: mode 0 in order, mode 1 reversed (newest first). Nothing is
// written when k = 0, mode > 1 or k > n. Returns state.
Cplx* shift_into_state(Cplx* state, unsigned n, const Cplx* src, unsigned k, unsigned mode);

}  // namespace pack
