// response(x, H, n): the first n output samples of every column of x run
// from rest through the filter H, a section matrix in the digital form (one
// FIR column, or a cascade of rational sections applied one after another).
// Each stage is the direct-form difference equation, summed directly. The
// plain path runs the stages one after another; real data takes a fast path
// beside it where H's shape has one (an FIR six outputs at a time, a
// cascade as a wavefront across its sections), with the same numbers, and a
// column whose fast run records a fault runs again in the plain order.
#include <algorithm>
#include <cstdint>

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

// ---- The plain path: the reference order of the work ----

// Outputs i .. n-1 of one stage, real data, one after another:
//   y_i = sum_{j=0..nb-1} b_j x_{i-j} - sum_{k=1..na} a_k y_{i-k}.
// x and y point at sample 0 of buffers that hold at least max(nb - 1, na)
// zeros before it (the input continued with zeros, the filter at rest), so
// the sums run over fixed bounds. Each output is summed with the 64-bit
// significand and rounded once, where it is stored.
inline void stage_samples(double* y, const double* x, int64_t i, int64_t n, const double* b, int nb,
                          const double* a, int na) {
    for (; i < n; ++i) {
        long double s = 0;
        for (int j = 0; j < nb; ++j) s += (long double)b[j] * x[i - j];
        for (int k = 1; k <= na; ++k) s -= (long double)a[k] * y[i - k];
        y[i] = double(s);
    }
}

