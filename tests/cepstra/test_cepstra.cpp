// Real and complex cepstra: closed forms (impulses, delays, the -14 of a
// zero bin), direct long-double evaluations of both definitions on
// several columns read through a leading dimension, each column's own
// linear phase, the phase unwrapping, the check orders and out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "functions/cepstra/cepstra.h"
#include "host/numkits.h"
#include "tests/support/lcg.h"
#include "tests/support/pack_call.h"

namespace {

using C = std::complex<long double>;
using Column = std::vector<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

std::vector<double> noise(int n, unsigned seed) {
    std::vector<double> v(static_cast<size_t>(n));
    kt::Lcg g(seed);
    for (double& x : v) x = g.unit() - 0.5;
    return v;
}

// Σ_j x[j] e^(sign 2πi jk / N).
std::vector<C> dft(const std::vector<C>& x, int sign) {
    const size_t N = x.size();
    std::vector<C> X(N);
    for (size_t k = 0; k < N; ++k)
        for (size_t j = 0; j < N; ++j)
            X[k] += x[j] * std::polar(1.0L, sign * 2 * kPi * ((j * k) % N) / N);
    return X;
}

// Re N^(-1/2) Σ_k log10|X[k]| e^(-2πikm/N), X = N^(-1/2) Σ x e^(+2πijk/N).
Column real_cepstrum(const std::vector<double>& x) {
    const long double scale = 1.0L / std::sqrt((long double)x.size());
    std::vector<C> X = dft(std::vector<C>(x.begin(), x.end()), +1);
    for (C& v : X) {
        const long double a = std::abs(v * scale);
        v = a == 0 ? -14.0L : std::log10(a);
    }
    const std::vector<C> Y = dft(X, -1);
    Column c;
    for (const C& v : Y) c.push_back((v * scale).real());
    return c;
}

// The complex cepstrum of one column as its definition reads: phase
// unwrapped one turn at a time over the rest of the column, its linear term
// ⌈φ[h+1]/π⌉ π/h per row removed, ln|X| + iφ transformed back over N.
Column complex_cepstrum(const std::vector<double>& x) {
    const int N = int(x.size());
    const std::vector<C> X = dft(std::vector<C>(x.begin(), x.end()), -1);
    Column phase(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k) phase[size_t(k)] = std::arg(X[size_t(k)]);
    for (int i = 1; i < N; ++i) {
        const long double d = phase[size_t(i)] - phase[size_t(i - 1)];
        const long double turn = d > kPi ? -2 * kPi : d < -kPi ? 2 * kPi : 0;
        for (int j = i; j < N; ++j) phase[size_t(j)] += turn;
    }
    const int h = (N + 1) / 2;
    const long double a = std::ceil(phase[size_t(h + 1)] / kPi) * kPi / h;
    std::vector<C> L(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k)
        L[size_t(k)] = C(std::log(std::abs(X[size_t(k)])), phase[size_t(k)] - k * a);
    const std::vector<C> c = dft(L, +1);
    Column out;
    for (const C& v : c) out.push_back(v.real() / N);
    return out;
}

const char* std_text(int n) { return kvd_std_error_messages[n]; }

class Cepstra : public ::testing::Test {
protected:
    kt::Pack p;

