// Record formatting for --json and for the human form, written straight to
// the output stream: a large matrix is printed number by number, never
// built into one string.
#include "platform/cli/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cli/text.h"

namespace cli {
namespace {

// Text of one number in a fixed buffer.
struct NumberText {
    // The shortest text of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so to_chars cannot run out of room here and its error code is not checked.
    char buf[64];
    size_t len = 0;
    explicit NumberText(double x) {
        const char* s = nullptr;
        if (std::isnan(x)) s = "nan";
        else if (std::isinf(x)) s = x < 0 ? "-inf" : "inf";
        if (s) {
            len = std::strlen(s);
            std::memcpy(buf, s, len);
        } else {
            // Without a format argument, to_chars writes the shortest text that reads back as the
            // same double, whatever the locale: 0.1 stays 0.1. Finite results are also valid JSON
            // numbers.
            len = size_t(std::to_chars(buf, buf + sizeof buf, x).ptr - buf);
        }
    }
    // The view points into this object's buffer, so it must be used before the object is gone. A
    // temporary lasts until the end of the full expression, which is enough for a direct put or
    // emit.
    std::string_view view() const { return {buf, len}; }
};

void put(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

// A JSON string. Text that is not valid UTF-8 (which the parser never lets
// through, but a pack's message could hold) is written with U+FFFD in
// place of each bad byte, so that every line stays valid JSON.
void put_quoted(std::FILE* out, std::string_view s) {
    put(out, "\"");
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = utf8_sequence_length(s.substr(i));
        if (n == 0) {
            put(out, "\\ufffd");
            ++i;
            continue;
        }
        switch (c) {
        case '"': put(out, "\\\""); break;
        case '\\': put(out, "\\\\"); break;
        case '\n': put(out, "\\n"); break;
        case '\t': put(out, "\\t"); break;
        case '\r': put(out, "\\r"); break;
        default:
            if (c < 0x20 || c == 0x7f)
                std::fprintf(out, "\\u%04x", c);
            else
                put(out, s.substr(i, n));
        }
        i += n;
    }
    put(out, "\"");
}

void put_json_number(std::FILE* out, double x) {
    const NumberText t(x);
    // JSON has no literal for infinities or NaN, so these go out as the strings "inf", "-inf" and
    // "nan"; a consumer must accept both types.
    if (std::isfinite(x)) {
        put(out, t.view());
    } else {
        put(out, "\"");
        put(out, t.view());
        put(out, "\"");
    }
}

void put_json_array(std::FILE* out, const std::vector<double>& v) {
    put(out, "[");
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) put(out, ",");
        put_json_number(out, v[i]);
    }
    put(out, "]");
}

// Leaves the object's closing brace unwritten on every path, so that write_json_record can still
// add the leaked member before closing it.
void put_json_value(std::FILE* out, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Scalar:
        put(out, "{\"scalar\":[");
        put_json_number(out, v.re);
        put(out, ",");
        put_json_number(out, v.im);
        put(out, "]");
        return;
    case Value::Kind::String:
        put(out, "{\"string\":");
        put_quoted(out, v.text);
        return;
    case Value::Kind::Error:
        put(out, "{\"error\":");
        put_quoted(out, v.text);
        std::fprintf(out, ",\"arg\":%d", v.arg);
        return;
    case Value::Kind::Matrix:
        std::fprintf(out, "{\"rows\":%d,\"cols\":%d,\"re\":", v.rows, v.cols);
        put_json_array(out, v.mre);
        put(out, ",\"im\":");
        // A real matrix has null here, which keeps it distinct from a complex one whose imaginary
        // parts are all zero.
        if (v.has_im)
            put_json_array(out, v.mim);
        else
            put(out, "null");
        return;
    case Value::Kind::Other: break;
    }
    std::fprintf(out, "{\"kind\":%d", int(v.tag));
}

