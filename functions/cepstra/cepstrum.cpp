// cepstrum(M): the real cepstrum of every column of a real array through
// the host's unitary DFT (Bogert, Healy and Tukey 1963),
//   c[m] = Re N^(-1/2) Σ_k log10|X[k]| e^(-2πi k m / N),
//   X[k] = N^(-1/2) Σ_m x[m] e^(+2πi k m / N),
// with -14 in place of the logarithm of an exactly zero magnitude.
#include <cmath>
#include <cstdint>

#include "functions/cepstra/cepstra.h"
#include "host/fourlib.h"
#include "numeric/columns.h"
#include "numeric/element_store.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/errors.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

// log10|X| = ln(|X|²) · log10(e) / 2.
constexpr double kHalfLog10E = 0.2171472409516259;
// The logarithm that stands for a bin of exactly zero magnitude.
constexpr double kZeroMagnitudeLog = -14.0;

// An N x 1 real working column (no imaginary array) holding data.
Anyval* working_column(UfnCallContext* c, int64_t N, Doubles data) {
    if (!data) return nullptr;
    aMatrix* m = make_matrix(c, N, 1, std::move(data), nullptr);
    return m ? as_any(m) : nullptr;
}

// L[k] = log10|X[k]| from the spectrum's parts, into re.
void log_magnitudes(double* re, const double* im, int64_t N) {
    for (int64_t k = 0; k < N; ++k) {
        const long double s = static_cast<long double>(re[k]) * re[k] +
                              static_cast<long double>(im[k]) * im[k];
        re[k] = feq(s, 0.0L) ? kZeroMagnitudeLog : double(std::log(s) * kHalfLog10E);
    }
}

}  // namespace

Anyval* cepstrum_impl(UfnCallContext* c, const aMatrix* M) {
    Checks k(c);
    k.real(M, 1).not_nested(M, 1);
    if (k.failed()) return k.error();

    const int64_t N = M->rows, K = M->cols;
    // The result, made before the first column and filled through the
    // element stores.
    Doubles data = alloc_doubles(uint64_t(N) * uint64_t(K));
    if (!data) return out_of_memory();
    Temp result(c, as_any(make_matrix(c, N, K, std::move(data), nullptr)));
    if (!result.get()) return out_of_memory();
    // Empty columns transform to empty columns.
    if (N == 0 || K == 0) return result.take();
    aMatrix* out = reinterpret_cast<aMatrix*>(result.get());

    Temp first(c, working_column(c, N, alloc_zeros(uint64_t(N))));
    Temp second(c, first.get() ? working_column(c, N, alloc_doubles(uint64_t(N))) : nullptr);
    Doubles imag = second.get() ? alloc_doubles(uint64_t(N)) : nullptr;
    if (!imag) return out_of_memory();
    double* x = first.matrix()->re;
    double* L = second.matrix()->re;

    for (int64_t col = 0; col < K; ++col) {
        const ColumnRef src = column_ref(M, int(col));
        for (int64_t r = 0; r < N; ++r) x[r] = src.re_at(r);
        {
            Temp X(c, complex_fft(c, first.matrix(), +1, 1));
            if (!X.get()) return out_of_memory();
            if (X.is_error()) return X.take();
            copy_part(L, X.matrix()->re, N);
            copy_part(imag.get(), X.matrix()->im, N);
        }
        log_magnitudes(L, imag.get(), N);
        Temp Y(c, complex_fft(c, second.matrix(), -1, 1));
        if (!Y.get()) return out_of_memory();
        if (Y.is_error()) return Y.take();
        const ColumnRef y = column_ref(Y.matrix(), 0);
        for (int64_t m = 0; m < N; ++m) {
            const double v = y.re_at(m);
            store_element(out->re, int(N), int(m), int(col), &v);
        }
    }
    return result.take();
}

}  // namespace pack

Anyval* cepstrum_entry(UfnCallContext* c, const Anyval* M) {
    return pack::plain_entry<pack::cepstrum_impl, pack::Kind::Array>(c, M);
}
