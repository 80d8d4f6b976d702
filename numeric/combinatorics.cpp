#include "numeric/combinatorics.h"

#include <algorithm>
#include <cstdint>

#include "host/ufn.h"
#include "pack/fpu.h"

namespace pack {

double factorial(int n) {
    // The running product keeps the 64-bit significand: exact through 25!.
    long double p = 1.0L;
    for (int i = 2; i <= n; ++i) p *= i;
    // Beyond 170! the rounding to a double overflows. The x87 reports an
    // unmasked overflow of a store only at its next waiting instruction and
    // leaves the destination unwritten: the fault is recorded where the
    // value is formed, and the value stored again (the call now runs
    // masked, which gives infinity) so that no caller reads an unwritten one.
    double r = formed_here(double(p));
    if (ufn_fpe_pending()) r = double(p);
    return r;
}

void bilinear_binomial_table(double* M, int m) {
    const int64_t w = int64_t(m) + 1;
    std::fill_n(M, w, 1.0);
    long double binomial = 1;
    for (int64_t i = 1; i <= m; ++i) {
        binomial = binomial * (long double)(m - i + 1) / (long double)i;
        M[i * w] = double(binomial);
    }
    deliver_pending_fault();
    for (int64_t i = 1; i <= m; ++i) {
        double* row = M + i * w;
        const double* above = row - w;
        for (int64_t j = 1; j <= m; ++j)
            row[j] = double((long double)row[j - 1] - above[j] - above[j - 1]);
    }
}

}  // namespace pack
