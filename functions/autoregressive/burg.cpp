// burg(x, P): the prediction-error polynomial [1, a_1, ..., a_P] of an
// autoregressive model of x by Burg's method (Burg 1967): each stage's
// reflection coefficient minimises the sum of the forward and backward
// prediction-error powers, and both error sequences are then updated.
#include "functions/autoregressive/ar_model.h"
#include "pack/entry.h"
#include "pack/fpu.h"
#include "pack/memory.h"
#include "pack/messages.h"

namespace pack {
// f and b, the forward and backward errors, start as copies of x. For
// m = 1 .. P over n = m .. N-1:
//   num = Σ f[n] b[n-1],  den = Σ (f[n]² + b[n-1]²),
//   k = 2 num / den (0 when num is 0, which den > 0 otherwise ensures),
//   f'[n] = f[n] - k b[n-1],  b'[n] = b[n-1] - k f[n].
// Descending n lets both updates run in place. The sums keep the 64-bit
// significand. The working arrays are held so that every exit frees them.
Anyval* burg_kernel(UfnCallContext*, double* result, const double* x, int64_t n, int p) {
    OwnedBuffer<double> f{uint64_t(n)};
    if (!f) return out_of_memory();
    OwnedBuffer<double> b{uint64_t(n)};
    if (!b) return out_of_memory();
    OwnedBuffer<double> table{(uint64_t(p) + 1) * (uint64_t(p) + 1)};
    if (!table) return out_of_memory();
    for (int64_t i = 0; i < n; ++i) f[i] = b[i] = x[i];
    const CoefficientTable rows(table.get(), p);
    rows.row(0)[0] = 1.0;
    for (int m = 1; m <= p; ++m) {
        long double num = 0.0L, den = 0.0L;
        for (int64_t i = m; i < n; ++i) {
            const long double fi = f[i], bi = b[i - 1];
            num += fi * bi;
            den += fi * fi + bi * bi;
        }
        const long double k = feq(num, 0.0L) ? 0.0L : 2.0L * num / den;
        rows.next_row(m, k);
        for (int64_t i = n - 1; i >= m; --i) {
            const double fi = f[i], bi = b[i - 1];
            f[i] = double(fi - k * bi);
            b[i] = double(bi - k * fi);
        }
    }
    rows.read_last(result, p);
    return nullptr;
}

Anyval* burg_impl(UfnCallContext* c, const aMatrix* x, const aComplex* order) {
    return ar_model(c, x, order, burg_kernel, kNullPointer);
}

}  // namespace pack

Anyval* burg_entry(UfnCallContext* c, const Anyval* x, const Anyval* order) {
    return pack::plain_entry<pack::burg_impl, pack::Kind::Vector, pack::Kind::Scalar>(c, x, order);
}
