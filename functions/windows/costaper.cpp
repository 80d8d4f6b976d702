// costaper(n, p): the n-point raised-cosine (Tukey) taper of taper
// fraction p, 0 <= p <= 1, made by the numeric-utility library: p = 0 is
// the rectangle, p = 1 the Hann shape. Two exported forms: host values (the
// registered entry function) and typed views.
#include "functions/windows/parametric_windows.h"

#include <utility>

#include "host/numkits.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/errors.h"
#include "pack/memory.h"
#include "pack/univ_records.h"

namespace pack {
namespace {

aVector* as_vector(Anyval* v) { return reinterpret_cast<aVector*>(v); }

// The typed form's values: n integral and at most 8000000, p in 0 .. 1.
// Realness is the caller's to test.
Anyval* taper(UfnCallContext* c, const aPureReal* n, const aPureReal* p) {
    Checks k(c);
    k.when([&] { return !isInteger(c, n); }, MSG_NOT_INTEGER, 1)
        .not_too_long(n->re, 1, MSG_SIZE_TOO_LARGE)
        .at_least(p->re, 0.0, MSG_NEGATIVE, 2)
        .at_most(p->re, 1.0, MSG_AT_MOST_1, 2);
    if (k.failed()) return k.error();
    // A length below 1 is the library's to refuse.
    const int len = truncate_int(n->re);
    UnivRecord record;
    if (_numkit_errcode e = record.make(len, 1, UNIV_DOUBLE)) return numkit_error(c, e);
    if (_numkit_errcode e = siguniv_window_raised_cosine(p->re, c, record.get()))
        return numkit_error(c, e);
    Doubles w = alloc_doubles(uint64_t(len));
    if (!w) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    aMatrix* m = make_matrix(c, len, 1, std::move(w), nullptr);
    if (!m) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    // The result is the host's temporary until the copy has filled it.
    Temp result(c, as_any(m));
    if (matuniv_assign_to_kalvo(record.get(), m) != NUMKIT_OK) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    return result.take();
}

Anyval* costaper_typed(UfnCallContext* c, const aComplex* n, const aComplex* p) {
    return as_any(costaper(c, static_cast<const aPureReal*>(n), static_cast<const aPureReal*>(p)));
}

}  // namespace
}  // namespace pack

// Tags 4, 8 and 16 of both arguments first, then each must be a real scalar.
Anyval* costaper(UfnCallContext* c, const Anyval* n, const Anyval* p) {
    return pack::plain_entry<pack::costaper_typed, pack::Kind::HReal, pack::Kind::HReal>(c, n, p);
}

aVector* costaper(UfnCallContext* c, const aPureReal* n, const aPureReal* p) {
    return pack::as_vector(pack::taper(c, n, p));
}

Anyval* costaper_entry(UfnCallContext* c, const Anyval* n, const Anyval* p) { return costaper(c, n, p); }