// One stage, real data, in the plain order. Without feedback the outputs
// are summed in blocks of four (the rest one by one): the order whose first
// fault a call answers.
void stage_real(double* y, const double* x, int64_t n, const double* b, int nb, const double* a,
                int na) {
    const int64_t i = na == 0 ? fir_blocks<4>(y, x, 0, n, b, nb) : 0;
    stage_samples(y, x, i, n, b, nb, a, na);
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

// ---- The fast path of real data, beside it ----

// An FIR six outputs at a time, the rest one by one. It equals stage_real
// of an FIR (blocks of four) bit for bit: every output is the same sum over
// the taps in order, only the interleaving of the outputs' work differs,
// which matters to the first fault alone. Proven by the FIR rows of
// Response.SamplesAreThePlainOrdersBitForBit (every remainder of six and of
// four); Response.CascadeFaultIsThePlainOrdersFirst holds its replay to the
// fault of the blocks of four.
void fir_six(double* y, const double* x, int64_t n, const double* b, int nb) {
    stage_samples(y, x, fir_blocks<6>(y, x, 0, n, b, nb), n, b, nb, nullptr, 0);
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
// waits only on each section's own feedback. It equals the plain cascade
// (stage_real section after section) bit for bit: every output is the same
// sum, term for term in the same order; only the order of the work across
// sections differs, which matters to the first fault alone. Proven by the
// cascade rows of Response.SamplesAreThePlainOrdersBitForBit (the start and
// end of the wavefront, 2 to 100 sections of 2 to 4 rows); the replay is
// held to the plain order's fault by Response.CascadeFaultIsThePlainOrdersFirst.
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

    // Column col of x into the first buffer, cut or continued with zeros to
    // n samples.
    void load_input(const aMatrix* x, int col, int64_t n, bool complex) {
        const int64_t keep = std::min<int64_t>(x->rows, n);
        double* in_re = buf_re[0].get() + pad;
        copy_part(in_re, re_column(x, col), keep);
        std::fill(in_re + keep, in_re + n, 0.0);
        if (!complex) return;
        double* in_im = buf_im[0].get() + pad;
        copy_part(in_im, im_column(x, col), keep);
        std::fill(in_im + keep, in_im + n, 0.0);
    }
};

// H as the stages take it. FIR (one column): every row is a tap, no
// feedback. Cascade: sections of `rows` taps over a denominator whose row 0
// is taken as 1 (coefficients 1 .. rows-1).
struct Shape {
    bool fir;
    int rows, stages, na;

    explicit Shape(const aMatrix* h)
        : fir(is_fir(h->cols)), rows(h->rows), stages(fir ? 1 : section_count(h->cols)),
          na(fir ? 0 : std::max(rows - 1, 0)) {}
    // Where section s's numerator starts among the coefficients; its
    // denominator follows it.
    int64_t numerator(int s) const { return int64_t(fir ? 0 : numerator_column(s)) * rows; }
};

// The plain path of one column: the stages one after another, each over
// all n samples, from the input in w's first buffer (after its zeros) into
// out_re (and out_im when complex). It is the reference that the fast path
// below is held to.
void column_plain(Work& w, const Shape& f, int64_t n, bool complex, double* out_re, double* out_im) {
    int cur = 0;
    for (int s = 0; s < f.stages; ++s) {
        const double* b_re = w.coef_re.get() + f.numerator(s);
        const double* a_re = f.fir ? nullptr : b_re + f.rows;
        double* y_re = w.buf_re[1 - cur].get() + w.pad;
        const double* u_re = w.buf_re[cur].get() + w.pad;
        if (complex) {
            const double* b_im = w.coef_im.get() + f.numerator(s);
            const double* a_im = f.fir ? nullptr : b_im + f.rows;
            stage_complex({y_re, w.buf_im[1 - cur].get() + w.pad},
                          {u_re, w.buf_im[cur].get() + w.pad}, n, {b_re, b_im}, f.rows,
                          {a_re, a_im}, f.na);
        } else {
            stage_real(y_re, u_re, n, b_re, f.rows, a_re, f.na);
        }
        cur = 1 - cur;
    }
    std::copy_n(w.buf_re[cur].get() + w.pad, n, out_re);
    if (complex) std::copy_n(w.buf_im[cur].get() + w.pad, n, out_im);
}

// Whether a real column of this shape has a fast path: an FIR, or a cascade
// the wavefront takes.
bool has_fast_path(const Shape& f) {
    return f.fir || (f.stages >= 2 && f.stages <= kWavefrontSections && f.rows >= 2 &&
                     f.rows <= kWavefrontRows);
}

// The fast path of one real column (has_fast_path), the same numbers as
// column_plain (fir_six and cascade_wavefront say which test proves it). It
// reads the input in place and writes only out.
void column_fast(const Work& w, const Shape& f, int64_t n, double* out) {
    const double* in = w.buf_re[0].get() + w.pad;
    const double* coef = w.coef_re.get();
    if (f.fir) {
        fir_six(out, in, n, coef, f.rows);
        return;
    }
    switch (f.rows) {
    case 2: cascade_wavefront<2>(out, in, n, coef, f.stages); break;
    case 3: cascade_wavefront<3>(out, in, n, coef, f.stages); break;
    default: cascade_wavefront<4>(out, in, n, coef, f.stages); break;
    }
}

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

    // The result first, released again if any working array fails.
    aMatrix* result = complex ? complex_work_matrix(c, n, x->cols) : real_work_matrix(c, n, x->cols);
    if (!result) return out_of_memory();
    Temp held(c, as_any(result));

    Work w;
    if (!w.make(h, n, complex)) return out_of_memory();

    // Column by column: the fast path where there is one, replayed in the
    // plain order when it records the call's first fault; the plain path
    // otherwise.
    const Shape f(h);
    const bool fast = !complex && has_fast_path(f);
    for (int col = 0; col < x->cols; ++col) {
        w.load_input(x, col, n, complex);
        double* out_re = result->re + int64_t(col) * n;
        double* out_im = complex ? result->im + int64_t(col) * n : nullptr;
        const auto plain = [&] { column_plain(w, f, n, complex, out_re, out_im); };
        if (fast)
            run_replaying_faults([&] { column_fast(w, f, n, out_re); }, plain);
        else
            plain();
    }
    return held.take();
}

}  // namespace
}  // namespace pack

Anyval* response_entry(UfnCallContext* c, const Anyval* x, const Anyval* h, const Anyval* n) {
    return pack::plain_entry<pack::response_impl, pack::Kind::Array, pack::Kind::Array,
                             pack::Kind::Scalar>(c, x, h, n);
}
