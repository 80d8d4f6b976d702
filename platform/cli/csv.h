// Reads a numeric CSV file into a matrix: one row per non-blank line,
// comma-separated number literals (complex ones allowed).
#pragma once

#include <stdexcept>
#include <string>

#include "platform/cli/value.h"

namespace cli {

// The file's matrix; the matrix has an imaginary array when any cell has
// an imaginary part. Throws std::runtime_error naming the file and line
// when the file cannot be read or is not a numeric table.
Value read_csv(const std::string& path);

}  // namespace cli
