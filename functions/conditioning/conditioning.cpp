// Results of the column conditioners, made first and filled afterwards.
#include "functions/conditioning/conditioning.h"

#include <utility>

#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {

Conditioned make_conditioned(UfnCallContext* c, const aMatrix* a, RealArray real) {
    const uint64_t count = uint64_t(a->rows) * uint64_t(a->cols);
    Doubles re, im;
    if (a->re) {
        if (!(re = alloc_doubles(count))) return {out_of_memory()};
    } else if (real == RealArray::Always) {
        // for_each_part skips a part that A lacks, so no conditioner writes this array later; it
        // has to hold its zeros from the start.
        if (!(re = alloc_zeros(count))) return {out_of_memory()};
    }
    if (a->im && !(im = alloc_doubles(count))) return {out_of_memory()};
    Conditioned r;
    // Taken before the moves below, which leave re and im empty.
    r.re = re.get();
    r.im = im.get();
    aMatrix* m = make_matrix(c, a->rows, a->cols, std::move(re), std::move(im));
    // A fresh value goes back instead of r, whose pointers are already set.
    if (!m) return {out_of_memory()};
    r.value = as_any(m);
    return r;
}

}  // namespace pack
