// multirate(x, p, q[, h]): rational rate change p/q of every column of x by
// a polyphase FIR filter (upsample by p, filter with h, keep every q-th
// sample), the start shifted to make up for the filter's delay. Without h,
// a 32-tap Hanning low-pass with cut-off 0.45 min(1/p, 1/q), scaled by p to
// keep the passband gain, is designed for the call.
#include "functions/rate/multirate.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include "functions/fir/lowpass.h"
#include "functions/rate/polyphase.h"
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

// Length and window type (Hanning) of the default filter.
constexpr double kDefaultTaps = 32.0;
constexpr double kDefaultWindow = 4.0;
// Its cut-off, as a fraction of the lower of the two Nyquist rates.
constexpr double kDefaultCutoffFraction = 0.45;
// The argument position of the filter.
constexpr int kFilterArg = 4;
// Rate factors and the engine's work block are 32-bit quantities of the
// host's interfaces; larger ones are refused rather than wrapped.
constexpr uint64_t kMax32 = UINT32_MAX;

Anyval* no_memory(UfnCallContext* c) { return std_error(c, MSG_OUT_OF_MEMORY, 0); }

// A new copy of one data array of x without its gaps (ld -> rows), or null
// when it cannot be had.
Doubles copy_without_gaps(const double* src, int ld, uint64_t rows, uint64_t cols) {
    Doubles out = alloc_doubles(rows * cols);
    if (!out) return out;
    for (uint64_t c = 0; c < cols; ++c)
        std::copy_n(src + c * uint64_t(ld), rows, out.get() + c * rows);
    return out;
}

// The rate change by 1/1: a copy of x keeping only the arrays x has.
Anyval* copy_of(UfnCallContext* c, const aMatrix* x) {
    const uint64_t L = uint64_t(x->rows), K = uint64_t(x->cols);
    Doubles re, im;
    if (x->re && !(re = copy_without_gaps(x->re, x->ld, L, K))) return no_memory(c);
    if (x->im && !(im = copy_without_gaps(x->im, x->ld, L, K))) return no_memory(c);
    aMatrix* m = make_matrix(c, int64_t(L), int64_t(K), std::move(re), std::move(im));
    return m ? as_any(m) : no_memory(c);
}

// The polyphase rate change of every column of x by P/Q with the nh taps
// of h, checks done.
Anyval* rate_change(UfnCallContext* c, const aMatrix* x, double p, double q, const aMatrix* h) {
    if (p > double(kMax32) || q > double(kMax32)) return no_memory(c);
    const uint32_t P = uint32_t(truncate_count(p)), Q = uint32_t(truncate_count(q));
    if (P == 1 && Q == 1) return copy_of(c, x);

    // d zeros pad each column and d leading outputs are dropped, making up
    // for the filter's delay of about nh / 2 upsampled samples.
    const uint64_t L = uint64_t(x->rows), K = uint64_t(x->cols), nh = uint64_t(h->rows);
    const uint64_t d = nh / (2 * uint64_t(Q));
    const uint64_t Lp = L + d;
    const uint64_t ny = Lp * P / Q;
    const uint64_t dropped = ny > d ? d : 0;
    const uint64_t rows = ny - dropped;
    const uint64_t padded = padded_taps_length(uint32_t(nh), P);
    const uint64_t W = polyphase_state_length(uint32_t(nh), P, Q);
    uint32_t size_word = 0;
    if (!matrix_size_word(int64_t(rows), int64_t(K), &size_word) || padded * sizeof(Cplx) > kMax32)
        return no_memory(c);

    // The engine reads the columns where they are and writes the kept
    // values straight into the result's arrays.
    OwnedBuffer<Cplx> state(2 * W);
    OwnedBuffer<Cplx> H(nh);
    Doubles re, im;
    if (!state || !H || !(re = alloc_doubles(rows * K)) || !(im = alloc_doubles(rows * K)))
        return no_memory(c);
    std::fill_n(state.get(), 2 * W, Cplx{0.0, 0.0});
    if (interrupt_requested(c)) return interrupted_error(c);
    const ColumnRef taps{h->re, h->im};
    for (uint64_t i = 0; i < nh; ++i) H[i] = Cplx{taps.re_at(int64_t(i)), taps.im_at(int64_t(i))};
    if (interrupt_requested(c)) return interrupted_error(c);
    const SplitOutput out{re.get(), im.get(), dropped};
    const SplitInput in{x->re, x->im, L};
    if (!polyphase_resample_columns(in, uint64_t(x->ld), uint32_t(Lp), uint32_t(K), out, uint32_t(ny), P,
                                    Q, H.get(), uint32_t(nh), state.get()))
        return no_memory(c);
    if (interrupt_requested(c)) return interrupted_error(c);
    aMatrix* result = make_matrix(c, int64_t(rows), int64_t(K), std::move(re), std::move(im));
    return result ? as_any(result) : no_memory(c);
}

