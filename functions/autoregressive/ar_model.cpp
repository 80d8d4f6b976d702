// Checks, result and kernel call shared by burg and yulew.
#include "functions/autoregressive/ar_model.h"

#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/memory.h"

namespace pack {

void CoefficientTable::next_row(int m, long double k) const {
    const double* prev = row(m - 1);
    double* cur = row(m);
    cur[0] = double(-k);
    for (int j = 1; j < m; ++j) cur[j] = double(prev[j - 1] - k * prev[m - 1 - j]);
    cur[m] = 1.0;
}

void CoefficientTable::read_last(double* result, int p) const {
    const double* last = row(p);
    for (int i = 0; i <= p; ++i) result[i] = last[p - i];
}

Anyval* ar_model(UfnCallContext* c, const aMatrix* x, const aComplex* order, ArKernel kernel,
                 const char* no_real_text) {
    const int64_t n = x->rows;
    Checks k(c);
    k.real(x, 1).real(order, 2).not_nested(x, 1).integer(order, 2);
    // The order is a whole number here: comparing it untruncated is
    // comparing P, and keeps a huge order from becoming an integer.
    k.above(order->re, 1.0, kInvalidOrder, 2).below(order->re, double(n), kInvalidOrder, 2);
    k.when([x] { return x->re == nullptr; }, no_real_text, 1);
    if (k.failed()) return k.error();
    const int p = truncate_int(order->re);

    Doubles result = alloc_doubles(uint64_t(p) + 1);
    if (!result) return out_of_memory();
    if (Anyval* e = kernel(c, result.get(), x->re, n, p)) return e;
    aMatrix* m = make_matrix(c, int64_t(p) + 1, 1, std::move(result), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack
