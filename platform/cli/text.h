// Bytes of user text as kalvo checks and prints them: UTF-8 validation,
// and a printable form of arbitrary bytes for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// Length of the valid UTF-8 sequence at s[0] (1 for ASCII), 0 when the
// bytes there are not valid UTF-8 (overlong forms, surrogates and code
// points above U+10FFFF included).
size_t utf8_sequence_length(std::string_view s);

// Offset of the first byte that is not part of valid UTF-8, or npos.
size_t invalid_utf8_offset(std::string_view s);

// s for a message: valid UTF-8 other than control characters is kept,
// every other byte is written as \xNN.
std::string printable_bytes(std::string_view s);

}  // namespace cli
