// Polyphase rational rate change. The taps are padded with zeros to S p
// values so that branch φ reads every p-th tap from φ; the state holds the
// newest input samples, newest first, and advances by about q / p samples
// per output value, read from the column where it is.
//
// Each sum is a chain of dependent additions. Where the state moves by
// little per output, eight consecutive outputs are summed side by side from
// one state a few samples longer than S, so that their chains overlap;
// every sum keeps its own order, so the values are those of one output at
// a time. When the column and the taps are real and finite, every product's
// imaginary part is a zero and the sums' imaginary parts stay +0.0, so only
// the real parts are multiplied and added: the same operations on the
// same values in the same order.
#include "functions/rate/polyphase.h"

#include <algorithm>
#include <cmath>

#include "host/numkits.h"
#include "numeric/complex_array.h"
#include "pack/memory.h"

namespace pack {
namespace {

constexpr uint32_t kBlock = 4;

// How far apart the newest samples of kBlock consecutive outputs can be:
// m grows by q div p or one more per output.
uint64_t block_spread(uint32_t p, uint32_t q) { return uint64_t(kBlock - 1) * q / p + 1; }

// Sample i of a column, zero beyond its end.
inline Cplx sample(const SplitInput& x, int64_t i) {
    if (uint64_t(i) >= x.L) return Cplx{0.0, 0.0};
    return Cplx{x.re ? x.re[i] : 0.0, x.im ? x.im[i] : 0.0};
}

// Σ_j hp[j p] · s[j], j < S: complex products, or the real parts alone.
template <bool Real>
inline Cplx branch_sum(const Cplx* hp, uint32_t p, uint64_t S, const Cplx* s) {
    Cplx acc{0.0, 0.0};
    for (uint64_t j = 0; j < S; ++j) {
        if (Real) {
            acc.re += real_mul(hp[j * p].re, s[j].re);
        } else {
            acc = complex_add(acc, complex_mul(hp[j * p], s[j]));
        }
    }
    return acc;
}

// The same for kBlock outputs at once, each with its own branch and window.
template <bool Real>
inline void branch_sums(const Cplx* const* hp, uint32_t p, uint64_t S, const Cplx* const* s, Cplx* out) {
    Cplx acc[kBlock];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < kBlock; ++i) acc[i] = Cplx{0.0, 0.0};
    for (uint64_t j = 0; j < S; ++j) {
        const uint64_t t = j * p;
#pragma GCC unroll 8
        for (uint32_t i = 0; i < kBlock; ++i) {
            if (Real) {
                acc[i].re += real_mul(hp[i][t].re, s[i][j].re);
            } else {
                acc[i] = complex_add(acc[i], complex_mul(hp[i][t], s[i][j]));
            }
        }
    }
#pragma GCC unroll 8
    for (uint32_t i = 0; i < kBlock; ++i) out[i] = acc[i];
}

// Whether the products of these taps and this column have zero imaginary
// parts without a fault: no imaginary data, every real part finite (a
// zero times an infinity would be an invalid operation).
bool real_and_finite(const SplitInput& x, const Cplx* h, uint32_t nh) {
    if (x.im) return false;
    for (uint32_t i = 0; i < nh; ++i)
        if (h[i].im != 0.0 || std::signbit(h[i].im) || !std::isfinite(h[i].re)) return false;
    if (x.re)
        for (uint64_t i = 0; i < x.L; ++i)
            if (!std::isfinite(x.re[i])) return false;
    return true;
}

template <bool Real>
void resample_column(const SplitInput& x, uint64_t n, SplitOutput y, uint32_t p, uint32_t q,
                     const Cplx* hp, uint64_t S, uint64_t W, Cplx* state) {
    Cplx* incoming = state + W;
    const uint64_t B = W > S ? kBlock : 1;
    // t = q (k + 1) advances by q per output: m = t div p − 1 and φ = t mod
    // p advance by q div p and q mod p, with a carry.
    const uint64_t step = q / p, step_mod = q % p;
    int64_t m = -1;        // t = 0
    uint64_t phi = 0;
    int64_t newest = -1;   // the newest sample in the state
    for (uint64_t k = 0; k < n; k += B) {
        const uint64_t b = std::min(B, n - k);
        int64_t mk[kBlock];
        uint64_t phik[kBlock];
        for (uint64_t i = 0; i < b; ++i) {
            m += int64_t(step);
            phi += step_mod;
            if (phi >= p) {
                phi -= p;
                ++m;
            }
            mk[i] = m;
            phik[i] = phi;
        }
        // Bring the state up to x[m], x[m − 1], ..., x[m − W + 1] for the
        // block's last m; positions before x[0] hold the zeros it began with.
        const int64_t advance = m - newest;
        if (advance > int64_t(W)) {
            for (uint64_t j = 0; j < W; ++j) state[j] = sample(x, m - int64_t(j));
        } else if (advance > 0) {
            for (int64_t i = 0; i < advance; ++i) incoming[i] = sample(x, newest + 1 + i);
            shift_into_state(state, uint32_t(W), incoming, uint32_t(advance), 1);
        }
        newest = m;
        // Output i reads its S samples from state[m − m_i].
        Cplx v[kBlock];
        if (b == kBlock) {
            const Cplx* taps[kBlock];
            const Cplx* from[kBlock];
            for (uint64_t i = 0; i < kBlock; ++i) {
                taps[i] = hp + phik[i];
                from[i] = state + (m - mk[i]);
            }
            branch_sums<Real>(taps, p, S, from, v);
        } else {
            for (uint64_t i = 0; i < b; ++i) v[i] = branch_sum<Real>(hp + phik[i], p, S, state + (m - mk[i]));
        }
        for (uint64_t i = 0; i < b; ++i) {
            if (k + i < y.drop) continue;
            y.re[k + i - y.drop] = v[i].re;
            y.im[k + i - y.drop] = v[i].im;
        }
    }
}

}  // namespace

