// correl2d(A, B): the two-dimensional correlation of two real matrices, of
// A's size, sum over u, v of A(i + u - r0, j + v - c0) B(u, v) with B's
// centre (r0, c0) = ((rows - 1) / 2, (columns - 1) / 2) and A read as 0
// outside; the numeric-utility library computes it.
#include "host/numkits.h"
#include "host/registry.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/univ_records.h"

namespace {

using namespace pack;

Anyval* correlate(UfnCallContext* c, const aMatrix* A, const aMatrix* B) {
    // A nested first argument has the plain text, a nested second the
    // standard message; B's imaginary array is tested before its nesting.
    Checks k(c);
    k.not_nested(A, 1).no_imaginary(A, 1).no_imaginary(B, 2).not_nested_std(B, 2);
    if (k.failed()) return k.error();

    UnivRecord ua, ub, uc;
    if (_numkit_errcode e = record_of(A, ua)) return library_error(c, e, ua);
    if (_numkit_errcode e = record_of(B, ub)) return library_error(c, e, ub, ua);
    if (_numkit_errcode e = uc.make(A->rows, A->cols, UNIV_DOUBLE))
        return library_error(c, e, uc, ub, ua);
    const _numkit_errcode e = imguniv_correlate(ua.get(), ub.get(), 0, c, uc.get());
    ua.reset();
    ub.reset();
    if (e != NUMKIT_OK) return library_error(c, e, uc);
    return real_result_of(c, uc);
}

}  // namespace

// The typed overload: value checks, the library call and the result.
PACK_EXPORT aMatrix* correl2d(UfnCallContext* c, const aMatrix* A, const aMatrix* B) {
    return reinterpret_cast<aMatrix*>(correlate(c, A, B));
}

namespace {

Anyval* call_typed(UfnCallContext* c, const aMatrix* A, const aMatrix* B) {
    return as_any(correl2d(c, A, B));
}

}  // namespace

// The overload on host values, registered as the entry function.
PACK_EXPORT Anyval* correl2d(UfnCallContext* c, const Anyval* A, const Anyval* B) {
    return plain_entry<call_typed, Kind::HMatrix, Kind::HMatrix>(c, A, B);
}

Anyval* correl2d_entry(UfnCallContext* c, const Anyval* A, const Anyval* B) {
    return correl2d(c, A, B);
}
