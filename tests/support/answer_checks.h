// What every answer of an entry function must look like, shared by the
// robustness sweep and the pack's fuzz target: the shape of a well-formed
// result and the raw storage of an argument, compared before and after a
// call to show a write into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace kt {

// Every word of a value's storage, the words between and after columns
// included, so that a write anywhere into an argument shows.
std::vector<uint64_t> raw_words(const Anyval* v);

// Why r is not a well-formed answer of function `name` called with `count`
// arguments; "" when it is one.
std::string malformed_answer(const Result& r, int count, const std::string& name);

}  // namespace kt