    void expect_columns(const kt::Result& r, const std::vector<Column>& want, double tol,
                        const std::string& what) {
        ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
        ASSERT_EQ(r.cols(), int(want.size())) << what;
        EXPECT_FALSE(r.has_im()) << what;
        for (size_t c = 0; c < want.size(); ++c) {
            ASSERT_EQ(r.rows(), int(want[c].size())) << what;
            for (size_t m = 0; m < want[c].size(); ++m)
                EXPECT_NEAR(r.re(int(m), int(c)), double(want[c][m]), tol)
                    << what << " column " << c << " row " << m;
        }
    }
};

TEST_F(Cepstra, RealCepstrumClosedForms) {
    // Unit impulse: every |X| is N^(-1/2): row 0 = -(√N / 2) log10 N.
    for (int N : {4, 9, 16}) {
        std::vector<double> x(size_t(N), 0.0);
        x[0] = 1;
        Column want(size_t(N), 0.0L);
        want[0] = -std::sqrt((long double)N) / 2 * std::log10((long double)N);
        expect_columns(p.call("cepstrum", {p.column(x)}), {want}, 1e-14, "impulse " + std::to_string(N));
    }
    EXPECT_NEAR(p.call("cepstrum", {p.column({1, 0, 0, 0})}).re(0), -0.6020599913279624, 1e-15);
    // 1, 1: the second bin is exactly zero and takes -14.
    const long double l0 = std::log10(std::sqrt(2.0L));
    expect_columns(p.call("cepstrum", {p.column({1, 1})}),
                   {{(l0 - 14) / std::sqrt(2.0L), (l0 + 14) / std::sqrt(2.0L)}}, 1e-13, "zero bin");
    // No rows: the empty result of the input's shape.
    const kt::Result e = p.call("cepstrum", {p.matrix(0, 3, {})});
    ASSERT_TRUE(e.is_matrix()) << e.message();
    EXPECT_EQ(e.rows(), 0);
    EXPECT_EQ(e.cols(), 3);
}

TEST_F(Cepstra, RealCepstrumMatchesItsDefinitionPerColumn) {
    // Three columns of 12 read through a leading dimension of 15, with a
    // zero imaginary array (still real for cepstrum).
    const int N = 12, K = 3, ld = 15;
    std::vector<double> data = noise(ld * K, 4), zeros(data.size(), 0.0);
    std::vector<Column> want;
    for (int c = 0; c < K; ++c)
        want.push_back(real_cepstrum({data.begin() + c * ld, data.begin() + c * ld + N}));
    expect_columns(p.call("cepstrum", {p.matrix(N, K, data, zeros, ld)}), want, 1e-13, "3 x 12");
}

TEST_F(Cepstra, ComplexCepstrumClosedForms) {
    for (int N : {4, 5, 8, 12}) {
        // 2 δ: ln 2 in row 0.
        std::vector<double> x(size_t(N), 0.0);
        x[0] = 2;
        Column want(size_t(N), 0.0L);
        want[0] = std::log(2.0L);
        expect_columns(p.call("ccepstrum", {p.column(x)}), {want}, 1e-14, "2 impulse");
    }
    for (int N : {4, 8}) {
        // δ delayed by one: the linear phase goes entirely.
        std::vector<double> x(size_t(N), 0.0);
        x[1] = 1;
        expect_columns(p.call("ccepstrum", {p.column(x)}), {Column(size_t(N), 0.0L)}, 1e-14, "delay");
    }
    // A zero magnitude: ln 0 divides by zero.
    kt::expect_error(p.call("ccepstrum", {p.column({3, 3, 3, 3})}), "singularity", 0);
}

TEST_F(Cepstra, ComplexCepstrumMatchesItsDefinitionPerColumn) {
    // Each column has its own slope from its own row h + 1, and loses r·a
    // by its own row r: a delayed impulse in the second column comes out
    // zero whatever the first column holds.
    const int N = 16, K = 3, ld = 19;
    std::vector<double> data = noise(ld * K, 11);
    for (int r = 0; r < N; ++r) data[size_t(ld + r)] = r == 1 ? 1.0 : 0.0;
    std::vector<Column> want;
    for (int c = 0; c < K; ++c)
        want.push_back(complex_cepstrum({data.begin() + c * ld, data.begin() + c * ld + N}));
    for (long double v : want[1]) ASSERT_NEAR(double(v), 0.0, 1e-15);
    expect_columns(p.call("ccepstrum", {p.matrix(N, K, data, {}, ld)}), want, 1e-12, "3 x 16");
    // The same on a length with many phase jumps.
    const std::vector<double> long_x = noise(210, 5);
    expect_columns(p.call("ccepstrum", {p.column(long_x)}), {complex_cepstrum(long_x)}, 1e-11,
                   "210 values");
}

TEST(UnwrapPhase, OneTurnPerJumpForTheRestOfTheColumn) {
    const double pi = 3.141592653589793, turn = 6.283185307179586;
    const struct {
        std::vector<double> in, out;
        int rows, cols;
        const char* what;
    } cases[] = {
        {{0, 3.5, 3.6}, {0, 3.5 - turn, 3.6 - turn}, 3, 1, "jump up"},
        {{0, -3.5, -3.4}, {0, -3.5 + turn, -3.4 + turn}, 3, 1, "jump down carries on"},
        {{0, pi, 0}, {0, pi, 0}, 3, 1, "exactly π is left alone"},
        // π + 1e-17 and -(π + 1e-17) round to ±π as doubles: above π, and
        // below -π, only as the extended differences they are.
        {{-1e-17, pi}, {-1e-17, pi - turn}, 2, 1, "above π in extended precision"},
        {{1e-17, -pi}, {1e-17, -pi + turn}, 2, 1, "below -π in extended precision"},
        {{3, -3, 3, -3}, {3, -3 + turn, 3, -3 + turn}, 4, 1, "back and forth"},
        {{0, 3.5, 0, 3.5}, {0, 3.5 - turn, 0, 3.5 - turn}, 2, 2, "columns apart"},
        {{0, 3.5, 7.0}, {0, 3.5 - turn, 7.0 - 2 * turn}, 3, 1, "one turn per step at most"},
        {{5.0}, {5.0}, 1, 1, "one row"},
        {{0, 4}, {0, 4}, 2, 0, "no columns"},
    };
    for (const auto& c : cases) {
        std::vector<double> v = c.in;
        pack::unwrap_phase_columns(v.data(), &c.rows, &c.cols);
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.out[i], 1e-15) << c.what << " " << i;
    }
}

