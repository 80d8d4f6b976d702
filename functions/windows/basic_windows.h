// The basic windows (rectangle with raised-cosine tapers, triangle and the
// cosine sums of Hann, Hamming, Blackman and Nuttall; Harris 1978): their
// formulas in extended precision, their kernels and their implementations;
// their length checks and results are those of numeric/filled_column.h.
#pragma once

#include "host/ufn.h"
#include "numeric/constants.h"
#include "numeric/filled_column.h"

namespace pack {

// a0 - a1 cos x + a2 cos 2x - a3 cos 3x with the first count terms. The
// coefficients are the decimal constants rounded to doubles, then widened.
struct CosineSum {
    int count;
    long double a[4];
};
inline constexpr CosineSum kHanningTerms{2, {0.5, 0.5}};
inline constexpr CosineSum kHammingTerms{2, {0.54, 0.46}};
inline constexpr CosineSum kBlackmanTerms{3, {0.42, 0.5, 0.08}};
inline constexpr CosineSum kNuttallTerms{4, {0.3635819, 0.4891775, 0.1365995, 0.0106411}};

// The cosine sum at x, evaluated left to right in extended precision.
long double cosine_sum(const CosineSum& s, long double x);

// Value i of the n-point tapered rectangle, k = (n - 2) / 10:
//   i <= k:              0.5 (1 - cos(π i / (k + 1)))
//   k < i <= n - k - 2:  1
//   i > n - k - 2:       0.5 (1 - cos(π (n - 1 - i) / (k + 1)))
long double taper_value(int n, int i);

// Kernels: fill w[0 .. n-1], n >= 2; they cannot fail.
void blackman_kernel(UfnCallContext* c, double* w, int n);
void hamming_kernel(UfnCallContext* c, double* w, int n);
void hanning_kernel(UfnCallContext* c, double* w, int n);
void nuttall_kernel(UfnCallContext* c, double* w, int n);
void triangular_kernel(UfnCallContext* c, double* w, int n);

// The n x 1 window, a plain error naming argument 1, or out of memory.
Anyval* blackman_impl(UfnCallContext* c, const aComplex* n);
Anyval* hamming_impl(UfnCallContext* c, const aComplex* n);
Anyval* hanning_impl(UfnCallContext* c, const aComplex* n);
Anyval* nuttall_impl(UfnCallContext* c, const aComplex* n);
Anyval* taprect_impl(UfnCallContext* c, const aComplex* n);
Anyval* triangular_impl(UfnCallContext* c, const aComplex* n);

// What the Gaussian and Kaiser windows share: the length checks, then the
// shape argument s real, integral and within lo .. hi (else "range_text"
// (argument 2)), then the array filled by fill(c, w, s, n) as the result.
using ShapedKernel = void (*)(UfnCallContext*, double*, double, int);
Anyval* shaped_window(UfnCallContext* c, const aComplex* n, const aComplex* s, double lo,
                      double hi, const char* range_text, ShapedKernel fill);

// The end values stored into w[0] and w[n-1], then the cosine sum at
// x_i = 2π i / (n - 1) for i = 1 .. n - 2, each rounded to a double.
void cosine_sum_fill(double* w, int n, const CosineSum& s, double end);

}  // namespace pack
