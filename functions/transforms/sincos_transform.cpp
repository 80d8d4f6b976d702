// Sine and cosine transforms through a DFT of twice the length (Press et
// al., "Numerical Recipes", sec. 12.3): with x zero-padded to 2N points,
//   X[k] = (2N)^(-1/2) Σ_{m<N} x[m] e^(iπkm/N),
// so √(2N) Re X[k] and √(2N) Im X[k] are the cosine and sine sums for
// k < N. The inverse cosine transform recovers the missing last cosine
// bin from the padding through an end correction.
#include "functions/transforms/sincos_transform.h"

#include <cmath>

#include "functions/transforms/transform_columns.h"
#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/fpu.h"

namespace pack {
namespace {

constexpr const char* kLengthMustBeEven = "length must be even";

// The inverse of costr on one column c[0 .. N-1] of cosine sums, in place.
// With A and B the sums of the even and the odd bins,
//   P = c[0] - 2 (A - B),  Q = 2B/N - P,
// c[k] := (c[k] - P) s2 for even k and (c[k] - Q) s2 for odd k, s2 = 2/N,
// and finally c[0] halved.
void end_correction(double* c, int64_t N, double s2) {
    long double A = 0.0L, B = 0.0L;
    for (int64_t k = 0; k < N; k += 2) A += c[k];
    for (int64_t k = 1; k < N; k += 2) B += c[k];
    const long double P = c[0] - 2.0L * (A - B);
    const long double Q = 2.0L * B / N - P;
    for (int64_t k = 0; k < N; k += 2) c[k] = double((c[k] - P) * s2);
    for (int64_t k = 1; k < N; k += 2) c[k] = double((c[k] - Q) * s2);
    c[0] = c[0] * 0.5;
}

}  // namespace

Anyval* sincos_transform(UfnCallContext* c, const aMatrix* M, int mode) {
    const int64_t N = M->rows, K = M->cols;
    Checks k(c);
    k.not_nested(M, 1)
        .when([N] { return N % 2 == 1; }, kLengthMustBeEven, 1)
        .not_too_long(2.0 * double(N), 1);
    if (k.failed()) return k.error();

    // The scales of every column, formed before the first one. With no
    // rows 2/N (and 2√2/√N of isintr) divides by zero, and that fault ends
    // the call, in every mode, though only icostr reads s2 and no column
    // has a row to read s1.
    const double n = double(N);
    const double s1 = formed_here(mode == kInverseSineTransform
                                      ? (std::sqrt(2.0) + std::sqrt(2.0)) / std::sqrt(n)
                                      : std::sqrt(2.0 * n));
    const double s2 = formed_here(2.0 / n);
    deliver_pending_fault();

    Temp result(c, make_columns(c, N, K, false, true));
    if (!result.get()) return out_of_memory();
    // Rows N .. 2N-1 stay zero throughout: the padding.
    Temp work(c, make_columns(c, 2 * N, 1, false, true));
    if (!work.get()) return out_of_memory();
    const aMatrix* w = work.matrix();
    const aMatrix* r = result.matrix();
    const bool sine = mode == kSineTransform || mode == kInverseSineTransform;

    for (int col = 0; col < K; ++col) {
        copy_part(w->re, re_column(M, col), N);
        Temp X(c);
        if (Anyval* e = fourier(c, w, 1, X)) return e;
        const double* part = sine ? X.matrix()->im : X.matrix()->re;
        double* out = column_of(r->re, r->ld, col);
        if (part)
            for (int64_t i = 0; i < N; ++i) out[i] = s1 * part[i];
        if (mode == kInverseCosineTransform) end_correction(out, N, s2);
    }
    return result.take();
}

}  // namespace pack