// Every value carries the roundings of the turns added to it one by one:
// random phases (a jump at about every other step) agree bit for bit with
// the rest of the column moved at each jump.
TEST(UnwrapPhase, EachTurnIsAddedToTheRestOfTheColumn) {
    const double pi = 3.141592653589793, turn = 6.283185307179586;
    std::vector<double> v(3000);
    kt::Lcg g(5);
    for (double& x : v) x = 3.5 * g.symmetric();
    std::vector<double> want = v;
    for (int c = 0; c < 2; ++c) {
        double* col = want.data() + c * 1500;
        for (int i = 1; i < 1500; ++i) {
            const long double d = (long double)col[i] - col[i - 1];
            const double step = d > pi ? -turn : d < -pi ? turn : 0.0;
            if (step != 0.0)
                for (int j = i; j < 1500; ++j) col[j] = step < 0 ? col[j] - turn : col[j] + turn;
        }
    }
    const int rows = 1500, cols = 2;
    pack::unwrap_phase_columns(v.data(), &rows, &cols);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], want[i]) << i;
}

TEST_F(Cepstra, ChecksInTheirOrder) {
    const std::vector<double> x4 = {1, 2, 3, 5};
    const kt::ErrorCase cases[] = {
        {"cepstrum", {p.scalar(1)}, "must be array", 1},
        {"cepstrum", {p.other(4)}, "illegal context", 1},
        {"cepstrum", {p.other(8)}, "must be array", 1},
        {"cepstrum", {p.column(x4, {0, 1, 0, 0})}, "must be real", 1},
        {"cepstrum", {p.matrix(4, 1, x4, {0, 1, 0, 0}, -1, 2)}, "must be real", 1},
        {"cepstrum", {p.matrix(4, 1, x4, {}, -1, 2)}, "may not be nested", 1},
        // ccepstrum: no kind pass, presence of an imaginary array refuses.
        {"ccepstrum", {p.scalar(1)}, std_text(18), 1},
        {"ccepstrum", {p.other(8)}, std_text(18), 1},
        {"ccepstrum", {p.other(16)}, std_text(18), 1},
        {"ccepstrum", {p.column(x4, {0, 0, 0, 0})}, std_text(20), 1},
        {"ccepstrum", {p.matrix(4, 1, x4, {0, 1, 0, 0}, -1, 2)}, std_text(20), 1},
        {"ccepstrum", {p.matrix(4, 1, x4, {}, -1, 2)}, std_text(19), 1},
        {"ccepstrum", {p.column({1, 2, 3})}, "length must be at least 4", 1},
        {"ccepstrum", {p.matrix(0, 0, {})}, "length must be at least 4", 1},
    };
    kt::expect_errors(p, cases);
    // Accepted: a zero imaginary array in cepstrum, no columns in ccepstrum.
    EXPECT_TRUE(p.call("cepstrum", {p.column(x4, {0, 0, 0, 0})}).is_matrix());
    const kt::Result none = p.call("ccepstrum", {p.matrix(4, 0, {})});
    ASSERT_TRUE(none.is_matrix()) << none.message();
    EXPECT_EQ(none.rows(), 4);
    EXPECT_EQ(none.cols(), 0);
}

TEST_F(Cepstra, OutOfMemoryEverywhere) {
    const Anyval* m = p.matrix(6, 2, noise(12, 3));
    kt::oom_sweep(p, "cepstrum", {m}, true);
    kt::oom_sweep(p, "ccepstrum", {m}, true);
}

TEST_F(Cepstra, TypedOverloadAnswersWhenCalledDirectly) {
    const Anyval* m = p.column({2, 0, 0, 0, 0});
    p.host.begin();
    aMatrix* r = ccepstrum(p.host.context(), reinterpret_cast<const aRealMatrix*>(m));
    EXPECT_EQ(p.host.finish(reinterpret_cast<Anyval*>(r)).leaked, 0);
    ASSERT_EQ(r->tag, TAG_MATRIX);
    EXPECT_NEAR(r->re[0], std::log(2.0), 1e-15);
}

}  // namespace
