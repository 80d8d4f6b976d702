// The ordered list of argument checks every function is made of. Each check
// names its error; the first failure is kept and nothing after it is tested,
// so a NaN faults only in a test that the list actually reaches. A check is
// named after what its argument must be, so that a function's list reads as
// its requirements; when() is the general form, given the test that fails.
//
//   Checks k(c);
//   k.real(x, 1).not_nested(x, 1).integer(n, 2).at_least(n->re, 2.0, kInvalidArgument, 2);
//   if (k.failed()) return k.error();
//
// Three notations: a plain text (aError::mk), a standard message index and a
// context text (both mkError).
#pragma once

#include <cstdint>

#include "host/ufn.h"
#include "pack/errors.h"
#include "pack/messages.h"

namespace pack {

// Lengths above this many elements are refused by the functions that check.
constexpr int64_t kMaxLength = 8000000;

// A context error text, told apart from a plain one by its type.
struct ContextText {
    const char* text;
};

class Checks {
public:
    explicit Checks(UfnCallContext* c) : c_(c) {}

    // Fails with the plain error "text" (argument arg) when bad() is true;
    // bad is not called once an earlier check has failed.
    template <class Test>
    Checks& when(Test bad, const char* text, int arg) {
        if (!error_ && bad()) error_ = plain_error(c_, text, arg);
        return *this;
    }
    // The same with standard message n.
    template <class Test>
    Checks& when(Test bad, StdMsg n, int arg) {
        if (!error_ && bad()) error_ = std_error(c_, n, arg);
        return *this;
    }
    // The same with a context error of the function's own text.
    template <class Test>
    Checks& when(Test bad, ContextText t, int arg) {
        if (!error_ && bad()) error_ = context_error(c_, t.text, arg);
        return *this;
    }

    // --- plain style
    // Imaginary part not equal to 0.0 (an ordered test).
    Checks& real(const aComplex* s, int arg) {
        return when([s] { return !is_real(s); }, kMustBeReal, arg);
    }
    // Some nonzero imaginary element.
    Checks& real(const aMatrix* m, int arg) {
        return when([m] { return !pure_real(m); }, kMustBeReal, arg);
    }
    Checks& not_nested(const aMatrix* m, int arg) {
        return when([m] { return is_nested(m); }, kMayNotBeNested, arg);
    }
    // Real part fractional or infinite.
    Checks& integer(const aComplex* s, int arg) {
        return when([s] { return nonint(s->re) != 0; }, kMustBeInteger, arg);
    }

    // --- host style (standard messages)
    // Imaginary part not equal to 0.0: standard message 13.
    Checks& real_std(const aComplex* s, int arg) {
        return when([s] { return !is_real(s); }, MSG_NOT_REAL_SCALAR, arg);
    }
    // Any imaginary array at all, even of zeros: standard message 20.
    Checks& no_imaginary(const aMatrix* m, int arg) {
        return when([m] { return m->im != nullptr; }, MSG_IMAGINARY, arg);
    }
    Checks& not_nested_std(const aMatrix* m, int arg) {
        return when([m] { return is_nested(m); }, MSG_NESTED, arg);
    }

    // --- comparisons of a double, in any notation, each named after what x
    // must be. The refusal is the opposite comparison, an ordered one: a NaN
    // x raises the invalid-operation fault there.
    // x >= limit; x < limit is refused.
    template <class Msg>
    Checks& at_least(double x, double limit, Msg msg, int arg) {
        return when([=] { return x < limit; }, msg, arg);
    }
    // x <= limit; x > limit is refused.
    template <class Msg>
    Checks& at_most(double x, double limit, Msg msg, int arg) {
        return when([=] { return x > limit; }, msg, arg);
    }
    // x > limit; x <= limit is refused.
    template <class Msg>
    Checks& above(double x, double limit, Msg msg, int arg) {
        return when([=] { return x <= limit; }, msg, arg);
    }
    // x < limit; x >= limit is refused.
    template <class Msg>
    Checks& below(double x, double limit, Msg msg, int arg) {
        return when([=] { return x >= limit; }, msg, arg);
    }
    // lo <= x <= hi; x < lo or x > hi is refused.
    template <class Msg>
    Checks& within(double x, double lo, double hi, Msg msg, int arg) {
        return when([=] { return x < lo || x > hi; }, msg, arg);
    }
    // A length of at most kMaxLength elements; a longer one is refused.
    template <class Msg = const char*>
    Checks& not_too_long(double n, int arg, Msg msg = kSizeTooLarge) {
        return when([=] { return n > double(kMaxLength); }, msg, arg);
    }

    bool failed() const { return error_ != nullptr; }
    Anyval* error() const { return error_; }

private:
    UfnCallContext* c_;
    Anyval* error_ = nullptr;
};

}  // namespace pack
