// The two output forms of a record: one JSON object per line, or a short
// human-readable text (matrices as aligned rows).
#pragma once

#include <cstdio>
#include <string>

#include "platform/cli/evaluator.h"

namespace cli {

// One JSON object and a newline.
void write_json_record(std::FILE* out, const Record& r);
// Ends with a newline; may span several lines.
void write_human_record(std::FILE* out, const Record& r);

}  // namespace cli
