// Real and complex cepstra of every column of a real array. ccepstrum is
// exported under its own name: the registered entry taking a host value and
// the typed overload that checks values and computes.
#pragma once

#include "host/registry.h"
#include "host/ufn.h"

PACK_EXPORT Anyval* ccepstrum(UfnCallContext* c, const Anyval* a1);
// The N x K complex cepstrum of M, or an error value. Sets no control word
// and catches nothing.
PACK_EXPORT aMatrix* ccepstrum(UfnCallContext* c, const aRealMatrix* M);

namespace pack {

// The real cepstrum through the host's Fourier library, in base-10
// logarithms of the unitary spectrum's magnitude.
Anyval* cepstrum_impl(UfnCallContext* c, const aMatrix* M);

// Complex cepstrum of each column of the column-major rows x cols array x,
// in place. 0 on success; the numeric library's nonzero status when work
// memory (its own or the transform's) cannot be had, or when the columns
// are shorter than 4, with x untouched.
int complex_cepstrum_engine(double* x, const int* rows, const int* cols);

// Unwraps each column of p (rows values each) in place: where consecutive
// values differ by more than π, the rest of the column moves by one turn.
void unwrap_phase_columns(double* p, const int* rows, const int* cols);

}  // namespace pack
