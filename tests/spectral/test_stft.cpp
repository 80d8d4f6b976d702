// The short-time Fourier transform: frames against direct DFT sums in long
// double (default, typed and vector windows, complex data, windows shorter
// than the step, prime lengths), exact closed forms, the check order of
// every overload with its argument positions, the count dispatch, the two
// interrupt polls, out of memory and the frame engine's size guards.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "functions/spectral/stft.h"
#include "host/numkits.h"
#include "tests/support/lcg.h"
#include "tests/support/pack_call.h"

namespace {

using C = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

std::vector<double> ramp_noise(int n, unsigned seed) {
    std::vector<double> v(static_cast<size_t>(n));
    kt::Lcg g(seed);
    for (int i = 0; i < n; ++i) v[size_t(i)] = std::sin(0.3 * i) + g.unit() - 0.5;
    return v;
}

// X_f[m] = Σ_k w[k] x[f S + k] e^(-2πi m k / N), x reading 0 past its end
// and w 0 from its length on.
std::vector<std::vector<C>> direct_stft(const std::vector<C>& x, const std::vector<long double>& w,
                                        int N, int S) {
    const int F = int((x.size() + size_t(S) - 1) / size_t(S));
    std::vector<std::vector<C>> X(static_cast<size_t>(F), std::vector<C>(static_cast<size_t>(N)));
    for (int f = 0; f < F; ++f)
        for (int m = 0; m < N; ++m) {
            C sum = 0;
            for (int k = 0; k < N && k < int(w.size()); ++k) {
                const size_t i = size_t(f) * size_t(S) + size_t(k);
                if (i >= x.size()) break;
                sum += w[size_t(k)] * x[i] * std::polar(1.0L, -2 * kPi * ((int64_t(m) * k) % N) / N);
            }
            X[size_t(f)][size_t(m)] = sum;
        }
    return X;
}

// The n-point window of a type scaled to unit energy (types 1 and 4).
std::vector<long double> unit_window(int type, int n) {
    std::vector<long double> w(size_t(n), 1.0L);
    if (type == 4)
        for (int i = 0; i < n; ++i) w[size_t(i)] = 0.5L - 0.5L * std::cos(2 * kPi * i / (n - 1));
    if (type == 4) w.front() = w.back() = 0.0L;
    long double s = 0;
    for (long double v : w) s += v * v;
    for (long double& v : w) v /= std::sqrt(s);
    return w;
}

const char* std_text(int n) { return kvd_std_error_messages[n]; }

class Stft : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result call(const std::vector<const Anyval*>& args) { return p.call("stft", args); }

    // Every element of the N x F complex result within 1e-12 of the direct
    // sums, relative to the largest magnitude.
    void expect_frames(const kt::Result& r, const std::vector<std::vector<C>>& want, int N,
                       const std::string& what) {
        ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
        ASSERT_EQ(r.rows(), N) << what;
        ASSERT_EQ(r.cols(), int(want.size())) << what;
        ASSERT_TRUE(r.has_im()) << what;
        long double top = 0;
        for (const auto& f : want)
            for (const C& v : f) top = std::max(top, std::abs(v));
        const double tol = double(1e-12L * std::max(top, 1.0L));
        for (int f = 0; f < r.cols(); ++f)
            for (int m = 0; m < N; ++m) {
                EXPECT_NEAR(r.re(m, f), double(want[size_t(f)][size_t(m)].real()), tol)
                    << what << " frame " << f << " bin " << m;
                EXPECT_NEAR(r.im(m, f), double(want[size_t(f)][size_t(m)].imag()), tol)
                    << what << " frame " << f << " bin " << m;
            }
    }
};

std::vector<C> as_complex(const std::vector<double>& re, const std::vector<double>& im = {}) {
    std::vector<C> v(re.size());
    for (size_t i = 0; i < re.size(); ++i) v[i] = C(re[i], im.empty() ? 0.0 : im[i]);
    return v;
}

std::vector<long double> widen(const std::vector<double>& v) { return {v.begin(), v.end()}; }

