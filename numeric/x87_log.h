// ln x in extended precision by the x87 FYL2X instruction, ln 2 · log2 x
// with ln 2 as FLDLN2 loads it, for finite x > 0 (gaussn takes it of its
// uniform draws, 2^-30 <= x <= 1): within one unit of the 64-bit
// significand of ln x, without the library's call and special-case tests.
// x = 0 raises the zero-divide fault and x < 0 the invalid-operation fault.
#pragma once

#include <cmath>

namespace pack {

// ln 2 to the 64-bit significand, the value FLDLN2 loads.
inline constexpr long double kLn2L = 0.6931471805599453094172321214581765681L;

inline long double x87_ln(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    long double r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(kLn2L) : "st(1)");
    return r;
#else
    return std::log(x);
#endif
}

}  // namespace pack
