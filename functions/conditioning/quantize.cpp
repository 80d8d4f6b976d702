// quantize(A, n): every element rounded to the nearest of n equally spaced
// levels min, min + step, ..., max, where min and max span the whole array
// (all columns), the real and the imaginary parts each with their own range.
// A value halfway between two levels goes to the upper one.
#include <algorithm>
#include <cmath>

#include "functions/conditioning/conditioning.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {
namespace {

struct Range {
    double min, max;
};

// Minimum and maximum of one part, both starting at element (0, 0), the
// elements taken column by column: each replaces the minimum when it
// compares less and the maximum when it compares greater (ordered tests, so
// a NaN faults).
Range range_of(const double* x, int ld, int64_t rows, int64_t cols) {
    Range r{x[0], x[0]};
    for (int64_t col = 0; col < cols; ++col) {
        const double* v = x + col * ld;
        for (int64_t i = 0; i < rows; ++i) {
            if (v[i] < r.min) r.min = v[i];
            if (v[i] > r.max) r.max = v[i];
        }
    }
    return r;
}

// levels = 1: every value is the middle of the range, (min + max) 0.5.
// levels > 1: step = (max - min) / (levels - 1), half = step 0.5, and
//   y = floor((x - min + half) / step) step + min,
// or min throughout when step is 0 (a constant part). step is a stored
// double, so a value exactly halfway between two levels lands on the upper.
void quantize_part(const double* x, int ld, double* y, int64_t rows, int64_t cols, double levels) {
    const Range r = range_of(x, ld, rows, cols);
    const int64_t count = rows * cols;
    if (feq(levels, 1.0)) {
        const double mid = double(((long double)r.min + r.max) * 0.5L);
        std::fill_n(y, count, mid);
        return;
    }
    const double step = double(((long double)r.max - r.min) / ((long double)levels - 1.0L));
    if (feq(step, 0.0)) {
        std::fill_n(y, count, r.min);
        return;
    }
    const double half = step * 0.5;
    for (int64_t col = 0; col < cols; ++col) {
        const double* v = x + col * ld;
        double* out = y + col * rows;
        for (int64_t i = 0; i < rows; ++i) {
            const long double q = std::floor(((long double)v[i] - r.min + half) / step);
            out[i] = double(q * step + r.min);
        }
    }
}

}  // namespace

Anyval* quantize_impl(UfnCallContext* c, const aMatrix* a, const aComplex* n) {
    Checks k(c);
    k.not_nested(a, 1).real(n, 2).integer(n, 2).at_least(n->re, 1.0, kInvalidArgument, 2);
    if (k.failed()) return k.error();
    const Conditioned r = make_conditioned(c, a, RealArray::Always);
    if (is_error(r.value)) return r.value;
    // An empty array has no element (0, 0) to start the range from.
    if (int64_t(a->rows) * a->cols == 0) return r.value;
    for_each_part(a, r, [&](int, const double* x, int ld, double* y) {
        quantize_part(x, ld, y, a->rows, a->cols, n->re);
    });
    return r.value;
}

}  // namespace pack

Anyval* quantize_entry(UfnCallContext* c, const Anyval* a, const Anyval* n) {
    return pack::plain_entry<pack::quantize_impl, pack::Kind::Array, pack::Kind::Scalar>(c, a, n);
}
