// The host's call services as the functions use them: the user's interrupt
// request and the random state that the host keeps between calls.
#pragma once

#include <cstdint>

#include "host/ufn.h"

namespace pack {

// True when the user has asked the call to stop (the host answers exactly
// 1). The caller releases what it holds, then answers interrupted_error().
inline bool interrupt_requested(UfnCallContext* c) {
    return c->services->pollInterrupt(1) == 1;
}
// Standard message 5 (no argument): the answer of an interrupted call.
Anyval* interrupted_error(UfnCallContext* c);

// One step of the host's linear congruential generator: the state becomes
// state * 214013 + 2531011 (mod 2^32); the output is its bits 16 .. 30.
inline uint32_t lcg_next(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFFu;
}

// Two outputs of the generator from one round trip of the random state:
// fetched from the host (0 when the host writes nothing), advanced twice,
// stored back. The noise generators form each draw from the pair.
struct SeedDraw {
    uint32_t d1, d2;
};
SeedDraw draw_from_host_seed(UfnCallContext* c);

}  // namespace pack
