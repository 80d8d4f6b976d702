// movavg(A, n): each element replaced by the mean of the last n elements of
// its column (of the i + 1 there are at the start), the real and the
// imaginary parts apart. One running sum per column, updated by the element
// that enters and the one that leaves.
#include "functions/conditioning/conditioning.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"

namespace pack {
namespace {

// s_0 = x_0; s_i = s_{i-1} + x_i for i < w, then (s_{i-1} + x_i) - x_{i-w};
// y_i = s_i / min(i + 1, w). s is stored as a double after each update and
// never summed afresh, so its rounding carries along the column (w = 1
// gives the input back only up to that rounding).
void movavg_column(const double* x, double* y, int64_t n, int64_t w) {
    double s = x[0];
    y[0] = s;
    for (int64_t i = 1; i < w; ++i) {
        s = double((long double)s + x[i]);
        y[i] = double((long double)s / (long double)(i + 1));
    }
    const long double lw = (long double)w;
    for (int64_t i = w; i < n; ++i) {
        s = double(((long double)s + x[i]) - x[i - w]);
        y[i] = double((long double)s / lw);
    }
}

}  // namespace

// Only n's real part is used; both tests compare it untruncated.
Anyval* movavg_impl(UfnCallContext* c, const aMatrix* a, const aComplex* n) {
    Checks k(c);
    k.not_nested(a, 1)
        .greater(n->re, double(a->rows), kInvalidArgument, 2)
        .less(n->re, 1.0, kInvalidArgument, 2);
    if (k.failed()) return k.error();
    const int w = truncate_int(n->re);
    const Conditioned r = make_conditioned(c, a, RealArray::Always);
    if (is_error(r.value)) return r.value;
    for_each_column(a, r, [&](const double* x, double* y) { movavg_column(x, y, a->rows, w); });
    return r.value;
}

}  // namespace pack

Anyval* movavg_entry(UfnCallContext* c, const Anyval* a, const Anyval* n) {
    return pack::plain_entry<pack::movavg_impl, pack::Kind::Array, pack::Kind::Scalar>(c, a, n);
}