TEST_F(Stft, FramesMatchDirectSums) {
    const std::vector<double> x = ramp_noise(100, 3), xi = ramp_noise(100, 9);
    const std::vector<double> v12 = ramp_noise(12, 5);
    const std::vector<double> v3 = {0.5, -2.0, 1.25};
    const struct {
        std::vector<const Anyval*> args;
        std::vector<C> data;
        std::vector<long double> window;
        int N, S;
        const char* what;
    } cases[] = {
        // Defaults: 64 points every 32, the rectangle scaled to 1/8.
        {{p.column(x)}, as_complex(x), unit_window(1, 64), 64, 32, "stft(x)"},
        {{p.column(x), p.scalar(8)}, as_complex(x), unit_window(1, 8), 8, 4, "stft(x, 8)"},
        {{p.column(x), p.scalar(7)}, as_complex(x), unit_window(1, 7), 7, 4, "prime N, step 4"},
        {{p.column(x), p.scalar(12), p.scalar(5)}, as_complex(x), unit_window(1, 12), 12, 5,
         "stft(x, 12, 5)"},
        {{p.column(x), p.scalar(12), p.scalar(5), p.scalar(4)}, as_complex(x), unit_window(4, 12), 12,
         5, "Hanning"},
        // A vector window is used unscaled and padded with zeros.
        {{p.column(x), p.scalar(16), p.scalar(4), p.column(v12)}, as_complex(x), widen(v12), 16, 4,
         "vector window"},
        // Shorter than the step: the samples between windows are skipped.
        {{p.column(x), p.scalar(8), p.scalar(6), p.column(v3)}, as_complex(x), widen(v3), 8, 6,
         "window shorter than the step"},
        {{p.column(x, xi), p.scalar(16), p.scalar(16)}, as_complex(x, xi), unit_window(1, 16), 16,
         16, "complex x"},
        // A zero imaginary array passes as real.
        {{p.column(x), p.scalar(8), p.scalar(3), p.column(v3, {0, 0, 0})}, as_complex(x), widen(v3),
         8, 3, "window with a zero imaginary array"},
    };
    for (const auto& c : cases) {
        const kt::Result r = call(c.args);
        expect_frames(r, direct_stft(c.data, c.window, c.N, c.S), c.N, c.what);
    }
}

TEST_F(Stft, OnesGiveTheClosedForm) {
    // 128 ones, 64-point rectangle of 1/8: bin 0 holds 8 for the full
    // frames at 0, 32 and 64, and 4 for the half frame at 96.
    const kt::Result r = call({p.column(std::vector<double>(128, 1.0))});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    ASSERT_EQ(r.rows(), 64);
    ASSERT_EQ(r.cols(), 4);
    for (int f = 0; f < 4; ++f) {
        EXPECT_NEAR(r.re(0, f), f < 3 ? 8.0 : 4.0, 1e-13) << f;
        EXPECT_NEAR(r.im(0, f), 0.0, 1e-13) << f;
        for (int m = 1; m < 64 && f < 3; ++m) {
            EXPECT_NEAR(r.re(m, f), 0.0, 1e-13) << f << " " << m;
            EXPECT_NEAR(r.im(m, f), 0.0, 1e-13) << f << " " << m;
        }
    }
    // Frame counts: ⌈Lx / S⌉, an empty x giving no frame at all.
    const struct { int Lx, N, S, F; } shapes[] = {{100, 64, 32, 4}, {20, 8, 4, 5}, {96, 64, 32, 3},
                                                 {1, 16, 16, 1}, {0, 8, 2, 0}};
    for (const auto& s : shapes) {
        const kt::Result q =
            call({p.column(std::vector<double>(size_t(s.Lx), 1.0)), p.scalar(s.N), p.scalar(s.S)});
        ASSERT_TRUE(q.is_matrix()) << q.message();
        EXPECT_EQ(q.rows(), s.N);
        EXPECT_EQ(q.cols(), s.F) << s.Lx << " / " << s.S;
    }
}

