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

}  // namespace numkits_detail
