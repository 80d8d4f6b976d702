// The formulas, the fill loop and the checked construction that the basic
// windows share; every value is evaluated in extended precision and rounded
// once, where it is stored.
#include "functions/windows/basic_windows.h"

#include <cmath>
#include <cstdint>

#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {

long double window_cos(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    // The x87 FCOS instruction: within one unit of the 64-bit significand
    // for the angles the windows use (|x| <= 6π), and about five times as
    // fast as the library's cosl, which sends every angle above π/4 through
    // its general multi-precision argument reduction.
    long double r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
#else
    return std::cos(x);
#endif
}

long double cosine_sum(const CosineSum& s, long double x) {
    // a0 - a1 cos x + a2 cos 2x - a3 cos 3x, the signs alternating.
    long double v = s.a[0];
    for (int k = 1; k < s.count; ++k) {
        const long double term = s.a[k] * window_cos(k * x);
        v = (k % 2 != 0) ? v - term : v + term;
    }
    return v;
}

long double taper_value(int n, int i) {
    const int k = (n - 2) / 10;
    if (i <= k) return 0.5L * (1.0L - window_cos(kPiL * i / (k + 1)));
    if (i <= n - k - 2) return 1.0L;
    return 0.5L * (1.0L - window_cos(kPiL * (n - 1 - i) / (k + 1)));
}

void cosine_sum_fill(double* w, int n, const CosineSum& s, double end) {
    w[n - 1] = end;
    w[0] = end;
    const int m = n - 1;
    // w[i] = Σ_k (-1)^k a_k cos(k x_i), x_i = 2π i / m.
    for (int i = 1; i < m; ++i) w[i] = double(cosine_sum(s, 2.0L * kPiL * i / m));
}

Anyval* basic_window(UfnCallContext* c, const aComplex* n, WindowKernel kernel, bool integral) {
    Checks k(c);
    k.real(n, 1);
    if (integral) k.integer(n, 1);
    k.less(n->re, 2.0, kLengthAtLeast2, 1)
        .greater(n->re, double(kMaxLength), kSizeTooLarge, 1);
    if (k.failed()) return k.error();
    const int len = truncate_int(n->re);
    Doubles w = alloc_doubles(uint64_t(len));
    if (!w) return out_of_memory();
    kernel(c, w.get(), len);
    aMatrix* m = make_matrix(c, len, 1, std::move(w), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack
