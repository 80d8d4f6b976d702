#include "functions/convolution/spectrum_product.h"

namespace pack {

namespace {

// A column whose parts are both held: read without testing for null.
struct FullColumn {
    const double* re;
    const double* im;
    double re_at(int64_t i) const { return re[i]; }
    double im_at(int64_t i) const { return im[i]; }
};

template <class Column>
void hermitian_pairs(Column fa, Column fb, int64_t R, int64_t C, double* re, double* im) {
    const auto at = [R](int64_t r, int64_t c) { return c * R + r; };
    // Bins k and m. The real parts are formed and stored first, then the
    // imaginary parts from values read anew: so the x87 stack never holds
    // more than a few terms, which spilling through memory would slow.
    const auto pair = [&](int64_t k, int64_t m) {
        using L = long double;
        const double hr = double(((L(fa.re_at(k)) * fb.re_at(k) - L(fa.im_at(k)) * fb.im_at(k)) +
                                  (L(fa.re_at(m)) * fb.re_at(m) - L(fa.im_at(m)) * fb.im_at(m))) *
                                 0.5L);
        re[k] = hr;
        re[m] = hr;
        const double hi = double(((L(fa.re_at(k)) * fb.im_at(k) + L(fa.im_at(k)) * fb.re_at(k)) -
                                  (L(fa.re_at(m)) * fb.im_at(m) + L(fa.im_at(m)) * fb.re_at(m))) *
                                 0.5L);
        im[k] = hi;
        im[m] = -hi;
    };
    for (int64_t c = 0; c < C; ++c) {
        const int64_t cm = c == 0 ? 0 : C - c;
        if (cm < c) continue;   // done with its partner column
        // Column c against column cm read backwards; a column that is its
        // own partner pairs its rows among themselves, once each.
        const int64_t last = cm == c ? R / 2 : R - 1;
        for (int64_t r = 0; r <= last; ++r) pair(at(r, c), at(r == 0 ? 0 : R - r, cm));
    }
}

}  // namespace

void hermitian_product(ColumnRef fa_all, ColumnRef fb_all, int64_t R, int64_t C, double* re,
                       double* im) {
    if (fa_all.re && fa_all.im && fb_all.re && fb_all.im)
        hermitian_pairs(FullColumn{fa_all.re, fa_all.im}, FullColumn{fb_all.re, fb_all.im}, R, C, re, im);
    else
        hermitian_pairs(fa_all, fb_all, R, C, re, im);
}

}  // namespace pack
