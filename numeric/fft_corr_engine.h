// The FFT correlation and convolution engine: two arrays combined column by
// column through the host's unitary DFT (zero-padding to a common length,
// a bin-by-bin product of the spectra, the inverse transform), and the
// plain-array kernels it shares with the two-dimensional convolution.
#pragma once

#include <cstdint>

#include "host/ufn.h"
#include "numeric/columns.h"

namespace pack {

// What the engine computes from columns a of A and b of B.
enum CorrMode : int {
    kCorrelate = 1,    // sum_m a[m + k] conj(b[m]), lags 0 and up, then the negative lags
    kCovariance = 2,   // the same with each column's mean removed
    kConvolve = 3,     // sum_m a[m] b[r - m], the full linear convolution
    kDeconvolve = 4,   // the first rows(A) - rows(B) + 1 values of IDFT(FA / FB)
};

// The result, a complex M x Q matrix (Q columns of A and B), or an error
// value: a check's plain error, an error of the Fourier library, or the
// out-of-memory value.
Anyval* fft_corr_engine(UfnCallContext* c, const aMatrix* A, const aMatrix* B, int mode);

// The typed implementation of the registered function of one mode.
template <int Mode>
Anyval* corr_engine_impl(UfnCallContext* c, const aMatrix* a, const aMatrix* b) {
    return fft_corr_engine(c, a, b, Mode);
}

// Copies the n values of src into re/im and zeros them up to length len
// (the zero padding of a transform); a null im takes no imaginary parts.
void load_padded(ColumnRef src, int64_t n, int64_t len, double* re, double* im);

// The bin-by-bin combinations of two spectra, for k < n, each part formed
// in extended precision and rounded to a double once, where it is stored:
// out[k] = a[k] b[k] scale (complex products),
void multiply_spectra(ColumnRef a, ColumnRef b, int64_t n, double scale, double* re, double* im);
// out[k] = a[k] conj(b[k]) scale,
void correlate_bins(ColumnRef a, ColumnRef b, int64_t n, double scale, double* re, double* im);
// out[k] = a[k] conj(b[k]) / |b[k]|², 1e-6 in place of a |b[k]|² of 0.0.
void deconvolve_bins(ColumnRef a, ColumnRef b, int64_t n, double* re, double* im);

}  // namespace pack
