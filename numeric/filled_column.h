// The n x 1 real result of a function of one length argument n, filled by
// a kernel: the basic and parametric windows and the noise generators.
#pragma once

#include <cstdint>
#include <utility>

#include "host/ufn.h"
#include "pack/checks.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {

// The checks of a length n on argument 1: "must be real", then "must be
// integer" when integral is set, "length must be at least 2", "size too
// large" above 8000000.
void length_checks(Checks& k, const aComplex* n, bool integral = true);

// The len x 1 real result: the array is taken (out of memory when it
// cannot be had), fill(w) fills it and answers null, or an error value
// that is returned instead (the array is freed), and the result takes the
// array over.
template <class Fill>
Anyval* column_result(UfnCallContext* c, int len, Fill fill) {
    Doubles w = alloc_doubles(uint64_t(len));
    if (!w) return out_of_memory();
    if (Anyval* e = fill(w.get())) return e;
    aMatrix* m = make_matrix(c, len, 1, std::move(w), nullptr);
    return m ? as_any(m) : out_of_memory();
}

// The length checks, the array, kernel(c, w, n) filling w[0 .. n-1] (it
// cannot fail), the result. Nothing is filled unless every check passes
// and the array is had.
using ColumnKernel = void (*)(UfnCallContext*, double*, int);
Anyval* filled_column(UfnCallContext* c, const aComplex* n, ColumnKernel kernel,
                      bool integral = true);

}  // namespace pack
