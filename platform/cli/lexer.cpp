// The statement tokenizer.
#include "platform/cli/lexer.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/cli/text.h"

namespace cli {
namespace {

// The cast matters because std::isalpha is undefined for a negative char other than EOF, which a
// byte above 0x7F can be where char is signed.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void fail(size_t column, const std::string& what) {
    throw SyntaxError("syntax error at column " + std::to_string(column) + ": " + what);
}

// Length of the number starting at s[0]: digits, optional fraction,
// optional exponent (only when digits follow it).
size_t number_length(std::string_view s) {
    // The caller has already seen a digit, or a dot with a digit after it, so zero leading digits
    // can only mean a form such as `.5`. A bare trailing dot is taken too: `2.` has length 2.
    size_t i = 0;
    while (i < s.size() && digit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is read ahead with j and i moves only once a digit is found. `1e-3` gives
        // 4, but `2e+` gives 1, and tokenize then rejects the `e` that is left over.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && digit(s[j])) {
            while (j < s.size() && digit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

std::vector<Token> tokenize(std::string_view line) {
    // A NUL would cut a string or a file name short, and bytes that are not
    // UTF-8 could not be printed back: both are refused where they stand.
    if (const size_t nul = line.find('\0'); nul != std::string_view::npos) fail(nul + 1, "NUL byte");
    // The whole line is checked before any token is made, so bad bytes are refused even inside a
    // comment or a string.
    if (const size_t bad = invalid_utf8_offset(line); bad != std::string_view::npos) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "invalid UTF-8 byte 0x%02x",
                      static_cast<unsigned char>(line[bad]));
        fail(bad + 1, buf);
    }
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Columns count bytes, not characters: after a two-byte UTF-8 character the column has
        // grown by 2.
        const size_t column = i + 1;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        // A `#` within quotes never gets here, since the string branch consumes everything up to
        // its closing quote.
        if (c == '#') break;
        Token t;
        t.column = column;
        if (digit(c) || (c == '.' && i + 1 < line.size() && digit(line[i + 1]))) {
            const size_t n = number_length(line.substr(i));
            const char* first = line.data() + i;
            // from_chars ignores the locale and needs no terminator. It leaves t.number unchanged
            // when the value is out of range, hence the second reading by strtod below: `1e999`
            // becomes infinity and `1e-999` becomes zero.
            auto [end, ec] = std::from_chars(first, first + n, t.number);
            if (ec == std::errc::result_out_of_range) {
                // Too large is infinity, too small is zero, as strtod reads it.
                t.number = std::strtod(std::string(first, n).c_str(), nullptr);
            } else if (ec != std::errc() || end != first + n) {
                fail(column, "bad number");
            }
            t.text.assign(first, n);
            i += n;
            t.kind = Tok::Number;
            // The `i` counts as a suffix only when no name character follows. `3i` is one Imag
            // token whose text is `3`, while `3in` stays a Number and then fails at column 2.
            if (i < line.size() && line[i] == 'i' && !(i + 1 < line.size() && name_char(line[i + 1]))) {
                t.kind = Tok::Imag;
                ++i;
            }
            if (i < line.size() && name_char(line[i])) fail(i + 1, "unexpected character after number");
        } else if (name_start(c)) {
            size_t j = i;
            while (j < line.size() && name_char(line[j])) ++j;
            t.kind = Tok::Name;
            t.text.assign(line.substr(i, j - i));
            i = j;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last byte leaves closed false, so it is reported as an
                    // unterminated string.
                    if (i >= line.size()) break;
                    d = line[i++];
                    switch (d) {
                    case 'n': d = '\n'; break;
                    case 't': d = '\t'; break;
                    case '"': case '\\': break;
                    // i has passed both bytes of the escape, so i - 1 is the 1-based column of the
                    // backslash: in `"a\q"` i is 4 and the error names column 3.
                    default: fail(i - 1, std::string("unknown escape \\") + d);
                    }
                }
                t.text.push_back(d);
            }
            if (!closed) fail(column, "unterminated string");
            t.kind = Tok::String;
        } else {
            switch (c) {
            case '(': t.kind = Tok::LParen; break;
            case ')': t.kind = Tok::RParen; break;
            case '[': t.kind = Tok::LBracket; break;
            case ']': t.kind = Tok::RBracket; break;
            case ',': t.kind = Tok::Comma; break;
            case ';': t.kind = Tok::Semicolon; break;
            case '=': t.kind = Tok::Equals; break;
            case '+': t.kind = Tok::Plus; break;
            case '-': t.kind = Tok::Minus; break;
            default:
                // The line is known to be valid UTF-8, so the length is at least 1 and a
                // multi-byte character is shown whole.
                fail(column, "unexpected character '" +
                                 printable_bytes(line.substr(i, utf8_sequence_length(line.substr(i)))) +
                                 "'");
            }
            t.text.assign(1, c);
            ++i;
        }
        out.push_back(std::move(t));
    }
    // The parser depends on this last token: it stops there instead of running off the vector, and
    // its column lets an error point just past the text.
    Token end;
    end.kind = Tok::End;
    end.column = line.size() + 1;
    out.push_back(end);
    return out;
}

}  // namespace cli
