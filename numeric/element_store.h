// Stores into the data arrays of a matrix the pack has made.
#pragma once

#include <cstdint>

namespace pack {

// Copies *value into element (row, col) at col * ld + row; does nothing when
// the array is null.
void store_element(double* data, int ld, int row, int col, const double* value);

// Stores *value into element (row, col) of the array whose pointer word is
// *data, creating the array (size / 8 zeros) on the first value that is not
// 0.0, so that an imaginary part stays absent while every value is zero.
// Comparing with 0.0 is ordered: a NaN raises the invalid-operation fault.
// Returns false when the array was needed but could not be had; the caller
// answers out of memory instead of handing back a half-stored result.
[[nodiscard]] bool store_element_alloc(double** data, int ld, int row, int col, uint32_t size,
                                       const double* value);

}  // namespace pack
