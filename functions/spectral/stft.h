// The short-time Fourier transform stft and its frame engine. The overloads
// named stft are exported: one per accepted argument count taking host
// values (each a complete entry function), the count dispatcher, and the
// typed overload that checks values and computes.
#pragma once

#include "host/registry.h"
#include "host/ufn.h"
#include "numeric/cplx.h"

PACK_EXPORT Anyval* stft(UfnCallContext* c, int count, ...);
PACK_EXPORT Anyval* stft(UfnCallContext* c, const Anyval* x);
PACK_EXPORT Anyval* stft(UfnCallContext* c, const Anyval* x, const Anyval* nfft);
PACK_EXPORT Anyval* stft(UfnCallContext* c, const Anyval* x, const Anyval* nfft, const Anyval* step);
PACK_EXPORT Anyval* stft(UfnCallContext* c, const Anyval* x, const Anyval* nfft, const Anyval* step,
                         const Anyval* window);
// (x, nfft, step, window vector): the result (an nfft x frames complex
// matrix) or an error value. Sets no control word and catches nothing.
PACK_EXPORT aMatrix* stft(UfnCallContext* c, const aVector* x, const aPureReal* nfft,
                          const aPureReal* step, const aVector* window);

namespace pack {

// w[i] := w[i] / √(Σ w²) for i < n; nothing for n <= 0. An all-zero window
// divides 0 by 0 (the invalid-operation fault).
void normalize_unit_energy(double* w, int n);

// The frames of x (n samples) every *step samples, F frames of N points
// one after another in out: value k of frame f is w[k]·x[f·step + k] for
// k < nw (x reading as 0 past its end) and 0 for nw <= k < N; then every
// frame is transformed in place (forward, unscaled). Exactly the F frames
// are written. False, with out untouched, when the sizes do not fit
// together (step 0 or above N, nw above N, F neither ⌊n / step⌋ nor
// ⌊n / step⌋ + 1); false also when the transform could not get its work
// memory (out then holds the untransformed frames).
bool stft_frames(const Cplx* x, const unsigned* n, const double* w, const unsigned* nw,
                 const unsigned* step, Cplx* out, const unsigned* F, const unsigned* N);

}  // namespace pack
