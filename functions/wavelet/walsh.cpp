// walsh(n, k): the Walsh function of Paley index k sampled at N = 2^n
// points (Walsh 1923; Beauchamp, "Walsh Functions and Their Applications"):
//   out[i] = (-1)^(Σ_j k_j i_(n-1-j)),
// k_j and i_j being bit j of k and of i; k = 1 changes sign once, at the
// middle, k = 2 three times, k = 3 twice.
#include <cmath>
#include <cstdint>

#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/memory.h"

namespace pack {

// The number of set bits among the n + 1 lowest bits of x; 0 when n < 0.
int bit_count(unsigned x, int n) {
    if (n < 0) return 0;
    const unsigned mask = n >= 31 ? ~0u : (2u << n) - 1u;
    return __builtin_popcount(x & mask);
}

// The n lowest bits of x in reverse order (bit j becomes bit n - 1 - j);
// 0 when n < 1.
int bit_reverse(unsigned x, int n) {
    unsigned r = 0;
    for (int j = 0; j < n; ++j) r |= ((x >> j) & 1u) << (n - 1 - j);
    return int(r);
}

Anyval* walsh_kernel(UfnCallContext*, double* out, int N, int n, int k) {
    const unsigned r = unsigned(bit_reverse(unsigned(k), n));
    for (int i = 0; i < N; ++i) out[i] = bit_count(unsigned(i) & r, n) % 2 == 0 ? 1.0 : -1.0;
    return nullptr;
}

Anyval* walsh_impl(UfnCallContext* c, const aComplex* n, const aComplex* k) {
    constexpr const char* kWrongIndex = "wrong index for given size";
    int N = 0;
    Checks ck(c);
    ck.real(n, 1)
        .real(k, 2)
        .integer(n, 1)
        .integer(k, 2)
        .at_least(n->re, 0.0, kInvalidArgument, 1)
        .at_most(n->re, 12.0, kInvalidArgument, 1)
        .at_least(k->re, 0.0, kWrongIndex, 2)
        .when([&] {
            N = truncate_int(std::pow(2.0, double(truncate_int(n->re))));
            return k->re > double(N - 1);
        }, kWrongIndex, 2);
    if (ck.failed()) return ck.error();

    Doubles values = alloc_doubles(uint64_t(N));
    if (!values) return out_of_memory();
    if (Anyval* e = walsh_kernel(c, values.get(), N, truncate_int(n->re), truncate_int(k->re)))
        return e;
    aMatrix* m = make_matrix(c, N, 1, std::move(values), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack

Anyval* walsh_entry(UfnCallContext* c, const Anyval* n, const Anyval* k) {
    return pack::plain_entry<pack::walsh_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, n, k);
}
