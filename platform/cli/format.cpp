// Record formatting for --json and for the human form.
#include "platform/cli/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string json_number(double x) {
    return std::isfinite(x) ? number_text(x) : "\"" + number_text(x) + "\"";
}

std::string json_array(const std::vector<double>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ",";
        out += json_number(v[i]);
    }
    return out + "]";
}

std::string json_value(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Scalar: return "{\"scalar\":[" + json_number(v.re) + "," + json_number(v.im) + "]";
    case Value::Kind::String: return "{\"string\":" + quoted(v.text);
    case Value::Kind::Error: return "{\"error\":" + quoted(v.text) + ",\"arg\":" + std::to_string(v.arg);
    case Value::Kind::Matrix:
        return "{\"rows\":" + std::to_string(v.rows) + ",\"cols\":" + std::to_string(v.cols) +
               ",\"re\":" + json_array(v.mre) + ",\"im\":" + (v.has_im ? json_array(v.mim) : "null");
    case Value::Kind::Other: break;
    }
    return "{\"kind\":" + std::to_string(v.tag);
}

// A complex number as `re+imi`, or just `re` when real and written short.
std::string complex_text(double re, double im, bool always) {
    if (!always && im == 0.0) return number_text(re);
    const bool minus = std::signbit(im) && !std::isnan(im);
    return number_text(re) + (minus ? "-" : "+") + number_text(std::fabs(im)) + "i";
}

std::string human_matrix(const Value& m) {
    std::string out = "[" + std::to_string(m.rows) + "x" + std::to_string(m.cols) +
                      (m.has_im ? " complex]" : " real]");
    std::vector<std::string> cells(m.mre.size());
    std::vector<size_t> width(size_t(m.cols), 0);
    for (int c = 0; c < m.cols; ++c)
        for (int r = 0; r < m.rows; ++r) {
            const size_t i = size_t(c) * m.rows + r;
            cells[i] = complex_text(m.mre[i], m.has_im ? m.mim[i] : 0.0, m.has_im);
            if (cells[i].size() > width[c]) width[c] = cells[i].size();
        }
    for (int r = 0; r < m.rows; ++r) {
        out += "\n";
        for (int c = 0; c < m.cols; ++c) {
            const std::string& cell = cells[size_t(c) * m.rows + r];
            out += std::string(width[c] - cell.size() + 2, ' ') + cell;
        }
    }
    return out;
}

std::string human_value(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Scalar: return complex_text(v.re, v.im, false);
    case Value::Kind::String: return quoted(v.text);
    case Value::Kind::Matrix: return human_matrix(v);
    case Value::Kind::Error:
        return "error: " + v.text + " (argument " + std::to_string(v.arg) + ")";
    case Value::Kind::Other: break;
    }
    return "value of kind " + std::to_string(v.tag);
}

}  // namespace

std::string number_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

std::string json_record(const Record& r) {
    std::string out = r.failed ? "{\"fail\":" + quoted(r.reason) : json_value(r.value);
    if (r.leaked) out += ",\"leaked\":" + std::to_string(r.leaked);
    return out + "}";
}

std::string human_record(const Record& r) {
    std::string out;
    if (r.failed) {
        out = "fail: " + r.reason;
    } else {
        if (!r.target.empty()) out = r.target + " = ";
        out += human_value(r.value);
    }
    if (r.leaked) out += "\nwarning: " + std::to_string(r.leaked) + (r.leaked == 1 ? " matrix" : " matrices") +
                         " left unreleased by the call";
    return out + "\n";
}

}  // namespace cli
