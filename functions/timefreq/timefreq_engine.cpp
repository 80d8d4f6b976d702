// The shared part of the time-frequency distributions: argument frames,
// records, signal checks, and the step from a lag matrix to a distribution
// (even extension over the lags, discrete Fourier transform per column,
// real part scaled), following Cohen, "Time-Frequency Analysis", 1995.
#include "functions/timefreq/timefreq_engine.h"

#include <algorithm>
#include <cstring>

#include "numeric/element_store.h"
#include "pack/errors.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {

bool is_real_array(const Anyval* v) {
    if (v->tag != TAG_MATRIX) return false;
    const aMatrix* m = as_matrix(v);
    if (!m->im) return true;
    for (int64_t c = 0; c < m->cols; ++c)
        for (int64_t r = 0; r < m->rows; ++r)
            if (!feq(m->im[c * m->ld + r], 0.0)) return false;
    return true;
}

Checks& check_signal(Checks& k, const aMatrix* x) {
    return k
        .when([x] { return x->tag != TAG_MATRIX || x->cols != 1 || !is_real_array(as_any(x)); },
              MSG_NOT_REAL_COLUMN, 1)
        .not_nested_std(x, 1);
}

Checks& check_length(Checks& k, UfnCallContext* c, const aComplex* n, int arg) {
    return k.when([=] { return !isInteger(c, as_any(n)); }, MSG_NOT_INTEGER_AT_LEAST_1, arg)
        .at_least(n->re, 0.0, kMustBePositive, arg);
}

Checks& check_sigma(Checks& k, const aComplex* sigma) {
    return k
        .when([=] { return sigma->tag != TAG_SCALAR || !is_real(sigma); }, MSG_NOT_REAL_SCALAR, 5)
        .above(sigma->re, 0.0, MSG_NOT_POSITIVE, 5);
}

int64_t whole_count(double v) {
    // 2^31: the first count no record dimension can hold.
    return v < 2147483648.0 ? int64_t(v) : int64_t(INT32_MAX) + 1;
}

bool mirror_lag_columns(const aMatrix* R, aMatrix* M) {
    const int L = R->rows, N = M->rows;
    const int top = L < N ? L : N;
    // Row r of the extension reads lag r, then lag N - r while that is a
    // lag of R, else holds 0.0.
    const auto source = [L, N, top](int r) { return r < top ? r : N - r < L ? N - r : -1; };
    const double zero = 0.0;
    for (int c = 0; c < M->cols; ++c) {
        const double* from = R->re ? R->re + int64_t(c) * R->ld : nullptr;
        if (M->re && from) {
            // The element stores of a matrix that has its array are plain
            // writes: lags 0 .. top - 1, then from row N - L + 1 on the
            // lags L - 1 down to 1, zeros between.
            double* to = M->re + int64_t(c) * M->ld;
            const int mirrored = N - L + 1 > top ? N - L + 1 : top;
            std::copy(from, from + top, to);
            std::fill(to + top, to + mirrored, 0.0);
            for (int r = mirrored; r < N; ++r) to[r] = from[N - r];
            continue;
        }
        for (int r = 0; r < N; ++r) {
            const int k = source(r);
            if (k < 0) {
                store_element(M->re, M->ld, r, c, &zero);
                continue;
            }
            const double v = from ? from[k] : 0.0;
            if (!store_element_alloc(&M->re, M->ld, r, c, M->size, &v)) return false;
        }
    }
    return true;
}

Anyval* lag_spectrum(UfnCallContext* c, aMatrix* lags, int64_t N, long double scale) {
    Temp R(c, as_any(lags));
    const int64_t F = lags->cols;
    Doubles array = alloc_doubles(uint64_t(N) * uint64_t(F));
    if (!array) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    aMatrix* made = make_matrix(c, N, F, std::move(array), nullptr);
    if (!made) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    Temp M(c, as_any(made));
    if (!mirror_lag_columns(lags, made)) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    R.reset();

    // Both records failing to be made answer out of memory, whatever the
    // library's code.
    UnivRecord uM, uF;
    if (uM.make(N, F, UNIV_DOUBLE) != NUMKIT_OK) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    if (uF.make(N, F, UNIV_COMPLEX) != NUMKIT_OK) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    if (_numkit_errcode e = matuniv_assign_from_kalvo(made, uM.get())) return numkit_error(c, e);
    if (_numkit_errcode e = siguniv_transform_discrete_fourier(uM.get(), 0, c, uF.get()))
        return numkit_error(c, e);
    double* out = static_cast<double*>(uM.get()->data);
    const double* spectrum = static_cast<const double*>(uF.get()->data);
    for (int64_t i = 0, n = uM.get()->count; i < n; ++i)
        out[i] = double(spectrum[2 * i] * scale);
    uF.reset();
    if (_numkit_errcode e = matuniv_assign_to_kalvo(uM.get(), made)) return numkit_error(c, e);
    return M.take();
}

Anyval* named_arguments(UfnCallContext* c, const aMatrix* x, const aString* name,
                        const aComplex* a3, const aComplex* a4, const aComplex* a5,
                        NamedForm named) {
    return as_any(named(c, static_cast<const aRealVec*>(x), name,
                        static_cast<const aPureReal*>(a3), static_cast<const aPureReal*>(a4),
                        static_cast<const aPureReal*>(a5)));
}

Anyval* four_arguments(UfnCallContext* c, const aMatrix* x, const aString* name,
                       const aComplex* a3, const Anyval* a4, NamedForm named, KernelForm kernel) {
    if (a4->tag != TAG_SCALAR && a4->tag != TAG_MATRIX)
        return std_error(c, MSG_NOT_SCALAR_OR_MATRIX, 4);
    if (name->text && std::strcmp(name->text, "custom") == 0) {
        if (a4->tag != TAG_MATRIX) return context_error(c, kMissingKernel, 4);
        Anyval* r = as_any(kernel(c, static_cast<const aRealVec*>(x),
                                  static_cast<const aPureReal*>(a3),
                                  static_cast<const aRealMatrix*>(as_matrix(a4))));
        // The kernel-matrix form numbers x 1, step 2, K 3; here step is
        // argument 3 and K argument 4.
        if (is_error(r)) {
            aError* e = reinterpret_cast<aError*>(r);
            if (e->arg > 1) ++e->arg;
        }
        return r;
    }
    // A matrix where a named kernel takes its step.
    if (a4->tag != TAG_SCALAR) return std_error(c, MSG_NOT_SCALAR, 4);
    const Anyval* sigma = make_scalar(c, 1.0);
    if (!sigma) return std_error(c, MSG_OUT_OF_MEMORY, 0);
    return named_arguments(c, x, name, a3, as_scalar(a4), as_scalar(sigma), named);
}

}  // namespace pack
