// Reads a statement `[name =] expression` into a small tree: literals
// (numbers, complex numbers, strings, matrices of number literals),
// variables and calls `name(expr, ...)`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/lexer.h"
#include "platform/cli/value.h"

namespace cli {

struct Expr {
    enum class Kind { Literal, Variable, Call };
    Kind kind = Kind::Literal;
    Value literal;             // Kind::Literal
    std::string name;          // variable or function name
    std::vector<Expr> args;    // Kind::Call
};

struct Statement {
    std::string target;        // empty unless an assignment
    Expr expr;
};

// Parses one line. Nothing for a blank or comment-only line; throws
// SyntaxError for anything else that is not a statement.
std::optional<Statement> parse_statement(std::string_view line);

// A number literal on its own (`2`, `-inf`, `3i`, `1e-3-2e5i`), as a CSV
// cell holds it. `complex` tells whether an imaginary part was written.
struct Number {
    double re = 0.0;
    double im = 0.0;
    bool complex = false;
};
std::optional<Number> parse_number(std::string_view text);

// A matrix from rows of equal length; it has an imaginary array when any
// element was written with an imaginary part.
Value make_matrix(const std::vector<std::vector<Number>>& rows);

}  // namespace cli
