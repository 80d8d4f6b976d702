// triangular(n): the n-point triangular (Bartlett) window: the ramp
// 2i / (n - 1) for the first half, mirrored, and exactly 1.0 in the middle of
// an odd length; an even length has two equal middle values below 1.
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {

void triangular_kernel(UfnCallContext*, double* w, int n) {
    const int h = n / 2;
    const long double m = n - 1;
    // w[i] = w[n-1-i] = 2i / (n - 1), i < n/2, rounded once.
    for (int i = 0; i < h; ++i) {
        const double v = double(2.0L * i / m);
        w[i] = v;
        w[n - 1 - i] = v;
    }
    if (n % 2 != 0) w[h] = 1.0;
}

Anyval* triangular_impl(UfnCallContext* c, const aComplex* n) {
    return filled_column(c, n, triangular_kernel);
}

}  // namespace pack

Anyval* triangular_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::triangular_impl, pack::Kind::Scalar>(c, n);
}
