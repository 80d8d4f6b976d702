// Digital IIR design by frequency transformation and bilinear substitution
// (the classical analogue-prototype method, e.g. Oppenheim & Schafer,
// Discrete-Time Signal Processing, sec. 7.1-7.2): every analogue section is
// prewarped with T = tan(pi f), transformed, mapped with
// s = (1 - z^-1) / (1 + z^-1) and normalised so that its denominator
// starts with 1. Every formula keeps the x87's 64-bit significand and is
// rounded to a double where its value is stored into an array.
#include "functions/iir/iir_digital.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "functions/iir/section_matrix.h"
#include "numeric/combinatorics.h"
#include "pack/checks.h"
#include "pack/errors.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

// Frequencies are in cycles per sample; the highest one accepted is half the
// sampling rate.
constexpr double kNyquist = 0.5;

enum class SectionStatus { Ok, NoMemory, NotNormalisable };

// Bilinear substitution s = (1 - z^-1) / (1 + z^-1) of b(s) / a(s) over
// positions 0 ... N, then normalisation to a_0 = 1. With m the trimmed
// order, both polynomials are multiplied by (1 + z^-1)^m, so
//   b_out_i = sum_j M[i][j] b_j,  M[i][j] = coefficient of z^-i in
//   (1 - z^-1)^j (1 + z^-1)^(m-j),
// the table of bilinear_binomial_table.
// a_out_0 (before the division) is a(1), where z^-1 = 0 lands; it must not
// be 0. Positions m + 1 ... N of the outputs are set to 0.
SectionStatus bilinear_normalize(double* b_out, double* a_out, const double* b_in,
                                 const double* a_in, int N) {
    const int m = trimmed_order(b_in, a_in, N);
    if (m < 0) return SectionStatus::NotNormalisable;  // both empty: a(1) = 0
    const int64_t w = int64_t(m) + 1;
    Doubles table = alloc_doubles(uint64_t(w) * uint64_t(w));
    if (!table) return SectionStatus::NoMemory;
    double* M = table.get();  // M[i][j] at i * w + j

    bilinear_binomial_table(M, m);

    for (int64_t i = m; i >= 0; --i) {
        const double* row = M + i * w;
        long double sb = 0, sa = 0;
        for (int64_t j = 0; j <= m; ++j) {
            sb += (long double)row[j] * b_in[j];
            sa += (long double)row[j] * a_in[j];
        }
        b_out[i] = double(sb);
        a_out[i] = double(sa);
    }

    if (feq(a_out[0], 0.0)) return SectionStatus::NotNormalisable;
    const double a0 = a_out[0];
    for (int k = 0; k <= m; ++k) b_out[k] = double((long double)b_out[k] / a0);
    for (int k = 1; k <= m; ++k) a_out[k] = double((long double)a_out[k] / a0);
    a_out[0] = 1.0;
    std::fill(b_out + m + 1, b_out + N + 1, 0.0);
    std::fill(a_out + m + 1, a_out + N + 1, 0.0);
    return SectionStatus::Ok;
}

// s -> s / T on positions 0 ... m: coefficient k of both polynomials is
// divided by T^k (numerator first). T = 0 divides by zero from k = 1 on.
void divide_by_powers(double* b, double* a, int m, long double T) {
    long double p = 1;
    for (int k = 1; k <= m; ++k) {
        p *= T;
        b[k] = double(b[k] / p);
        a[k] = double(a[k] / p);
    }
}

// T = tan(pi f), the prewarped frequency.
long double prewarp(double f) { return std::tan((long double)kPi * f); }

// s -> 1 / s on positions 0 ... m (multiplied through by s^m).
void reverse_order(double* b, double* a, int m) {
    std::reverse(b, b + m + 1);
    std::reverse(a, a + m + 1);
}

