// Band-limited (trigonometric) interpolation by zero-padding the spectrum
// (Oppenheim and Schafer, "Discrete-Time Signal Processing", sec. 4.6): the
// unitary DFT of a column of N samples is spread over M ≥ Q N bins, the
// positive frequencies at the bottom, the negative ones at the top, the
// rest zero; the unitary inverse of length M, times √Q, samples the
// column's trigonometric interpolant at k N / M.
#include "functions/rate/fft_interpolation.h"

#include <cmath>
#include <cstdint>

#include "host/fourlib.h"
#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {
namespace {

// M = trunc(N Q) made even, as an extended value: in mode 1 it has no
// bound of its own and may lie beyond every integer type.
long double padded_length(int64_t N, double Q) {
    const long double M = std::trunc(static_cast<long double>(N) * Q);
    return std::fmod(M, 2.0L) != 0.0L ? M + 1.0L : M;
}

// A rows x cols host matrix with a real array and, when complex, an
// imaginary one (zero-filled when asked); null when it cannot be had.
Anyval* new_matrix(UfnCallContext* c, int64_t rows, int64_t cols, bool complex, bool zeros) {
    const uint64_t n = uint64_t(rows) * uint64_t(cols);
    Doubles re = zeros ? alloc_zeros(n) : alloc_doubles(n);
    Doubles im = !complex ? nullptr : zeros ? alloc_zeros(n) : alloc_doubles(n);
    if (!re || (complex && !im)) return nullptr;
    aMatrix* m = make_matrix(c, rows, cols, std::move(re), std::move(im));
    return m ? as_any(m) : nullptr;
}

}  // namespace

Anyval* fft_interpolation_engine(UfnCallContext* c, const aMatrix* A, const aComplex* P,
                                 const aComplex* Q, int mode) {
    const int q_arg = mode == kInterpolate ? 2 : 3;
    const int64_t N = A->rows;
    Checks k(c);
    k.not_nested(A, 1)
        .real(Q, q_arg)
        .integer(P, 2)
        .integer(Q, q_arg)
        .above(Q->re, 1.0, kInvalidArgument, q_arg)
        .when([&] { return mode == kInterpolate && static_cast<long double>(N) * Q->re > kMaxLength; },
              kSizeTooLarge, 2);
    if (k.failed()) return k.error();
    const long double Mx = padded_length(N, Q->re);
    if (mode == kResample) {
        k.above(P->re, 1.0, kInvalidArgument, 2)
            .below(P->re, double(kMaxLength), kInvalidArgument, 2)
            .when([&] { return std::trunc(Mx / std::trunc(P->re)) > kMaxLength; }, kSizeTooLarge, 2);
    }
    k.at_least(double(N), 2.0, kLengthAtLeast2, 1);
    // The padded spectrum's byte count must fit the 32-bit size word; in
    // mode 0 the length limit keeps it far inside.
    if (mode == kInterpolate)
        k.when([&] { return Mx > kMaxLength; }, kSizeTooLarge, 2);
    else
        k.when([&] { return 8.0L * Mx > static_cast<long double>(UINT32_MAX); }, kSizeTooLarge, 2);
    if (k.failed()) return k.error();

    const int64_t M = truncate_count(Mx);
    const int64_t p = mode == kResample ? truncate_count(P->re) : 1;
    const int64_t rows = mode == kInterpolate ? M : (p <= M ? M / p : 1);
    const int64_t K = A->cols;
    const bool complex = A->im != nullptr;
    const long double s = std::sqrt(static_cast<long double>(Q->re));

    // T: the padded spectrum, reused for every column; its bins N ..
    // M − N + N div 2 are never written and stay zero.
    Temp T(c, new_matrix(c, M, 1, true, true));
    if (!T.get()) return out_of_memory();
    const aMatrix* Tm = T.matrix();
    uint32_t size_word = 0;
    if (!matrix_size_word(rows, K, &size_word)) return out_of_memory();
    // R and V: every element is written before it is read.
    Temp R(c, new_matrix(c, rows, K, complex, false));
    if (!R.get()) return out_of_memory();
    const aMatrix* Rm = R.matrix();
    // V: one column of A, reused.
    Temp V(c, new_matrix(c, N, 1, complex, false));
    if (!V.get()) return out_of_memory();
    const aMatrix* Vm = V.matrix();

    for (int col = 0; col < K; ++col) {
        const ColumnRef a = column_ref(A, col);
        for (int64_t r = 0; r < N; ++r) Vm->re[r] = a.re_at(r);
        if (complex)
            for (int64_t r = 0; r < N; ++r) Vm->im[r] = a.im_at(r);
        Temp X(c, complex_fft(c, Vm, 1, 1));
        if (X.is_error()) return X.take();
        if (!X.get()) return out_of_memory();
        const ColumnRef x = column_ref(X.matrix(), 0);
        for (int64_t j = 0; j < N; ++j) {
            Tm->re[j] = x.re_at(j);
            Tm->im[j] = x.im_at(j);
        }
        // The negative frequencies N div 2 + 1 .. N − 1 move to the top of
        // T; for even N the bin N / 2 stays where it is, unsplit.
        for (int64_t j = N / 2 + 1; j < N; ++j) {
            Tm->re[j + M - N] = Tm->re[j];
            Tm->im[j + M - N] = Tm->im[j];
            Tm->re[j] = 0.0;
            Tm->im[j] = 0.0;
        }
        Temp Y(c, complex_fft(c, Tm, -1, 1));
        if (Y.is_error()) return Y.take();
        if (!Y.get()) return out_of_memory();
        const ColumnRef y = column_ref(Y.matrix(), 0);
        double* out_re = column_of(Rm->re, Rm->ld, col);
        double* out_im = column_of(Rm->im, Rm->ld, col);
        // Mode 1 keeps every p-th interpolated value; a real column keeps
        // the real part only.
        for (int64_t i = 0; i < rows; ++i) {
            out_re[i] = double(s * y.re_at(i * p));
            if (complex) out_im[i] = double(s * y.im_at(i * p));
        }
    }
    return R.take();
}

}  // namespace pack
