// Pieces shared by the analogue low-pass prototypes (Butterworth, Chebyshev
// types I and II, Bessel): their common argument checks and the zeroed
// coefficient array that they fill and hand back as a section matrix.
#pragma once

#include "functions/iir/section_matrix.h"
#include "host/ufn.h"
#include "pack/checks.h"
#include "pack/memory.h"

namespace pack {

// Highest order of the prototypes made of second-order sections; its 200
// columns are the widest cascade that every reader accepts.
constexpr int kMaxPrototypeOrder = 200;

// The order of a prototype of second-order sections: a whole n in
// 1 ... kMaxPrototypeOrder, else "must be integer" or "invalid argument"
// (argument 1). The range is tested on the double, so a huge order is
// refused rather than faulting in the conversion.
inline Checks& biquad_order(Checks& k, const aComplex* n) {
    return k.integer(n, 1).within(n->re, 1.0, double(kMaxPrototypeOrder), kInvalidArgument, 1);
}

// Pole k (k = 0 ... ceil(n/2) - 1) of the Chebyshev type I prototype of
// order n whose ellipse is set by v (e^(asinh(1/eps)/n)): with
// theta = (2k + 1) pi / (2n),
//   sigma = (1/v - v)/2 sin(theta),  omega = (v + 1/v)/2 cos(theta).
// The last k of an odd order is the real pole (theta = pi/2).
struct ChebyshevPole {
    long double theta, sigma, omega;
    bool real;
};
ChebyshevPole chebyshev_pole(long double v, int n, int k);

// A zero-filled rows x cols coefficient array (ld = rows) that becomes the
// result section matrix.
class SectionArray {
public:
    SectionArray(int rows, int cols);
    bool ok() const { return data_ != nullptr; }
    double* column(int col) { return data_.get() + int64_t(col) * rows_; }
    // Writes section i as numerator (b0, b1, b2) over denominator
    // (a0, a1, a2) into rows 0..2 of columns 2i and 2i + 1.
    void set_biquad(int i, double b0, double b1, double b2, double a0, double a1, double a2);
    // Section i as the first-order c / (s + c): (c, 0, 0) over (c, 1, 0).
    void set_first_order(int i, double c) { set_biquad(i, c, 0.0, 0.0, c, 1.0, 0.0); }
    // The real result matrix, which takes over the array; the out-of-memory
    // value when the array or the matrix could not be had.
    Anyval* finish(UfnCallContext* c);

private:
    int rows_;
    int cols_;
    Doubles data_;
};

}  // namespace pack
