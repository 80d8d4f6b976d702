// The entry-function frame. Every registered function is one of:
//
//   Anyval* f_entry(UfnCallContext* c, const Anyval* a, const Anyval* b)
//   { return pack::plain_entry<f_impl, Kind::Vector, Kind::Scalar>(c, a, b); }
//
//   constexpr pack::Arity f_arity{2, {Kind::Vector, Kind::Scalar, Kind::Scalar}, {{}, {}, 1.0}};
//   PACK_VARIADIC_ENTRY(f, f_impl, f_arity)
//
// The frame sets the floating-point control word, checks the count and the
// kind of each argument, makes the missing trailing arguments, calls the
// typed implementation and turns whatever is thrown inside into an error
// value (a message text, an error value, a floating-point fault).
#pragma once

#include <cstdarg>
#include <algorithm>
#include <cstddef>
#include <utility>

#include "host/ufn.h"
#include "pack/checks.h"
#include "pack/errors.h"
#include "pack/messages.h"

namespace pack {

enum class Kind : uint8_t {
    None,     // marks the end of a kind list
    // Plain style.
    Any,      // passed on untested
    Scalar,   // tag 2, else kNonScalar
    Array,    // tag 5, else kMustBeArray
    Vector,   // tag 5 with one column, else kMustBeVector
    // Host style (standard messages).
    HScalar,  // tag 2, else 12
    HReal,    // tag 2 (else 12) whose imaginary part equals zero (else 13)
    HMatrix,  // tag 5, else 18
    HColumn,  // tag 5 with one column, else 16
    HString,  // tag 3, else 23
    HAny,     // passed on untested
};

// What the typed implementation receives for an argument of each kind.
template <Kind K> struct arg_of { using type = const aMatrix*; };
template <> struct arg_of<Kind::Any> { using type = const Anyval*; };
template <> struct arg_of<Kind::HAny> { using type = const Anyval*; };
template <> struct arg_of<Kind::Scalar> { using type = const aComplex*; };
template <> struct arg_of<Kind::HScalar> { using type = const aComplex*; };
template <> struct arg_of<Kind::HReal> { using type = const aComplex*; };
template <> struct arg_of<Kind::HString> { using type = const aString*; };

template <Kind K> using arg_t = typename arg_of<K>::type;
template <Kind> using anyval_param = const Anyval*;

// Default of a missing trailing argument: a constant, or the default window
// type at the time of the call (Default::window_type()).
struct Default {
    double value = 0.0;
    bool window = false;
    constexpr Default() = default;
    constexpr Default(double v) : value(v) {}
    static constexpr Default window_type() {
        Default d;
        d.window = true;
        return d;
    }
};

constexpr int kMaxArgs = 6;

// A variable-arity signature: the minimum count, the kinds of all accepted
// arguments (their number is the maximum) and the defaults of those beyond
// the minimum, by position.
struct Arity {
    int min;
    Kind kinds[kMaxArgs];
    Default defaults[kMaxArgs];
    int max = count_kinds(kinds);
    // Refuse tags 4 and 16 of every argument before any kind is tested.
    bool context_pass_first = false;