// multirate(x, p, q): the default filter, designed for the call, released
// when the typed form has answered.
Anyval* multirate_default_filter(UfnCallContext* c, const aMatrix* x, const aComplex* p,
                                 const aComplex* q) {
    Checks k(c);
    k.when([&] { return !isInteger(c, p); }, MSG_NOT_INTEGER, 2)
        .when([&] { return !isInteger(c, q); }, MSG_NOT_INTEGER, 3)
        .at_least(p->re, 1.0, MSG_NOT_INTEGER_AT_LEAST_1, 2)
        .at_least(q->re, 1.0, MSG_NOT_INTEGER_AT_LEAST_1, 3);
    if (k.failed()) return k.error();

    const double cutoff =
        double(static_cast<long double>(kDefaultCutoffFraction) * std::min(1.0 / p->re, 1.0 / q->re));
    // The design's arguments are ordinary host scalars, left to the host.
    const Anyval* fc = make_scalar(c, cutoff);
    const Anyval* n = make_scalar(c, kDefaultTaps);
    const Anyval* w = make_scalar(c, kDefaultWindow);
    if (!fc || !n || !w) return no_memory(c);
    Temp h(c, lowpass_impl(c, as_scalar(fc), as_scalar(n), as_scalar(w)));
    if (h.is_error()) return h.take();
    // Upsampling by p spreads each sample's energy over p samples; gain p
    // restores the passband level.
    aMatrix* taps = reinterpret_cast<aMatrix*>(h.get());
    if (taps->re)
        for (int i = 0; i < taps->rows; ++i)
            taps->re[i] = double(static_cast<long double>(taps->re[i]) * p->re);

    Anyval* r = ::multirate(c, x, reinterpret_cast<const aPureReal*>(p),
                            reinterpret_cast<const aPureReal*>(q), reinterpret_cast<const aVector*>(taps));
    h.reset();
    // The user gave no fourth argument to name.
    if (is_error(r) && r != sError_OutOfMemory && as_error(r)->arg == kFilterArg)
        reinterpret_cast<aError*>(r)->arg = 0;
    return r;
}

// multirate(x, p, q, h): the kinds are the frame's; the values are the
// typed form's.
Anyval* multirate_given_filter(UfnCallContext* c, const aMatrix* x, const aComplex* p,
                               const aComplex* q, const aMatrix* h) {
    return ::multirate(c, x, reinterpret_cast<const aPureReal*>(p), reinterpret_cast<const aPureReal*>(q),
                       reinterpret_cast<const aVector*>(h));
}

using HostForm3 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*);
using HostForm4 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*,
                              const Anyval*);
constexpr HostForm3 kThreeArguments = &::multirate;
constexpr HostForm4 kFourArguments = &::multirate;

// The count alone picks the form; another count is standard message 9.
Anyval* dispatch(UfnCallContext* c, int count, va_list ap) {
    return host_variadic_entry<CountRefusal::WrongCount, kThreeArguments, kFourArguments>(c, count, ap);
}

}  // namespace
}  // namespace pack

Anyval* multirate(UfnCallContext* c, const aMatrix* x, const aPureReal* p, const aPureReal* q,
                  const aVector* h) {
    using namespace pack;
    Checks k(c);
    k.not_nested_std(x, 1)
        .when([&] { return !isInteger(c, p) || p->re < 1.0; }, MSG_NOT_INTEGER_AT_LEAST_1, 2)
        .when([&] { return !isInteger(c, q) || q->re < 1.0; }, MSG_NOT_INTEGER_AT_LEAST_1, 3)
        .not_nested_std(h, kFilterArg)
        .when([&] { return h->rows < 2; }, MSG_FILTER_TOO_SHORT, kFilterArg);
    if (k.failed()) return k.error();
    return rate_change(c, x, p->re, q->re, h);
}

Anyval* multirate(UfnCallContext* c, const Anyval* x, const Anyval* p, const Anyval* q) {
    using pack::Kind;
    return pack::plain_entry<pack::multirate_default_filter, Kind::HMatrix, Kind::HReal, Kind::HReal>(
        c, x, p, q);
}

Anyval* multirate(UfnCallContext* c, const Anyval* x, const Anyval* p, const Anyval* q,
                  const Anyval* h) {
    using pack::Kind;
    return pack::plain_entry<pack::multirate_given_filter, Kind::HMatrix, Kind::HReal, Kind::HReal,
                             Kind::HColumn>(c, x, p, q, h);
}

Anyval* multirate(UfnCallContext* c, int count, ...) {
    va_list ap;
    va_start(ap, count);
    Anyval* r = pack::dispatch(c, count, ap);
    va_end(ap);
    return r;
}

// The registered entry: the variable-arity form.
Anyval* multirate_entry(UfnCallContext* c, int count, ...) {
    va_list ap;
    va_start(ap, count);
    Anyval* r = pack::dispatch(c, count, ap);
    va_end(ap);
    return r;
}
