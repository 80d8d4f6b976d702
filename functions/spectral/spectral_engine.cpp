// Averaged-periodogram spectral estimates (Welch 1967; Bendat and Piersol,
// "Random Data", ch. 11): K windowed segments of M samples, H apart, each
// transformed by the host's unitary DFT; the products X conj(Y), |X|², |Y|²
// are summed bin by bin and turned into a power or cross spectrum, a
// magnitude-squared coherence or a signal-to-noise ratio per bin.
#include "functions/spectral/spectral_engine.h"

#include <algorithm>

#include "pack/checks.h"
#include "functions/windows/windows.h"
#include "host/fourlib.h"
#include "numeric/columns.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/errors.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {

SegmentGeometry segment_geometry(int64_t N, int64_t K, double r) {
    // ⌊n r⌋ of the extended product: with r = 0.3 and n = 10 it is 2, where
    // the product rounded to a double (3.0) would give 3.
    const auto overlap = [r](int64_t n) { return truncate_count(static_cast<long double>(n) * r); };
    // span(L) = (L - ⌊L r⌋) K + ⌊L r⌋ grows by at least 1 per step and
    // span(N) >= N, so the loop ends with L <= N.
    // L is the least length from N / K up with span(L) >= N; span rises
    // strictly, so a bisection finds the one the step-by-step search would.
    const auto span = [&](int64_t n) { return (n - overlap(n)) * K + overlap(n); };
    int64_t L = N / K, hi = std::max(L, N);
    while (L < hi) {
        const int64_t mid = L + (hi - L) / 2;
        if (span(mid) < N)
            L = mid + 1;
        else
            hi = mid;
    }
    // The segments of length M = L - 1 span less than N samples (span(M) < N,
    // or M K < N when the first L already sufficed): the last one ends
    // before x[N - 1].
    const int64_t M = L - 1;
    return SegmentGeometry{M, M - overlap(M)};
}

namespace {

// Argument positions of y, K, r and w in the error values of a mode.
struct Positions {
    int y, K, r, w;
};
Positions positions(int mode) {
    return mode == kPowerSpectrum ? Positions{1, 2, 3, 4} : Positions{2, 3, 4, 5};
}

// The checks up to the window type's integrality, in their order.
Anyval* check_arguments(UfnCallContext* c, const aMatrix* x, const aMatrix* y, const aComplex* K,
                        const aComplex* r, int mode, const aComplex* w, Positions at) {
    const double N = y->rows;
    Checks k(c);
    k.real(K, at.K)
        .not_nested(x, 1)
        .not_nested(y, at.y)
        .above(N, 2.0, kVectorLengthAtLeast3, 1)
        .when([&] { return mode != kPowerSpectrum && x->rows != y->rows; }, kInvalidArgument, 1)
        .integer(K, at.K)
        .at_least(K->re, 1.0, kInvalidArgument, at.K)
        .above(N, K->re, "number of intervals must be < length of array", at.K)
        .above(K->re, 1.0, kInvalidArgument, at.K)
        .at_most(K->re, 200.0, kInvalidArgument, at.K)
        .real(r, at.r)
        .at_least(r->re, 0.0, kInvalidArgument, at.r)
        .below(r->re, 1.0, kInvalidArgument, at.r)
        .real(w, at.w)
        .integer(w, at.w);
    return k.error();
}

// An M x 1 work matrix for the windowed segments of a column: real for a
// real column (its transform is that of an all-zero imaginary part), or
// null when it cannot be had.
Anyval* segment_copy(UfnCallContext* c, int64_t M, const aMatrix* column) {
    return as_any(column->im ? complex_work_matrix(c, M, 1) : real_work_matrix(c, M, 1));
}

// re[i] + j im[i] = v_i (src[start + i]), the window value times the
// sample, real and imaginary parts apart, i < M (im null: real parts only).
void window_segment(const double* v, ColumnRef src, int64_t start, int64_t M, double* re,
                    double* im) {
    for (int64_t i = 0; i < M; ++i) re[i] = double(static_cast<long double>(v[i]) * src.re_at(start + i));
    if (!im) return;
    for (int64_t i = 0; i < M; ++i) im[i] = double(static_cast<long double>(v[i]) * src.im_at(start + i));
}

// s[c] += |X[c]|² = (Re X)² + (Im X)².
void accumulate_power(ColumnRef X, int64_t M, double* s) {
    for (int64_t k = 0; k < M; ++k) {
        const long double xr = X.re_at(k), xi = X.im_at(k);
        s[k] = double(s[k] + (xr * xr + xi * xi));
    }
}

// S[c] += X[c] conj(Y[c]) = (Xr Yr + Xi Yi) + j (Xi Yr - Xr Yi).
void accumulate_cross(ColumnRef X, ColumnRef Y, int64_t M, double* sre, double* sim) {
    for (int64_t k = 0; k < M; ++k) {
        const long double xr = X.re_at(k), xi = X.im_at(k);
        const long double yr = Y.re_at(k), yi = Y.im_at(k);
        sre[k] = double(sre[k] + (xr * yr + xi * yi));
        sim[k] = double(sim[k] + (xi * yr - xr * yi));
    }
}

// s[c] /= K: the average over the segments.
void average(double* s, int64_t M, int64_t K) {
    for (int64_t k = 0; k < M; ++k) s[k] = double(s[k] / static_cast<long double>(K));
}

// q = |Sxy|² / Sxx / Syy, into sre; 0 where either auto sum is exactly 0
// (a silent segment set has no coherence).
void coherence_bins(double* sre, const double* sim, const double* sxx, const double* syy,
                    int64_t M) {
    for (int64_t k = 0; k < M; ++k) {
        if (feq(sxx[k], 0.0) || feq(syy[k], 0.0)) {
            sre[k] = 0.0;
            continue;
        }
        const long double a = sre[k], b = sim[k];
        sre[k] = double((a * a + b * b) / sxx[k] / syy[k]);
    }
}

// q / (1 - q), in place. q = 1 divides by zero: the fault ends the call.
void snr_bins(double* q, int64_t M) {
    for (int64_t k = 0; k < M; ++k) {
        const long double v = q[k];
        q[k] = double(v / (1.0L - v));
    }
}

// A host scalar holding M, the chooser's length argument; like the
// defaults of an entry function it stays with the host.
const aComplex* length_scalar(UfnCallContext* c, int64_t M) {
    return as_scalar(make_default(c, Default(double(M))));
}

}  // namespace

