// taprect(n): a rectangle with raised-cosine (Tukey) tapers of k + 1 points
// at both ends, k = (n - 2) / 10; each taper starts at 0.0 and ends just
// below 1. For n <= 11 the tapers are the two end points alone.
#include "functions/windows/basic_windows.h"
#include "pack/entry.h"

namespace pack {
namespace {

void taprect_fill(UfnCallContext*, double* w, int n) {
    for (int i = 0; i < n; ++i) w[i] = double(taper_value(n, i));
}

}  // namespace

Anyval* taprect_impl(UfnCallContext* c, const aComplex* n) {
    return filled_column(c, n, taprect_fill);
}

}  // namespace pack

Anyval* taprect_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::taprect_impl, pack::Kind::Scalar>(c, n);
}
