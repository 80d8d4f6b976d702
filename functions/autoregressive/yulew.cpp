// yulew(x, P): the prediction-error polynomial [1, a_1, ..., a_P] of an
// autoregressive model of x by the Yule-Walker equations: the biased
// autocorrelation, then the Levinson-Durbin recursion (Levinson 1947;
// Durbin 1960) on its Toeplitz system.
#include "functions/autoregressive/ar_model.h"
#include "pack/entry.h"
#include "pack/memory.h"
#include "pack/messages.h"

namespace pack {

// r[k] = (1/N) Σ_{i=0..N-1-k} a[i] b[i+k], k = 0 .. P: always divided by N
// (the biased estimate), the mean left in. Each sum keeps the 64-bit
// significand.
void autocorr_biased(UfnCallContext*, double* r, const double* a, const double* b, int64_t n, int p) {
    for (int k = 0; k <= p; ++k) {
        long double s = 0.0L;
        for (int64_t i = 0; i + k < n; ++i) s += (long double)a[i] * b[i + k];
        r[k] = double(s / (long double)n);
    }
}

// Row 0 = [1], E[0] = r[0]; for p = 1 .. P:
//   k = (Σ_{i=0..p-1} (row p-1, entry i) r[i+1]) / E[p-1],
//   row p from row p-1 and k, E[p] = (1 - k²) E[p-1].
// E[p-1] is not tested: a zero power faults in the division (0/0 is an
// invalid operation, anything else over 0 a zero divide).
void levinson_durbin(UfnCallContext*, const CoefficientTable& rows, const double* r, double* e, int p) {
    rows.row(0)[0] = 1.0;
    e[0] = r[0];
    for (int m = 1; m <= p; ++m) {
        const double* prev = rows.row(m - 1);
        long double s = 0.0L;
        for (int i = 0; i < m; ++i) s += (long double)prev[i] * r[i + 1];
        const long double k = s / e[m - 1];
        rows.next_row(m, k);
        e[m] = double((1.0L - k * k) * e[m - 1]);
    }
}

// The autocorrelation is held in the result array until the coefficients
// overwrite it. The working arrays are held so that every exit frees them.
Anyval* yulew_kernel(UfnCallContext* c, double* result, const double* x, int64_t n, int p) {
    OwnedBuffer<double> e{uint64_t(p) + 1};
    if (!e) return out_of_memory();
    OwnedBuffer<double> table{(uint64_t(p) + 1) * (uint64_t(p) + 1)};
    if (!table) return out_of_memory();
    const CoefficientTable rows(table.get(), p);
    autocorr_biased(c, result, x, x, n, p);
    levinson_durbin(c, rows, result, e.get(), p);
    rows.read_last(result, p);
    return nullptr;
}

Anyval* yulew_impl(UfnCallContext* c, const aMatrix* x, const aComplex* order) {
    return ar_model(c, x, order, yulew_kernel, kMustBeReal);
}

}  // namespace pack

Anyval* yulew_entry(UfnCallContext* c, const Anyval* x, const Anyval* order) {
    return pack::plain_entry<pack::yulew_impl, pack::Kind::Vector, pack::Kind::Scalar>(c, x, order);
}