    static constexpr int count_kinds(const Kind (&k)[kMaxArgs]) {
        int n = 0;
        while (n < kMaxArgs && k[n] != Kind{}) ++n;
        return n;
    }
};

// Runs body inside the frame: control word, protected region, catch clauses.
using FrameBody = Anyval* (*)(UfnCallContext*, void*);
Anyval* run_frame(UfnCallContext* c, FrameBody body, void* state);

template <class F>
Anyval* protect(UfnCallContext* c, F&& f) {
    return run_frame(
        c, [](UfnCallContext*, void* p) -> Anyval* { return (*static_cast<std::remove_reference_t<F>*>(p))(); },
        &f);
}

// Kind checks of n arguments in order; null when all pass, else the error.
Anyval* check_kinds(UfnCallContext* c, const Anyval* const* args, const Kind* kinds, int n,
                    bool context_pass_first);
// A scalar made with allocScalar holding d (real part), 0.0 imaginary;
// null when the host gave none.
const Anyval* make_default(UfnCallContext* c, const Default& d);

template <Kind K>
arg_t<K> typed(const Anyval* a) { return reinterpret_cast<arg_t<K>>(a); }

// Fixed arity, plain or host style by the kinds given.
template <auto Impl, Kind... K>
Anyval* plain_entry(UfnCallContext* c, anyval_param<K>... a) {
    return protect(c, [&]() -> Anyval* {
        const Anyval* args[] = {a...};
        static constexpr Kind kinds[] = {K...};
        if (Anyval* e = check_kinds(c, args, kinds, int(sizeof...(K)), false)) return e;
        return Impl(c, typed<K>(a)...);
    });
}

template <auto Impl, Arity S, std::size_t... I>
Anyval* call_with(UfnCallContext* c, const Anyval* const* args, std::index_sequence<I...>) {
    return Impl(c, typed<S.kinds[I]>(args[I])...);
}

// Variable arity, plain style: count, kinds, defaults, implementation.
template <auto Impl, Arity S>
Anyval* variadic_entry(UfnCallContext* c, int count, va_list ap) {
    // The signature is read through a variable of our own, not through the
    // template parameter object: clang 14 addresses a member of that object
    // behind padding at the wrong offset (the defaults were read from the
    // words after them).
    static constexpr Arity sig = S;
    const Anyval* args[kMaxArgs] = {};
    const int given = (count >= 0 && count <= sig.max) ? count : 0;
    for (int i = 0; i < given; ++i) args[i] = va_arg(ap, const Anyval*);
    return protect(c, [&]() -> Anyval* {
        if (count < sig.min) return plain_error(c, kTooFewArguments, 0);
        if (count > sig.max) return plain_error(c, kTooManyArguments, 0);
        if (Anyval* e = check_kinds(c, args, sig.kinds, count, sig.context_pass_first)) return e;
        for (int i = count; i < sig.max; ++i)
            if (!(args[i] = make_default(c, sig.defaults[i]))) return out_of_memory();
        return call_with<Impl, S>(c, args, std::make_index_sequence<S.max>{});
    });
}

// Variable arity, host style: the count alone picks one of the fixed-arity
// overloads, each a complete entry function of its own. Another count is
// refused with standard message 9 (WrongCount), or with 10 below and 11
// above the accepted range (TooFewTooMany; 9 for a gap inside it).
enum class CountRefusal { WrongCount, TooFewTooMany };

template <class... Args>
constexpr int arity_of(Anyval* (*)(UfnCallContext*, Args...)) {
    return int(sizeof...(Args));
}

template <class F, std::size_t... I>
Anyval* call_overload(F f, UfnCallContext* c, const Anyval* const* a, std::index_sequence<I...>) {
    return f(c, a[I]...);
}

template <CountRefusal Refusal, auto... Overloads>
Anyval* host_variadic_entry(UfnCallContext* c, int count, va_list ap) {
    constexpr int lo = std::min({arity_of(Overloads)...});
    constexpr int hi = std::max({arity_of(Overloads)...});
    static_assert(hi <= kMaxArgs);
    const Anyval* args[kMaxArgs] = {};
    const int given = (count >= 0 && count <= hi) ? count : 0;
    for (int i = 0; i < given; ++i) args[i] = va_arg(ap, const Anyval*);
    return protect(c, [&]() -> Anyval* {
        Anyval* r = nullptr;
        const bool called =
            ((arity_of(Overloads) == count &&
              (r = call_overload(Overloads, c, args, std::make_index_sequence<arity_of(Overloads)>{}),
               true)) ||
             ...);
        if (called) return r;
        if (Refusal == CountRefusal::WrongCount || (count >= lo && count <= hi))
            return std_error(c, MSG_WRONG_ARG_COUNT, 0);
        return std_error(c, count < lo ? MSG_TOO_FEW_ARGS : MSG_TOO_MANY_ARGS, 0);
    });
}

}  // namespace pack

// Defines name_entry(UfnCallContext*, int count, ...) on the frame above.
#define PACK_VARIADIC_ENTRY(name, impl, arity)                                  \
    Anyval* name##_entry(UfnCallContext* c, int count, ...) {                   \
        va_list ap;                                                             \
        va_start(ap, count);                                                    \
        Anyval* r = ::pack::variadic_entry<impl, arity>(c, count, ap);          \
        va_end(ap);                                                             \
        return r;                                                               \
    }
