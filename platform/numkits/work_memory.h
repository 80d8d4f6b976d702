// Inner interface of the numeric-utility library's work memory: every block
// the library hands out, record storage included, is taken and returned here
// so that one ledger counts it.
#pragma once

#include <cstdint>

#include "host/numkits.h"

namespace numkits_detail {

// Takes a block of the given byte count (zero-filled when asked); *p is null
// on failure.
_numkit_errcode take_block(uint64_t bytes, bool zeroed, void** p);
// Returns a block; a byte count other than the block's own is recorded as a
// mismatch (the block is still freed).
void give_block(void* p, uint64_t bytes);
// Returns a block whatever its byte count.
void give_block(void* p);

// Work memory of a computation: n elements of T from numkit_malloc (not
// initialised), returned with numkit_free on every exit; empty when they
// cannot be had.
template <class T>
class WorkArray {
public:
    explicit WorkArray(uint64_t n) : bytes_(n * sizeof(T)) {
        void* p = nullptr;
        if (n <= UINT64_MAX / 2 / sizeof(T) && numkit_malloc(bytes_, &p) == NUMKIT_OK)
            p_ = static_cast<T*>(p);
    }
    ~WorkArray() {
        if (p_) numkit_free(p_, bytes_);
    }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;
    T* get() const { return p_; }
    T& operator[](uint64_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    uint64_t bytes_;
    T* p_ = nullptr;
};

}  // namespace numkits_detail
