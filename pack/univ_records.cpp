// Records of the numeric-utility library held by the pack.
#include "pack/univ_records.h"

#include "host/std_messages.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {

_numkit_errcode UnivRecord::make(int64_t rows, int64_t cols, int type) {
    reset();
    // Set before matuniv_malloc is tried, so reset() hands the record to matuniv_free even when
    // the allocation failed.
    made_ = true;
    if (rows > INT32_MAX || cols > INT32_MAX) return NUMKIT_OUT_OF_MEMORY;
    return matuniv_malloc(&rec_, int(rows), int(cols), type);
}

void UnivRecord::reset() {
    if (made_) matuniv_free(&rec_);
    made_ = false;
}

_numkit_errcode record_of(const aMatrix* m, UnivRecord& r) {
    // A nonzero code ends the copy before it starts; r stays with the caller, whose holder frees
    // it.
    if (_numkit_errcode e = r.make(m->rows, m->cols, UNIV_DOUBLE)) return e;
    return matuniv_assign_from_kalvo(m, r.get());
}

Anyval* real_result_of(UfnCallContext* c, UnivRecord& out) {
    // Read now, since out is reset on every path below.
    const int64_t rows = out.get()->rows, cols = out.get()->cols;
    Doubles data = alloc_doubles(uint64_t(rows) * uint64_t(cols));
    if (!data) {
        out.reset();
        return std_error(c, MSG_OUT_OF_MEMORY, 0);
    }
    // The matrix takes the array over, also when the host fails to make it.
    Temp result(c, as_any(make_matrix(c, rows, cols, std::move(data), nullptr)));
    if (!result.get()) {
        out.reset();
        return std_error(c, MSG_OUT_OF_MEMORY, 0);
    }
    const _numkit_errcode e =
        matuniv_assign_to_kalvo(out.get(), reinterpret_cast<aMatrix*>(result.get()));
    // The outcome is already saved in e, so out can be freed once for both the error and the
    // success path.
    out.reset();
    if (e != NUMKIT_OK) {
        result.reset();
        return numkit_error(c, e);
    }
    // take() empties the holder; otherwise its destructor would release the matrix being returned.
    return result.take();
}

}  // namespace pack
