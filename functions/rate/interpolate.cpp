// interpolate(A, m): every column of A at m times its sampling rate, by
// band-limited interpolation through its zero-padded spectrum.
#include "functions/rate/fft_interpolation.h"
#include "pack/entry.h"

namespace {

// The factor is both the engine's interpolation and its decimation factor.
Anyval* interpolate_columns(UfnCallContext* c, const aMatrix* A, const aComplex* m) {
    return pack::fft_interpolation_engine(c, A, m, m, pack::kInterpolate);
}

}  // namespace

Anyval* interpolate_entry(UfnCallContext* c, const Anyval* a, const Anyval* m) {
    using pack::Kind;
    return pack::plain_entry<interpolate_columns, Kind::Array, Kind::Scalar>(c, a, m);
}
