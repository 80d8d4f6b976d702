// The engine of the sine and cosine transforms: each real column of N rows
// (N even) zero-padded to 2N points and taken through the host's unitary
// DFT, whose first N bins hold the sums of x[m] cos(πkm/N) and sin(πkm/N).
#pragma once

#include "host/ufn.h"
#include "pack/checks.h"

namespace pack {

// What the engine returns for each column.
enum SinCosMode : int {
    kSineTransform = 1,          // sintr:  S[k] = Σ_m x[m] sin(πkm/N)
    kCosineTransform = 2,        // costr:  c[k] = Σ_m x[m] cos(πkm/N)
    kInverseSineTransform = 3,   // isintr: (2/N) Σ_m x[m] sin(πkm/N)
    kInverseCosineTransform = 4, // icostr: the inverse of costr
};

// The N x K real result, a plain error, the out-of-memory value or the
// Fourier library's error value.
Anyval* sincos_transform(UfnCallContext* c, const aMatrix* M, int mode);

// The implementations of sintr, isintr and icostr: realness, then the
// engine, which tests nesting after it.
template <int Mode>
Anyval* real_sincos_impl(UfnCallContext* c, const aMatrix* M) {
    Checks k(c);
    k.real(M, 1);
    if (k.failed()) return k.error();
    return sincos_transform(c, M, Mode);
}

}  // namespace pack