TEST_F(Stft, ChecksInTheirOrder) {
    const Anyval* x = p.column(ramp_noise(20, 1));
    const Anyval* wide = p.matrix(3, 2, {1, 2, 3, 4, 5, 6});
    const Anyval* v12 = p.column(ramp_noise(12, 2));
    const Anyval* v20 = p.column(ramp_noise(20, 2));
    const Anyval* s16 = p.scalar(16);
    const Anyval* s4 = p.scalar(4);
    const Anyval* nested = p.matrix(20, 1, ramp_noise(20, 1), {}, -1, 2);
    const char* const mismatch = "FFT length, step size mismatch";
    const kt::ErrorRow cases[] = {
        // The kind pass over every given argument comes first.
        {{wide, p.other(8)}, std_text(6), 2},
        {{p.other(16)}, std_text(6), 1},
        {{x, s16, s4, p.other(4)}, std_text(6), 4},
        {{wide}, std_text(16), 1},
        {{p.scalar(1)}, std_text(16), 1},
        {{x, v12}, std_text(12), 2},
        {{x, p.scalar(16, 1)}, std_text(13), 2},
        {{x, s16, v12}, std_text(12), 3},
        {{x, s16, p.scalar(4, -1)}, std_text(13), 3},
        // The window argument.
        {{x, s16, s4, p.string("hann")}, std_text(26), 4},
        {{x, s16, s4, p.row({1, 2, 3})}, std_text(26), 4},
        {{x, s16, s4, p.scalar(4, 1)}, std_text(13), 4},
        {{x, s16, s4, p.scalar(2.5)}, "must be integer", 4},
        {{x, s16, s4, p.scalar(0)}, "Unknown window type", 4},
        {{x, s16, s4, p.scalar(8)}, "Unknown window type", 4},
        {{x, s16, s4, p.scalar(-1)}, "Unknown window type", 4},
        // The typed overload's checks.
        {{nested}, std_text(19), 1},
        {{x, s16, p.scalar(2.5)}, std_text(15), 3},
        {{x, s16, p.scalar(0)}, std_text(32), 3},
        {{x, s16, p.scalar(-3)}, std_text(32), 3},
        {{x, s16, s4, p.column({1, 2}, {0, 1})}, std_text(17), 4},
        {{x, s16, s4, p.matrix(2, 1, {1, 2}, {}, -1, 2)}, std_text(19), 4},
        {{x, p.scalar(1)}, "FFT length too short or not enough lags", 2},
        {{x, p.scalar(1), p.scalar(1), p.column({1})}, "FFT length too short or not enough lags", 2},
        {{x, s16, s4, v20}, "FFT length, window length mismatch", 2},
        {{x, s16, p.scalar(17)}, mismatch, 3},
        {{x, s16, p.scalar(17), v12}, mismatch, 3},
        // The window chooser's errors pass through with their own index.
        {{x, p.scalar(0)}, std_text(32), 2},
        {{x, p.scalar(-4)}, std_text(32), 2},
        {{x, p.scalar(16.5)}, std_text(15), 2},
        {{x, p.scalar(1), p.scalar(1), p.scalar(2)}, "length must be at least 2", 1},
        // An all-zero window faults in its scaling.
        {{x, p.scalar(2), p.scalar(1), p.scalar(4)}, "floating point error", 0},
        // Sizes that cannot be had.
        {{x, p.scalar(3e9), s4, v12}, std_text(46), 0},
        {{x, p.scalar(1e300), s4, v12}, std_text(46), 0},
        {{x, p.scalar(3e9)}, std_text(46), 0},
        // Counts other than 1 to 4.
        {{}, std_text(9), 0},
        {{x, s16, s4, v12, s4}, std_text(9), 0},
        // Two arguments bad at once: the earlier of two neighbouring checks
        // answers. The kinds, then a window type before the chooser's test
        // of nfft, which comes before the typed overload's checks.
        {{wide, v12}, std_text(16), 1},
        {{x, p.scalar(16, 1), v12}, std_text(13), 2},
        {{x, s16, p.scalar(4, -1), p.string("hann")}, std_text(13), 3},
        {{x, p.scalar(0), s4, p.scalar(2.5)}, "must be integer", 4},
        {{nested, p.scalar(0)}, std_text(32), 2},
        {{x, p.scalar(16.5), p.scalar(2.5), v12}, std_text(15), 2},
        {{x, p.scalar(1), p.scalar(1), p.matrix(2, 1, {1, 2}, {}, -1, 2)}, std_text(19), 4},
        {{x, s16, p.scalar(17), v20}, "FFT length, window length mismatch", 2},
    };
    kt::expect_errors(p, "stft", cases);
    // Hamming of two points ends in 0.08 and scales fine.
    const kt::Result ok = call({x, p.scalar(2), p.scalar(1), p.scalar(5)});
    ASSERT_TRUE(ok.is_matrix()) << ok.message();
    EXPECT_EQ(ok.cols(), 20);
}

