// response(x, H, n): the first n output samples of every column of x run
// from rest through the filter H, a section matrix in the digital form (one
// FIR column, or a cascade of rational sections applied one after another).
// Each stage is the direct-form difference equation, summed directly.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "functions/iir/section_matrix.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

// W outputs of an FIR at a time, from i, while W remain: they share each
// tap, which keeps W independent sums in flight, all in x87 registers with
// the tap (W <= 6). Each is the plain sum over the taps in order. Returns
// the first output left. (Without predictive commoning: it would carry the
// samples shared by neighbouring taps through stack slots, where a memory
// operand of fmul reads them as cheaply.)
template <int W>
__attribute__((optimize("no-predictive-commoning"))) int64_t fir_blocks(
    double* y, const double* x, int64_t i, int64_t n, const double* b, int nb) {
    static_assert(W >= 1 && W <= 6, "sums and the tap within the x87 registers");
    for (; i + W <= n; i += W) {
        long double s[W] = {};
        const double* xi = x + i;
        for (int j = 0; j < nb; ++j) {
            const long double h = b[j];
            const double* xj = xi - j;
#pragma GCC unroll 6
            for (int k = 0; k < W; ++k) s[k] += h * xj[k];
        }
#pragma GCC unroll 6
        for (int k = 0; k < W; ++k) y[i + k] = double(s[k]);
    }
    return i;
}

// Output blocks of an FIR: six at a time, or four, the order in which a
// call that recorded a fault runs again (its first fault is the one that
// order meets).
enum class FirBlocks { six, four };

// One stage, real data:
//   y_i = sum_{j=0..nb-1} b_j x_{i-j} - sum_{k=1..na} a_k y_{i-k},  i = 0 .. n-1.
// x and y point at sample 0 of buffers that hold at least max(nb - 1, na)
// zeros before it (the input continued with zeros, the filter at rest), so
// the sums run over fixed bounds. Each output is summed with the 64-bit
// significand and rounded once, where it is stored. Without feedback the
// outputs are summed in blocks.
void stage_real(double* y, const double* x, int64_t n, const double* b, int nb, const double* a,
                int na, FirBlocks blocks = FirBlocks::four) {
    int64_t i = 0;
    if (na == 0)
        i = blocks == FirBlocks::six ? fir_blocks<6>(y, x, 0, n, b, nb)
                                     : fir_blocks<4>(y, x, 0, n, b, nb);
    for (; i < n; ++i) {
        long double s = 0;
        for (int j = 0; j < nb; ++j) s += (long double)b[j] * x[i - j];
        for (int k = 1; k <= na; ++k) s -= (long double)a[k] * y[i - k];
        y[i] = double(s);
    }
}

// The widest sections and the most sections the wavefront below takes (its
// state lives in fixed arrays); other cascades run stage by stage.
constexpr int kWavefrontRows = 4;
constexpr int kWavefrontSections = kMaxSectionColumns / 2;

// A whole real cascade of `stages` sections of R rows at once, as a
// wavefront: at step t section s works on sample t - kSkew * s, so the
// sections' recursions are independent chains in flight instead of one
// chain at a time. The skew of several samples lets the input of a section,
// made by the one before it, arrive steps ahead of its use: a step then
// waits only on each section's own feedback. Every output is the same sum
// as stage_real forms, term for term in the same order, so the samples are
// the same bit for bit; only the order of the work across sections differs
// (which matters to the first fault alone).
// Section s is numerator coef[2sR ...] over denominator coef[(2s+1)R ...];
// x holds n samples after R - 1 zeros, y receives the last section's n
// samples; 2 <= stages <= kWavefrontSections and R >= 2 (one section, or
// sections without feedback, have nothing to overlap).
constexpr int64_t kSkew = 4;