SectionStatus iir_lowpass_transform(double* b_out, double* a_out, double* b_in, double* a_in,
                                    int N, double f) {
    const int m = trimmed_order(b_in, a_in, N);
    divide_by_powers(b_in, a_in, m, prewarp(f));
    return bilinear_normalize(b_out, a_out, b_in, a_in, N);
}

SectionStatus iir_highpass_transform(double* b_out, double* a_out, double* b_in, double* a_in,
                                     int N, double f) {
    const int m = trimmed_order(b_in, a_in, N);
    reverse_order(b_in, a_in, m);
    divide_by_powers(b_in, a_in, m, prewarp(f));
    return bilinear_normalize(b_out, a_out, b_in, a_in, N);
}

struct CoefficientPair {
    double num;
    double den;
};

// s -> (s^2 + W) / (B s) with B = T2 - T1 and W = T1 T2, which sends the
// unit frequency to both band edges. Multiplied through by (B s)^m and one
// more factor B (which the normalisation cancels), coefficient k becomes
//   b_k B^(m+1-k) s^(m-k) (s^2 + W)^k
//     = sum_{j=0..k} b_k B^(m+1-k) ((k! / j!) / (k-j)!) W^j s^(m+k-2j),
// collected in a table of 2m + 1 (numerator, denominator) pairs by power of
// s and written back over positions 0 ... 2m of b and a, which hold 2N + 1.
// Then the bilinear normalisation of order 2m.
SectionStatus iir_bandpass_transform(double* b_out, double* a_out, double* b_in, double* a_in,
                                     int N, double f1, double f2) {
    const int m = trimmed_order(b_in, a_in, N);
    if (m < 0) return SectionStatus::NotNormalisable;  // both empty: a(1) = 0
    const long double T1 = prewarp(f1);
    const long double T2 = prewarp(f2);
    const long double B = T2 - T1;
    const long double W = T1 * T2;

    const int64_t width = 2 * int64_t(m) + 1;
    OwnedBuffer<CoefficientPair> table{uint64_t(width)};
    Doubles factorials = alloc_doubles(uint64_t(m) + 1);  // k! for k = 0 ... m
    if (!table || !factorials) return SectionStatus::NoMemory;
    std::fill_n(table.get(), width, CoefficientPair{0.0, 0.0});
    double* fact = factorials.get();

    long double P = 1;
    for (int k = 0; k <= m; ++k) P *= B;  // B^(m+1)
    for (int k = 0; k <= m; ++k) {
        const long double bk = P * b_in[k];
        const long double ak = P * a_in[k];
        P /= B;
        // 171! exceeds the double range: a section of order 171 or more
        // ends the call here with the overflow.
        fact[k] = factorial(k);
        deliver_pending_fault();
        long double wj = 1;  // W^j
        for (int j = 0; j <= k; ++j) {
            if (j > 0) wj *= W;
            const long double weight = (long double)fact[k] / fact[j] / fact[k - j] * wj;
            CoefficientPair& t = table[uint64_t(m + k - 2 * j)];
            t.num = double(t.num + weight * bk);
            t.den = double(t.den + weight * ak);
        }
    }
    for (int64_t p = 0; p < width; ++p) {
        b_in[p] = table[uint64_t(p)].num;
        a_in[p] = table[uint64_t(p)].den;
    }
    return bilinear_normalize(b_out, a_out, b_in, a_in, 2 * m);
}

// s -> B s / (s^2 + W): the reversal s -> 1 / s, then the band-pass
// transformation of the reversed section.
SectionStatus iir_bandstop_transform(double* b_out, double* a_out, double* b_in, double* a_in,
                                     int N, double f1, double f2) {
    reverse_order(b_in, a_in, trimmed_order(b_in, a_in, N));
    return iir_bandpass_transform(b_out, a_out, b_in, a_in, N, f1, f2);
}

