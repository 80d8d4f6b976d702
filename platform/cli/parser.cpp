// Recursive-descent parser of statements. Number literals take an optional
// sign and an optional second, imaginary term (`-1-0.5i`); `nan` and `inf`
// are number literals, `nani` and `infi` imaginary ones.
#include "platform/cli/parser.h"

#include <cmath>
#include <limits>

namespace cli {
namespace {

// A cursor over the tokens of one line. statement() and number() are the two entries; both start
// at the first token and require that nothing is left at the end. Any error is thrown as a
// SyntaxError, after which the parser is dropped, so no state is restored.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    Statement statement() {
        Statement s;
        // Two tokens are needed to decide: `x = 1` assigns, while `x` alone is already the start
        // of an expression.
        if (peek().kind == Tok::Name && peek(1).kind == Tok::Equals) {
            s.target = take().text;
            // `nan = 1` is refused because `nan` in an expression is read as a number, so such a
            // variable could never be read back. The name is the first token, hence t_[0].
            if (is_literal_name(s.target))
                fail(t_[0], "cannot assign to '" + s.target + "'");
            take();
        }
        s.expr = expression();
        expect_end();
        return s;
    }

    Number number() {
        Number n = literal();
        expect_end();
        return n;
    }

    // Looks ahead without consuming. An optional sign is skipped, and a literal name counts as a
    // number only if no parenthesis follows: `inf` is a number, `inf(2)` is a call.
    bool at_number() const {
        const Token& a = peek();
        const Token& b = a.kind == Tok::Plus || a.kind == Tok::Minus ? peek(1) : a;
        return b.kind == Tok::Number || b.kind == Tok::Imag ||
               (b.kind == Tok::Name && is_literal_name(b.text) && peek_after_sign().kind != Tok::LParen);
    }

private:
    // Calls nest at most this deep: the parser and the evaluator recurse
    // once per level.
    static constexpr int kMaxDepth = 256;

    std::vector<Token> t_;
    size_t p_ = 0;
    int depth_ = 0;

    // Looking past the end gives the End token, so callers need no bounds checks. This relies on
    // the token list never being empty.
    const Token& peek(size_t ahead = 0) const {
        const size_t i = p_ + ahead;
        return i < t_.size() ? t_[i] : t_.back();
    }
    const Token& peek_after_sign() const {
        const Token& a = peek();
        return a.kind == Tok::Plus || a.kind == Tok::Minus ? peek(2) : peek(1);
    }
    // Never steps beyond the End token. It returns a copy, which callers may keep or move from
    // while the list stays whole.
    Token take() { return t_[p_ < t_.size() - 1 ? p_++ : p_]; }

    [[noreturn]] static void fail(const Token& at, const std::string& what) {
        throw SyntaxError("syntax error at column " + std::to_string(at.column) + ": " + what);
    }
    static std::string describe(const Token& t) {
        if (t.kind == Tok::End) return "end of line";
        if (t.kind == Tok::String) return "a string";
        return "'" + t.text + "'";
    }
    void expect(Tok kind, const char* what) {
        if (peek().kind != kind) fail(peek(), std::string("expected ") + what + ", found " + describe(peek()));
        take();
    }
    void expect_end() {
        if (peek().kind != Tok::End) fail(peek(), "unexpected " + describe(peek()));
    }

    static bool is_literal_name(const std::string& s) {
        return s == "nan" || s == "inf" || s == "nani" || s == "infi";
    }
    // Only for names that is_literal_name accepts, since the first letter alone decides between
    // NaN and infinity.
    static double named_value(const std::string& s) {
        return s[0] == 'n' ? std::numeric_limits<double>::quiet_NaN()
                           : std::numeric_limits<double>::infinity();
    }

    // One unsigned term: its value and whether it is imaginary; nothing
    // when the next token is not a number.
    bool term(double& value, bool& imag) {
        const Token& t = peek();
        if (t.kind == Tok::Number || t.kind == Tok::Imag) {
            value = t.number;
            imag = t.kind == Tok::Imag;
        } else if (t.kind == Tok::Name && is_literal_name(t.text)) {
            value = named_value(t.text);
            // Of the four literal names, the two with four letters, `nani` and `infi`, are the
            // imaginary ones.
            imag = t.text.size() == 4;
        } else {
            return false;
        }
        take();
        return true;
    }

    // For `-1-0.5i` the leading sign gives re = -1, then the second minus gives im = -0.5. A lone
    // `3i` returns early with re = 0, so nothing may be added after an imaginary term.
    Number literal() {
        Number n;
        double sign = 1.0;
        if (peek().kind == Tok::Plus || peek().kind == Tok::Minus) sign = take().kind == Tok::Minus ? -1.0 : 1.0;
        double v = 0.0;
        bool imag = false;
        if (!term(v, imag)) fail(peek(), "expected a number, found " + describe(peek()));
        if (imag) {
            n.im = sign * v;
            n.complex = true;
            return n;
        }
        n.re = sign * v;
        // A sign after a real term commits to an imaginary part, as statements have no arithmetic:
        // `1+2` fails at the column of the `2`.
        if (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            const Token op = take();
            const Token& at = peek();
            if (!term(v, imag) || !imag) fail(at, "expected an imaginary part after '" + op.text + "'");
            n.im = op.kind == Tok::Minus ? -v : v;
            // Set even when the part is zero, so `1+0i` still counts as written with an imaginary
            // part and gives its matrix an imaginary array.
            n.complex = true;
        }
        return n;
    }

