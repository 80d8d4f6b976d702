// The address-space probe before FFTW plans or executes.
#include "platform/fftw_guard.h"

#include <sys/mman.h>

#include <initializer_list>

#include <fftw3.h>

namespace fftw_guard {

size_t own_bytes(uint64_t n) {
    // Lengths whose factors FFTW's codelets take directly need far less
    // than lengths with a larger prime factor, which go through Rader's or
    // the generic algorithm and their buffers.
    uint64_t rest = n;
    for (const uint64_t p : {2u, 3u, 5u, 7u, 11u, 13u})
        while (rest > 1 && rest % p == 0) rest /= p;
    const uint64_t per_value = (rest <= 1 ? 4 : 8) * sizeof(fftw_complex), besides = uint64_t(4) << 20;
    if (n > (SIZE_MAX - besides) / per_value) return SIZE_MAX;
    return size_t(n * per_value + besides);
}

bool address_space_available(size_t bytes) {
    // A reservation without access or backing: it counts against the
    // address-space limit, costs no memory and is given back at once.
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, bytes);
    return true;
}

}  // namespace fftw_guard
