// Digital IIR design from an analogue prototype: a frequency transformation
// with tangent prewarping of each analogue section, then the bilinear
// substitution s = (1 - z^-1) / (1 + z^-1) and a normalisation to a
// denominator that starts with 1. iirlow, iirhigh, iirpass and iirstop are
// this one engine told apart by a mode.
#pragma once

#include "host/ufn.h"

namespace pack {

enum class IirMode : int {
    Lowpass = 1,   // s -> s / T
    Highpass = 2,  // s -> T / s
    Bandpass = 3,  // s -> (s^2 + W) / (B s)
    Bandstop = 4,  // s -> B s / (s^2 + W)
};

// Checks A (an analogue section matrix) and the frequencies f1 <= f2 in
// cycles per sample, then returns the digital section matrix or an error
// value. The low-pass and high-pass modes pass their one frequency twice.
Anyval* iir_design_engine(UfnCallContext* c, const aMatrix* A, const aComplex* f1,
                          const aComplex* f2, IirMode mode);

}  // namespace pack
