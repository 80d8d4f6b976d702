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
//
// G columns run side by side (x with leading dimension ld, y with stride
// n): each running sum is a chain of dependent steps, and independent
// chains keep the unit busy while one waits.
template <int G>
void movavg_columns(const double* x, int64_t ld, double* y, int64_t n, int64_t w) {
    const double* in[G];
    double* out[G];
    double s[G];
    for (int g = 0; g < G; ++g) {
        in[g] = x + g * ld;
        out[g] = y + g * n;
        s[g] = in[g][0];
        out[g][0] = s[g];
    }
    for (int64_t i = 1; i < w; ++i) {
        const long double count = (long double)(i + 1);
        for (int g = 0; g < G; ++g) {
            s[g] = double((long double)s[g] + in[g][i]);
            out[g][i] = double((long double)s[g] / count);
        }
    }
    const long double lw = (long double)w;
    for (int64_t i = w; i < n; ++i) {
        for (int g = 0; g < G; ++g) {
            s[g] = double(((long double)s[g] + in[g][i]) - in[g][i - w]);
            out[g][i] = double((long double)s[g] / lw);
        }
    }
}

// Every column of one part, four at a time.
void movavg_part(const double* x, int ld, double* y, int64_t rows, int64_t cols, int64_t w) {
    int64_t col = 0;
    for (; col + 4 <= cols; col += 4) movavg_columns<4>(x + col * ld, ld, y + col * rows, rows, w);
    for (; col < cols; ++col) movavg_columns<1>(x + col * ld, ld, y + col * rows, rows, w);
}

}  // namespace

// Only n's real part is used; both tests compare it untruncated.
Anyval* movavg_impl(UfnCallContext* c, const aMatrix* a, const aComplex* n) {
    Checks k(c);
    k.not_nested(a, 1)
        .at_most(n->re, double(a->rows), kInvalidArgument, 2)
        .at_least(n->re, 1.0, kInvalidArgument, 2);
    if (k.failed()) return k.error();
    const int w = truncate_int(n->re);
    const Conditioned r = make_conditioned(c, a, RealArray::Always);
    if (is_error(r.value)) return r.value;
    for_each_part(a, r, [&](int, const double* x, int ld, double* y) {
        movavg_part(x, ld, y, a->rows, a->cols, w);
    });
    return r.value;
}

}  // namespace pack

Anyval* movavg_entry(UfnCallContext* c, const Anyval* a, const Anyval* n) {
    return pack::plain_entry<pack::movavg_impl, pack::Kind::Array, pack::Kind::Scalar>(c, a, n);
}
