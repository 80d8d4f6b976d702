// Window types and the two window services that other functions use: the
// whole window as a host matrix, and one value of a window for the FIR
// designs.
#pragma once

#include "host/ufn.h"
#include "pack/checks.h"
#include "pack/default_window.h"

namespace pack {

// Window type codes.
enum WindowType : int {
    WINDOW_DEFAULT = 0,
    WINDOW_RECTANGULAR = 1,
    WINDOW_TAPERED = 2,
    WINDOW_TRIANGULAR = 3,
    WINDOW_HANNING = 4,
    WINDOW_HAMMING = 5,
    WINDOW_BLACKMAN = 6,
    WINDOW_NUTTALL = 7,
};

// An m x 1 real window of the given type (0..7) and length, or an error
// value. The result belongs to the caller.
Anyval* choose_window(UfnCallContext* c, const aComplex* type, const aComplex* n);

// Value at index i of the N-point window of type 1..6 (0.0 for other
// types); N >= 2, 0 <= i < N.
double window_value(int type, int N, int i);

}  // namespace pack
