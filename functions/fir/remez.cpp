// remez(F, D, W, N): N-tap symmetric (linear-phase) FIR filter whose
// amplitude response is the weighted minimax approximation of the desired
// values D on the caller's frequency grid F with weights W, by the
// Parks–McClellan method (Remez exchange, McClellan, Parks and Rabiner 1973).
#include "pack/checks.h"
#include "functions/fir/remez_exchange.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/memory.h"

namespace pack {
namespace {

// The first i in 0 .. count-1 for which bad(i) holds is a failure.
template <class Bad>
auto any_element(int count, Bad bad) {
    return [count, bad] {
        for (int i = 0; i < count; ++i)
            if (bad(i)) return true;
        return false;
    };
}

Anyval* check_design(UfnCallContext* c, const aMatrix* F, const aMatrix* D, const aMatrix* W,
                     const aComplex* N) {
    const int g = F->rows;
    const double n = N->re;
    const double* f = F->re;
    const double* d = D->re;
    const double* wt = W->re;
    Checks k(c);
    k.real(F, 1)
        .real(D, 2)
        .real(W, 3)
        .real(N, 4)
        .not_nested(F, 1)
        .not_nested(D, 2)
        .not_nested(W, 3)
        .when([&] { return D->rows != g; }, kArraySizeMismatch, 2)
        .when([&] { return W->rows != g; }, kArraySizeMismatch, 3)
        .integer(N, 4)
        // Compared before any conversion: beyond the 32-bit range included.
        .when([&] { return n < 2.0 || n > double(kMaxLength); }, kInvalidArgument, 4)
        .at_least(n, 8.0, "order must be at least 8", 4)
        .when([&] { return !f || !d || !wt; }, kNullPointer, 0)
        .when(any_element(g - 1, [&](int i) { return f[i + 1] <= f[i]; }),
              "grid must be increasing", 1)
        .when([&] { return g > 0 && (f[0] < 0.0 || f[g - 1] > 0.5); }, "grid between 0 and .5", 1)
        .when([&] { return double(g) < 4.0 * n; }, "grid density too low", 1)
        .when(any_element(g, [&](int i) { return d[i] > 1.0 || d[i] < 0.0; }),
              "response must be between 0 and 1", 2)
        .when(any_element(g, [&](int i) { return wt[i] <= 0.0 || wt[i] > 1.0; }),
              "weights must be positive, not > 1", 3);
    return k.error();
}

// A 1-based copy of a column: copy[i + 1] = v[i], copy[0] = 0.
Doubles one_based_copy(const aMatrix* m) {
    const int rows = m->rows;
    Doubles copy = alloc_doubles(uint64_t(rows) + 1);
    if (!copy) return copy;
    copy[0] = 0.0;
    for (int i = 0; i < rows; ++i) copy[i + 1] = m->re[i];
    return copy;
}

Anyval* remez_impl(UfnCallContext* c, const aMatrix* F, const aMatrix* D, const aMatrix* W,
                   const aComplex* N) {
    if (Anyval* e = check_design(c, F, D, W, N)) return e;
    const int g = F->rows;
    const int n = truncate_int(N->re);
    Doubles grid = one_based_copy(F);
    Doubles des = one_based_copy(D);
    Doubles wt = one_based_copy(W);
    if (!grid || !des || !wt) return out_of_memory();
    Doubles h = alloc_zeros(uint64_t(n));
    if (!h) return out_of_memory();
    double deviation = 0.0;
    if (!remez_exchange(h.get(), &deviation, des.get(), grid.get(), wt.get(), g, n))
        return out_of_memory();
    aMatrix* m = make_matrix(c, n, 1, std::move(h), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace
}  // namespace pack

Anyval* remez_entry(UfnCallContext* c, const Anyval* F, const Anyval* D, const Anyval* W,
                    const Anyval* N) {
    using pack::Kind;
    return pack::plain_entry<pack::remez_impl, Kind::Vector, Kind::Vector, Kind::Vector,
                             Kind::Scalar>(c, F, D, W, N);
}
