// Windowed-sinc FIR design (the window method): the ideal impulse response
// of a piecewise-constant amplitude response, truncated to n taps and
// multiplied by a window. Shared by lowpass, highpass, bandpass, bandstop.
#pragma once

#include "host/ufn.h"
#include "numeric/constants.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {

// ω = 2π f, formed as π·f added to itself.
inline long double angular(double f) {
    const long double half = kPiL * f;
    return half + half;
}

// One sine term of a tap: sign · sin(ω t).
struct SincTerm {
    long double omega;
    int sign;   // +1 or -1
};

// Fills h[0 .. n-1], n >= 2, with the taps of window type 1..6:
//   h[i] = h[n-1-i] = (w_i / π) · (Σ_k sign_k sin(ω_k t_i)) / t_i
// for i < n/2, t_i = i - (n-1)/2, w_i = window_value(type, n, i); for odd n
// the middle tap h[n/2] = centre (not windowed).
void windowed_sinc_fill(double* h, int n, int type, const SincTerm* terms, int count,
                        long double centre);

// The kernels of the four designs (fc, f1, f2 in cycles per sample).
void lowpass_kernel(double* h, double fc, int n, int type);
void highpass_fir_fill(double* h, double fc, int n, int type);
void bandpass_kernel(double* h, double f1, double f2, int n, int type);
void bandstop_kernel(double* h, double f1, double f2, int n, int type);

// Arguments of the designs: (fc, n[, window]) and (f1, f2, n[, window]),
// all scalars; a missing window is the default window type at the time of
// the call.
inline constexpr Arity kCutoffArity{
    2, {Kind::Scalar, Kind::Scalar, Kind::Scalar}, {{}, {}, Default::window_type()}};
inline constexpr Arity kBandArity{3,
                                   {Kind::Scalar, Kind::Scalar, Kind::Scalar, Kind::Scalar},
                                   {{}, {}, {}, Default::window_type()}};

inline constexpr const char* kBandOrder = kLowBelowHigh;

// The three checks that end every design's list: window type integral,
// above 0 and at most 6.
Checks& window_type_checks(Checks& k, const aComplex* window, int arg);

// The n x 1 real result of a design whose checks have passed (n integral in
// 2..8000000, window type integral in 1..6). The checks compare the
// arguments as doubles, so a length or type beyond the 32-bit range is
// refused before it could wrap; only then are both truncated. Allocates the
// taps, runs the kernel on (f1, f2) and makes the matrix; the out-of-memory
// value when the array cannot be had.
using SincKernel = void (*)(double* h, double f1, double f2, int n, int type);
Anyval* windowed_sinc_result(UfnCallContext* c, const aComplex* n, const aComplex* window,
                             SincKernel kernel, double f1, double f2);

}  // namespace pack
