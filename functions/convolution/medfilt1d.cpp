// medfilt1d(X, n): every column of a real matrix through a running median of
// n samples, the window's element n / 2 on the output row and the window
// clipped at the column's ends (an even count gives the mean of its two
// middle values). The numeric-utility library's quantile filter computes it
// at 0.5 with an all-ones mask.
#include <cstring>

#include "host/numkits.h"
#include "host/registry.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/univ_records.h"

namespace {

using namespace pack;

constexpr const char* kFilterLengthMismatch = "Filter length, signal length mismatch";

Anyval* median_filter(UfnCallContext* c, const aMatrix* X, const aComplex* n) {
    Checks k(c);
    k.no_imaginary(X, 1)
        .not_nested_std(X, 1)
        .when([&] { return !isInteger(c, n); }, MSG_NOT_INTEGER_AT_LEAST_1, 2)
        .at_least(n->re, 1.0, MSG_NOT_INTEGER_AT_LEAST_1, 2)
        .at_least(double(X->rows), n->re, ContextText{kFilterLengthMismatch}, 2);
    if (k.failed()) return k.error();

    const int m = truncate_int(n->re);
    UnivRecord mask, ux, uy;
    if (_numkit_errcode e = mask.make(m, 1, UNIV_UBYTE)) return library_error(c, e, mask);
    std::memset(mask.get()->data, 1, size_t(m));
    if (_numkit_errcode e = record_of(X, ux)) return library_error(c, e, ux, mask);
    if (_numkit_errcode e = uy.make(X->rows, X->cols, UNIV_DOUBLE))
        return library_error(c, e, uy, ux, mask);
    const _numkit_errcode e =
        imguniv_filter_quantile(ux.get(), mask.get(), m / 2, 0, 0.5, c, uy.get());
    ux.reset();
    mask.reset();
    if (e != NUMKIT_OK) return library_error(c, e, uy);
    return real_result_of(c, uy);
}

}  // namespace

// The typed overload: value checks, the library call and the result.
PACK_EXPORT aMatrix* medfilt1d(UfnCallContext* c, const aMatrix* X, const aPureReal* n) {
    return reinterpret_cast<aMatrix*>(median_filter(c, X, n));
}

namespace {

Anyval* call_typed(UfnCallContext* c, const aMatrix* X, const aComplex* n) {
    return as_any(medfilt1d(c, X, static_cast<const aPureReal*>(n)));
}

}  // namespace

// The overload on host values, registered as the entry function.
PACK_EXPORT Anyval* medfilt1d(UfnCallContext* c, const Anyval* X, const Anyval* n) {
    return plain_entry<call_typed, Kind::HMatrix, Kind::HScalar>(c, X, n);
}

Anyval* medfilt1d_entry(UfnCallContext* c, const Anyval* X, const Anyval* n) {
    return medfilt1d(c, X, n);
}
