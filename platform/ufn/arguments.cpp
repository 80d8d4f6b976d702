// The host's argument tests: integrality and realness. Their comparisons are
// ordered like the pack's: a NaN operand raises the invalid-operation fault.
#include <cfenv>
#include <cmath>

#include "host/ufn.h"

namespace {

bool is_nan(double x) {
    if (x != x) {
        std::feraiseexcept(FE_INVALID);
        return true;
    }
    return false;
}

bool is_zero(double x) { return !is_nan(x) && x == 0.0; }

bool whole(double x) { return !is_nan(x) && std::isfinite(x) && std::trunc(x) == x; }

}  // namespace

int nonint(double re) { return whole(re) ? 0 : 1; }

int nonint(UfnCallContext*, const aComplex* s) { return nonint(s->re); }

int isInteger(UfnCallContext*, const aComplex* s) {
    if (!is_zero(s->im)) return 0;
    return whole(s->re) ? 1 : 0;
}

int isInteger(UfnCallContext* c, const Anyval* v) {
    if (!v || v->tag != TAG_SCALAR) return 0;
    return isInteger(c, as_scalar(v));
}

bool pure_real(const aMatrix* m) {
    if (!m->im) return true;
    for (int64_t c = 0; c < m->cols; ++c)
        for (int64_t r = 0; r < m->rows; ++r)
            if (!is_zero(m->im[c * m->ld + r])) return false;
    return true;
}
