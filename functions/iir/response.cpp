// response(x, H, n): the first n output samples of every column of x run
// from rest through the filter H, a section matrix in the digital form (one
// FIR column, or a cascade of rational sections applied one after another).
// Each stage is the direct-form difference equation, summed directly.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "functions/iir/section_matrix.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/memory.h"

namespace pack {
namespace {

// One stage, real data:
//   y_i = sum_{j=0..nb-1} b_j x_{i-j} - sum_{k=1..na} a_k y_{i-k},  i = 0 .. n-1.
// x and y point at sample 0 of buffers that hold at least max(nb - 1, na)
// zeros before it (the input continued with zeros, the filter at rest), so
// the sums run over fixed bounds. Each output is summed with the 64-bit
// significand and rounded once, where it is stored.
void stage_real(double* y, const double* x, int64_t n, const double* b, int nb, const double* a,
                int na) {
    int64_t i = 0;
    if (na == 0) {
        // No feedback: four outputs at a time share each tap, which keeps
        // four independent sums in flight.
        for (; i + 4 <= n; i += 4) {
            long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            const double* xi = x + i;
            for (int j = 0; j < nb; ++j) {
                const long double h = b[j];
                s0 += h * xi[-j];
                s1 += h * xi[1 - j];
                s2 += h * xi[2 - j];
                s3 += h * xi[3 - j];
            }
            y[i] = double(s0);
            y[i + 1] = double(s1);
            y[i + 2] = double(s2);
            y[i + 3] = double(s3);
        }
    }
    for (; i < n; ++i) {
        long double s = 0;
        for (int j = 0; j < nb; ++j) s += (long double)b[j] * x[i - j];
        for (int k = 1; k <= na; ++k) s -= (long double)a[k] * y[i - k];
        y[i] = double(s);
    }
}

// The same stage in complex arithmetic, each of x, b, a and y held as its
// real and imaginary arrays.
void stage_complex(SplitArray<double> y, SplitArray<const double> x, int64_t n,
                   SplitArray<const double> b, int nb, SplitArray<const double> a, int na) {
    for (int64_t i = 0; i < n; ++i) {
        long double sr = 0, si = 0;
        for (int j = 0; j < nb; ++j) {
            const long double hr = b.re[j], hi = b.im[j];
            const double ur = x.re[i - j], ui = x.im[i - j];
            sr += hr * ur - hi * ui;
            si += hr * ui + hi * ur;
        }
        for (int k = 1; k <= na; ++k) {
            const long double cr = a.re[k], ci = a.im[k];
            const double vr = y.re[i - k], vi = y.im[i - k];
            sr -= cr * vr - ci * vi;
            si -= cr * vi + ci * vr;
        }
        y.re[i] = double(sr);
        y.im[i] = double(si);
    }
}

// Copies `count` elements of column c of a host data array (null: zeros).
void copy_column(double* to, const double* data, int ld, int c, int64_t count) {
    const double* from = column_of(data, ld, c);
    if (from)
        std::copy_n(from, count, to);
    else
        std::fill_n(to, count, 0.0);
}

// Working arrays of one call: the coefficients of H as contiguous columns
// (its missing parts as zeros) and two stage buffers, each with `pad`
// leading zeros before its n samples, used in turn as input and output.
struct Work {
    int64_t pad = 0;
    int64_t len = 0;
    Doubles coef_re, coef_im;
    Doubles buf_re[2], buf_im[2];