template <int R>
void cascade_wavefront(double* y, const double* x, int64_t n, const double* coef, int stages) {
    static_assert(R >= 2 && R <= kWavefrontRows, "sections with feedback, within the fixed state");
    // Each section keeps its last outputs in a ring indexed by sample: the
    // next section reads R of them, up to kSkew + R - 1 samples behind the
    // one this section writes. The slots of samples -kRing .. -1 hold the
    // zeros of rest until samples 0 .. kRing - 1 overwrite them, and no
    // reader reaches back that far.
    constexpr int kRing = 16;
    static_assert(kRing > kSkew + R, "ring holds every sample still read");
    constexpr int64_t kMask = kRing - 1;
    double ring[kWavefrontSections][kRing] = {};
    const int last = stages - 1;
    // Section s at sample u; its input is x (after its zeros) or the ring of
    // the section before it.
    auto step = [&](int s, int64_t u) {
        const double* b = coef + int64_t(2 * s) * R;
        const double* a = b + R;
        double* own = ring[s];
        long double acc = 0;
        if (s == 0) {
#pragma GCC unroll 4
            for (int j = 0; j < R; ++j) acc += (long double)b[j] * x[u - j];
        } else {
            const double* in = ring[s - 1];
#pragma GCC unroll 4
            for (int j = 0; j < R; ++j) acc += (long double)b[j] * in[(u - j) & kMask];
        }
#pragma GCC unroll 4
        for (int k = 1; k < R; ++k) acc -= (long double)a[k] * own[(u - k) & kMask];
        own[u & kMask] = double(acc);
    };
    const int64_t lag = kSkew * last;
    const int64_t steps = n + lag;
    for (int64_t t = 0; t < steps; ++t) {
        // Sections with a sample in 0 .. n-1 at this step, highest first.
        const int hi = int(std::min<int64_t>(last, t / kSkew));
        const int lo = t < n ? 0 : int((t - n) / kSkew + 1);
        for (int s = hi; s >= lo; --s) step(s, t - kSkew * s);
        if (t >= lag) y[t - lag] = ring[last][(t - lag) & kMask];
    }
}

// Runs a real cascade as a wavefront where its shape allows; false when it
// must run stage by stage.
bool run_wavefront(double* y, const double* x, int64_t n, const double* coef, int stages,
                   int rows) {
    if (stages < 2 || stages > kWavefrontSections) return false;
    switch (rows) {
    case 2: cascade_wavefront<2>(y, x, n, coef, stages); return true;
    case 3: cascade_wavefront<3>(y, x, n, coef, stages); return true;
    case 4: cascade_wavefront<4>(y, x, n, coef, stages); return true;
    default: return false;
    }
}

// The same stage in complex arithmetic, each of x, b, a and y held as its
// real and imaginary arrays.
void stage_complex(SplitArray<double> y, SplitArray<const double> x, int64_t n,
                   SplitArray<const double> b, int nb, SplitArray<const double> a, int na) {
    for (int64_t i = 0; i < n; ++i) {
        long double sr = 0, si = 0;
        for (int j = 0; j < nb; ++j) {
            const long double hr = b.re[j], hi = b.im[j];
            const double ur = x.re[i - j], ui = x.im[i - j];
            sr += hr * ur - hi * ui;
            si += hr * ui + hi * ur;
        }
        for (int k = 1; k <= na; ++k) {
            const long double cr = a.re[k], ci = a.im[k];
            const double vr = y.re[i - k], vi = y.im[i - k];
            sr -= cr * vr - ci * vi;
            si -= cr * vi + ci * vr;
        }
        y.re[i] = double(sr);
        y.im[i] = double(si);
    }
}

// Working arrays of one call: the coefficients of H as contiguous columns
// (its missing parts as zeros) and two stage buffers, each with `pad`
// leading zeros before its n samples, used in turn as input and output.
struct Work {
    int64_t pad = 0;
    int64_t len = 0;
    Doubles coef_re, coef_im;
    Doubles buf_re[2], buf_im[2];

    bool make(const aMatrix* h, int64_t n, bool complex) {
        pad = std::max(h->rows - 1, 0);
        len = pad + n;
        const uint64_t ncoef = uint64_t(h->rows) * uint64_t(h->cols);
        // Only the leading zeros are set here: every stage writes all n
        // samples of its output, and each column's input is filled whole.
        for (int k = 0; k < 2; ++k) {
            if (!(buf_re[k] = alloc_doubles(len))) return false;
            std::fill_n(buf_re[k].get(), pad, 0.0);
            if (!complex) continue;
            if (!(buf_im[k] = alloc_doubles(len))) return false;
            std::fill_n(buf_im[k].get(), pad, 0.0);
        }
        if (!(coef_re = alloc_doubles(ncoef))) return false;
        if (complex && !(coef_im = alloc_doubles(ncoef))) return false;
        for (int c = 0; c < h->cols; ++c) {
            copy_part(coef_re.get() + int64_t(c) * h->rows, re_column(h, c), h->rows);
            if (complex) copy_part(coef_im.get() + int64_t(c) * h->rows, im_column(h, c), h->rows);
        }
        return true;
    }
};

