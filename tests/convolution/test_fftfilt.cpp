// fftfilt: results against the direct convolution in long double (one
// block, overlap-add with short and long blocks, the default length,
// several columns, complex and strided data), the checks in their order with
// their standard messages and indices, sizes beyond the size word, the
// interrupt poll, allocation failures of both kinds, the typed overload and
// the engine's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "functions/convolution/fftfilt.h"
#include "functions/convolution/overlap_add.h"
#include "host/numkits.h"
#include "platform/numkits/numkits_test.h"
#include "tests/support/pack_call.h"

namespace {

using cplx = std::complex<long double>;

struct Signal {
    int rows = 0, cols = 0;
    std::vector<double> re, im;   // column-major, rows per column
    cplx at(int r, int c) const {
        const size_t i = size_t(c) * rows + r;
        return {re.empty() ? 0.0L : re[i], im.empty() ? 0.0L : im[i]};
    }
};

Signal random_signal(int rows, int cols, bool complex_values, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Signal s{rows, cols, {}, {}};
    for (int i = 0; i < rows * cols; ++i) s.re.push_back(u(g));
    if (complex_values)
        for (int i = 0; i < rows * cols; ++i) s.im.push_back(u(g));
    return s;
}

// The host matrix of s, its columns ld apart.
const Anyval* to_host(kt::Pack& p, const Signal& s, int ld) {
    std::vector<double> re(s.re.empty() ? 0 : size_t(ld) * s.cols, 7.0);
    std::vector<double> im(s.im.empty() ? 0 : size_t(ld) * s.cols, 7.0);
    for (int c = 0; c < s.cols; ++c)
        for (int r = 0; r < s.rows; ++r) {
            if (!re.empty()) re[size_t(c) * ld + r] = s.re[size_t(c) * s.rows + r];
            if (!im.empty()) im[size_t(c) * ld + r] = s.im[size_t(c) * s.rows + r];
        }
    return p.matrix(s.rows, s.cols, re, im, ld);
}

const char* std_text(int n) { return kvd_std_error_messages[n]; }

TEST(Fftfilt, EqualsTheDirectConvolution) {
    struct Case {
        int R, K, M;
        int N;   // 0: the two-argument form (N = M)
        bool complex_x, complex_h;
        int ld;  // leading dimension of x
    };
    const Case cases[] = {
        {100, 1, 8, 0, false, false, 100},   // default: blocks of one input
        {100, 3, 8, 200, true, false, 100},  // one block, N rows, zero tail
        {100, 2, 8, 107, false, true, 103},  // one block exactly full
        {100, 2, 8, 9, true, true, 100},     // blocks of two inputs
        {61, 2, 7, 16, true, true, 64},      // overlap-add, a short last block
        {60, 1, 5, 16, false, false, 60},    // inputs a multiple of the block
        {30, 1, 2, 2, true, false, 30},      // two taps, blocks of one
        {250, 2, 13, 45, false, true, 250},  // a length of 3·3·5
    };
    for (const Case& c : cases) {
        kt::Pack p;
        const Signal x = random_signal(c.R, c.K, c.complex_x, 1);
        const Signal h = random_signal(c.M, 1, c.complex_h, 2);
        std::vector<const Anyval*> args = {to_host(p, x, c.ld), to_host(p, h, c.M)};
        if (c.N) args.push_back(p.scalar(c.N));
        const kt::Result r = p.call("fftfilt", args);
        const std::string what = "R " + std::to_string(c.R) + " M " + std::to_string(c.M) + " N " +
                                 std::to_string(c.N);
        ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
        const int full = c.R + c.M - 1;
        const int L = std::max(c.N, full);
        ASSERT_EQ(r.rows(), L) << what;
        ASSERT_EQ(r.cols(), c.K) << what;
        EXPECT_TRUE(r.has_im()) << what;
        for (int col = 0; col < c.K; ++col) {
            long double err = 0, big = 0;
            for (int i = 0; i < L; ++i) {
                cplx d = 0;
                for (int j = 0; j < c.M; ++j)
                    if (i - j >= 0 && i - j < c.R) d += h.at(j, 0) * x.at(i - j, col);
                const cplx got(r.re(i, col), r.im(i, col));
                err = std::max(err, std::abs(got - d));
                big = std::max(big, std::abs(d));
            }
            EXPECT_LT(double(err / big), 1e-13) << what << ", column " << col;
        }
    }
}

TEST(Fftfilt, ChecksInOrder) {
    kt::Pack p;
    const Anyval* x = p.column({1, 2, 3, 4});
    const Anyval* h = p.column({1, -1});
    const Anyval* two_cols = p.matrix(2, 2, {1, 2, 3, 4});
    const Anyval* nested_x = p.matrix(4, 1, {1, 2, 3, 4}, {}, -1, 2);
    const Anyval* nested_h = p.matrix(2, 1, {1, 2}, {}, -1, 2);
    const char* const mismatch = "FFT length, filter length mismatch";
    const kt::ErrorRow cases[] = {
        {{x}, std_text(10), 0},   // one argument
        {{x, h, p.scalar(4), p.scalar(1)}, std_text(11), 0},   // four arguments
        {{p.string("a"), p.other(16)}, std_text(6), 2},   // tag 16 before the kind of 1
        {{x, h, p.other(4)}, std_text(6), 3},   // tag 4
        {{p.other(8), p.other(16)}, std_text(6), 1},   // tag 8
        {{p.string("a"), h}, std_text(18), 1},   // x a string
        {{p.scalar(1), h, p.scalar(4)}, std_text(18), 1},   // x a scalar
        {{x, two_cols}, std_text(16), 2},   // h with two columns
        {{x, h, x}, std_text(12), 3},   // nfft a matrix
        {{nested_x, h, p.scalar(2.5)}, std_text(15), 3},   // nfft fractional before nesting
        {{x, h, p.scalar(4, 1)}, std_text(15), 3},   // nfft with an imaginary part
        {{nested_x, nested_h, p.scalar(-1)}, std_text(19), 1},   // x nested
        {{x, nested_h, p.scalar(-1)}, std_text(19), 2},   // h nested
        {{p.column({1}), h, p.scalar(-1)}, std_text(31), 3},   // nfft negative
        {{p.column({1}), p.column({1, 2, 3}), p.scalar(2)}, mismatch, 3},   // nfft below M
        {{p.column({1}), h, p.scalar(2)}, std_text(45), 1},   // one row of data
        {{x, p.column({1}), p.scalar(1)}, std_text(44), 2},   // one tap
        {{x, p.column({1}), p.scalar(0)}, mismatch, 3},   // nfft 0 below one tap
        {{x, p.column({1})}, std_text(44), 2},   // one tap, default length
        {{x, h, p.scalar(1e12)}, std_text(46), 0},   // rows beyond the size word
        {{x, h, p.scalar(536870912)}, std_text(46), 0},   // 2^29 rows: 2^32 bytes
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {{p.string("a"), two_cols}, std_text(18), 1},
        {{x, two_cols, x}, std_text(16), 2},
        {{p.column({1}), p.column({1}), p.scalar(2)}, std_text(45), 1},
    };
    kt::expect_errors(p, "fftfilt", cases);
}

// Asked once, after the copies: an interrupt ends the call with standard
// message 5 and every buffer freed.
TEST(Fftfilt, InterruptPollBeforeTheEngine) {
    kt::Pack p;
    const Anyval* x = p.column({1, 2, 3, 4, 5});
    const Anyval* h = p.column({1, 0.5});
    kt::Result r = p.call("fftfilt", {x, h, p.scalar(4)});
    ASSERT_TRUE(r.is_matrix());
    EXPECT_EQ(p.host.polls(), 1);
    numkits_test::reset();
    p.host.interrupt_at_poll(1);
    r = p.call("fftfilt", {x, h, p.scalar(4)});
    p.host.interrupt_at_poll(0);
    kt::expect_error(r, std_text(5), 0);
    EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
}

// Operator new (X, H, Y, the two result arrays) and the work memory of the
// engine and of the FFT: every failure answers standard message 46.
TEST(Fftfilt, OutOfMemory) {
    kt::Pack p;
    const Anyval* x = p.matrix(9, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1},
                               {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
    const Anyval* h = p.column({1, -1, 0.5});
    kt::oom_sweep(p, "fftfilt", {x, h, p.scalar(6)}, /*std46=*/true);
    kt::oom_sweep(p, "fftfilt", {x, h}, /*std46=*/true);
    kt::oom_sweep(p, "fftfilt", {x, h, p.scalar(16)}, /*std46=*/true);
    numkits_test::reset();
    numkits_test::fail_malloc_at(1);
    p.host.begin();
    const Anyval* r = fftfilt(p.host.context(), x, h, p.scalar(6));
    numkits_test::fail_malloc_at(0);
    ASSERT_EQ(r->tag, TAG_ERROR);
    EXPECT_STREQ(ufn::error_message(r), std_text(46));
    EXPECT_EQ(ufn::error_arg(r), 0);
    EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

// The typed overload reads the first column of h and checks no kinds.
TEST(Fftfilt, TypedOverloadReadsTheFirstColumnOfH) {
    kt::Pack p;
    const Anyval* x = p.column({1, 2, 3});
    const Anyval* h2 = p.matrix(2, 2, {1, 1, 5, 5});
    p.host.begin();
    const aMatrix* r = fftfilt(p.host.context(), as_matrix(x), static_cast<const aVector*>(as_matrix(h2)),
                               static_cast<const aPureReal*>(as_scalar(p.scalar(4))));
    ASSERT_EQ(r->tag, TAG_MATRIX);
    ASSERT_EQ(r->rows, 4);
    const double expected[] = {1, 3, 5, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r->re[i], expected[i], 1e-14);
        EXPECT_NEAR(r->im[i], 0.0, 1e-14);
    }
}

// Sizes the engine cannot serve: false and nothing written, both work
// blocks returned.
TEST(OverlapAdd, RefusesSizesThatDoNotFit) {
    std::vector<pack::Cplx> x(8, {1, 0}), h(3, {1, 0});
    struct Case {
        unsigned nx, nh, ny, nfft;
        const char* what;
    };
    const Case cases[] = {
        {8, 3, 10, 2, "nfft below nh"},
        {8, 3, 9, 9, "output too short"},
        {0, 3, 10, 4, "no input"},
        {8, 0, 10, 4, "no taps"},
        {8, 3, 10, 11, "nfft above ny"},
    };
    for (Case c : cases) {
        std::vector<pack::Cplx> y(12, {7, 7});
        numkits_test::reset();
        EXPECT_FALSE(pack::overlap_add_filter(x.data(), &c.nx, h.data(), &c.nh, y.data(), &c.ny, &c.nfft))
            << c.what;
        for (const pack::Cplx& v : y) EXPECT_TRUE(v.re == 7 && v.im == 7) << c.what;
        EXPECT_EQ(numkits_test::outstanding_blocks(), 0);
        EXPECT_TRUE(numkits_test::sizes_matched());
    }
}

}  // namespace
