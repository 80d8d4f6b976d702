// The linear congruential sequence s <- s * 1664525 + 1013904223 (mod 2^32)
// that suites draw deterministic test signals from: the same seed gives the
// same values on every machine and with every standard library.
#pragma once

#include <cstdint>

namespace kt {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed) {}

    // The next state.
    uint32_t next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_;
    }
    // The top 24 bits of the next state as a value in [0, 1).
    double unit() { return double(next() >> 8) / double(1u << 24); }
    // The top 24 bits of the next state as a value in [-1, 1).
    double symmetric() { return double(next() >> 8) / double(1u << 23) - 1.0; }

private:
    uint32_t s_;
};

}  // namespace kt
