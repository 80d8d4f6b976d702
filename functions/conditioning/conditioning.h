// The frame shared by the column conditioners (detrend, expsmooth, movavg,
// recenter, quantize): the result of A's shape, made before its values and
// filled through its own arrays, and the walk over each column of each part.
// Real and imaginary parts are two separate real arrays; a part that A lacks
// is not created (movavg and quantize always have a real one, all zeros
// when A has none).
#pragma once

#include <cstdint>

#include "host/ufn.h"
#include "numeric/columns.h"

namespace pack {

enum class RealArray { AsInput, Always };

// An R x K result with leading dimension R, and the arrays it holds (null
// where the result has none). value is the out-of-memory value when an
// array cannot be had; re and im are then null.
struct Conditioned {
    Anyval* value = nullptr;
    double* re = nullptr;
    double* im = nullptr;
};

// Makes the result: the real array first (when A has one, or always), then
// the imaginary array (when A has one), both R * K doubles; a real array
// that A lacks is zeros.
Conditioned make_conditioned(UfnCallContext* c, const aMatrix* a, RealArray real);

// f(part, x, ld, y) for each part that both A and the result hold: part 0
// real, 1 imaginary; x A's array of that part with A's leading dimension,
// y the result's array (leading dimension R).
template <class F>
void for_each_part(const aMatrix* a, const Conditioned& r, F f) {
    const double* in[2] = {a->re, a->im};
    double* out[2] = {r.re, r.im};
    for (int part = 0; part < 2; ++part)
        if (in[part] && out[part]) f(part, in[part], a->ld, out[part]);
}

// f(x, y) for each column of each such part: x the column of A, y the
// result column.
template <class F>
void for_each_column(const aMatrix* a, const Conditioned& r, F f) {
    const int64_t rows = a->rows;
    for_each_part(a, r, [&](int, const double* x, int ld, double* y) {
        for (int col = 0; col < a->cols; ++col) f(column_of(x, ld, col), y + col * rows);
    });
}

}  // namespace pack
