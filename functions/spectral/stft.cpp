// stft(x[, nfft[, step[, window]]]): the short-time Fourier transform of a
// data column (Allen 1977): frames of N samples every S samples, each
// multiplied by a window and zero-padded to N points, transformed unscaled,
//   X_f[m] = Σ_k w[k] x[f S + k] e^(-2πi m k / N),
// one result column per frame (N x ⌈Lx / S⌉, complex). A window given by
// type is scaled to unit energy; a window vector is used as it stands.
#include <cmath>
#include <cstdarg>
#include <cstdint>

#include "functions/spectral/stft.h"
#include "functions/windows/windows.h"
#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/errors.h"
#include "pack/fpu.h"
#include "pack/memory.h"
#include "pack/messages.h"
#include "pack/services.h"

namespace pack {

void normalize_unit_energy(double* w, int n) {
    if (n <= 0) return;
    long double s = 0.0L;
    for (int i = 0; i < n; ++i) s += static_cast<long double>(w[i]) * w[i];
    // No test of s: an all-zero window divides 0 by 0 and faults.
    const long double norm = std::sqrt(s);
    for (int i = 0; i < n; ++i) w[i] = double(w[i] / norm);
}

namespace {

constexpr const char* kWindowLengthMismatch = "FFT length, window length mismatch";
constexpr const char* kStepSizeMismatch = "FFT length, step size mismatch";

// The default frame length and step of stft(x).
constexpr double kDefaultLength = 64.0, kDefaultStep = 32.0;

aMatrix* as_result(Anyval* v) { return reinterpret_cast<aMatrix*>(v); }
Anyval* out_of_memory_std(UfnCallContext* c) { return std_error(c, MSG_OUT_OF_MEMORY, 0); }

bool is_column(const aMatrix* m) { return m->tag == TAG_MATRIX && m->cols == 1; }

// Some element of the window's imaginary array differs from 0.0 (ordered:
// a NaN faults).
bool has_imaginary_value(const aMatrix* w) {
    if (!w->im) return false;
    for (int i = 0; i < w->rows; ++i)
        if (!feq(w->im[i], 0.0)) return true;
    return false;
}

// The value checks of the typed overload, in their order. Every test that
// reads an argument's fields runs only after its kind has passed.
Anyval* check_values(UfnCallContext* c, const aMatrix* x, const aComplex* nfft, const aComplex* step,
                     const aMatrix* w) {
    Checks k(c);
    k.when([&] { return !is_column(x); }, MSG_NOT_COLUMN, 1)
        .not_nested_std(x, 1)
        .when([&] { return nfft->tag != TAG_SCALAR || !is_real(nfft); }, MSG_NOT_REAL_SCALAR, 2)
        .when([&] { return !isInteger(c, nfft); }, MSG_NOT_INTEGER, 2)
        // The step's kind is left to isInteger, which refuses a non-scalar.
        .when([&] { return !isInteger(c, as_any(step)); }, MSG_NOT_INTEGER, 3)
        .when([&] { return step->re < 1.0; }, MSG_NOT_INTEGER_AT_LEAST_1, 3)
        .when([&] { return !is_column(w); }, MSG_NOT_REAL_COLUMN, 4)
        .when([&] { return has_imaginary_value(w); }, MSG_NOT_REAL_COLUMN, 4)
        .not_nested_std(w, 4)
        // Both values are integral here: comparing them as doubles is
        // comparing their truncations, and nothing wraps.
        .when([&] { return nfft->re < 2.0; }, ContextText{kFftLengthTooShort}, 2)
        .when([&] { return nfft->re < double(w->rows); }, ContextText{kWindowLengthMismatch}, 2)
        .when([&] { return nfft->re < step->re; }, ContextText{kStepSizeMismatch}, 3);
    return k.error();
}

// The F x N frame array of x: windowed frames, transformed. Null when a
// working array or the transform's memory cannot be had; *interrupted is
// set (and null returned) when the user stops the call first.
std::unique_ptr<Cplx[]> transformed_frames(UfnCallContext* c, const aMatrix* x, const aMatrix* w,
                                           unsigned hop, unsigned frames, unsigned N,
                                           bool* interrupted) {
    const unsigned Lx = unsigned(x->rows), Lw = unsigned(w->rows);
    const ColumnRef wc = column_ref(w, 0), xc = column_ref(x, 0);
    Doubles wcopy = alloc_doubles(Lw);
    std::unique_ptr<Cplx[]> xcopy(new (std::nothrow) Cplx[Lx]);
    std::unique_ptr<Cplx[]> out(new (std::nothrow) Cplx[uint64_t(frames) * N]);
    if (!wcopy || !xcopy || !out) return nullptr;
    // The frame array is tens of megabytes for a long signal, each page
    // written once: huge pages spare most of the page faults.
    advise_huge_pages(xcopy.get(), uint64_t(Lx) * sizeof(Cplx));
    advise_huge_pages(out.get(), uint64_t(frames) * N * sizeof(Cplx));
    for (unsigned i = 0; i < Lw; ++i) wcopy[i] = wc.re_at(i);
    for (unsigned i = 0; i < Lx; ++i) xcopy[i] = Cplx{xc.re_at(i), xc.im_at(i)};
    if (interrupt_requested(c)) {
        *interrupted = true;
        return nullptr;
    }
    if (!stft_frames(xcopy.get(), &Lx, wcopy.get(), &Lw, &hop, out.get(), &frames, &N)) return nullptr;
    return out;
}

// The index of an error naming an argument that the caller did not give
// (a default the overload supplied) becomes 0.
Anyval* forget_supplied_index(Anyval* r, int given) {
    if (is_error(r)) {
        aError* e = reinterpret_cast<aError*>(r);
        if (e->arg > given) e->arg = 0;
    }
    return r;
}

// The typed overload with the window of the given type and length nfft
// from the window chooser, scaled to unit energy; the window is released
// once the typed overload has returned, on every path.
Anyval* with_chosen_window(UfnCallContext* c, const Anyval* x, const Anyval* nfft, const Anyval* step,
                           const Anyval* type, int given) {
    Temp window(c, choose_window(c, as_scalar(type), as_scalar(nfft)));
    if (!window.get()) return out_of_memory_std(c);
    if (window.is_error()) return window.take();
    const aMatrix* w = window.matrix();
    normalize_unit_energy(w->re, w->rows);
    // An all-zero window (types 2..7 of two points) has faulted: end here
    // rather than transform frames of NaN.
    deliver_pending_fault();
    Anyval* r = as_any(::stft(c, reinterpret_cast<const aVector*>(x),
                              reinterpret_cast<const aPureReal*>(nfft),
                              reinterpret_cast<const aPureReal*>(step),
                              reinterpret_cast<const aVector*>(w)));
    return given < 4 ? forget_supplied_index(r, given) : r;
}

// The kinds of the host-value overloads: the kind pass (tags 8, 4, 16)
// over the given arguments, then x a column, nfft and step real scalars;
// the window is tested by the four-argument overload itself.
constexpr Kind kKinds[] = {Kind::HColumn, Kind::HReal, Kind::HReal, Kind::HAny};

Anyval* check_kinds_of(UfnCallContext* c, std::initializer_list<const Anyval*> args) {
    return check_kinds(c, args.begin(), kKinds, int(args.size()), false);
}

// The scalars an overload makes for its missing arguments; null when the
// host gave none.
const Anyval* supplied(UfnCallContext* c, double v) { return make_scalar(c, v, 0.0); }

Anyval* dispatch(UfnCallContext* c, int count, va_list ap) {
    using E1 = Anyval* (*)(UfnCallContext*, const Anyval*);
    using E2 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*);
    using E3 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*);
    using E4 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*, const Anyval*);
    return host_variadic_entry<CountRefusal::WrongCount, static_cast<E1>(&::stft),
                               static_cast<E2>(&::stft), static_cast<E3>(&::stft),
                               static_cast<E4>(&::stft)>(c, count, ap);
}

}  // namespace
}  // namespace pack

