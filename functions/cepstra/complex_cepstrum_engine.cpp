// The complex cepstrum (Oppenheim and Schafer, "Discrete-Time Signal
// Processing", ch. 13): per column x of N values,
//   c[m] = Re (1/N) Σ_k (ln|X[k]| + i φ[k]) e^(+2πi k m / N),
// X the forward DFT of x and φ its phase, unwrapped along the column and
// freed of the linear term k·a that an integral delay contributes. Both
// transforms are the pack's mixed-radix FFT over all columns at once.
#include <cmath>
#include <cstdint>

#include "functions/cepstra/cepstra.h"
#include "host/numkits.h"
#include "numeric/complex_array.h"
#include "pack/memory.h"
#include "numeric/constants.h"
#include "numeric/cplx.h"
#include "numeric/mixed_radix_fft.h"

namespace pack {
namespace {

// One turn, as the unwrapping adds and subtracts it.
constexpr double kTwoPi = 6.283185307179586;
// 1/π: the phase in units of π.
constexpr double kInvPi = 0.3183098861837907;

// Subtracts r·a from row r of a column, a = ⌈φ[h + 1] / π⌉ π / h with
// h = ⌊(N + 1) / 2⌋: the column's own linear phase (an integral delay
// turns the unwrapped phase into a line through 0). Needs N >= 4, so that
// row h + 1 lies in the column.
void remove_linear_phase(double* p, int64_t N) {
    const int64_t h = (N + 1) >> 1;
    const long double a = std::ceil(p[h + 1] * static_cast<long double>(kInvPi)) * kPiL / h;
    for (int64_t r = 0; r < N; ++r) p[r] = double(p[r] - r * a);
}

}  // namespace

// Each value, as it stands (moved by the jumps before it), is compared
// with its predecessor: a difference above π moves it and the rest of the
// column one turn down, one below -π one turn up, value by value; a
// difference of exactly ±π is left alone. Every value keeps the exact
// sequence of roundings of the turns added to it, so the cost grows with
// the number of jumps times the column length.
void unwrap_phase_columns(double* p, const int* rows, const int* cols) {
    const int64_t N = *rows, K = *cols;
    if (K < 1 || N < 2) return;
    for (int64_t c = 0; c < K; ++c) {
        double* col = p + c * N;
        for (int64_t i = 1; i < N; ++i) {
            // Formed and compared in extended precision: a difference
            // rounded to a double could land on the other side of π.
            const long double d = static_cast<long double>(col[i]) - col[i - 1];
            if (d > kPi) {
                for (int64_t j = i; j < N; ++j) col[j] = col[j] - kTwoPi;
            } else if (d < -kPi) {
                for (int64_t j = i; j < N; ++j) col[j] = col[j] + kTwoPi;
            }
        }
    }
}

int complex_cepstrum_engine(double* x, const int* rows, const int* cols) {
    const int64_t N = *rows, K = *cols;
    // The slope reads row h + 1 of each column.
    if (N < 4 || K < 0) return NUMKIT_BAD_DIMENSIONS;
    const uint64_t T = uint64_t(N) * uint64_t(K);
    if (T == 0) return NUMKIT_OK;
    // The transform counts in int.
    if (T > uint64_t(INT32_MAX)) return NUMKIT_OUT_OF_MEMORY;

    // The spectrum W, then the phase P and the magnitude Q.
    WorkBlock<Cplx> wb(T);
    if (!wb.get()) return NUMKIT_OUT_OF_MEMORY;
    WorkBlock<double> pb(T);
    if (!pb.get()) return NUMKIT_OUT_OF_MEMORY;
    WorkBlock<double> qb(T);
    if (!qb.get()) return NUMKIT_OUT_OF_MEMORY;
    Cplx* W = wb.get();
    double* P = pb.get();
    double* Q = qb.get();
    const int n = int(N), total = int(T);

    for (uint64_t i = 0; i < T; ++i) W[i] = Cplx{x[i], 0.0};
    // X[k] = Σ_m x[m] e^(-2πi k m / N), every column, unscaled.
    if (!fft_mixed_radix(W, total, n, n, -1)) return NUMKIT_OUT_OF_MEMORY;
    for (uint64_t i = 0; i < T; ++i) {
        P[i] = complex_arg(W[i].re, W[i].im);
        Q[i] = complex_abs(W[i].re, W[i].im);
    }
    const int k = int(K);
    unwrap_phase_columns(P, &n, &k);
    for (int64_t c = 0; c < K; ++c) remove_linear_phase(P + c * N, N);
    // ln of a zero magnitude divides by zero: the fault ends the call.
    for (uint64_t i = 0; i < T; ++i) W[i] = Cplx{std::log(Q[i]), P[i]};
    // The inverse, scaled by 1/N.
    if (!fft_mixed_radix(W, total, n, n, +1)) return NUMKIT_OUT_OF_MEMORY;
    for (uint64_t i = 0; i < T; ++i) x[i] = W[i].re;
    return NUMKIT_OK;
}

}  // namespace pack
