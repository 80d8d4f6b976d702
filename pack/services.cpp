/*
 * Draws pairs of random numbers from the generator state kept by the host, and makes the
 * interrupted call's error value.
 */
#include "pack/services.h"

#include "pack/errors.h"

namespace pack {

Anyval* interrupted_error(UfnCallContext* c) { return std_error(c, MSG_INTERRUPTED, 0); }

SeedDraw draw_from_host_seed(UfnCallContext* c) {
    uint32_t s = 0;
    c->services->getSeed(&s);
    SeedDraw d;
    d.d1 = lcg_next(s);
    d.d2 = lcg_next(s);
    c->services->setSeed(s);
    return d;
}

}  // namespace pack
