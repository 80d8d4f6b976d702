// detrend(A): each column less its least-squares straight line a + b i,
// the real and the imaginary parts apart (the normal equations of the
// linear fit, solved in closed form). The sums keep the 64-bit significand;
// each value is rounded once, where it is stored.
#include "functions/conditioning/conditioning.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {
namespace {

constexpr const char* kLengthAtLeast3 = "length must be at least 3";

// With i = 0 .. n-1:
//   Si = Σ i, Sii = Σ i², Sx = Σ x_i, Six = Σ i x_i,
//   den = n Sii - Si², b = (n Six - Sx Si) / den, a = Sx / n - b Si / n,
//   y_i = (x_i - i b) - a.
// Si and Sii are the closed forms n(n-1)/2 and (n-1)n(2n-1)/6, formed in
// integers (exact) and rounded once: the values the sums give wherever they
// are exact, and no rounding carried along where they are not.
void detrend_column(const double* x, double* y, int64_t n) {
    const unsigned __int128 un = uint64_t(n);
    const long double si = (long double)(un * (un - 1) / 2);
    const long double sii = (long double)((un - 1) * un * (2 * un - 1) / 6);
    long double sx = 0.0L, six = 0.0L;
    for (int64_t i = 0; i < n; ++i) {
        sx += x[i];
        six += (long double)i * x[i];
    }
    const long double ln = (long double)n;
    const long double den = ln * sii - si * si;
    const long double b = (ln * six - sx * si) / den;
    const long double a = sx / ln - b * si / ln;
    for (int64_t i = 0; i < n; ++i) y[i] = double(((long double)x[i] - (long double)i * b) - a);
}

}  // namespace

Anyval* detrend_impl(UfnCallContext* c, const aMatrix* a) {
    Checks k(c);
    k.not_nested(a, 1).when([a] { return a->rows < 3; }, kLengthAtLeast3, 1);
    if (k.failed()) return k.error();
    const Conditioned r = make_conditioned(c, a, RealArray::AsInput);
    if (is_error(r.value)) return r.value;
    for_each_column(a, r, [&](const double* x, double* y) { detrend_column(x, y, a->rows); });
    return r.value;
}

}  // namespace pack

Anyval* detrend_entry(UfnCallContext* c, const Anyval* a) {
    return pack::plain_entry<pack::detrend_impl, pack::Kind::Array>(c, a);
}
