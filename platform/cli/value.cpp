// Copying values between the host's layouts and the command-line host's own
// representation.
#include "platform/cli/value.h"

#include <cstddef>

#include "host/ufn.h"

namespace cli {

Value Value::scalar(double re, double im) {
    Value v;
    v.kind = Kind::Scalar;
    v.re = re;
    v.im = im;
    return v;
}

Value Value::string(std::string text) {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(text);
    return v;
}

Value Value::error(std::string message, int arg) {
    Value v;
    v.kind = Kind::Error;
    v.text = std::move(message);
    v.arg = arg;
    return v;
}

namespace {

// Packs columns that start ld doubles apart into gap-free ones: with rows 2, cols 3 and ld 4,
// element (1, 2) goes from data[9] to out[5]. Neither rows nor cols may be negative, since the
// conversion to size_t would make it huge.
std::vector<double> read_array(const double* data, int rows, int cols, int ld) {
    const size_t n = size_t(rows) * size_t(cols);
    std::vector<double> out(n, 0.0);
    if (!data) return out;
    for (size_t c = 0; c < size_t(cols); ++c)
        for (size_t r = 0; r < size_t(rows); ++r) out[c * rows + r] = data[c * size_t(ld) + r];
    return out;
}

}  // namespace

Value from_host(const Anyval* v) {
    Value out;
    switch (v->tag) {
    case TAG_SCALAR: {
        const aComplex* s = as_scalar(v);
        return Value::scalar(s->re, s->im);
    }
    case TAG_STRING: {
        const aString* s = as_string(v);
        // A std::string must not be built from a null pointer, so null text becomes an empty
        // string.
        return Value::string(s->text ? s->text : "");
    }
    case TAG_ERROR: {
        const char* m = ufn::error_message(v);
        return Value::error(m ? m : "", ufn::error_arg(v));
    }
    case TAG_MATRIX: {
        const aMatrix* m = as_matrix(v);
        out.kind = Value::Kind::Matrix;
        // Negative counts become 0, which keeps the sizes computed in read_array valid.
        out.rows = m->rows > 0 ? m->rows : 0;
        out.cols = m->cols > 0 ? m->cols : 0;
        // A leading dimension below the row count is raised to it, so columns never overlap: rows
        // 3 with ld 0 reads as contiguous.
        const int ld = m->ld > out.rows ? m->ld : out.rows;
        out.has_re = m->re != nullptr;
        out.has_im = m->im != nullptr;
        // Without a real array mre still holds rows * cols zeros, while mim stays empty without an
        // imaginary one.
        out.mre = read_array(m->re, out.rows, out.cols, ld);
        if (out.has_im) out.mim = read_array(m->im, out.rows, out.cols, ld);
        return out;
    }
    default:
        out.kind = Value::Kind::Other;
        out.tag = v->tag;
        return out;
    }
}

Anyval* to_host(ufn::Host& host, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Scalar: return host.scalar(v.re, v.im);
    case Value::Kind::String: return host.string(v.text.c_str());
    case Value::Kind::Error: return mkError(host.context(), v.text.c_str(), v.arg, 0);
    case Value::Kind::Matrix: {
        // An empty vector stands for an absent array, so the zeros that from_host put in mre are
        // not passed on as real data.
        static const std::vector<double> none;
        return host.matrix(v.rows, v.cols, v.has_re ? v.mre : none, v.has_im ? v.mim : none);
    }
    case Value::Kind::Other: break;
    }
    return host.other(v.tag);
}

}  // namespace cli
