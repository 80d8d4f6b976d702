// Conversion of a double into a count, an index or a size. It truncates
// toward zero, and it is where a fault left pending by masked arithmetic is
// delivered, so that a NaN or a faulted value never becomes a length.
#pragma once

#include <cstdint>

namespace pack {

// Truncates x toward zero. A NaN, or a value outside the 64-bit range,
// raises the invalid-operation fault; a pending fault is delivered here.
int64_t truncate_count(double x);
int64_t truncate_count(long double x);

// The same into 32 bits: a value outside the int range raises the
// invalid-operation fault, as the 32-bit integer store does.
int truncate_int(double x);
int truncate_int(long double x);

}  // namespace pack
