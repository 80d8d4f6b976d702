// One complex element of an interleaved array: real part, then imaginary
// part. A Cplx array holds a matrix column after column without gaps.
#pragma once

namespace pack {

struct Cplx {
    double re;
    double im;
};
static_assert(sizeof(Cplx) == 2 * sizeof(double));

}  // namespace pack
