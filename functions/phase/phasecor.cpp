// phasecor(X): unwraps phases down each column: wherever two successive
// samples step by more than π (strictly), the rest of the column is moved
// by 2π against the step. The first sample of a column is kept; a step of
// exactly π is left alone.
#include <cmath>

#include "functions/phase/elementwise.h"
#include "numeric/constants.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {

double sign_transfer(double a, double b) { return b > 0.0 ? std::fabs(a) : -std::fabs(a); }

Anyval* phasecor_impl(UfnCallContext* c, const aMatrix* x) {
    Checks k(c);
    k.real(x, 1).not_nested(x, 1);
    if (k.failed()) return k.error();
    Doubles y = alloc_like(x);
    if (!y) return out_of_memory();
    const double two_pi = kPi + kPi;
    const int rows = x->rows;
    for (int j = 0; j < x->cols; ++j) {
        const ColumnRef col = column_ref(x, j);
        double* yc = y.get() + int64_t(j) * rows;
        for (int r = 0; r < rows; ++r) yc[r] = col.re_at(r);
        double offset = 0.0;
        for (int r = 1; r < rows; ++r) {
            // The step between the uncorrected samples: y[r-1] holds its
            // corrected value, y[r] not yet.
            const long double d = yc[r] - ((long double)yc[r - 1] - offset);
            if (std::fabs(d) > kPiL) offset = double(offset - sign_transfer(two_pi, double(d)));
            yc[r] = double(yc[r] + (long double)offset);
        }
    }
    aMatrix* m = make_matrix(c, rows, x->cols, std::move(y), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack

Anyval* phasecor_entry(UfnCallContext* c, const Anyval* x) {
    return pack::plain_entry<pack::phasecor_impl, pack::Kind::Array>(c, x);
}
