// Working and result memory of the pack: arrays from the global nothrow
// operator new in owning holders, the size word of a host matrix computed
// without wrapping, and holders that release host temporaries.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "host/numkits.h"
#include "host/ufn.h"

namespace pack {

using Doubles = std::unique_ptr<double[]>;

// True when n elements of `size` bytes make a byte count well inside the
// address space (at most half of it): the one guard every working and
// result array passes before it is requested.
constexpr bool byte_count_fits(uint64_t n, uint64_t size) { return n <= UINT64_MAX / 2 / size; }

// Asks for huge pages under a large block (4 MB and more) that is about to
// be written through; smaller blocks are left alone.
void advise_huge_pages(void* p, uint64_t bytes);

// n doubles, or null when they cannot be had (n beyond the address space
// included). alloc_zeros sets them to 0.0.
Doubles alloc_doubles(uint64_t n);
Doubles alloc_zeros(uint64_t n);

// An array from the global operator new, deleted on every exit.
template <class T>
class OwnedBuffer {
public:
    explicit OwnedBuffer(uint64_t n)
        : p_(byte_count_fits(n, sizeof(T)) ? new (std::nothrow) T[n] : nullptr) {
        advise_huge_pages(p_, n * sizeof(T));
    }
    ~OwnedBuffer() { delete[] p_; }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    T* get() const { return p_; }
    T& operator[](uint64_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

// n elements of T of the numeric-utility library's work memory, for the
// engines on interleaved arrays: returned with numkit_free and its byte
// count when the holder goes out of scope. get() is null when the block
// cannot be had.
template <class T>
class WorkBlock {
public:
    explicit WorkBlock(uint64_t n) {
        if (!byte_count_fits(n, sizeof(T))) return;
        void* p = nullptr;
        if (numkit_malloc(n * sizeof(T), &p) == NUMKIT_OK && p) p_ = static_cast<T*>(p), bytes_ = n * sizeof(T);
    }
    ~WorkBlock() { release(); }
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    T* get() const { return p_; }
    // Returns the block now (where the order of returns matters).
    void release() {
        if (p_) numkit_free(p_, bytes_);
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
    uint64_t bytes_ = 0;
};

// Size word of a rows x cols matrix (bytes of each data array); false when
// the byte count does not fit the 32-bit word.
bool matrix_size_word(int64_t rows, int64_t cols, uint32_t* size);

// A result matrix that takes over both arrays (either may be null). Null,
// with the arrays freed, when the size does not fit the size word.
aMatrix* make_matrix(UfnCallContext* c, int64_t rows, int64_t cols, Doubles re, Doubles im);

// A rows x cols matrix with a real array and, when imaginary is set, an
// imaginary one, zero-filled when zero is set and else unset, for the
// call's own use (hold it in a Temp) or as a result to fill; null, with
// nothing left behind, when the size word, an array or the matrix cannot
// be had.
aMatrix* work_matrix(UfnCallContext* c, int64_t rows, int64_t cols, bool imaginary, bool zero);

// The same with both data arrays, their contents unset.
aMatrix* complex_work_matrix(UfnCallContext* c, int64_t rows, int64_t cols);

// The same with the real array alone (real data for a transform).
aMatrix* real_work_matrix(UfnCallContext* c, int64_t rows, int64_t cols);

// A new host scalar re + im i made with allocScalar (the host owns it).
// Null only when the host gave none.
Anyval* make_scalar(UfnCallContext* c, double re, double im = 0.0);

// A host value obtained for the call's own use (an FFT copy or result, a
// window), released with releaseValue when the holder goes out of scope.
class Temp {
public:
    explicit Temp(UfnCallContext* c, Anyval* v = nullptr) : c_(c), v_(v) {}
    ~Temp() { reset(); }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;

    void reset(Anyval* v = nullptr) {
        if (v_ && v_ != sError_OutOfMemory) c_->services->releaseValue(&v_);
        v_ = v;
    }
    Anyval* get() const { return v_; }
    const aMatrix* matrix() const { return as_matrix(v_); }
    bool is_error() const { return v_ && v_->tag == TAG_ERROR; }
    // Hands the value on (as the call's result); the holder forgets it.
    Anyval* take() {
        Anyval* v = v_;
        v_ = nullptr;
        return v;
    }

private:
    UfnCallContext* c_;
    Anyval* v_;
};

}  // namespace pack
