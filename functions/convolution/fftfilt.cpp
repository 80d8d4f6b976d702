// fftfilt(x, h[, nfft]): every column of x filtered with the taps h by fast
// convolution, overlap-add when nfft is shorter than the full convolution
// (Stockham 1966), with the pack's mixed-radix FFT. The result is complex,
// max(nfft, rows(x) + rows(h) - 1) rows; nfft defaults to rows(h).
#include "functions/convolution/fftfilt.h"

#include <cstdarg>
#include <cstdint>

#include "functions/convolution/overlap_add.h"
#include "numeric/columns.h"
#include "numeric/cplx.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/errors.h"
#include "pack/memory.h"
#include "pack/services.h"

namespace pack {
namespace {

// The argument position of the FFT length.
constexpr int kLengthArg = 3;
const ContextText kLengthMismatch{"FFT length, filter length mismatch"};
// An FFT length this large is kept as it is rather than converted: any
// length above the 32-bit size word is refused before anything is taken.
constexpr double kHugeLength = 4611686018427387904.0;  // 2^62

Anyval* no_memory(UfnCallContext* c) { return std_error(c, MSG_OUT_OF_MEMORY, 0); }

// The columns of x one after another, without the gaps of its leading
// dimension; a missing array reads as zeros.
void copy_in(const aMatrix* x, Cplx* X) {
    const int64_t R = x->rows;
    for (int col = 0; col < x->cols; ++col) {
        const ColumnRef src = column_ref(x, col);
        Cplx* dst = X + col * R;
        for (int64_t r = 0; r < R; ++r) dst[r] = Cplx{src.re_at(r), src.im_at(r)};
    }
}

// The typed form's work once its checks have passed: N-point transforms,
// L = max(N, R + M - 1) rows of output per column.
Anyval* filter_columns(UfnCallContext* c, const aMatrix* x, const aMatrix* h, uint64_t N) {
    const uint64_t R = uint64_t(x->rows), K = uint64_t(x->cols), M = uint64_t(h->rows);
    const uint64_t L = std::max(N, R + M - 1);
    // The result's size word bounds every size below (and keeps them within
    // the engine's 32-bit counts).
    uint32_t size_word = 0;
    if (!matrix_size_word(int64_t(std::min<uint64_t>(L, INT64_MAX)), int64_t(K), &size_word))
        return no_memory(c);

    OwnedBuffer<Cplx> Y(L * K);
    {
        OwnedBuffer<Cplx> X(R * K);
        if (!X) return no_memory(c);
        OwnedBuffer<Cplx> H(M);
        if (!H) return no_memory(c);
        if (!Y) return no_memory(c);
        copy_in(x, X.get());
        const ColumnRef taps{h->re, h->im};
        for (uint64_t i = 0; i < M; ++i) H[i] = Cplx{taps.re_at(int64_t(i)), taps.im_at(int64_t(i))};
        if (interrupt_requested(c)) return interrupted_error(c);
        unsigned rows = unsigned(R), cols = unsigned(K), nh = unsigned(M), ny = unsigned(L),
                 nfft = unsigned(N);
        if (!overlap_add_filter_columns(X.get(), &rows, &cols, H.get(), &nh, Y.get(), &ny, &nfft))
            return no_memory(c);
    }
    Doubles re = alloc_doubles(L * K);
    if (!re) return no_memory(c);
    Doubles im = alloc_doubles(L * K);
    if (!im) return no_memory(c);
    for (uint64_t i = 0; i < L * K; ++i) {
        re[i] = Y[i].re;
        im[i] = Y[i].im;
    }
    aMatrix* result = make_matrix(c, int64_t(L), int64_t(K), std::move(re), std::move(im));
    return result ? as_any(result) : no_memory(c);
}

Anyval* fft_filter(UfnCallContext* c, const aMatrix* x, const aMatrix* h, const aComplex* nfft) {
    Checks k(c);
    k.when([&] { return !isInteger(c, nfft); }, MSG_NOT_INTEGER, kLengthArg)
        .not_nested_std(x, 1)
        .not_nested_std(h, 2)
        .at_least(nfft->re, 0.0, MSG_NOT_POSITIVE, kLengthArg);
    if (k.failed()) return k.error();
    const uint64_t N =
        nfft->re < kHugeLength ? uint64_t(truncate_count(nfft->re)) : uint64_t(kHugeLength);
    k.when([&] { return N < uint64_t(h->rows); }, kLengthMismatch, kLengthArg)
        .when([&] { return x->rows < 2; }, MSG_TOO_SHORT, 1)
        .when([&] { return h->rows < 2; }, MSG_FILTER_TOO_SHORT, 2);
    if (k.failed()) return k.error();
    return filter_columns(c, x, h, N);
}

// fftfilt(x, h): the FFT length defaults to the filter length, in a scalar
// left to the host.
Anyval* fftfilt_default_length(UfnCallContext* c, const aMatrix* x, const aMatrix* h) {
    const Anyval* n = make_scalar(c, double(h->rows));
    if (!n) return no_memory(c);
    Anyval* r = as_any(::fftfilt(c, x, static_cast<const aVector*>(h),
                                 static_cast<const aPureReal*>(as_scalar(n))));
    // The user gave no third argument to name.
    if (is_error(r) && r != sError_OutOfMemory && as_error(r)->arg == kLengthArg)
        reinterpret_cast<aError*>(r)->arg = 0;
    return r;
}

// fftfilt(x, h, nfft): the kinds are the frame's; the values are the typed
// form's.
Anyval* fftfilt_given_length(UfnCallContext* c, const aMatrix* x, const aMatrix* h,
                             const aComplex* nfft) {
    return as_any(::fftfilt(c, x, static_cast<const aVector*>(h), static_cast<const aPureReal*>(nfft)));
}

using HostForm2 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*);
using HostForm3 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*);
constexpr HostForm2 kTwoArguments = &::fftfilt;
constexpr HostForm3 kThreeArguments = &::fftfilt;

// The count alone picks the form: standard message 10 below 2, 11 above 3.
Anyval* dispatch(UfnCallContext* c, int count, va_list ap) {
    return host_variadic_entry<CountRefusal::TooFewTooMany, kTwoArguments, kThreeArguments>(c, count,
                                                                                             ap);
}

}  // namespace
}  // namespace pack

aMatrix* fftfilt(UfnCallContext* c, const aMatrix* x, const aVector* h, const aPureReal* nfft) {
    return reinterpret_cast<aMatrix*>(pack::fft_filter(c, x, h, nfft));
}

Anyval* fftfilt(UfnCallContext* c, const Anyval* x, const Anyval* h) {
    using pack::Kind;
    return pack::plain_entry<pack::fftfilt_default_length, Kind::HMatrix, Kind::HColumn>(c, x, h);
}

Anyval* fftfilt(UfnCallContext* c, const Anyval* x, const Anyval* h, const Anyval* nfft) {
    using pack::Kind;
    return pack::plain_entry<pack::fftfilt_given_length, Kind::HMatrix, Kind::HColumn, Kind::HScalar>(
        c, x, h, nfft);
}

// The exported variable-arity form and the registered entry, one body.
#define FFTFILT_VARIADIC_FORM(name)                          \
    Anyval* name(UfnCallContext* c, int count, ...) {        \
        va_list ap;                                          \
        va_start(ap, count);                                 \
        Anyval* r = pack::dispatch(c, count, ap);            \
        va_end(ap);                                          \
        return r;                                            \
    }
FFTFILT_VARIADIC_FORM(fftfilt)
FFTFILT_VARIADIC_FORM(fftfilt_entry)
#undef FFTFILT_VARIADIC_FORM
