// The averaged-periodogram engine (Welch 1967) behind pspectrum, cspectrum,
// coherence and snr: K overlapping windowed segments of a common length M,
// each transformed, their bin-by-bin products averaged.
#pragma once

#include <cstdint>

#include "host/ufn.h"

namespace pack {

// What the engine returns, by mode.
enum SpectrumMode : int {
    kPowerSpectrum = 0,   // Σ|X|² / K, real
    kCrossSpectrum = 1,   // Σ X conj(Y) / K, complex
    kCoherence = 2,       // |Σ X conj(Y)|² / (Σ|X|² Σ|Y|²), real
    kSignalToNoise = 3,   // q / (1 - q) of the coherence q, real
};

// The M x 1 estimate of x and y (y = x for the power spectrum), or an error
// value: a plain error of the checks, a context error "Unknown window type",
// the window chooser's or the Fourier library's error, out of memory.
Anyval* averaged_spectrum_engine(UfnCallContext* c, const aMatrix* x, const aMatrix* y,
                                 const aComplex* K, const aComplex* r, int mode,
                                 const aComplex* w);

// Segment length M and hop H for N samples, K segments and overlap r.
struct SegmentGeometry {
    int64_t length;
    int64_t hop;
};
// L = N / K, raised until K segments of L samples, L - ⌊L r⌋ apart, span N
// samples; M = L - 1 and H = M - ⌊M r⌋. Each ⌊·⌋ truncates the product
// formed with the 64-bit significand. Needs 2 <= K < N, 0 <= r < 1.
SegmentGeometry segment_geometry(int64_t N, int64_t K, double r);

}  // namespace pack
