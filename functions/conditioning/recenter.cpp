// recenter(A): a circular shift of rows and columns that moves the first
// element to the middle: element (r, c) goes to ((r + hr) mod R,
// (c + hc) mod K) with hr = (R - 1) / 2 and hc = (K - 1) / 2 (integer
// division), the real and the imaginary parts alike.
#include <algorithm>

#include "functions/conditioning/conditioning.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {
namespace {

// One part: each column of x (leading dimension ld) lands whole in result
// column (c + hc) mod K, its rows 0 .. R-hr-1 at hr .. R-1 and the last hr
// rows at the top.
void recenter_part(const double* x, int ld, double* y, int64_t rows, int64_t cols) {
    if (rows == 0 || cols == 0) return;
    const int64_t hr = (rows - 1) / 2, hc = (cols - 1) / 2;
    for (int64_t col = 0; col < cols; ++col) {
        const double* from = x + col * ld;
        double* to = y + ((col + hc) % cols) * rows;
        std::copy_n(from, rows - hr, to + hr);
        std::copy_n(from + (rows - hr), hr, to);
    }
}

}  // namespace

Anyval* recenter_impl(UfnCallContext* c, const aMatrix* a) {
    Checks k(c);
    k.not_nested(a, 1);
    if (k.failed()) return k.error();
    const Conditioned r = make_conditioned(c, a, RealArray::AsInput);
    if (is_error(r.value)) return r.value;
    for_each_part(a, r, [&](int, const double* x, int ld, double* y) {
        recenter_part(x, ld, y, a->rows, a->cols);
    });
    return r.value;
}

}  // namespace pack

Anyval* recenter_entry(UfnCallContext* c, const Anyval* a) {
    return pack::plain_entry<pack::recenter_impl, pack::Kind::Array>(c, a);
}
