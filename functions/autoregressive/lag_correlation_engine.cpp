// Normalised lagged correlation with the means removed,
//   c[L] = Σ_{i=0..N-1-L} (x_i - x̄)(y_{i+L} - ȳ) / sx / sy,
//   sx = √Σ (x_i - x̄)²,  sy = √Σ (y_i - ȳ)²,
// by direct sums (O(N²) by design), and the partial autocorrelation that the
// Durbin-Levinson recursion (Durbin 1960) draws from it. Sums keep the
// 64-bit significand. No division is guarded: a constant vector (sx = 0),
// one of one element or none, or a singular recursion step faults.
#include "functions/autoregressive/lag_correlation_engine.h"

#include <cmath>
#include <utility>

#include "numeric/columns.h"
#include "pack/checks.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

// Mean and root sum of squared deviations of n samples (a null array reads
// as zeros).
struct Moments {
    long double mean, root;
};

Moments moments_of(ColumnRef v, int64_t n) {
    long double sum = 0.0L;
    for (int64_t i = 0; i < n; ++i) sum += v.re_at(i);
    // With no samples 0/0 faults here, though no loop below reads the mean.
    const long double mean = formed_here(sum / (long double)n);
    long double ss = 0.0L;
    for (int64_t i = 0; i < n; ++i) {
        const long double d = v.re_at(i) - mean;
        ss += d * d;
    }
    return {mean, std::sqrt(ss)};
}

void normalised_correlation(ColumnRef x, ColumnRef y, int64_t n, double* out) {
    const Moments mx = moments_of(x, n), my = moments_of(y, n);
    for (int64_t lag = 0; lag < n; ++lag) {
        long double s = 0.0L;
        for (int64_t i = 0; i + lag < n; ++i)
            s += (x.re_at(i) - mx.mean) * (y.re_at(i + lag) - my.mean);
        out[lag] = double(s / mx.root / my.root);
    }
}

// c holds the correlation at lags 0 .. N-1 and becomes
// [c0, c1, k2, ..., k_{N-1}]. With rho the lags 1 .. N-1 kept apart and phi
// the order p-1 coefficients (phi_1 = c1 at order 1), for p = 2 .. N-1:
//   a = Σ_{j=1..p-1} phi_j rho_{p-j},  b = Σ_{j=1..p-1} phi_j rho_j,
//   k = (rho_p - a) / (1 - b)   (1, not c0, as the lag-0 value),
//   phi'_j = phi_j - k phi_{p-j} (j < p),  phi'_p = k.
// False when a working array cannot be had.
bool partial_autocorrelation(double* c, int64_t n) {
    Doubles rho = alloc_doubles(uint64_t(n));
    if (!rho) return false;
    Doubles phi = alloc_doubles(uint64_t(n));
    if (!phi) return false;
    Doubles next = alloc_doubles(uint64_t(n));
    if (!next) return false;
    for (int64_t j = 1; j < n; ++j) rho[j] = c[j];
    if (n >= 2) phi[1] = c[1];
    for (int64_t p = 2; p < n; ++p) {
        long double a = 0.0L, b = 0.0L;
        for (int64_t j = 1; j < p; ++j) {
            a += (long double)phi[j] * rho[p - j];
            b += (long double)phi[j] * rho[j];
        }
        const long double k = (rho[p] - a) / (1.0L - b);
        c[p] = double(k);
        for (int64_t j = 1; j < p; ++j) next[j] = double(phi[j] - k * phi[p - j]);
        next[p] = double(k);
        std::swap(phi, next);
    }
    return true;
}

}  // namespace

Anyval* lag_correlation_engine(UfnCallContext* c, const aMatrix* x, const aMatrix* y, int mode) {
    Checks k(c);
    k.real(x, 1).real(y, 2).not_nested(x, 1).not_nested(y, 2);
    if (mode == kLagCorrelation)
        k.when([x, y] { return x->rows != y->rows; }, kArraySizeMismatch, 2);
    if (k.failed()) return k.error();
    const int64_t n = y->rows;
    Doubles result = alloc_doubles(uint64_t(n));
    if (!result) return out_of_memory();
    normalised_correlation(column_ref(x, 0), column_ref(y, 0), n, result.get());
    if (mode == kPartialAutocorrelation && !partial_autocorrelation(result.get(), n))
        return out_of_memory();
    aMatrix* m = make_matrix(c, n, 1, std::move(result), nullptr);
    return m ? as_any(m) : out_of_memory();
}

}  // namespace pack