TEST_F(Stft, TypedOverloadTestsItsArgumentsAgain) {
    // Called directly, as the host may: no control word, no frame.
    const Anyval* x = p.column(ramp_noise(10, 4));
    const Anyval* w = p.column({1, 1, 1, 1});
    const auto typed = [&](const Anyval* a, const Anyval* n, const Anyval* s, const Anyval* v) {
        p.host.begin();
        aMatrix* r = stft(p.host.context(), reinterpret_cast<const aVector*>(a),
                          reinterpret_cast<const aPureReal*>(n), reinterpret_cast<const aPureReal*>(s),
                          reinterpret_cast<const aVector*>(v));
        const ufn::CallOutcome o = p.host.finish(reinterpret_cast<Anyval*>(r));
        EXPECT_EQ(o.leaked, 0);
        return reinterpret_cast<Anyval*>(r);
    };
    const struct {
        const Anyval *x, *n, *s, *w;
        int msg, arg;
    } cases[] = {
        {p.scalar(1), p.scalar(8), p.scalar(4), w, 16, 1},
        {x, w, p.scalar(4), w, 13, 2},   // an nfft of another kind
        {x, p.scalar(8), w, w, 15, 3},   // a step of another kind: not an integer
        {x, p.scalar(8), p.scalar(4), p.scalar(1), 17, 4},
        // Two arguments bad at once, or one bad twice: the earlier check answers.
        {p.matrix(2, 2, {1, 2, 3, 4}, {}, -1, 2), p.scalar(8), p.scalar(4), w, 16, 1},
        {p.matrix(10, 1, ramp_noise(10, 4), {}, -1, 2), w, p.scalar(4), w, 19, 1},
        {x, p.scalar(8.5), p.scalar(4.5), w, 15, 2},
        {x, p.scalar(8), p.scalar(0), p.scalar(1), 32, 3},
    };
    for (const auto& c : cases) {
        const Anyval* r = typed(c.x, c.n, c.s, c.w);
        EXPECT_STREQ(ufn::error_message(r), kvd_std_error_messages[c.msg]);
        EXPECT_EQ(ufn::error_arg(r), c.arg);
    }
    const Anyval* r = typed(x, p.scalar(8), p.scalar(4), w);
    ASSERT_EQ(r->tag, TAG_MATRIX);
    EXPECT_EQ(as_matrix(r)->rows, 8);
    EXPECT_EQ(as_matrix(r)->cols, 3);
}

TEST_F(Stft, InterruptAtEitherPollFreesEverything) {
    const Anyval* x = p.column(ramp_noise(300, 8));
    const kt::Result done = call({x, p.scalar(32), p.scalar(8), p.scalar(4)});
    ASSERT_TRUE(done.is_matrix());
    EXPECT_EQ(p.host.polls(), 2);
    for (int k : {1, 2}) {
        p.host.interrupt_at_poll(k);
        const kt::Result r = call({x, p.scalar(32), p.scalar(8), p.scalar(4)});
        EXPECT_EQ(r.message(), std_text(5)) << k;
        EXPECT_EQ(r.arg(), 0);
        EXPECT_EQ(p.host.polls(), k);
    }
    p.host.interrupt_at_poll(0);
    // Errors before the computation ask nothing.
    call({x, p.scalar(16), p.scalar(17)});
    EXPECT_EQ(p.host.polls(), 0);
}

TEST_F(Stft, OutOfMemoryEverywhere) {
    const Anyval* x = p.column(ramp_noise(50, 6));
    kt::oom_sweep(p, "stft", {x}, true);
    kt::oom_sweep(p, "stft", {x, p.scalar(12), p.scalar(5), p.scalar(4)}, true);
    kt::oom_sweep(p, "stft", {x, p.scalar(9), p.scalar(2), p.column({1, -1, 2})}, true);
}

TEST(StftFrames, RefusesSizesThatDoNotFit) {
    std::vector<pack::Cplx> x(10, pack::Cplx{1.0, 0.0});
    std::vector<double> w(4, 1.0);
    const struct { unsigned n, nw, step, F, N; bool ok; } cases[] = {
        {10, 4, 4, 3, 8, true},
        {10, 4, 4, 2, 8, true},    // ⌊n / step⌋ frames: the tail is left out
        {8, 4, 4, 3, 8, true},     // ⌊n / step⌋ + 1: the last frame is zeros
        {10, 4, 4, 4, 8, false},
        {10, 4, 4, 1, 8, false},
        {10, 4, 0, 3, 8, false},
        {10, 4, 9, 2, 8, false},   // step above N
        {10, 9, 4, 3, 8, false},   // window above N
    };
    for (const auto& c : cases) {
        std::vector<pack::Cplx> out(size_t(c.F) * c.N + 4, pack::Cplx{7.0, 7.0});
        EXPECT_EQ(pack::stft_frames(x.data(), &c.n, w.data(), &c.nw, &c.step, out.data(), &c.F, &c.N),
                  c.ok);
        // Nothing beyond the F frames is written; with a refusal, nothing.
        for (size_t i = c.ok ? size_t(c.F) * c.N : 0; i < out.size(); ++i)
            ASSERT_EQ(out[i].re, 7.0) << i;
        if (c.ok && c.F == 3 && c.n == 8) {
            for (unsigned m = 0; m < c.N; ++m) EXPECT_EQ(std::abs(out[2 * c.N + m].re), 0.0);
        }
    }
}

}  // namespace