using namespace pack;

aMatrix* stft(UfnCallContext* c, const aVector* x, const aPureReal* nfft, const aPureReal* step,
              const aVector* window) {
    if (Anyval* e = check_values(c, x, nfft, step, window)) return as_result(e);

    // Sizes in 64 bits: the N x F result's byte count (8·N·F) must fit its
    // 32-bit size word, which also keeps F·N within the transform's int;
    // anything larger cannot be had (standard message 46).
    if (nfft->re > double(INT32_MAX)) return as_result(out_of_memory_std(c));
    const int64_t N = truncate_count(nfft->re);
    const int64_t S = truncate_count(step->re);
    const int64_t Lx = x->rows;
    // ⌈Lx / S⌉, exact: the quotient of two counts below 2^31 is never
    // rounded across an integer.
    const int64_t F = truncate_count(std::ceil(double(Lx) / double(S)));
    uint32_t size = 0;
    if (!matrix_size_word(N, F, &size)) return as_result(out_of_memory_std(c));

    bool interrupted = false;
    std::unique_ptr<Cplx[]> frames =
        transformed_frames(c, x, window, unsigned(S), unsigned(F), unsigned(N), &interrupted);
    if (interrupted) return as_result(interrupted_error(c));
    if (!frames) return as_result(out_of_memory_std(c));

    const uint64_t count = uint64_t(F) * uint64_t(N);
    Doubles re = alloc_doubles(count);
    Doubles im = re ? alloc_doubles(count) : nullptr;
    if (!re || !im) return as_result(out_of_memory_std(c));
    advise_huge_pages(re.get(), count * sizeof(double));
    advise_huge_pages(im.get(), count * sizeof(double));
    // Frame f, bin m at f·N + m in both arrays.
    for (uint64_t j = 0; j < count; ++j) {
        re[j] = frames[j].re;
        im[j] = frames[j].im;
    }
    frames.reset();
    if (interrupt_requested(c)) return as_result(interrupted_error(c));
    aMatrix* r = make_matrix(c, N, F, std::move(re), std::move(im));
    return r ? r : as_result(out_of_memory_std(c));
}

