// Argument checks and the result array shared by the analogue prototypes.
#include "functions/iir/prototype.h"

#include <cmath>

#include "functions/iir/section_matrix.h"
#include "pack/convert.h"
#include "pack/errors.h"

namespace pack {

// With v > 1 and k up to (n - 1) / 2, sigma is negative, so the poles lie in the left half-plane.
// The real pole is flagged by index, since cos of a rounded pi / 2 need not be exactly 0: n = 3
// flags k = 1.
ChebyshevPole chebyshev_pole(long double v, int n, int k) {
    const long double theta = (long double)(2 * k + 1) * kPi / (2 * n);
    return {theta, (1 / v - v) / 2 * std::sin(theta), (v + 1 / v) / 2 * std::cos(theta),
            n % 2 == 1 && k == (n - 1) / 2};
}

// Zero filling lets callers store only nonzero coefficients, as bessel does with b[0].
SectionArray::SectionArray(int rows, int cols)
    : rows_(rows), cols_(cols), data_(alloc_zeros(uint64_t(rows) * uint64_t(cols))) {}

void SectionArray::set_biquad(int i, double b0, double b1, double b2, double a0, double a1,
                              double a2) {
    // Row k holds the coefficient of s^k, lowest power first.
    double* b = column(numerator_column(i));
    double* a = column(denominator_column(i));
    b[0] = b0, b[1] = b1, b[2] = b2;
    a[0] = a0, a[1] = a1, a[2] = a2;
}

Anyval* SectionArray::finish(UfnCallContext* c) {
    if (!data_) return out_of_memory();
    // Hands the array over to the matrix, so every column must be written before this.
    aMatrix* m = make_matrix(c, rows_, cols_, std::move(data_), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack
