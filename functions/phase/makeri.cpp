// makeri(M, P): complex values m cos p + i m sin p from the real parts of a
// magnitude array M and a phase array P of the same size (imaginary parts
// are ignored); the result is complex even where every sine is 0.
#include <cmath>
#include <utility>

#include "functions/phase/elementwise.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {
namespace {

constexpr const char* kIncompatibleDimensions = "incompatible dimensions";

}  // namespace

Anyval* makeri_impl(UfnCallContext* c, const aMatrix* mags, const aMatrix* phases) {
    Checks k(c);
    k.not_nested(mags, 1)
        .not_nested(phases, 2)
        .when([&] { return phases->rows != mags->rows || phases->cols != mags->cols; },
              kIncompatibleDimensions, 2);
    if (k.failed()) return k.error();
    Doubles re = alloc_like(mags);
    if (!re) return out_of_memory();
    Doubles im = alloc_like(mags);
    if (!im) return out_of_memory();
    int64_t o = 0;
    for (int j = 0; j < mags->cols; ++j) {
        const ColumnRef m = column_ref(mags, j), p = column_ref(phases, j);
        for (int i = 0; i < mags->rows; ++i, ++o) {
            const long double r = m.re_at(i), t = p.re_at(i);
            re[o] = double(r * std::cos(t));
            im[o] = double(r * std::sin(t));
        }
    }
    aMatrix* z = make_matrix(c, mags->rows, mags->cols, std::move(re), std::move(im));
    return z ? as_any(z) : out_of_memory();
}

}  // namespace pack

Anyval* makeri_entry(UfnCallContext* c, const Anyval* m, const Anyval* p) {
    return pack::plain_entry<pack::makeri_impl, pack::Kind::Array, pack::Kind::Array>(c, m, p);
}
