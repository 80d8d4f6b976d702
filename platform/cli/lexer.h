// Splits one statement line into tokens: numbers (a trailing `i` makes an
// imaginary one), names, strings, punctuation. `#` outside a string ends
// the line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class Tok {
    Number,     // real number literal, without sign
    Imag,       // number literal followed by i
    Name,
    String,     // text holds the decoded contents
    LParen, RParen, LBracket, RBracket, Comma, Semicolon, Equals, Plus, Minus,
    End,
};

struct Token {
    Tok kind = Tok::End;
    std::string text;
    double number = 0.0;
    size_t column = 0;   // 1-based
};

// A statement that cannot be read; the message names the column.
class SyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tokens of one line, ending with a Tok::End token.
std::vector<Token> tokenize(std::string_view line);

}  // namespace cli