    Expr matrix() {
        expect(Tok::LBracket, "'['");
        std::vector<std::vector<Number>> rows;
        // `[]` skips the loop and makes a matrix of 0 rows and 0 columns.
        if (peek().kind != Tok::RBracket) {
            rows.emplace_back();
            for (;;) {
                // A number is required after each separator, so `[1,2;]` is an error and no row is
                // ever left empty.
                rows.back().push_back(literal());
                if (peek().kind == Tok::Comma) {
                    take();
                } else if (peek().kind == Tok::Semicolon) {
                    take();
                    rows.emplace_back();
                } else if (peek().kind == Tok::RBracket) {
                    break;
                } else {
                    fail(peek(), "expected ',', ';' or ']', found " + describe(peek()));
                }
            }
        }
        // Copied before it is consumed, so that rows of unequal length can be reported at the
        // closing bracket. make_matrix relies on this length check.
        const Token close = peek();
        expect(Tok::RBracket, "']'");
        for (const auto& r : rows)
            if (r.size() != rows[0].size()) fail(close, "matrix rows differ in length");
        Expr e;
        e.literal = make_matrix(rows);
        return e;
    }

    Expr expression() {
        const Token& t = peek();
        if (t.kind == Tok::LBracket) return matrix();
        if (t.kind == Tok::String) {
            Expr e;
            e.literal = Value::string(take().text);
            return e;
        }
        // Tested before the plain name case, otherwise `nan` and `inf` would be taken for
        // variables.
        if (at_number()) {
            const Number n = literal();
            Expr e;
            e.literal = Value::scalar(n.re, n.im);
            return e;
        }
        if (t.kind == Tok::Name) {
            Expr e;
            e.name = take().text;
            if (peek().kind != Tok::LParen) {
                e.kind = Expr::Kind::Variable;
                return e;
            }
            // Tested before recursing, so 256 nested calls are accepted and the 257th is refused
            // at its name.
            if (depth_ == kMaxDepth) fail(t, "nesting too deep");
            take();
            e.kind = Expr::Kind::Call;
            ++depth_;
            if (peek().kind != Tok::RParen) {
                for (;;) {
                    // After a comma another expression must follow: `f()` is accepted, `f(1,)` is
                    // not.
                    e.args.push_back(expression());
                    if (peek().kind != Tok::Comma) break;
                    take();
                }
            }
            expect(Tok::RParen, "',' or ')'");
            // Only open calls count towards the limit, not the total: `f(g(1),h(2))` reaches depth
            // 2.
            --depth_;
            return e;
        }
        fail(t, "expected an expression, found " + describe(t));
    }
};

}  // namespace

std::optional<Statement> parse_statement(std::string_view line) {
    std::vector<Token> tokens = tokenize(line);
    // A lone token is the End token, so the line held only blanks or a comment.
    if (tokens.size() == 1) return std::nullopt;
    return Parser(std::move(tokens)).statement();
}

// Elements are stored column by column: `[1,2;3,4]` becomes 1, 3, 2, 4. The width is taken from
// the first row and the others are indexed without a check, so rows must be equally long.
Value make_matrix(const std::vector<std::vector<Number>>& rows) {
    Value m;
    m.kind = Value::Kind::Matrix;
    m.rows = int(rows.size());
    m.cols = rows.empty() ? 0 : int(rows[0].size());
    const size_t n = size_t(m.rows) * size_t(m.cols);
    m.mre.assign(n, 0.0);
    m.mim.assign(n, 0.0);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const Number& x = rows[r][c];
            m.mre[size_t(c) * m.rows + r] = x.re;
            m.mim[size_t(c) * m.rows + r] = x.im;
            m.has_im = m.has_im || x.complex;
        }
    // An empty imaginary array marks a real matrix. One complex element keeps the array, with
    // zeros for the real ones.
    if (!m.has_im) m.mim.clear();
    return m;
}

std::optional<Number> parse_number(std::string_view text) {
    // A cell is a number alone: '#' starts no comment inside it.
    if (text.find('#') != std::string_view::npos) return std::nullopt;
    try {
        Parser p(tokenize(text));
        // This turns away blank text, names and strings. Text left after a number, as in `1 2`,
        // makes number() throw, which also ends as no value.
        if (!p.at_number()) return std::nullopt;
        return p.number();
    } catch (const SyntaxError&) {
        return std::nullopt;
    }
}

}  // namespace cli