uint64_t polyphase_state_length(uint32_t nh, uint32_t p, uint32_t q) {
    const uint64_t S = padded_taps_length(nh, p) / p;
    const uint64_t spread = block_spread(p, q);
    return spread <= S ? S + spread : S;
}

bool polyphase_resample(SplitInput x, uint32_t Lp, SplitOutput y, uint32_t ny, uint32_t p,
                        uint32_t q, const Cplx* h, uint32_t nh, Cplx* state) {
    const uint64_t padded = padded_taps_length(nh, p);
    WorkBlock<Cplx> block(padded);
    if (!block.get()) return false;
    const Cplx* hp = copy_zero_pad(h, nh, block.get(), uint32_t(padded));

    const uint64_t n = uint64_t(p) * Lp / q;
    if (n > 0 && n <= ny) {
        const uint64_t S = padded / p, W = polyphase_state_length(nh, p, q);
        if (real_and_finite(x, h, nh)) {
            resample_column<true>(x, n, y, p, q, hp, S, W, state);
        } else {
            resample_column<false>(x, n, y, p, q, hp, S, W, state);
        }
    }
    return true;
}

bool polyphase_resample_columns(SplitInput x, uint64_t ld, uint32_t Lp, uint32_t cols,
                                SplitOutput y, uint32_t ny, uint32_t p, uint32_t q, const Cplx* h,
                                uint32_t nh, Cplx* state) {
    const uint64_t W = polyphase_state_length(nh, p, q);
    const uint64_t rows = ny - y.drop;
    for (uint32_t c = 0; c < cols; ++c) {
        const uint64_t in = c * ld, out = c * rows;
        const SplitInput column{x.re ? x.re + in : nullptr, x.im ? x.im + in : nullptr, x.L};
        if (!polyphase_resample(column, Lp, SplitOutput{y.re + out, y.im + out, y.drop}, ny, p, q, h, nh,
                                state))
            return false;
        std::fill_n(state, W, Cplx{0.0, 0.0});
    }
    return true;
}

}  // namespace pack
