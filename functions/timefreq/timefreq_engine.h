// What timecorr and timefreq share: the argument frames of their four- and
// five-argument entry functions, the numeric library's records held for a
// call, the signal checks, and the lag matrix's even extension.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "host/numkits.h"
#include "host/ufn.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/univ_records.h"

namespace pack {

inline constexpr const char* kMissingKernel = "Missing time-frequency kernel";

// The typed overloads the entry functions lead to.
using NamedForm = aMatrix* (*)(UfnCallContext*, const aRealVec*, const aString*,
                               const aPureReal*, const aPureReal*, const aPureReal*);
using KernelForm = aMatrix* (*)(UfnCallContext*, const aRealVec*, const aPureReal*,
                                const aRealMatrix*);

// An error value or a result, as the typed overloads return them.
inline aMatrix* as_result(Anyval* v) { return reinterpret_cast<aMatrix*>(v); }

// A matrix (tag 5) with no imaginary array, or one whose every imaginary
// element compares equal to 0.0 (ordered: a NaN faults).
bool is_real_array(const Anyval* v);

// x is a real column (standard message 17) without nested arrays (19),
// argument 1.
Checks& check_signal(Checks& k, const aMatrix* x);

// A lag count or transform length: whole (standard message 32), not below
// 0 (plain "must be positive").
Checks& check_length(Checks& k, UfnCallContext* c, const aComplex* n, int arg);
// sigma: a real scalar (standard message 13) above 0 (31), argument 5.
Checks& check_sigma(Checks& k, const aComplex* sigma);

// A count from the real part of a whole, nonnegative scalar; beyond the
// 32-bit range it stays a size no record can take, never a wrapped one.
int64_t whole_count(double v);

// Rows L .. N - 1 of each column of M hold the mirror image of R's rows
// 1 .. L - 1, M(N - k, c) = R(k, c), and 0.0 where N - r >= L. False when an
// element store cannot get its array.
[[nodiscard]] bool mirror_lag_columns(const aMatrix* R, aMatrix* M);

// The lag matrix held in R (released here) turned into the distribution:
// the mirrored columns transformed over the lag index, real part times
// scale. Returns the N x F result or an error value.
Anyval* lag_spectrum(UfnCallContext* c, aMatrix* R, int64_t N, long double scale);

// The five-argument entry (named form) and the four-argument one (named form
// with sigma 1.0, or the kernel-matrix form).
Anyval* named_arguments(UfnCallContext* c, const aMatrix* x, const aString* name,
                        const aComplex* a3, const aComplex* a4, const aComplex* a5,
                        NamedForm named);
Anyval* four_arguments(UfnCallContext* c, const aMatrix* x, const aString* name,
                       const aComplex* a3, const Anyval* a4, NamedForm named, KernelForm kernel);

template <NamedForm Named>
Anyval* named_impl(UfnCallContext* c, const aMatrix* x, const aString* name, const aComplex* a3,
                   const aComplex* a4, const aComplex* a5) {
    return named_arguments(c, x, name, a3, a4, a5, Named);
}
template <NamedForm Named, KernelForm Kernel>
Anyval* four_impl(UfnCallContext* c, const aMatrix* x, const aString* name, const aComplex* a3,
                  const Anyval* a4) {
    return four_arguments(c, x, name, a3, a4, Named, Kernel);
}

template <NamedForm Named>
Anyval* five_argument_entry(UfnCallContext* c, const Anyval* x, const Anyval* name,
                            const Anyval* a3, const Anyval* a4, const Anyval* a5) {
    return plain_entry<named_impl<Named>, Kind::HMatrix, Kind::HString, Kind::HScalar,
                       Kind::HScalar, Kind::HScalar>(c, x, name, a3, a4, a5);
}
template <NamedForm Named, KernelForm Kernel>
Anyval* four_argument_entry(UfnCallContext* c, const Anyval* x, const Anyval* name,
                            const Anyval* a3, const Anyval* a4) {
    return plain_entry<four_impl<Named, Kernel>, Kind::HMatrix, Kind::HString, Kind::HScalar,
                       Kind::HAny>(c, x, name, a3, a4);
}

using FourArgs = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*,
                             const Anyval*);
using FiveArgs = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*,
                             const Anyval*, const Anyval*);

}  // namespace pack

// Defines the host-value overloads of fn over its two typed overloads: the
// five- and four-argument entry functions, and fn(UfnCallContext*, int
// count, ...) with the registered fn_entry, where counts 4 and 5 go to
// those two, fewer answer standard message 10 and more 11.
#define TIMEFREQ_HOST_OVERLOADS(fn)                                                         \
    namespace {                                                                             \
    constexpr ::pack::FourArgs fn##_four =                                                  \
        &::pack::four_argument_entry<static_cast<::pack::NamedForm>(&fn),                   \
                                     static_cast<::pack::KernelForm>(&fn)>;                 \
    constexpr ::pack::FiveArgs fn##_five =                                                  \
        &::pack::five_argument_entry<static_cast<::pack::NamedForm>(&fn)>;                  \
    Anyval* fn##_count(UfnCallContext* c, int count, va_list ap) {                          \
        return ::pack::host_variadic_entry<::pack::CountRefusal::TooFewTooMany, fn##_four,  \
                                           fn##_five>(c, count, ap);                        \
    }                                                                                       \
    }                                                                                       \
    Anyval* fn(UfnCallContext* c, const Anyval* a1, const Anyval* a2, const Anyval* a3,     \
               const Anyval* a4, const Anyval* a5) {                                        \
        return fn##_five(c, a1, a2, a3, a4, a5);                                            \
    }                                                                                       \
    Anyval* fn(UfnCallContext* c, const Anyval* a1, const Anyval* a2, const Anyval* a3,     \
               const Anyval* a4) {                                                          \
        return fn##_four(c, a1, a2, a3, a4);                                                \
    }                                                                                       \
    Anyval* fn(UfnCallContext* c, int count, ...) {                                         \
        va_list ap;                                                                         \
        va_start(ap, count);                                                                \
        Anyval* r = fn##_count(c, count, ap);                                               \
        va_end(ap);                                                                         \
        return r;                                                                           \
    }                                                                                       \
    Anyval* fn##_entry(UfnCallContext* c, int count, ...) {                                 \
        va_list ap;                                                                         \
        va_start(ap, count);                                                                \
        Anyval* r = fn##_count(c, count, ap);                                               \
        va_end(ap);                                                                         \
        return r;                                                                           \
    }
