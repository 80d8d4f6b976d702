// Allocation helpers of the pack.
#include "pack/memory.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pack {

Doubles alloc_doubles(uint64_t n) {
    // Keep the byte count well inside the address space.
    if (n > (UINT64_MAX >> 4)) return nullptr;
    return Doubles(new (std::nothrow) double[n]);
}

Doubles alloc_zeros(uint64_t n) {
    Doubles d = alloc_doubles(n);
    if (d) std::fill_n(d.get(), n, 0.0);
    return d;
}

void advise_huge_pages(void* p, uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    // Advice only: a refusal leaves the array on small pages.
    if (p && end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

bool matrix_size_word(int64_t rows, int64_t cols, uint32_t* size) {
    if (rows < 0 || cols < 0 || rows > INT32_MAX || cols > INT32_MAX) return false;
    const uint64_t bytes = uint64_t(rows) * uint64_t(cols) * 8u;
    if (bytes > UINT32_MAX) return false;
    *size = uint32_t(bytes);
    return true;
}

aMatrix* make_matrix(UfnCallContext* c, int64_t rows, int64_t cols, Doubles re, Doubles im) {
    uint32_t size = 0;
    if (!matrix_size_word(rows, cols, &size)) return nullptr;
    return aMatrix::mk(c->allocator, int(rows), int(cols), re.release(), im.release(), size);
}

Anyval* make_scalar(UfnCallContext* c, double re, double im) {
    Anyval* v = nullptr;
    c->allocator->allocScalar(&v);
    if (!v) return nullptr;
    aComplex* s = reinterpret_cast<aComplex*>(v);
    s->tag = TAG_SCALAR;
    s->re = re;
    s->im = im;
    return v;
}

}  // namespace pack
