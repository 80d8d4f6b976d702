// ccepstrum(M): the complex cepstrum of every column of a real array,
// natural logarithm of the magnitude and unwrapped phase without its linear
// term, computed in place in a copy of M that becomes the result.
#include <cstdint>

#include "functions/cepstra/cepstra.h"
#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/entry.h"
#include "pack/errors.h"
#include "pack/memory.h"

namespace pack {
namespace {

// The slope of the linear phase reads row h + 1 = ⌊(N + 1) / 2⌋ + 1.
constexpr int kMinRows = 4;
constexpr const char* kLengthAtLeast4 = "length must be at least 4";

aMatrix* as_result(Anyval* v) { return reinterpret_cast<aMatrix*>(v); }

}  // namespace
}  // namespace pack

using namespace pack;

aMatrix* ccepstrum(UfnCallContext* c, const aRealMatrix* M) {
    Checks k(c);
    k.no_imaginary(M, 1).not_nested_std(M, 1).when([&] { return M->rows < kMinRows; },
                                                  ContextText{kLengthAtLeast4}, 1);
    if (k.failed()) return as_result(k.error());

    const int N = M->rows, K = M->cols;
    // The result's size word; there is no other bound on the size.
    uint32_t size = 0;
    if (!matrix_size_word(N, K, &size)) return as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));
    Doubles buffer = alloc_doubles(uint64_t(N) * uint64_t(K));
    if (!buffer) return as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));
    for (int col = 0; col < K; ++col) {
        const ColumnRef src = column_ref(M, col);
        double* dst = buffer.get() + int64_t(col) * N;
        for (int r = 0; r < N; ++r) dst[r] = src.re_at(r);
    }
    if (complex_cepstrum_engine(buffer.get(), &N, &K) != 0)
        return as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));
    aMatrix* r = make_matrix(c, N, K, std::move(buffer), nullptr);
    return r ? r : as_result(std_error(c, MSG_OUT_OF_MEMORY, 0));
}

// The registered entry: any value other than a matrix (tags 4, 8 and 16
// included) is standard message 18; there is no separate kind pass.
Anyval* ccepstrum(UfnCallContext* c, const Anyval* a1) {
    return protect(c, [&]() -> Anyval* {
        if (a1->tag != TAG_MATRIX) return std_error(c, MSG_NOT_MATRIX, 1);
        return as_any(::ccepstrum(c, reinterpret_cast<const aRealMatrix*>(a1)));
    });
}

Anyval* ccepstrum_entry(UfnCallContext* c, const Anyval* a1) { return ::ccepstrum(c, a1); }
