// twodconvol(A, B): A filtered by the kernel B in two dimensions. The full
// linear convolution comes from the two-dimensional DFT of both arrays
// zero-padded to R x C2 (fast convolution); the result is its window of the
// size of A centred on B's element (r0, c0).
#include <algorithm>
#include <cmath>

#include "functions/convolution/spectrum_product.h"
#include "host/fourlib.h"
#include "numeric/fft_corr_engine.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

bool has_no_elements(const aMatrix* m) { return m->rows == 0 || m->cols == 0; }

// An R x C2 work matrix holding x in its top-left corner and zeros
// elsewhere, real when x is; null when its arrays or the matrix could not
// be had.
aMatrix* padded_copy(UfnCallContext* c, const aMatrix* x, int64_t rows, int64_t cols) {
    aMatrix* m = x->im ? complex_work_matrix(c, rows, cols) : real_work_matrix(c, rows, cols);
    if (!m) return nullptr;
    const int64_t n = rows * cols;
    const int64_t filled = int64_t(x->cols) * rows;
    for (int j = 0; j < x->cols; ++j)
        load_padded(column_ref(x, j), x->rows, rows, m->re + j * rows,
                    m->im ? m->im + j * rows : nullptr);
    std::fill(m->re + filled, m->re + n, 0.0);
    if (m->im) std::fill(m->im + filled, m->im + n, 0.0);
    return m;
}

// The real ra x ca result holding data; the out-of-memory value when the
// array or the matrix could not be had.
Anyval* real_result(UfnCallContext* c, int64_t ra, int64_t ca, Doubles data) {
    if (!data) return out_of_memory();
    aMatrix* r = make_matrix(c, ra, ca, std::move(data), nullptr);
    return r ? as_any(r) : out_of_memory();
}

// The plain path of the product: P = FA FB of two R x C spectra, bin by bin,
// column by column from column 0, into re and im. The convolution is the
// real part of P's inverse transform, which takes the general complex rule
// (P need not be exactly conjugate-symmetric). It is the reference of the
// fast path, hermitian_product, and the order whose first fault a call
// answers.
void plain_product(const aMatrix* fa, const aMatrix* fb, int64_t R, int64_t C, double* re,
                   double* im) {
    for (int j = 0; j < C; ++j)
        multiply_spectra(column_ref(fa, j), column_ref(fb, j), R, 1.0, re + j * R, im + j * R);
}

Anyval* twodconvol_impl(UfnCallContext* c, const aMatrix* A, const aMatrix* B) {
    Checks k(c);
    k.not_nested(A, 1).not_nested(B, 2);
    if (k.failed()) return k.error();
    const int64_t ra = A->rows, ca = A->cols, rb = B->rows, cb = B->cols;
    const int64_t rows = ra + rb - 1, cols = ca + cb - 1;
    // In 64 bits: the element count of two large arrays must not wrap. Two
    // factors near 2^32 overflow even that product, so the limit is tested
    // by division first (a factor of 0 or -1 gives no more than 1 element).
    if (rows > 0 && cols > 0 && rows > kMaxLength / cols)
        return plain_error(c, kSizeTooLarge, 0);
    const int64_t n = rows * cols;

    // An empty kernel leaves only empty sums: the result is all zeros (and
    // empty when A is), with no transform of an empty array.
    if (has_no_elements(A) || has_no_elements(B))
        return real_result(c, ra, ca, alloc_zeros(uint64_t(ra * ca)));

    // Working copies first, so that a shortage costs no transform.
    Temp ma(c, as_any(padded_copy(c, A, rows, cols)));
    if (!ma.get()) return out_of_memory();
    Temp mb(c, as_any(padded_copy(c, B, rows, cols)));
    if (!mb.get()) return out_of_memory();
    aMatrix* mp_m = complex_work_matrix(c, rows, cols);
    Temp mp(c, as_any(mp_m));
    if (!mp_m) return out_of_memory();

    // Each temporary goes as soon as its successor exists: at most four
    // arrays of R x C2 complex values are held at once.
    Temp fa(c, complex_fft(c, ma.matrix(), 1, 1));
    if (fa.is_error()) return fa.take();
    ma.reset();
    Temp fb(c, complex_fft(c, mb.matrix(), 1, 1));
    if (fb.is_error()) return fb.take();
    mb.reset();
    // With the unitary transforms, DFT(a * b) = sqrt(N) FA FB; the factor
    // is applied where the window is copied out.
    //
    // The fast path, hermitian_product, leaves P's Hermitian part, whose
    // inverse is the real-output transform; the plain path, plain_product,
    // leaves P. Where FA and FB are exactly conjugate-symmetric (real A and
    // B of one column) the two leave the same numbers, and the answers are
    // the same bit for bit (TwoDConvolution.HermitianProductIsThePlainPathForRealColumns);
    // elsewhere the answers agree to rounding (TwoDConvolution.MatchesDirectSums).
    // The fast path meets the bins in pairs, out of the plain order, and
    // forms sums the plain one does not: a fault recorded there takes the
    // plain product again, whose first fault the call answers
    // (TwoDConvolution.ProductOverflowIsTheFault), or, when it meets none,
    // whose inverse the call answers (TwoDConvolution.OverflowOfTheHermitianSumsOnly).
    const ColumnRef fa0 = column_ref(fa.matrix(), 0), fb0 = column_ref(fb.matrix(), 0);
    run_replaying_faults(
        [&] { hermitian_product(fa0, fb0, rows, cols, mp_m->re, mp_m->im); },
        [&] { plain_product(fa.matrix(), fb.matrix(), rows, cols, mp_m->re, mp_m->im); });
    fa.reset();
    fb.reset();
    Temp p(c, complex_fft(c, mp_m, -1, 1));
    if (p.is_error()) return p.take();
    mp.reset();

    // result(i, j) = sqrt(N) re P(i + r0, j + c0): the window of A's size
    // whose element (0, 0) lines B's centre up with A's element (0, 0).
    Doubles out = alloc_doubles(uint64_t(ra * ca));
    if (!out) return out_of_memory();
    const double s = std::sqrt(double(n));
    const int64_t r0 = (rb - 1) / 2, c0 = (cb - 1) / 2;
    for (int64_t j = 0; j < ca; ++j) {
        const ColumnRef pj = column_ref(p.matrix(), int(j + c0));
        for (int64_t i = 0; i < ra; ++i) out[j * ra + i] = s * pj.re_at(i + r0);
    }
    return real_result(c, ra, ca, std::move(out));
}

}  // namespace
}  // namespace pack

Anyval* twodconvol_entry(UfnCallContext* c, const Anyval* a, const Anyval* b) {
    return pack::plain_entry<pack::twodconvol_impl, pack::Kind::Array, pack::Kind::Array>(c, a, b);
}
