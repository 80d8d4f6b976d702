// Error values and the small checks that every function's check list is
// made of. Errors are results: each helper returns the value to hand back.
#pragma once

#include <cstdint>

#include "host/numkits.h"
#include "host/ufn.h"
#include "pack/fpu.h"

namespace pack {

// Standard message indices the pack chooses (texts live in the host table).
enum StdMsg : int {
    MSG_INTERRUPTED = 5,
    MSG_UNSUPPORTED_KIND = 6,
    MSG_AT_MOST_1 = 7,
    MSG_WRONG_ARG_COUNT = 9,
    MSG_TOO_FEW_ARGS = 10,
    MSG_TOO_MANY_ARGS = 11,
    MSG_NOT_SCALAR = 12,
    MSG_NOT_REAL_SCALAR = 13,
    MSG_NOT_INTEGER = 15,
    MSG_NOT_COLUMN = 16,
    MSG_NOT_REAL_COLUMN = 17,
    MSG_NOT_MATRIX = 18,
    MSG_NESTED = 19,
    MSG_IMAGINARY = 20,
    MSG_NOT_STRING = 23,
    MSG_NOT_SCALAR_OR_MATRIX = 25,
    MSG_NOT_SCALAR_OR_COLUMN = 26,
    MSG_NOT_POSITIVE = 31,
    MSG_NOT_INTEGER_AT_LEAST_1 = 32,
    MSG_NEGATIVE = 35,
    MSG_FILTER_TOO_SHORT = 44,
    MSG_TOO_SHORT = 45,
    MSG_OUT_OF_MEMORY = 46,
    MSG_SIZE_TOO_LARGE = 47,
};

// Lengths above this many elements are refused by the functions that check.
constexpr int64_t kMaxLength = 8000000;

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