SectionStatus transform_section(IirMode mode, double* b_out, double* a_out, double* b_in,
                                double* a_in, int N, double f1, double f2) {
    switch (mode) {
    case IirMode::Lowpass: return iir_lowpass_transform(b_out, a_out, b_in, a_in, N, f1);
    case IirMode::Highpass: return iir_highpass_transform(b_out, a_out, b_in, a_in, N, f1);
    case IirMode::Bandpass: return iir_bandpass_transform(b_out, a_out, b_in, a_in, N, f1, f2);
    case IirMode::Bandstop: return iir_bandstop_transform(b_out, a_out, b_in, a_in, N, f1, f2);
    }
    return SectionStatus::NotNormalisable;
}

bool in_half_band(double f) { return !(f < 0.0 || f > kNyquist); }

// True when some element of the real array differs from 0.0; each column is
// scanned from row 0 up to its first nonzero element.
bool has_nonzero_coefficient(const aMatrix* A) {
    bool found = false;
    for (int c = 0; c < A->cols; ++c) {
        const double* col = re_column(A, c);
        for (int r = 0; r < A->rows; ++r) {
            if (!feq(col[r], 0.0)) {
                found = true;
                break;
            }
        }
    }
    return found;
}

}  // namespace

Anyval* iir_design_engine(UfnCallContext* c, const aMatrix* A, const aComplex* f1,
                          const aComplex* f2, IirMode mode) {
    const bool band = mode == IirMode::Bandpass || mode == IirMode::Bandstop;
    Checks k(c);
    k.real(A, 1)
        .real(f1, 2)
        .real(f2, 3)
        .when([=] { return !in_half_band(f1->re); }, kInvalidArgument, 2)
        .when([=] { return !in_half_band(f2->re); }, kInvalidArgument, 3)
        .not_nested(A, 1)
        .when([=] { return !A->re; }, kMustBeReal, 1)
        .when([=] { return band && f2->re <= f1->re; }, kInvalidArgument, 3)
        .when([=] { return !is_cascade(A->cols) || A->cols > kMaxSectionColumns; },
              kInvalidArgument, 1)
        .when([=] { return !has_nonzero_coefficient(A); }, "all coeffs are 0", 1);
    if (k.failed()) return k.error();

    // A section of order m keeps it (low-pass, high-pass) or becomes one of
    // order 2m (band-pass, band-stop). rows_in >= 1 here.
    const int64_t rows_in = A->rows;
    const int64_t rows_out = band ? 2 * rows_in - 1 : rows_in;
    const int cols = A->cols;
    // A result whose byte count does not fit the size word cannot be made.
    uint32_t size = 0;
    if (!matrix_size_word(rows_out, cols, &size)) return out_of_memory();

    // Working copies of the section being transformed (the transformations
    // work in place; the band ones write 2N + 1 = rows_out positions).
    Doubles num = alloc_zeros(uint64_t(rows_out));
    Doubles den = alloc_zeros(uint64_t(rows_out));
    Doubles out = alloc_zeros(uint64_t(rows_out) * uint64_t(cols));
    if (!num || !den || !out) return out_of_memory();

    for (int s = 0; s < section_count(cols); ++s) {
        std::copy_n(re_column(A, numerator_column(s)), rows_in, num.get());
        std::copy_n(re_column(A, denominator_column(s)), rows_in, den.get());
        double* b_out = column_of(out.get(), int(rows_out), numerator_column(s));
        double* a_out = column_of(out.get(), int(rows_out), denominator_column(s));
        switch (transform_section(mode, b_out, a_out, num.get(), den.get(), int(rows_in - 1),
                                  f1->re, f2->re)) {
        case SectionStatus::Ok: break;
        case SectionStatus::NoMemory: return out_of_memory();
        case SectionStatus::NotNormalisable:
            return plain_error(c, "Error when normalizing coefficients", 0);
        }
    }
    aMatrix* result = make_matrix(c, rows_out, cols, std::move(out), nullptr);
    return result ? as_any(result) : out_of_memory();
}

}  // namespace pack
