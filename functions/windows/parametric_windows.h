// The windows shaped by a second argument: Gaussian (shape factor α),
// Kaiser (parameter β, with its own series for I0) and Dolph-Chebyshev
// (side-lobe level r in dB, by frequency sampling), and the raised-cosine
// taper computed by the numeric-utility library.
#pragma once

#include "host/registry.h"
#include "host/ufn.h"

namespace pack {

// Kernels: fill w[0 .. n-1] of a symmetric window, n >= 2; cannot fail.
void gaussian_window_fill(UfnCallContext* c, double* w, double alpha, int n);
void kaiser_window_fill(UfnCallContext* c, double* w, double beta, int n);

// The modified Bessel function I0 by its power series Σ ((x/2)^k / k!)^2,
// stopped after the first term whose square is below sum * 1e-8 (at most 24
// terms after the leading 1); exactly 1.0 for x < 1e-10.
double bessel_i0(double x);

// ln(x + sqrt(x·x - 1)) for x >= 1, in extended precision.
double cheby_acosh(double x);

// Fills w[0 .. n-1], n odd >= 3, with the Dolph-Chebyshev window of side-lobe
// level r dB (r > 1), centre exactly 1.0. Null on success, else the
// out-of-memory value (its working array could not be had).
Anyval* cheby_window_kernel(UfnCallContext* c, double* w, int n, double r);

// The n x 1 real window, a plain error or the out-of-memory value.
Anyval* gaussian_impl(UfnCallContext* c, const aComplex* n, const aComplex* alpha);
Anyval* kaiser_impl(UfnCallContext* c, const aComplex* n, const aComplex* beta);
Anyval* cheby_impl(UfnCallContext* c, const aComplex* n, const aComplex* r);

}  // namespace pack

// The raised-cosine taper of n points with taper fraction p, in host values
// (the registered entry function: kinds screened, then the typed form) and
// in typed views (values tested, the taper made by the numeric-utility
// library); errors are standard messages.
PACK_EXPORT Anyval* costaper(UfnCallContext* c, const Anyval* n, const Anyval* p);
PACK_EXPORT aVector* costaper(UfnCallContext* c, const aPureReal* n, const aPureReal* p);
