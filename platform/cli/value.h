// The command-line host's own copy of a value: what a variable keeps between
// statements and what the output formats print. Converts to and from host
// values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/values.h"
#include "platform/ufn/ufn_host.h"

namespace cli {

struct Value {
    enum class Kind { Scalar, Matrix, String, Error, Other };
    Kind kind = Kind::Scalar;

    // Scalar.
    double re = 0.0;
    double im = 0.0;

    // Matrix: elements column-major without gaps (rows * cols each).
    int rows = 0;
    int cols = 0;
    bool has_re = true;
    bool has_im = false;
    std::vector<double> mre;
    std::vector<double> mim;

    // String text, or the message of an error value.
    std::string text;
    // Argument index of an error value.
    int arg = 0;
    // Tag of a value of another kind.
    int32_t tag = 0;

    static Value scalar(double re, double im = 0.0);
    static Value string(std::string text);
    static Value error(std::string message, int arg);
};

// Copies a host value. Matrix elements are read through the leading
// dimension; a missing data array reads as zeros.
Value from_host(const Anyval* v);

// Makes a host value holding the same data; it belongs to the host until
// its next reset().
Anyval* to_host(ufn::Host& host, const Value& v);

}  // namespace cli
