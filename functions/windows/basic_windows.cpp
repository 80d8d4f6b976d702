// The formulas, the fill loop and the checked construction that the basic
// windows share; every value is evaluated in extended precision and rounded
// once, where it is stored.
#include "functions/windows/basic_windows.h"

#include <cmath>
#include <cstdint>

#include "numeric/x87_cos.h"
#include "pack/convert.h"

namespace pack {

long double cosine_sum(const CosineSum& s, long double x) {
    // a0 - a1 cos x + a2 cos 2x - a3 cos 3x, the signs alternating.
    long double v = s.a[0];
    for (int k = 1; k < s.count; ++k) {
        const long double term = s.a[k] * x87_cos(k * x);
        v = (k % 2 != 0) ? v - term : v + term;
    }
    return v;
}

long double taper_value(int n, int i) {
    const int k = (n - 2) / 10;
    if (i <= k) return 0.5L * (1.0L - x87_cos(kPiL * i / (k + 1)));
    if (i <= n - k - 2) return 1.0L;
    return 0.5L * (1.0L - x87_cos(kPiL * (n - 1 - i) / (k + 1)));
}

void cosine_sum_fill(double* w, int n, const CosineSum& s, double end) {
    w[n - 1] = end;
    w[0] = end;
    const int m = n - 1;
    // w[i] = Σ_k (-1)^k a_k cos(k x_i), x_i = 2π i / m.
    for (int i = 1; i < m; ++i) w[i] = double(cosine_sum(s, 2.0L * kPiL * i / m));
}

Anyval* shaped_window(UfnCallContext* c, const aComplex* n, const aComplex* s, double lo,
                      double hi, const char* range_text, ShapedKernel fill) {
    Checks k(c);
    length_checks(k, n);
    k.real(s, 2).integer(s, 2).within(s->re, lo, hi, range_text, 2);
    if (k.failed()) return k.error();
    const int len = truncate_int(n->re);
    return column_result(c, len, [&](double* w) -> Anyval* {
        fill(c, w, s->re, len);
        return nullptr;
    });
}

}  // namespace pack
