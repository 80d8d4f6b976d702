// Cross-correlation, covariance, convolution and deconvolution of two
// arrays, column by column, by fast convolution (Cooley & Tukey 1965;
// Stockham 1966): both columns zero-padded to L = rows(A) + rows(B), so that
// the circular products below hold the linear sums without wrap-around.
#include "numeric/fft_corr_engine.h"

#include <algorithm>
#include <cmath>

#include "host/fourlib.h"
#include "pack/checks.h"
#include "pack/errors.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {

namespace {

// out_i = x_i - (off_re + j off_im) for i < n, then zeros up to len. A
// null im takes no imaginary parts (real data, loaded as such).
void load_shifted(ColumnRef src, int64_t n, int64_t len, double off_re, double off_im, double* re,
                  double* im) {
    for (int64_t i = 0; i < n; ++i) re[i] = src.re_at(i) - off_re;
    std::fill(re + n, re + len, 0.0);
    if (!im) return;
    for (int64_t i = 0; i < n; ++i) im[i] = src.im_at(i) - off_im;
    std::fill(im + n, im + len, 0.0);
}

}  // namespace

void load_padded(ColumnRef src, int64_t n, int64_t len, double* re, double* im) {
    load_shifted(src, n, len, 0.0, 0.0, re, im);
}

// (ar + j ai)(br + j bi) = (ar br - ai bi) + j (ar bi + ai br), times scale,
// each part formed in extended precision and rounded once where it is
// stored.
void multiply_spectra(ColumnRef a, ColumnRef b, int64_t n, double scale, double* re, double* im) {
    const long double s = scale;
    for (int64_t k = 0; k < n; ++k) {
        const long double ar = a.re_at(k), ai = a.im_at(k), br = b.re_at(k), bi = b.im_at(k);
        re[k] = double((ar * br - ai * bi) * s);
        im[k] = double((ar * bi + ai * br) * s);
    }
}

namespace {

// Floor of |FB[k]|^2 in deconvolution: a bin that is exactly zero is
// divided by this instead, so an empty bin never divides by zero.
constexpr double kEmptyBinFloor = 1e-06;

// The column with its mean removed, zero-padded to len:
//   mean = (1/n) sum_i x_i,  out_i = x_i - mean  (real and imaginary parts
// apart). The sums keep the 64-bit significand; the means are rounded to a
// double where they are stored.
void load_centred(ColumnRef src, int64_t n, int64_t len, double* re, double* im) {
    long double sum_re = 0.0L, sum_im = 0.0L;
    for (int64_t i = 0; i < n; ++i) {
        sum_re += src.re_at(i);
        sum_im += src.im_at(i);
    }
    load_shifted(src, n, len, double(sum_re / n), double(sum_im / n), re, im);
}

}  // namespace

// FA conj(FB) scale, bin by bin, in extended precision, rounded once where
// stored:
//   (ar + j ai)(br - j bi) = (ar br + ai bi) + j (ai br - ar bi).
void correlate_bins(ColumnRef a, ColumnRef b, int64_t n, double scale, double* re, double* im) {
    const long double s = scale;
    for (int64_t k = 0; k < n; ++k) {
        const long double ar = a.re_at(k), ai = a.im_at(k), br = b.re_at(k), bi = b.im_at(k);
        re[k] = double((ar * br + ai * bi) * s);
        im[k] = double((ai * br - ar * bi) * s);
    }
}

// FA / FB as FA conj(FB) / d with d = |FB|^2 (kEmptyBinFloor for d = 0).
// d and both quotients are formed in extended precision, whose range holds
// the square of every double: a d beyond the double range is no fault, and
// only the quotient is rounded (and may overflow) where it is stored.
void deconvolve_bins(ColumnRef a, ColumnRef b, int64_t n, double* re, double* im) {
    for (int64_t k = 0; k < n; ++k) {
        const long double ar = a.re_at(k), ai = a.im_at(k), br = b.re_at(k), bi = b.im_at(k);
        long double d = br * br + bi * bi;
        if (feq(d, 0.0L)) d = kEmptyBinFloor;  // a NaN d faults here
        re[k] = double((ar * br + ai * bi) / d);
        im[k] = double((ai * br - ar * bi) / d);
    }
}

