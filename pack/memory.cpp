// Allocation helpers of the pack.
#include "pack/memory.h"

#include <sys/mman.h>

#include <algorithm>

namespace pack {

void advise_huge_pages(void* p, uint64_t bytes) {
    // Large arrays are written once, front to back: huge pages spare most
    // of their page faults. Only whole pages inside the block are advised.
    const uintptr_t page = 4096, begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    // The start is rounded up to a page and the end down: 4 MB at 0x1010 gives 0x2000 to 0x401000,
    // so no neighbouring data is covered.
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(page - 1);
    // The result of madvise is ignored because the block is usable with or without the advice.
    if (p && bytes >= (uint64_t(4) << 20) && end > begin) madvise((void*)begin, end - begin, MADV_HUGEPAGE);
}

Doubles alloc_doubles(uint64_t n) {
    // This test comes first so that the byte count n * sizeof(double) below cannot wrap.
    if (!byte_count_fits(n, sizeof(double))) return nullptr;
    Doubles d(new (std::nothrow) double[n]);
    advise_huge_pages(d.get(), n * sizeof(double));
    return d;
}

Doubles alloc_zeros(uint64_t n) {
    Doubles d = alloc_doubles(n);
    if (d) std::fill_n(d.get(), n, 0.0);
    return d;
}

bool matrix_size_word(int64_t rows, int64_t cols, uint32_t* size) {
    if (rows < 0 || cols < 0 || rows > INT32_MAX || cols > INT32_MAX) return false;
    const uint64_t bytes = uint64_t(rows) * uint64_t(cols) * 8u;
    // 20000 x 20000 takes 3200000000 bytes and fits; 20000 x 30000 takes 4800000000 and is
    // refused. A zero dimension passes with size 0.
    if (bytes > UINT32_MAX) return false;
    *size = uint32_t(bytes);
    return true;
}

aMatrix* make_matrix(UfnCallContext* c, int64_t rows, int64_t cols, Doubles re, Doubles im) {
    uint32_t size = 0;
    // On this return re and im still own their arrays, so both are freed; ownership is given up
    // only by release() below.
    if (!matrix_size_word(rows, cols, &size)) return nullptr;
    return aMatrix::mk(c->allocator, int(rows), int(cols), re.release(), im.release(), size);
}

aMatrix* work_matrix(UfnCallContext* c, int64_t rows, int64_t cols, bool imaginary, bool zero) {
    uint32_t size = 0;
    // Checked before the element count is formed, so a negative dimension never becomes a huge
    // unsigned one, and nothing is allocated for a refused size.
    if (!matrix_size_word(rows, cols, &size)) return nullptr;
    const uint64_t n = uint64_t(rows) * uint64_t(cols);
    Doubles re = zero ? alloc_zeros(n) : alloc_doubles(n);
    if (!re) return nullptr;
    Doubles im;
    // If the second array fails, re frees the first; without imaginary, im stays null.
    if (imaginary && !(im = zero ? alloc_zeros(n) : alloc_doubles(n))) return nullptr;
    return make_matrix(c, rows, cols, std::move(re), std::move(im));
}

aMatrix* complex_work_matrix(UfnCallContext* c, int64_t rows, int64_t cols) {
    return work_matrix(c, rows, cols, true, false);
}

aMatrix* real_work_matrix(UfnCallContext* c, int64_t rows, int64_t cols) {
    return work_matrix(c, rows, cols, false, false);
}

Anyval* make_scalar(UfnCallContext* c, double re, double im) {
    // Starts null so that a call that stores nothing is seen as a failure.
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
