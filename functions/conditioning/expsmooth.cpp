// expsmooth(A, alpha): exponential smoothing of each column, the real and
// the imaginary parts apart, y_0 = x_0, y_i = (1 - alpha) y_{i-1} + alpha x_i.
// alpha = 1 gives the input back, alpha = 0 the first element throughout.
#include "functions/conditioning/conditioning.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {
namespace {

// Each step reads the previous output as stored (a double) and keeps the
// 64-bit significand until its own value is stored.
void expsmooth_column(const double* x, double* y, int64_t n, double alpha) {
    if (n == 0) return;
    const long double keep = 1.0L - alpha;
    double prev = x[0];
    y[0] = prev;
    for (int64_t i = 1; i < n; ++i) {
        prev = double(keep * prev + (long double)alpha * x[i]);
        y[i] = prev;
    }
}

}  // namespace

// Only alpha's real part is used.
Anyval* expsmooth_impl(UfnCallContext* c, const aMatrix* a, const aComplex* alpha) {
    Checks k(c);
    k.not_nested(a, 1)
        .at_most(alpha->re, 1.0, kInvalidArgument, 2)
        .at_least(alpha->re, 0.0, kInvalidArgument, 2);
    if (k.failed()) return k.error();
    const Conditioned r = make_conditioned(c, a, RealArray::AsInput);
    if (is_error(r.value)) return r.value;
    const double w = alpha->re;
    for_each_column(a, r, [&](const double* x, double* y) { expsmooth_column(x, y, a->rows, w); });
    return r.value;
}

}  // namespace pack

Anyval* expsmooth_entry(UfnCallContext* c, const Anyval* a, const Anyval* alpha) {
    return pack::plain_entry<pack::expsmooth_impl, pack::Kind::Array, pack::Kind::Scalar>(c, a, alpha);
}
