// The three ways of making an error value.
#include "pack/errors.h"

namespace pack {

Anyval* plain_error(UfnCallContext* c, const char* text, int arg) {
    return as_any(aError::mk(c->allocator, text, 0, arg, nullptr, nullptr));
}

Anyval* context_error(UfnCallContext* c, const char* text, int arg) {
    return mkError(c, text, arg, 0);
}

Anyval* std_error(UfnCallContext* c, int n, int arg) {
    // n indexes the table directly, so it must be one of the table's message numbers.
    return mkError(c, kvd_std_error_messages[n], arg, 0);
}

Anyval* numkit_error(UfnCallContext* c, _numkit_errcode code) {
    // The translated code is used as a standard message index; argument 0 names no particular
    // argument.
    return std_error(c, numkit_err_translate(code), 0);
}

}  // namespace pack
