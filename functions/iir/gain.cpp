// gain(H, f): the complex frequency response of a section matrix in the
// digital form at f cycles per sample, H(e^(j 2 pi f)), each polynomial in
// z^-1 evaluated by Horner's scheme and the cascade multiplied out section
// by section.
#include <algorithm>
#include <cmath>

#include "functions/iir/section_matrix.h"
#include "numeric/cplx.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/memory.h"

namespace pack {
namespace {

// X = sum_{k=1..top} p_k w^k for w = e^(j theta) = (c, s), by Horner's
// scheme from the top: X = (X + p_k) w for k = top down to 1; p[0] is not
// read. p null, or top below 1, gives 0.
CplxExt horner_above_0(const double* p, int top, long double c, long double s) {
    CplxExt x{0, 0};
    if (!p) return x;
    for (int k = top; k >= 1; --k) {
        const long double re = x.re + p[k];
        x = {re * c - x.im * s, re * s + x.im * c};
    }
    return x;
}

// N / D at z^-1 = e^(-j 2 pi f), N = sum_{k=0..nb} b_k z^-k and
// D = 1 + sum_{k=1..na} a_k z^-k (D = 1 when a is null); a[0] is not read.
// b null, or nb = -1 (a column without rows), gives N = 0. A zero D gives
// 0/0, the invalid operation that ends the call.
void filter_response_at(const double* b, int nb, const double* a, int na, double f, double* re,
                        double* im) {
    const long double theta = (long double)kPi * f * -2;
    const long double c = std::cos(theta);
    const long double s = std::sin(theta);
    CplxExt n = horner_above_0(b, nb, c, s);
    if (b && nb >= 0) n.re += b[0];
    CplxExt d = horner_above_0(a, na, c, s);
    d.re += 1;
    const long double mag2 = d.re * d.re + d.im * d.im;
    *re = double((n.re * d.re + n.im * d.im) / mag2);
    *im = double((n.im * d.re - n.re * d.im) / mag2);
}

Anyval* gain_impl(UfnCallContext* c, const aMatrix* h, const aComplex* f) {
    Checks k(c);
    k.not_nested(h, 1)
        .real(f, 2)
        .within(f->re, 0.0, 1.0, kInvalidArgument, 2)
        .when([=] { return h->cols > 1 && (h->cols > kMaxSectionColumns || !is_cascade(h->cols)); },
              kWrongSizeArray, 1);
    if (k.failed()) return k.error();

    const int rows = h->rows;
    double g_re = 1.0, g_im = 0.0;
    if (is_fir(h->cols)) {
        // Every tap is used; with no rows the missing tap reads as 0.
        filter_response_at(re_column(h, 0), rows - 1, nullptr, 0, f->re, &g_re, &g_im);
    } else {
        long double gr = 1, gi = 0;
        for (int i = 0; i < section_count(h->cols); ++i) {
            const double* b = re_column(h, numerator_column(i));
            const double* a = re_column(h, denominator_column(i));
            // Trailing zeros are skipped; a column with none reads as its
            // row 0 (0 when the matrix has no rows), and a denominator's
            // row 0 is neither scanned nor used.
            const int nb = rows > 0 ? std::max(last_nonzero(b, rows), 0) : -1;
            const int na = rows > 1 ? last_nonzero(a ? a + 1 : nullptr, rows - 1) + 1 : 0;
            double hr = 0.0, hi = 0.0;
            filter_response_at(b, nb, a, na, f->re, &hr, &hi);
            const long double r = gr * hr - gi * hi;
            gi = gr * hi + hr * gi;
            gr = r;
        }
        g_re = double(gr);
        g_im = double(gi);
    }

    Anyval* out = make_scalar(c, g_re, g_im);
    return out ? out : out_of_memory();
}

}  // namespace
}  // namespace pack

Anyval* gain_entry(UfnCallContext* c, const Anyval* h, const Anyval* f) {
    return pack::plain_entry<pack::gain_impl, pack::Kind::Array, pack::Kind::Scalar>(c, h, f);
}
