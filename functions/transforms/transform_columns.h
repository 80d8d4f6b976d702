// Host matrices of the column transforms: working columns handed to the
// host's Fourier library and results, each made once per call with arrays
// from the global operator new that the transforms then fill directly, and
// one step that asks the library for a transform.
#pragma once

#include <cstdint>

#include "host/ufn.h"
#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/memory.h"

namespace pack {

// work_matrix (pack/memory.h) as the host value a Temp holds.
inline Anyval* make_columns(UfnCallContext* c, int64_t rows, int64_t cols, bool complex, bool zero) {
    return as_any(work_matrix(c, rows, cols, complex, zero));
}

// X := complex_fft(w, direction). Null when X holds the transform; else the
// value that ends the call: the library's error value (taken out of X), or
// the out-of-memory value when the host made no matrix. X must be empty.
Anyval* fourier(UfnCallContext* c, const aMatrix* w, int direction, Temp& X);

// The working columns of a transform of real columns: none, one N x 1
// real column (no imaginary array) or one complex column.
enum class Work { None, Real, Complex };

// The frame of dht, idht and hilbert: the checks (realness, then nesting),
// the N x K real result made before the first column, two working columns
// of N rows made once per call, then for each column
//   step(col, w0, w1, out) -> null, or the error value that ends the call,
// out being the result column. No rows: the empty N x K result at once,
// without a transform of nothing.
template <class Step>
Anyval* transform_real_columns(UfnCallContext* c, const aMatrix* M, Work first, Work second,
                               Step step) {
    Checks k(c);
    k.real(M, 1).not_nested(M, 1);
    if (k.failed()) return k.error();

    const int64_t N = M->rows, K = M->cols;
    Temp result(c, make_columns(c, N, K, false, false));
    if (!result.get()) return out_of_memory();
    if (N == 0) return result.take();
    Temp w0(c, first == Work::None ? nullptr : make_columns(c, N, 1, first == Work::Complex, false));
    if (first != Work::None && !w0.get()) return out_of_memory();
    Temp w1(c, second == Work::None ? nullptr : make_columns(c, N, 1, second == Work::Complex, false));
    if (second != Work::None && !w1.get()) return out_of_memory();

    const aMatrix* r = result.matrix();
    for (int col = 0; col < K; ++col)
        if (Anyval* e = step(col, w0.matrix(), w1.matrix(), column_of(r->re, r->ld, col))) return e;
    return result.take();
}

}  // namespace pack
