// The frame engine of stft: windowed frames of a complex signal, zero-padded
// to the transform length and transformed together by the mixed-radix FFT
// (all frames in one call over frames x N values).
#include <algorithm>
#include <cstdint>

#include "functions/spectral/stft.h"
#include "numeric/complex_array.h"
#include "numeric/mixed_radix_fft.h"

namespace pack {

bool stft_frames(const Cplx* x, const unsigned* n, const double* w, const unsigned* nw,
                 const unsigned* step, Cplx* out, const unsigned* F, const unsigned* N) {
    const uint64_t len = *n, hop = *step, wlen = *nw, frames = *F, M = *N;
    if (hop == 0 || hop > M || wlen > M) return false;
    if (frames != len / hop && frames != len / hop + 1) return false;
    // The transform counts in int.
    if (frames * M > uint64_t(INT32_MAX)) return false;

    // Frame f: the samples from f·hop on, as many as remain (at most M),
    // zero-padded to M; then value k times w[k] for k < nw (real and
    // imaginary parts alike, the padding included, each product formed in
    // extended precision and rounded where stored), and 0 from nw on.
    // Exactly F frames are written, also when the last ones start past the
    // end of x.
    for (uint64_t f = 0; f < frames; ++f) {
        Cplx* frame = out + f * M;
        const uint64_t start = f * hop;
        const uint64_t avail = start < len ? std::min(len - start, M) : 0;
        copy_zero_pad(avail ? x + start : x, unsigned(avail), frame, unsigned(M));
        for (uint64_t k = 0; k < wlen; ++k) {
            const long double wk = w[k];
            frame[k].re = double(wk * frame[k].re);
            frame[k].im = double(wk * frame[k].im);
        }
        std::fill(frame + wlen, frame + M, Cplx{0.0, 0.0});
    }
    if (frames == 0) return true;
    return fft_mixed_radix(out, int(frames * M), int(M), int(M), -1);
}

}  // namespace pack
