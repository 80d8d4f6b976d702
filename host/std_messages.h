// Indices into the host's standard message table kvd_std_error_messages
// that the pack and the Fourier library answer with.
#pragma once

namespace pack {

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

}  // namespace pack
