// The standard message table that callers index directly, and the
// translation of numeric-library error codes into positions in it.
#include "host/numkits.h"

namespace {

// Position of the text for codes without a message of their own.
constexpr int kGenericLibraryError = 63;

}  // namespace

// A text's position is its meaning to callers, so inserting, removing or reordering entries would
// silently change the message behind every later index. The fixed bound of 64 rejects an extra
// entry at compile time, but a shorter list would compile and leave null pointers at the end.
const char* const kvd_std_error_messages[64] = {
    /*  0 */ "error",
    /*  1 */ "internal error",
    /*  2 */ "invalid argument",
    /*  3 */ "invalid value",
    /*  4 */ "argument missing",
    /*  5 */ "calculation interrupted",
    /*  6 */ "argument of an unsupported kind",
    /*  7 */ "must be at most 1",
    /*  8 */ "value out of range",
    /*  9 */ "wrong number of arguments",
    /* 10 */ "too few arguments",
    /* 11 */ "too many arguments",
    /* 12 */ "must be a scalar",
    /* 13 */ "must be a real scalar",
    /* 14 */ "must be a number",
    /* 15 */ "must be an integer",
    /* 16 */ "must be a column vector",
    /* 17 */ "must be a real column vector",
    /* 18 */ "must be a matrix",
    /* 19 */ "must not contain nested arrays",
    /* 20 */ "must not have an imaginary part",
    /* 21 */ "must be a real matrix",
    /* 22 */ "must be a vector",
    /* 23 */ "must be a string",
    /* 24 */ "must be a nonempty string",
    /* 25 */ "must be a scalar or a matrix",
    /* 26 */ "must be a scalar or a column vector",
    /* 27 */ "must be a scalar or a string",
    /* 28 */ "must be finite",
    /* 29 */ "must not be 0",
    /* 30 */ "invalid size",
    /* 31 */ "must be positive",
    /* 32 */ "must be an integer of at least 1",
    /* 33 */ "must be an integer of at least 0",
    /* 34 */ "must be between 0 and 1",
    /* 35 */ "must be at least 0",
    /* 36 */ "must be less than the number of elements",
    /* 37 */ "must be at most the number of rows",
    /* 38 */ "too many elements",
    /* 39 */ "too few elements",
    /* 40 */ "matrix is empty",
    /* 41 */ "must not be empty",
    /* 42 */ "unknown option",
    /* 43 */ "unknown name",
    /* 44 */ "filter must have at least 2 taps",
    /* 45 */ "must have at least 2 elements",
    /* 46 */ "out of memory",
    /* 47 */ "size too large",
    /* 48 */ "matrix dimensions must be at least 1",
    /* 49 */ "matrix sizes do not match",
    /* 50 */ "invalid matrix layout",
    /* 51 */ "division by zero",
    /* 52 */ "numeric overflow",
    /* 53 */ "numeric underflow",
    /* 54 */ "no convergence",
    /* 55 */ "singular matrix",
    /* 56 */ "invalid element type",
    /* 57 */ "invalid matrix record",
    /* 58 */ "computation failed",
    /* 59 */ "not available",
    /* 60 */ "not implemented",
    /* 61 */ "operation failed",
    /* 62 */ "unexpected error",
    /* 63 */ "numeric library error",
};

// Returns a position in kvd_std_error_messages, not a text, and each result lies within 0 .. 63.
// NUMKIT_OK has no case and would come out as the generic 63, so success has to be tested before
// calling.
int numkit_err_translate(_numkit_errcode code) {
    switch (code) {
        // Also covers a record too large to count: 50000 x 50000 gives 2500000000 elements, above
        // INT32_MAX, and matuniv_malloc reports that with this code.
        case NUMKIT_OUT_OF_MEMORY: return 46;
        // matuniv_malloc returns this for a row or column count below 1, and equally for a null
        // record or an unknown element type.
        case NUMKIT_BAD_DIMENSIONS: return 48;
        case NUMKIT_SIZE_MISMATCH: return 49;
        // Stays unspecific because the causes differ, among them a time step below 1 or a quantile
        // outside 0 .. 1.
        case NUMKIT_BAD_ARGUMENT: return 2;
        default: return kGenericLibraryError;
    }
}
