// The complex type of the kernels: real part, then imaginary part. Cplx is
// one element of an interleaved array (a matrix column after column without
// gaps); CplxExt holds a working value in extended precision.
#pragma once

namespace pack {

template <class T>
struct BasicCplx {
    T re;
    T im;
};

using Cplx = BasicCplx<double>;
using CplxExt = BasicCplx<long double>;
static_assert(sizeof(Cplx) == 2 * sizeof(double));

}  // namespace pack
