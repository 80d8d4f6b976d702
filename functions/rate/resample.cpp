// resample(A, m, n): every column of A at n/m times its sampling rate:
// band-limited interpolation by n through the zero-padded spectrum, then
// every m-th value.
#include "functions/rate/fft_interpolation.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {

Anyval* resample_impl(UfnCallContext* c, const aMatrix* A, const aComplex* m, const aComplex* n) {
    Checks k(c);
    k.real(m, 2).real(n, 3);
    if (k.failed()) return k.error();
    return fft_interpolation_engine(c, A, m, n, kResample);
}

}  // namespace pack

Anyval* resample_entry(UfnCallContext* c, const Anyval* a, const Anyval* m, const Anyval* n) {
    using pack::Kind;
    return pack::plain_entry<pack::resample_impl, Kind::Array, Kind::Scalar, Kind::Scalar>(c, a, m, n);
}