Anyval* response_impl(UfnCallContext* c, const aMatrix* x, const aMatrix* h, const aComplex* n_arg) {
    Checks k(c);
    k.not_nested(x, 1)
        .not_nested(h, 2)
        .real(n_arg, 3)
        .integer(n_arg, 3)
        // Tested on the double: a huge whole n is refused, not faulted on.
        .when([=] { return n_arg->re > double(kMaxLength) || n_arg->re < 1.0; }, kInvalidArgument, 3)
        .when([=] { return h->cols > 1 && !is_cascade(h->cols); }, kWrongSizeArray, 2);
    if (k.failed()) return k.error();

    const int64_t n = truncate_count(n_arg->re);
    const bool complex = x->im || h->im;
    const int64_t total = n * int64_t(x->cols);

    // The result first, released again if any working array fails.
    uint32_t size = 0;
    if (!matrix_size_word(n, x->cols, &size)) return out_of_memory();
    Doubles re = alloc_doubles(total);
    Doubles im = complex ? alloc_doubles(total) : nullptr;
    if (!re || (complex && !im)) return out_of_memory();
    aMatrix* result = make_matrix(c, n, x->cols, std::move(re), std::move(im));
    if (!result) return out_of_memory();
    Temp held(c, as_any(result));

    Work w;
    if (!w.make(h, n, complex)) return out_of_memory();

    const int rows = h->rows;
    // FIR: every row is a tap, no feedback. Cascade: rows taps over a
    // denominator whose row 0 is taken as 1 (coefficients 1 .. rows-1).
    const bool fir = is_fir(h->cols);
    const int stages = fir ? 1 : section_count(h->cols);
    const int nb = rows;
    const int na = fir ? 0 : std::max(rows - 1, 0);
    const int64_t keep = std::min<int64_t>(x->rows, n);

    bool plain_order = false;
    for (int col = 0; col < x->cols; ++col) {
        // Input: column col of x, cut or continued with zeros to n samples.
        int cur = 0;
        double* in_re = w.buf_re[cur].get() + w.pad;
        copy_part(in_re, re_column(x, col), keep);
        std::fill(in_re + keep, in_re + n, 0.0);
        if (complex) {
            double* in_im = w.buf_im[cur].get() + w.pad;
            copy_part(in_im, im_column(x, col), keep);
            std::fill(in_im + keep, in_im + n, 0.0);
        }
        double* column_out = result->re + int64_t(col) * n;
        if (!complex && !plain_order) {
            // The fast orders; a column in which a fault is recorded runs
            // again in the plain order, from the state before, for the
            // plain order's first fault (the order no longer matters once
            // that fault is recorded).
            const FpuCheckpoint before;
            bool done = false;
            if (fir) {
                stage_real(column_out, in_re, n, w.coef_re.get(), nb, nullptr, 0, FirBlocks::six);
                done = true;
            } else {
                done = run_wavefront(column_out, in_re, n, w.coef_re.get(), stages, rows);
            }
            if (done && !before.faulted_since()) continue;
            if (done) {
                before.rewind();
                plain_order = true;
            }
        }
        for (int s = 0; s < stages; ++s) {
            const int bc = fir ? 0 : numerator_column(s);
            const double* b_re = w.coef_re.get() + int64_t(bc) * rows;
            const double* a_re = fir ? nullptr : b_re + rows;
            double* y_re = w.buf_re[1 - cur].get() + w.pad;
            const double* u_re = w.buf_re[cur].get() + w.pad;
            if (complex) {
                const double* b_im = w.coef_im.get() + int64_t(bc) * rows;
                const double* a_im = fir ? nullptr : b_im + rows;
                stage_complex({y_re, w.buf_im[1 - cur].get() + w.pad},
                              {u_re, w.buf_im[cur].get() + w.pad}, n, {b_re, b_im}, nb,
                              {a_re, a_im}, na);
            } else {
                stage_real(y_re, u_re, n, b_re, nb, a_re, na);
            }
            cur = 1 - cur;
        }
        std::copy_n(w.buf_re[cur].get() + w.pad, n, column_out);
        if (complex) std::copy_n(w.buf_im[cur].get() + w.pad, n, result->im + int64_t(col) * n);
    }
    return held.take();
}

}  // namespace
}  // namespace pack

Anyval* response_entry(UfnCallContext* c, const Anyval* x, const Anyval* h, const Anyval* n) {
    return pack::plain_entry<pack::response_impl, pack::Kind::Array, pack::Kind::Array,
                             pack::Kind::Scalar>(c, x, h, n);
}
