// The two output forms of a record: one JSON object per line, or a short
// human-readable text (matrices as aligned rows).
#pragma once

#include <string>

#include "platform/cli/evaluator.h"

namespace cli {

// Shortest text that reads back to the same double; "nan", "inf", "-inf".
std::string number_text(double x);

std::string json_record(const Record& r);
// Ends with a newline; may span several lines.
std::string human_record(const Record& r);

}  // namespace cli
