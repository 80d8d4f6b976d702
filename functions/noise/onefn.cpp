// onefn(n): n samples of 1/f noise by the Voss-McCartney method (Gardner
// 1978): the sum of 30 rows of uniform noise in [-0.5, 0.5), row r >= 1
// drawn anew every 2^r samples (at samples 2^r - 2, 2·2^r - 2, ...); row 0
// is drawn once and stays a constant term of every sample.
#include <cstdint>

#include "functions/noise/uniform_random.h"
#include "numeric/filled_column.h"
#include "pack/entry.h"

namespace pack {
namespace {

constexpr int kRows = 30;

}  // namespace

void pink_noise_fill(UfnCallContext* c, double* out, int n) {
    double rows[kRows];
    for (int r = 0; r < kRows; ++r) rows[r] = uniform_random(c) - 0.5;
    for (int i = 0; i < n; ++i) {
        // A run of ones from bit 0 up to the lowest zero bit of i + 1.
        const uint32_t mask = uint32_t(i + 1) ^ uint32_t(i + 2);
        long double sum = 0.0L;
        for (int r = 0; r < kRows; ++r) {
            // Row r is drawn anew when mask mod 2^(r+1) > 2^r, strictly, so
            // never row 0: exactly when i + 1 ends in at least r one-bits.
            const uint32_t bit = uint32_t(1) << r;
            if ((mask & (2 * bit - 1)) > bit) rows[r] = uniform_random(c) - 0.5;
            sum = rows[r] + sum;
        }
        out[i] = double(sum);
    }
}

Anyval* onefn_impl(UfnCallContext* c, const aComplex* n) { return filled_column(c, n, pink_noise_fill); }

}  // namespace pack

Anyval* onefn_entry(UfnCallContext* c, const Anyval* n) {
    return pack::plain_entry<pack::onefn_impl, pack::Kind::Scalar>(c, n);
}