namespace {

// Column c of the result from the inverse transform P of length ra + rb.
// Correlations: P[k] holds lag k for k < ra and lag k - L for k > ra, and
// P[ra] is the one lag (ra) that no pair of samples reaches; the result
// keeps lags 0 ... ra - 1, then -(rb - 1) ... -1.
void copy_out(int mode, ColumnRef p, int64_t ra, int64_t rb, int64_t m, double s, double* re,
              double* im) {
    switch (mode) {
    case kDeconvolve:
        for (int64_t r = 0; r < m; ++r) {
            re[r] = p.re_at(r) / s;
            im[r] = p.im_at(r) / s;
        }
        break;
    case kConvolve:
        for (int64_t r = 0; r < m; ++r) {
            re[r] = p.re_at(r);
            im[r] = p.im_at(r);
        }
        break;
    default:
        for (int64_t r = 0; r < ra; ++r) {
            re[r] = p.re_at(r);
            im[r] = p.im_at(r);
        }
        for (int64_t j = 0; j + 1 < rb; ++j) {
            re[ra + j] = p.re_at(ra + 1 + j);
            im[ra + j] = p.im_at(ra + 1 + j);
        }
        break;
    }
}

// The matrix into which a bin-by-bin product of spectra goes: the spectrum
// itself (a transform's result, ours to overwrite) when it has both
// arrays, else a complex work matrix of its shape made once into spare.
// Null when that cannot be had.
const aMatrix* product_target(UfnCallContext* c, const aMatrix* spectrum, Temp& spare) {
    if (spectrum->re && spectrum->im) return spectrum;
    if (!spare.get()) spare.reset(as_any(complex_work_matrix(c, spectrum->rows, spectrum->cols)));
    return spare.matrix();
}

// The work column W, loaded with column c of X (its mean removed in the
// covariance mode) and transformed forward. W without an imaginary array
// takes real data: the transform is the same as of an all-zero one.
Anyval* forward_column(UfnCallContext* c, aMatrix* w, const aMatrix* x, int col, int mode) {
    const ColumnRef src = column_ref(x, col);
    if (mode == kCovariance)
        load_centred(src, x->rows, w->rows, w->re, w->im);
    else
        load_padded(src, x->rows, w->rows, w->re, w->im);
    return complex_fft(c, w, 1, 1);
}

}  // namespace

Anyval* fft_corr_engine(UfnCallContext* c, const aMatrix* A, const aMatrix* B, int mode) {
    const int64_t ra = A->rows, rb = B->rows, q = A->cols;
    const int64_t len = ra + rb;
    Checks k(c);
    k.not_nested(A, 1)
        .not_nested(B, 2)
        .when([=] { return A->cols != B->cols; }, "incompatible dimension", 2)
        .when([=] { return len > kMaxLength; }, kSizeTooLarge, 0)
        .when([=] { return mode == kDeconvolve && rb > ra; }, kInvalidArgument, 2);
    if (k.failed()) return k.error();
    // Every column's mean is taken; the mean of an empty column is 0/0. The
    // invalid operation ends the call here, before an empty transform or a
    // copy into a result with fewer rows than the other column.
    if (q > 0 && (ra == 0 || rb == 0)) {
        raise_invalid();
        deliver_pending_fault();
        return plain_error(c, kFloatingPointError, 0);
    }
    // Without columns two empty arrays give an empty result, not -1 rows.
    const int64_t m = mode == kDeconvolve ? ra - rb + 1 : std::max<int64_t>(len - 1, 0);
    uint32_t size_word = 0;
    if (!matrix_size_word(m, q, &size_word)) return out_of_memory();

    // Every element of W is written before each transform and every element
    // of R by the copy-out of its column, so neither needs zeroing here.
    // Real data (neither array has imaginary parts) is loaded into a real W.
    const bool real_data = !A->im && !B->im;
    aMatrix* wm = real_data ? real_work_matrix(c, len, 1) : complex_work_matrix(c, len, 1);
    Temp w(c, as_any(wm));
    if (!wm) return out_of_memory();

    aMatrix* rm = complex_work_matrix(c, m, q);
    Temp r(c, as_any(rm));
    if (!rm) return out_of_memory();

    // The bin products go into the spectrum of A, each bin read before it
    // is written.
    Temp spare(c);
    const double s = std::sqrt(double(len));
    for (int col = 0; col < q; ++col) {
        Temp fb(c, forward_column(c, wm, B, col, mode));
        if (fb.is_error()) return fb.take();
        Temp fa(c, forward_column(c, wm, A, col, mode));
        if (fa.is_error()) return fa.take();

        const aMatrix* pm = product_target(c, fa.matrix(), spare);
        if (!pm) return out_of_memory();
        const ColumnRef sa = column_ref(fa.matrix(), 0), sb = column_ref(fb.matrix(), 0);
        if (mode == kConvolve)
            multiply_spectra(sa, sb, len, s, pm->re, pm->im);
        else if (mode == kDeconvolve)
            deconvolve_bins(sa, sb, len, pm->re, pm->im);
        else
            correlate_bins(sa, sb, len, s, pm->re, pm->im);

        Temp p(c, complex_fft(c, pm, -1, 1));
        if (p.is_error()) return p.take();
        const int64_t at = int64_t(col) * m;
        copy_out(mode, column_ref(p.matrix(), 0), ra, rb, m, s, rm->re + at, rm->im + at);
    }
    return r.take();
}

}  // namespace pack
