// One window value for the FIR designs (the classical cosine-sum and triangular windows, Harris 1978),
// and the chooser that builds a whole window of a given type.
#include "functions/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "functions/windows/basic_windows.h"
#include "pack/convert.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {

double window_value(int type, int N, int i) {
    if (i < 0 || i > N) return 0.0;
    const long double m = N - 1;
    const long double x = 2.0L * kPiL * i / m;
    switch (type) {
    case WINDOW_RECTANGULAR: return 1.0;
    case WINDOW_TAPERED: return double(taper_value(N, i));
    // 1 - |1 - 2i/(N-1)|: rises from 0 to 1 at the centre and falls back.
    case WINDOW_TRIANGULAR: return double(1.0L - std::fabs(1.0L - 2.0L * i / m));
    case WINDOW_HANNING: return double(cosine_sum(kHanningTerms, x));
    case WINDOW_HAMMING: return double(cosine_sum(kHammingTerms, x));
    case WINDOW_BLACKMAN: return double(cosine_sum(kBlackmanTerms, x));
    default: return 0.0;
    }
}

namespace {

using WindowImpl = Anyval* (*)(UfnCallContext*, const aComplex*);

// The implementations behind types 2..7, by type.
constexpr WindowImpl kWindowImpls[] = {taprect_impl, triangular_impl, hanning_impl,
                                       hamming_impl, blackman_impl, nuttall_impl};

// n values 1.0 as an n x 1 matrix; standard message 46 (argument 0) when the
// array cannot be had or its byte size does not fit the size word. The
// length is compared as a double, so it never wraps before the test.
Anyval* rectangular_window(UfnCallContext* c, double length) {
    // 8 bytes per value must fit the matrix's 32-bit size word; a longer
    // window is refused before anything is allocated.
    if (length > double(UINT32_MAX / sizeof(double))) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    const int m = truncate_int(length);
    Doubles w = alloc_doubles(uint64_t(m));
    if (!w) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    std::fill_n(w.get(), m, 1.0);
    aMatrix* r = make_matrix(c, m, 1, std::move(w), nullptr);
    return r ? as_any(r) : std_error(c, MSG_OUT_OF_MEMORY, 0);
}

}  // namespace

Anyval* choose_window(UfnCallContext* c, const aComplex* type, const aComplex* n) {
    Checks k(c);
    k.when([=] { return !isInteger(c, type); }, MSG_NOT_INTEGER, 1)
        .when([=] { return !isInteger(c, n); }, MSG_NOT_INTEGER, 2)
        // The length is tested before the type's range; both are compared
        // as doubles, so a value beyond the 32-bit range is never wrapped.
        .at_least(n->re, 1.0, MSG_NOT_INTEGER_AT_LEAST_1, 2)
        .within(type->re, double(WINDOW_DEFAULT), double(WINDOW_NUTTALL), ContextText{kUnknownWindowType}, 1);
    if (k.failed()) return k.error();
    int t = truncate_int(type->re);
    if (t == WINDOW_DEFAULT) t = default_window_type();
    if (t == WINDOW_RECTANGULAR) return rectangular_window(c, n->re);
    // The implementation checks the caller's own length scalar.
    return kWindowImpls[t - WINDOW_TAPERED](c, n);
}

}  // namespace pack
