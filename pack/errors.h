// Error values and the small checks that every function's check list is
// made of. Errors are results: each helper returns the value to hand back.
#pragma once

#include <cstdint>

#include "host/numkits.h"
#include "host/std_messages.h"
#include "host/ufn.h"
#include "pack/fpu.h"

namespace pack {


// "text" (argument i): the plain style.
Anyval* plain_error(UfnCallContext* c, const char* text, int arg);
// context error "text" (argument i).
Anyval* context_error(UfnCallContext* c, const char* text, int arg);
// standard message n (argument i).
Anyval* std_error(UfnCallContext* c, int n, int arg);
// The library error path: the standard message for a nonzero library code.
Anyval* numkit_error(UfnCallContext* c, _numkit_errcode code);
// The ready-made out-of-memory value of the plain functions.
inline Anyval* out_of_memory() { return sError_OutOfMemory; }

inline bool is_error(const Anyval* v) { return v && v->tag == TAG_ERROR; }

// Realness of a scalar: its imaginary part equals 0.0 (ordered).
inline bool is_real(const aComplex* s) { return feq(s->im, 0.0); }
inline bool is_nested(const aMatrix* m) { return (m->flags & MATRIX_NESTED) != 0; }

}  // namespace pack
