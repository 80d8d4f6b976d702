// Overlap-add FFT filtering of interleaved complex columns with the pack's
// mixed-radix FFT: forward transforms unscaled, inverse ones scaled by
// 1/nfft, so that a block's round trip is exact up to rounding.
#include "functions/convolution/overlap_add.h"

#include <algorithm>
#include <cstdint>

#include "host/numkits.h"
#include "numeric/complex_array.h"
#include "pack/memory.h"
#include "numeric/mixed_radix_fft.h"

namespace pack {

namespace {

// The transform of the n values at d in place: sign +1 forward, -1 inverse.
bool transform(Cplx* d, int n, int sign) {
    int ntot = n, nn = n, nspan = n;
    return fft_mixed_radix_ptr(d, &ntot, &nn, &nspan, &sign);
}

// W := x[0 .. count - 1] then zeros up to n, forward transform, times F,
// inverse transform.
bool filter_block(const Cplx* x, unsigned count, const Cplx* F, Cplx* W, int n) {
    copy_zero_pad(x, count, W, unsigned(n));
    if (!transform(W, n, +1)) return false;
    for (int k = 0; k < n; ++k) W[k] = complex_mul(W[k], F[k]);
    return transform(W, n, -1);
}

}  // namespace

namespace {

// The filtering of one column with the filter-spectrum buffer F and the
// block buffer W (N Cplx each) already taken.
bool filter_column(const Cplx* x, uint64_t nx, const Cplx* h, uint64_t nh, Cplx* y, uint64_t ny,
                   uint64_t N, Cplx* F, Cplx* W) {
    // The sums in 64 bits: nx + nh - 1 never wraps to a small count.
    if (N < nh || ny + 1 < nx + nh || nx == 0 || nh == 0 || N > ny) return false;
    // The transform's lengths are ints.
    if (N > uint64_t(INT32_MAX)) return false;
    const int n = int(N);

    copy_zero_pad(h, unsigned(nh), F, unsigned(N));
    if (!transform(F, n, +1)) return false;

    const uint64_t full = nx + nh - 1;
    if (full <= N) {
        // One block, multiplied straight into the output.
        copy_zero_pad(x, unsigned(nx), W, unsigned(N));
        if (!transform(W, n, +1)) return false;
        for (uint64_t k = 0; k < N; ++k) y[k] = complex_mul(W[k], F[k]);
        return transform(y, n, -1);
    }

    // Blocks of B inputs; each block's N outputs overlap the next block's
    // first nh - 1.
    const uint64_t B = N - nh + 1;
    std::fill(y, y + ny, Cplx{0.0, 0.0});
    uint64_t pos = 0;
    do {
        if (!filter_block(x + pos, unsigned(B), F, W, n)) return false;
        for (uint64_t i = 0; i < N; ++i) y[pos + i] = complex_add(y[pos + i], W[i]);
        pos += B;
    } while (pos + B < nx);
    if (pos < nx) {
        if (!filter_block(x + pos, unsigned(nx - pos), F, W, n)) return false;
        const uint64_t count = std::min(N, full - pos);
        for (uint64_t i = 0; i < count; ++i) y[pos + i] = complex_add(y[pos + i], W[i]);
    }
    return true;
}

}  // namespace

bool overlap_add_filter(Cplx* x, unsigned* nx, Cplx* h, unsigned* nh, Cplx* y, unsigned* ny,
                        unsigned* nfft) {
    WorkBlock<Cplx> F{uint64_t(*nfft)};
    if (!F.get()) return false;
    WorkBlock<Cplx> W{uint64_t(*nfft)};
    if (!W.get()) return false;
    const bool done = filter_column(x, *nx, h, *nh, y, *ny, *nfft, F.get(), W.get());
    F.release();
    W.release();
    return done;
}

bool overlap_add_filter_columns(Cplx* x, unsigned* rows, unsigned* cols, Cplx* h, unsigned* nh,
                                Cplx* y, unsigned* ny, unsigned* nfft) {
    for (uint64_t c = 0; c < *cols; ++c)
        if (!overlap_add_filter(x + c * *rows, rows, h, nh, y + c * *ny, ny, nfft)) return false;
    return true;
}

}  // namespace pack