Anyval* stft(UfnCallContext* c, const Anyval* x) {
    return protect(c, [&]() -> Anyval* {
        if (Anyval* e = check_kinds_of(c, {x})) return e;
        const Anyval* nfft = supplied(c, kDefaultLength);
        const Anyval* step = nfft ? supplied(c, kDefaultStep) : nullptr;
        const Anyval* type = step ? supplied(c, WINDOW_RECTANGULAR) : nullptr;
        if (!type) return out_of_memory_std(c);
        return with_chosen_window(c, x, nfft, step, type, 1);
    });
}

Anyval* stft(UfnCallContext* c, const Anyval* x, const Anyval* nfft) {
    return protect(c, [&]() -> Anyval* {
        if (Anyval* e = check_kinds_of(c, {x, nfft})) return e;
        // Half the frame length, rounded up, from the real part of nfft
        // before nfft itself is checked.
        const Anyval* step = supplied(c, std::ceil(0.5 * as_scalar(nfft)->re));
        const Anyval* type = step ? supplied(c, WINDOW_RECTANGULAR) : nullptr;
        if (!type) return out_of_memory_std(c);
        return with_chosen_window(c, x, nfft, step, type, 2);
    });
}

Anyval* stft(UfnCallContext* c, const Anyval* x, const Anyval* nfft, const Anyval* step) {
    return protect(c, [&]() -> Anyval* {
        if (Anyval* e = check_kinds_of(c, {x, nfft, step})) return e;
        const Anyval* type = supplied(c, WINDOW_RECTANGULAR);
        if (!type) return out_of_memory_std(c);
        return with_chosen_window(c, x, nfft, step, type, 3);
    });
}

Anyval* stft(UfnCallContext* c, const Anyval* x, const Anyval* nfft, const Anyval* step,
             const Anyval* window) {
    return protect(c, [&]() -> Anyval* {
        if (Anyval* e = check_kinds_of(c, {x, nfft, step, window})) return e;
        if (window->tag == TAG_SCALAR) {
            const aComplex* t = as_scalar(window);
            // Type 0 (the default setting) is refused like any other value
            // outside 1..7.
            Checks k(c);
            k.real_std(t, 4).integer(t, 4).within(t->re, double(WINDOW_RECTANGULAR),
                                                  double(WINDOW_NUTTALL),
                                                  ContextText{kUnknownWindowType}, 4);
            if (k.failed()) return k.error();
            return with_chosen_window(c, x, nfft, step, window, 4);
        }
        if (is_column(as_matrix(window)))
            return as_any(::stft(c, reinterpret_cast<const aVector*>(x),
                                 reinterpret_cast<const aPureReal*>(nfft),
                                 reinterpret_cast<const aPureReal*>(step),
                                 reinterpret_cast<const aVector*>(window)));
        return std_error(c, MSG_NOT_SCALAR_OR_COLUMN, 4);
    });
}

Anyval* stft(UfnCallContext* c, int count, ...) {
    va_list ap;
    va_start(ap, count);
    Anyval* r = dispatch(c, count, ap);
    va_end(ap);
    return r;
}

// The function table's entry: the count dispatcher above.
Anyval* stft_entry(UfnCallContext* c, int count, ...) {
    va_list ap;
    va_start(ap, count);
    Anyval* r = dispatch(c, count, ap);
    va_end(ap);
    return r;
}