    bool make(const aMatrix* h, int64_t n, bool complex) {
        pad = std::max(h->rows - 1, 0);
        len = pad + n;
        const uint64_t ncoef = uint64_t(h->rows) * uint64_t(h->cols);
        // Only the leading zeros are set here: every stage writes all n
        // samples of its output, and each column's input is filled whole.
        for (int k = 0; k < 2; ++k) {
            if (!(buf_re[k] = alloc_doubles(len))) return false;
            std::fill_n(buf_re[k].get(), pad, 0.0);
            if (!complex) continue;
            if (!(buf_im[k] = alloc_doubles(len))) return false;
            std::fill_n(buf_im[k].get(), pad, 0.0);
        }
        if (!(coef_re = alloc_doubles(ncoef))) return false;
        if (complex && !(coef_im = alloc_doubles(ncoef))) return false;
        for (int c = 0; c < h->cols; ++c) {
            copy_column(coef_re.get() + int64_t(c) * h->rows, h->re, h->ld, c, h->rows);
            if (complex) copy_column(coef_im.get() + int64_t(c) * h->rows, h->im, h->ld, c, h->rows);
        }
        return true;
    }
};

Anyval* response_impl(UfnCallContext* c, const aMatrix* x, const aMatrix* h, const aComplex* n_arg) {
    Checks k(c);
    k.not_nested(x, 1)
        .not_nested(h, 2)
        .real(n_arg, 3)
        .integer(n_arg, 3)
        // Tested on the double: a huge whole n is refused, not faulted on.
        .when([=] { return n_arg->re > double(kMaxLength) || n_arg->re < 1.0; }, kInvalidArgument, 3)
        .when([=] { return h->cols > 1 && !is_cascade(h->cols); }, kWrongSizeArray, 2);
    if (k.failed()) return k.error();

    const int64_t n = truncate_count(n_arg->re);
    const bool complex = x->im || h->im;
    const int64_t total = n * int64_t(x->cols);

    // The result first, released again if any working array fails.
    uint32_t size = 0;
    if (!matrix_size_word(n, x->cols, &size)) return out_of_memory();
    Doubles re = alloc_doubles(total);
    Doubles im = complex ? alloc_doubles(total) : nullptr;
    if (!re || (complex && !im)) return out_of_memory();
    aMatrix* result = make_matrix(c, n, x->cols, std::move(re), std::move(im));
    if (!result) return out_of_memory();
    Temp held(c, as_any(result));

    Work w;
    if (!w.make(h, n, complex)) return out_of_memory();

    const int rows = h->rows;
    // FIR: every row is a tap, no feedback. Cascade: rows taps over a
    // denominator whose row 0 is taken as 1 (coefficients 1 .. rows-1).
    const bool fir = is_fir(h->cols);
    const int stages = fir ? 1 : section_count(h->cols);
    const int nb = rows;
    const int na = fir ? 0 : std::max(rows - 1, 0);
    const int64_t keep = std::min<int64_t>(x->rows, n);

    for (int col = 0; col < x->cols; ++col) {
        // Input: column col of x, cut or continued with zeros to n samples.
        int cur = 0;
        double* in_re = w.buf_re[cur].get() + w.pad;
        copy_column(in_re, x->re, x->ld, col, keep);
        std::fill(in_re + keep, in_re + n, 0.0);
        if (complex) {
            double* in_im = w.buf_im[cur].get() + w.pad;
            copy_column(in_im, x->im, x->ld, col, keep);
            std::fill(in_im + keep, in_im + n, 0.0);
        }
        for (int s = 0; s < stages; ++s) {
            const int bc = fir ? 0 : numerator_column(s);
            const double* b_re = w.coef_re.get() + int64_t(bc) * rows;
            const double* a_re = fir ? nullptr : b_re + rows;
            double* y_re = w.buf_re[1 - cur].get() + w.pad;
            const double* u_re = w.buf_re[cur].get() + w.pad;
            if (complex) {
                const double* b_im = w.coef_im.get() + int64_t(bc) * rows;
                const double* a_im = fir ? nullptr : b_im + rows;
                stage_complex({y_re, w.buf_im[1 - cur].get() + w.pad},
                              {u_re, w.buf_im[cur].get() + w.pad}, n, {b_re, b_im}, nb,
                              {a_re, a_im}, na);
            } else {
                stage_real(y_re, u_re, n, b_re, nb, a_re, na);
            }
            cur = 1 - cur;
        }
        std::copy_n(w.buf_re[cur].get() + w.pad, n, result->re + int64_t(col) * n);
        if (complex) std::copy_n(w.buf_im[cur].get() + w.pad, n, result->im + int64_t(col) * n);
    }
    return held.take();
}

}  // namespace
}  // namespace pack

Anyval* response_entry(UfnCallContext* c, const Anyval* x, const Anyval* h, const Anyval* n) {
    return pack::plain_entry<pack::response_impl, pack::Kind::Array, pack::Kind::Array,
                             pack::Kind::Scalar>(c, x, h, n);
}
