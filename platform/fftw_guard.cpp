// The address-space probe before FFTW plans or executes.
#include "platform/fftw_guard.h"

#include <sys/mman.h>

#include <fftw3.h>

namespace fftw_guard {

size_t own_bytes(uint64_t n) {
    constexpr uint64_t kPerValue = 8 * sizeof(fftw_complex), kBesides = uint64_t(4) << 20;
    if (n > (SIZE_MAX - kBesides) / kPerValue) return SIZE_MAX;
    return size_t(n * kPerValue + kBesides);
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