// A complex number as `re+imi`, or just `re` when real and written short;
// the text is handed to `emit` in pieces.
template <class Emit>
void complex_text(double re, double im, bool always, Emit emit) {
    emit(NumberText(re).view());
    // The comparison also holds for -0.0, so the short form drops a negative zero imaginary part,
    // while the long form prints it as -0i.
    if (!always && im == 0.0) return;
    // The sign is written apart from the magnitude, so 1 and -2 give 1-2i. A NaN's sign bit is
    // ignored, giving +nani.
    const bool minus = std::signbit(im) && !std::isnan(im);
    emit(minus ? "-" : "+");
    emit(NumberText(std::fabs(im)).view());
    emit("i");
}

// Runs the same routine that prints the number, so the measured width cannot drift from the text
// written later.
size_t complex_width(double re, double im, bool always) {
    size_t w = 0;
    complex_text(re, im, always, [&](std::string_view s) { w += s.size(); });
    return w;
}

// Aligned rows; the widths of the columns are measured in a first pass.
void put_human_matrix(std::FILE* out, const Value& m) {
    std::fprintf(out, "[%dx%d %s]", m.rows, m.cols, m.has_im ? "complex" : "real");
    // The imaginary array is read only when has_im is set; a real matrix supplies zeros instead.
    const auto im_at = [&](size_t i) { return m.has_im ? m.mim[i] : 0.0; };
    std::vector<size_t> width(size_t(m.cols), 0);
    for (int c = 0; c < m.cols; ++c)
        for (int r = 0; r < m.rows; ++r) {
            // Elements are stored column by column: with 2 rows, row 1 of column 2 is at 2 * 2 + 1
            // = 5. The cast makes the product size_t, so it does not overflow int.
            const size_t i = size_t(c) * m.rows + r;
            width[c] = std::max(width[c], complex_width(m.mre[i], im_at(i), m.has_im));
        }
    for (int r = 0; r < m.rows; ++r) {
        // The break comes before each row, leaving the last one open for write_human_record to
        // end. A matrix without rows prints just its header.
        put(out, "\n");
        for (int c = 0; c < m.cols; ++c) {
            const size_t i = size_t(c) * m.rows + r;
            const size_t w = complex_width(m.mre[i], im_at(i), m.has_im);
            // Right-aligns the cell with at least two spaces before it: in a column holding 1 and
            // 10 the width is 2, so 1 gets three spaces and 10 gets two.
            for (size_t k = w; k < width[c] + 2; ++k) std::fputc(' ', out);
            complex_text(m.mre[i], im_at(i), m.has_im, [&](std::string_view s) { put(out, s); });
        }
    }
}

void put_human_value(std::FILE* out, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Scalar:
        complex_text(v.re, v.im, false, [&](std::string_view s) { put(out, s); });
        return;
    case Value::Kind::String: put_quoted(out, v.text); return;
    case Value::Kind::Matrix: put_human_matrix(out, v); return;
    case Value::Kind::Error:
        put(out, "error: ");
        put(out, printable_bytes(v.text));
        std::fprintf(out, " (argument %d)", v.arg);
        return;
    case Value::Kind::Other: break;
    }
    std::fprintf(out, "value of kind %d", int(v.tag));
}

}  // namespace

void write_json_record(std::FILE* out, const Record& r) {
    if (r.failed) {
        put(out, "{\"fail\":");
        put_quoted(out, r.reason);
    } else {
        put_json_value(out, r.value);
    }
    // Stands outside the branch because a failed statement may also have leaked, and it relies on
    // both branches having left the object open.
    if (r.leaked) std::fprintf(out, ",\"leaked\":%d", r.leaked);
    put(out, "}\n");
}

void write_human_record(std::FILE* out, const Record& r) {
    if (r.failed) {
        put(out, "fail: ");
        put(out, printable_bytes(r.reason));
    } else {
        if (!r.target.empty()) {
            put(out, r.target);
            put(out, " = ");
        }
        put_human_value(out, r.value);
    }
    if (r.leaked)
        std::fprintf(out, "\nwarning: %d %s left unreleased by the call", r.leaked,
                     r.leaked == 1 ? "matrix" : "matrices");
    put(out, "\n");
}

}  // namespace cli
