// Small routines on Cplx values and arrays, shared by the engines that work
// on interleaved complex arrays.
#pragma once

#include <cmath>

#include "numeric/cplx.h"

namespace pack {

inline Cplx complex_add(Cplx a, Cplx b) { return {a.re + b.re, a.im + b.im}; }

// (a.re b.re − a.im b.im) + i (a.im b.re + a.re b.im): each part formed in
// extended precision (both products and their sum kept to 64 bits, so that
// two nearly cancelling products lose nothing) and rounded to a double once.
inline Cplx complex_mul(Cplx a, Cplx b) {
    const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
    return {double(ar * br - ai * bi), double(ai * br + ar * bi)};
}

// The real part of complex_mul when both imaginary parts are +0.0: the
// product formed in extended precision, then rounded to a double (not the
// product rounded to a double at once, which can differ in the last bit).
inline double real_mul(double a, double b) { return double(static_cast<long double>(a) * b); }

// √(re² + im²), squared and summed directly in extended precision: its
// exponent range holds the squares of every double, so neither a large
// part overflows nor a small one underflows before the root, which is
// rounded to a double once.
inline double complex_abs(double re, double im) {
    const long double r = re, i = im;
    return double(std::sqrt(r * r + i * i));
}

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
