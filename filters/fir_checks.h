// An ordered list of argument checks for the FIR designs: each check names
// its plain error, the first failure is kept and nothing after it is tested,
// so a NaN faults only in a test that the list actually reaches.
#pragma once

#include "host/ufn.h"
#include "pack/errors.h"

namespace pack {

class Checks {
public:
    explicit Checks(UfnCallContext* c) : c_(c) {}

    // Fails with text at arg when bad() is true; bad is not called once an
    // earlier check has failed.
    template <class Test>
    Checks& when(Test bad, const char* text, int arg) {
        if (!error_ && bad()) error_ = plain_error(c_, text, arg);
        return *this;
    }

    // Imaginary part not equal to 0.0 (an ordered test).
    Checks& real(const aComplex* s, int arg) {
        return when([s] { return !is_real(s); }, "must be real", arg);
    }
    // Some nonzero imaginary element.
    Checks& real(const aMatrix* m, int arg) {
        return when([m] { return !pure_real(m); }, "must be real", arg);
    }
    Checks& not_nested(const aMatrix* m, int arg) {
        return when([m] { return is_nested(m); }, "may not be nested", arg);
    }
    // Real part fractional or infinite.
    Checks& integer(const aComplex* s, int arg) {
        return when([s] { return nonint(s->re) != 0; }, "must be integer", arg);
    }
    Checks& less(double x, double limit, const char* text, int arg) {
        return when([=] { return x < limit; }, text, arg);
    }
    Checks& greater(double x, double limit, const char* text, int arg) {
        return when([=] { return x > limit; }, text, arg);
    }
    Checks& at_most(double x, double limit, const char* text, int arg) {
        return when([=] { return x <= limit; }, text, arg);
    }
    Checks& at_least(double x, double limit, const char* text, int arg) {
        return when([=] { return x >= limit; }, text, arg);
    }

    bool failed() const { return error_ != nullptr; }
    Anyval* error() const { return error_; }

private:
    UfnCallContext* c_;
    Anyval* error_ = nullptr;
};

inline constexpr const char* kInvalidArgument = "invalid argument";
inline constexpr const char* kSizeTooLarge = "size too large";

}  // namespace pack