Anyval* averaged_spectrum_engine(UfnCallContext* c, const aMatrix* x, const aMatrix* y,
                                 const aComplex* K, const aComplex* r, int mode,
                                 const aComplex* w) {
    const Positions at = positions(mode);
    if (Anyval* e = check_arguments(c, x, y, K, r, mode, w, at)) return e;
    // w is integral here; compared as a double, it never wraps.
    if (w->re < 0.0 || w->re > 11.0) return context_error(c, kUnknownWindowType, at.w);

    const int64_t N = y->rows;
    const int64_t segments = truncate_count(K->re);
    const SegmentGeometry g = segment_geometry(N, segments, r->re);
    const int64_t M = g.length;
    // The rectangular window alone is defined for one point.
    if (M < 2 && !feq(w->re, 1.0)) return plain_error(c, kWindowLengthAtLeast2, 0);
    const aComplex* length = length_scalar(c, M);
    if (!length) return out_of_memory();
    // Types 8 to 11 pass the first test and are refused only here.
    if (w->re > double(WINDOW_NUTTALL)) return context_error(c, kUnknownWindowType, at.w);

    Temp window(c, choose_window(c, w, length));
    if (window.is_error()) return window.take();
    const double* v = window.matrix()->re;

    // The sums: Re and Im of Σ X conj(Y) (or Σ|X|² alone for the power
    // spectrum, where Y = X), and Σ|X|², Σ|Y|² for the coherence.
    const bool cross = mode != kPowerSpectrum;
    const bool autos = mode == kCoherence || mode == kSignalToNoise;
    Doubles sre = alloc_zeros(uint64_t(M));
    Doubles sim = cross ? alloc_zeros(uint64_t(M)) : nullptr;
    Doubles sxx = autos ? alloc_zeros(uint64_t(M)) : nullptr;
    Doubles syy = autos ? alloc_zeros(uint64_t(M)) : nullptr;
    if (!sre || (cross && !sim) || (autos && (!sxx || !syy))) return out_of_memory();

    // The windowed segments, reused for every segment; the power spectrum
    // transforms x once per segment, since X conj(X) = |X|².
    Temp xcopy(c, segment_copy(c, M, x));
    Temp ycopy(c, cross ? segment_copy(c, M, y) : nullptr);
    if (!xcopy.get() || (cross && !ycopy.get())) return out_of_memory();
    const aMatrix* xm = xcopy.matrix();
    const aMatrix* ym = ycopy.matrix();

    for (int64_t k = 0; k < segments; ++k) {
        const int64_t start = k * g.hop;
        window_segment(v, column_ref(x, 0), start, M, xm->re, xm->im);
        Temp X(c, complex_fft(c, xm, 1, 1));
        if (X.is_error()) return X.take();
        if (!X.get()) return out_of_memory();
        const ColumnRef fx = column_ref(X.matrix(), 0);
        if (!cross) {
            accumulate_power(fx, M, sre.get());
            continue;
        }
        window_segment(v, column_ref(y, 0), start, M, ym->re, ym->im);
        Temp Y(c, complex_fft(c, ym, 1, 1));
        if (Y.is_error()) return Y.take();
        if (!Y.get()) return out_of_memory();
        const ColumnRef fy = column_ref(Y.matrix(), 0);
        accumulate_cross(fx, fy, M, sre.get(), sim.get());
        if (autos) {
            accumulate_power(fx, M, sxx.get());
            accumulate_power(fy, M, syy.get());
        }
    }

    switch (mode) {
    case kPowerSpectrum: average(sre.get(), M, segments); break;
    case kCrossSpectrum:
        average(sre.get(), M, segments);
        average(sim.get(), M, segments);
        break;
    default:
        // K cancels in the coherence.
        coherence_bins(sre.get(), sim.get(), sxx.get(), syy.get(), M);
        if (mode == kSignalToNoise) snr_bins(sre.get(), M);
        sim.reset();
        break;
    }
    aMatrix* result = make_matrix(c, M, 1, std::move(sre), std::move(sim));
    return result ? as_any(result) : out_of_memory();
}

}  // namespace pack
