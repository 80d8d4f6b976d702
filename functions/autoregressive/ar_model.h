// The twin frames of burg and yulew: the checks they share, the result
// array and the call of a kernel that fills it with the prediction-error
// polynomial [1, a_1, ..., a_P] of an autoregressive model of order P.
#pragma once

#include <cstdint>

#include "host/ufn.h"

namespace pack {

// Fills result[0 .. P] from the N samples of x; null on success, else the
// error value (the out-of-memory value).
using ArKernel = Anyval* (*)(UfnCallContext* c, double* result, const double* x, int64_t n, int p);

// Checks x and the order, makes the result array, runs the kernel and
// returns the (P+1) x 1 real column, or the first error. A vector without a
// real array is refused with no_real_text.
Anyval* ar_model(UfnCallContext* c, const aMatrix* x, const aComplex* order, ArKernel kernel,
                 const char* no_real_text);

// The coefficient table of both kernels: rows 0 .. P, row m holding the m+1
// coefficients of the order-m polynomial in reverse order (entry j holds
// c_m[m - j]), so that entry m is c_m[0] = 1.
class CoefficientTable {
public:
    CoefficientTable(double* data, int p) : data_(data), width_(int64_t(p) + 1) {}
    double* row(int m) const { return data_ + m * width_; }

    // Row m from row m-1 and the reflection coefficient k:
    //   c_m[i] = c_{m-1}[i] - k c_{m-1}[m-i],  c_m[m] = -k,
    // that is entry 0 = -k, entry j = (m-1, j-1) - k (m-1, m-1-j), entry m = 1.
    void next_row(int m, long double k) const;

    // result[i] = row P, entry P - i = c_P[i], i = 0 .. P.
    void read_last(double* result, int p) const;

private:
    double* data_;
    int64_t width_;
};

}  // namespace pack
