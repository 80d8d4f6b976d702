// Test hooks of the numeric-utility library: failure injection for its
// work memory and the bookkeeping that checks every block comes back with
// the byte count it was taken with.
#pragma once

#include <cstdint>

namespace numkits_test {

// The k-th allocation (numkit_malloc or matuniv_malloc) since the last
// reset() fails with NUMKIT_OUT_OF_MEMORY; 0 turns the injection off.
void fail_malloc_at(int k);
// Sets the allocation counter to 0 and forgets recorded size mismatches.
// Blocks still live stay live and keep counting as outstanding.
void reset();
// Blocks (work memory and record storage) taken and not yet returned.
int64_t outstanding_blocks();
// False once numkit_free was given a byte count other than the block's, or
// a pointer that is not a live block, since the last reset().
bool sizes_matched();
// How imguniv_correlate sums: 0 by the cost of either way, 1 always
// directly, 2 always through the transforms (where their sizes allow).
void correlate_method(int method);

}  // namespace numkits_test
