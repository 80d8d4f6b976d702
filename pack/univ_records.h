// Records of the numeric-utility library as the pack holds them: a record
// freed with matuniv_free on every exit, the copy of a host matrix into a
// new record, and the real host result filled from an output record.
#pragma once

#include "host/numkits.h"
#include "host/ufn.h"
#include "pack/errors.h"

namespace pack {

// A record that the call made; matuniv_free runs when the holder goes out of
// scope (also when a fault or a host failure ends the call) or at reset().
class UnivRecord {
public:
    UnivRecord() = default;
    ~UnivRecord() { reset(); }
    UnivRecord(const UnivRecord&) = delete;
    UnivRecord& operator=(const UnivRecord&) = delete;

    // matuniv_malloc into this holder (freeing what it held). A dimension
    // beyond the record's 32-bit words is refused as a record too large to
    // hold, never wrapped.
    _numkit_errcode make(int64_t rows, int64_t cols, int type);
    void reset();
    _univ_mat* get() { return &rec_; }
    const _univ_mat* get() const { return &rec_; }

private:
    _univ_mat rec_{};
    bool made_ = false;
};

// Makes r with m's size as doubles and copies m into it.
_numkit_errcode record_of(const aMatrix* m, UnivRecord& r);

// The library error path: the records given are freed, then the
// translated library message (no argument).
template <class... Records>
Anyval* library_error(UfnCallContext* c, _numkit_errcode code, Records&... records) {
    (records.reset(), ...);
    return numkit_error(c, code);
}

// A new real host matrix with the rows and columns that out holds, filled
// from it; out is freed before returning. Standard message 46 when the array
// cannot be had; when the copy fails, the matrix already made is released
// and the library error returned.
Anyval* real_result_of(UfnCallContext* c, UnivRecord& out);

}  // namespace pack
