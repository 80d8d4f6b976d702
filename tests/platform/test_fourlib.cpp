// complex_fft against direct O(N^2) sums (one column) and direct 2-D sums
// (several columns), closed forms, inverse after forward, the shapes and
// layouts it reads, ownership of its result and its failure answers.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/fourlib.h"
#include "host/numkits.h"
#include "platform/ufn/ufn_host.h"
#include "tests/support/lcg.h"
#include "tests/support/pack_call.h"

namespace {

using cplx = std::complex<double>;
using lcplx = std::complex<long double>;
constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Column-major R x C complex data, element (r, c) at c * R + r.
struct Grid {
    int rows = 0, cols = 0;
    std::vector<cplx> v;
    cplx at(int r, int c) const { return v[size_t(c) * rows + r]; }
};

Grid random_grid(int rows, int cols, bool with_re, bool with_im, uint32_t seed) {
    Grid g{rows, cols, std::vector<cplx>(size_t(rows) * cols)};
    kt::Lcg values(seed);
    for (cplx& z : g.v) {
        const double re = values.symmetric(), im = values.symmetric();
        z = cplx(with_re ? re : 0.0, with_im ? im : 0.0);
    }
    return g;
}

// The unitary DFT by its definition, in extended precision: along the
// column for one column, over both indices for several.
Grid direct_dft(const Grid& x, int direction) {
    const int R = x.rows, C = x.cols;
    const long double scale = 1.0L / std::sqrt((long double)R * C);
    Grid y{R, C, std::vector<cplx>(x.v.size())};
    for (int k2 = 0; k2 < C; ++k2)
        for (int k1 = 0; k1 < R; ++k1) {
            lcplx sum = 0;
            for (int c = 0; c < C; ++c)
                for (int r = 0; r < R; ++r) {
                    // Reduced exponents keep the angles exact.
                    const long double turns = (long double)((int64_t(r) * k1) % R) / R +
                                              (long double)((int64_t(c) * k2) % C) / C;
                    const long double a = direction * kTwoPi * turns;
                    const lcplx z(x.at(r, c).real(), x.at(r, c).imag());
                    sum += z * lcplx(std::cos(a), std::sin(a));
                }
            sum *= scale;
            y.v[size_t(k2) * R + k1] = cplx(double(sum.real()), double(sum.imag()));
        }
    return y;
}

// A host argument holding the grid through leading dimension ld; the gaps
// between columns hold NaN, so reading them shows in the result.
const Anyval* host_matrix(ufn::Host& h, const Grid& g, int ld, bool with_re, bool with_im) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> re(size_t(ld) * g.cols, nan), im(size_t(ld) * g.cols, nan);
    for (int c = 0; c < g.cols; ++c)
        for (int r = 0; r < g.rows; ++r) {
            re[size_t(c) * ld + r] = g.at(r, c).real();
            im[size_t(c) * ld + r] = g.at(r, c).imag();
        }
    return h.matrix(g.rows, g.cols, with_re ? re : std::vector<double>{},
                    with_im ? im : std::vector<double>{}, ld);
}

Grid read_result(const Anyval* v) {
    const aMatrix* m = as_matrix(v);
    Grid g{m->rows, m->cols, std::vector<cplx>(size_t(m->rows) * m->cols)};
    for (int c = 0; c < m->cols; ++c)
        for (int r = 0; r < m->rows; ++r) {
            const size_t i = size_t(c) * m->ld + r;
            g.v[size_t(c) * g.rows + r] = cplx(m->re ? m->re[i] : 0.0, m->im ? m->im[i] : 0.0);
        }
    return g;
}

double max_abs(const Grid& g) {
    double m = 0;
    for (const cplx& z : g.v) m = std::max(m, std::abs(z));
    return m;
}

void expect_close(const Grid& got, const Grid& want, const char* what) {
    ASSERT_EQ(got.rows, want.rows) << what;
    ASSERT_EQ(got.cols, want.cols) << what;
    const double tol = 1e-12 * std::max(max_abs(want), 1e-300);
    for (size_t i = 0; i < want.v.size(); ++i) {
        ASSERT_NEAR(got.v[i].real(), want.v[i].real(), tol) << what << " element " << i;
        ASSERT_NEAR(got.v[i].imag(), want.v[i].imag(), tol) << what << " element " << i;
    }
}

// One call of complex_fft in its own host call: checks the result is a
// fresh complex matrix of the argument's shape, that the call (planning
// included) raised no invalid, zero-divide or overflow flag, copies the
// result out, releases it and checks nothing leaked.
Grid transform(ufn::Host& h, const Anyval* arg, int direction) {
    h.begin();
    std::feclearexcept(FE_ALL_EXCEPT);
    Anyval* v = complex_fft(h.context(), as_matrix(arg), direction, 1);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    Grid g;
    EXPECT_TRUE(v && v->tag == TAG_MATRIX) << (v ? ufn::error_message(v) : "null result");
    if (v && v->tag == TAG_MATRIX) {
        const aMatrix* m = as_matrix(v);
        const aMatrix* a = as_matrix(arg);
        EXPECT_NE(v, arg);
        EXPECT_EQ(m->rows, a->rows);
        EXPECT_EQ(m->cols, a->cols);
        EXPECT_EQ(m->ld, a->rows);
        EXPECT_EQ(m->size, uint32_t(a->rows) * uint32_t(a->cols) * 8u);
        EXPECT_TRUE(m->re && m->im);
        g = read_result(v);
    }
    h.context()->services->releaseValue(&v);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(h.finish(nullptr).leaked, 0);
    return g;
}

struct Shape {
    int rows, cols, ld;
    bool with_re, with_im;
};

const Shape kShapes[] = {
    // One column: powers of two, primes, composites.
    {1, 1, 1, true, true},   {2, 1, 2, true, true},    {7, 1, 7, true, true},
    {13, 1, 13, true, true}, {16, 1, 16, true, true},  {97, 1, 97, true, true},
    {100, 1, 100, true, true},
    // Missing arrays, a leading dimension above the rows.
    {13, 1, 13, true, false}, {16, 1, 16, false, true}, {7, 1, 11, true, true},
    // Real columns of even and odd lengths, strided, and one of nothing.
    {1, 1, 1, true, false}, {2, 1, 2, true, false}, {16, 1, 19, true, false},
    {97, 1, 97, true, false}, {100, 1, 100, true, false}, {8, 1, 8, false, false},
    // Several columns: a 2-D transform.
    {2, 3, 2, true, true},   {7, 13, 7, true, true},   {16, 5, 16, true, true},
    {1, 7, 1, true, true},   {13, 2, 13, true, false}, {5, 3, 9, true, true},
    {4, 6, 7, false, true},
};

TEST(ComplexFft, MatchesDirectSums) {
    ufn::Host h;
    uint32_t seed = 1;
    for (const Shape& s : kShapes)
        for (int direction : {+1, -1}) {
            const Grid x = random_grid(s.rows, s.cols, s.with_re, s.with_im, seed++);
            const Anyval* arg = host_matrix(h, x, s.ld, s.with_re, s.with_im);
            SCOPED_TRACE(testing::Message() << s.rows << "x" << s.cols << " ld " << s.ld << " re "
                                            << s.with_re << " im " << s.with_im << " direction "
                                            << direction);
            expect_close(transform(h, arg, direction), direct_dft(x, direction), "transform");
        }
}

// Data with the conjugate symmetry X(r, c) = conj X(-r, -c), as the
// spectrum of real data has it, transforms to real values: the result
// matches the direct sums, and its imaginary array is exactly zero.
TEST(ComplexFft, ConjugateSymmetricDataGivesARealResult) {
    ufn::Host h;
    const Shape shapes[] = {{1, 1, 1, true, true},  {2, 1, 2, true, true},  {9, 1, 9, true, true},
                            {16, 1, 20, true, true}, {6, 4, 6, true, true}, {7, 5, 9, true, true},
                            {8, 3, 8, true, true},   {5, 2, 5, true, true}};
    uint32_t seed = 300;
    for (const Shape& s : shapes) {
        Grid x = random_grid(s.rows, s.cols, true, true, seed++);
        for (int c = 0; c < s.cols; ++c)
            for (int r = 0; r < s.rows; ++r) {
                const int rm = (s.rows - r) % s.rows, cm = (s.cols - c) % s.cols;
                cplx& z = x.v[size_t(c) * s.rows + r];
                if (rm == r && cm == c) z = z.real();
                else if (size_t(cm) * s.rows + rm < size_t(c) * s.rows + r) z = std::conj(x.at(rm, cm));
            }
        const Anyval* arg = host_matrix(h, x, s.ld, true, true);
        for (int direction : {+1, -1}) {
            SCOPED_TRACE(testing::Message() << s.rows << "x" << s.cols << " direction " << direction);
            const Grid y = transform(h, arg, direction);
            expect_close(y, direct_dft(x, direction), "transform");
            for (const cplx& z : y.v) ASSERT_EQ(z.imag(), 0.0);
        }
    }
}

// Real data held with an imaginary array of zeros (of either sign) is
// transformed like real data without one.
TEST(ComplexFft, ZeroImaginaryArrayActsAsNone) {
    ufn::Host h;
    Grid x = random_grid(12, 3, true, false, 7);
    for (size_t i = 0; i < x.v.size(); i += 2) x.v[i] = cplx(x.v[i].real(), -0.0);
    for (int direction : {+1, -1}) {
        const Grid with = transform(h, host_matrix(h, x, 12, true, true), direction);
        const Grid without = transform(h, host_matrix(h, x, 12, true, false), direction);
        for (size_t i = 0; i < x.v.size(); ++i) ASSERT_EQ(with.v[i], without.v[i]) << i;
        expect_close(with, direct_dft(x, direction), "transform");
    }
}

TEST(ComplexFft, ExponentSignFollowsDirection) {
    // x[j] = exp(2 pi i j m / N): direction -1 gathers it into bin m and
    // direction +1 into bin N - m, each with height sqrt(N).
    const int N = 8, m = 3;
    Grid x{N, 1, std::vector<cplx>(N)};
    for (int j = 0; j < N; ++j) x.v[j] = std::polar(1.0, double(kTwoPi) * j * m / N);
    ufn::Host h;
    const Anyval* arg = host_matrix(h, x, N, true, true);
    for (int direction : {-1, +1}) {
        Grid want{N, 1, std::vector<cplx>(N)};
        want.v[direction < 0 ? m : N - m] = std::sqrt(double(N));
        expect_close(transform(h, arg, direction), want, direction < 0 ? "direction -1" : "direction +1");
    }
}

TEST(ComplexFft, InverseUndoesForward) {
    ufn::Host h;
    const Shape shapes[] = {{1, 1, 1, true, true}, {97, 1, 97, true, true}, {256, 1, 256, true, false},
                            {12, 9, 12, true, true}, {31, 4, 40, true, true}};
    uint32_t seed = 100;
    for (const Shape& s : shapes) {
        const Grid x = random_grid(s.rows, s.cols, s.with_re, s.with_im, seed++);
        const Anyval* arg = host_matrix(h, x, s.ld, s.with_re, s.with_im);
        for (int direction : {+1, -1}) {
            const Grid y = transform(h, arg, direction);
            const Anyval* back = host_matrix(h, y, s.rows, true, true);
            expect_close(transform(h, back, -direction), x, "round trip");
        }
    }
}

TEST(ComplexFft, ManyLengthsStayCorrectAsPlansAreReplaced) {
    // More distinct shapes than the plan cache keeps, then the first again.
    ufn::Host h;
    const Grid first = random_grid(24, 1, true, true, 7);
    const Anyval* first_arg = host_matrix(h, first, 24, true, true);
    expect_close(transform(h, first_arg, 1), direct_dft(first, 1), "first");
    for (int n = 25; n < 75; ++n) {
        const Grid x = random_grid(n, n % 3 == 0 ? 2 : 1, true, true, uint32_t(n));
        const Anyval* arg = host_matrix(h, x, n, true, true);
        expect_close(transform(h, arg, n % 2 ? 1 : -1), direct_dft(x, n % 2 ? 1 : -1), "length");
    }
    expect_close(transform(h, first_arg, 1), direct_dft(first, 1), "first again");
}

TEST(ComplexFft, RaisesNoFloatingPointFlagsOnFiniteData) {
    ufn::Host h;
    // Fresh shapes (planning included), and data whose transform is
    // representable although the unscaled sums are not.
    const double big = 8e307;
    const struct {
        int rows, cols;
        std::vector<double> re;
    } cases[] = {
        {1009, 1, std::vector<double>(1009, 0.25)},
        {11, 17, std::vector<double>(11 * 17, -0.5)},
        {4, 1, {big, big, big, big}},
        {2, 2, {big, big, big, big}},
        {4, 1, {big, -big, big, -big}},
    };
    for (const auto& c : cases) {
        const Anyval* arg = h.matrix(c.rows, c.cols, c.re);
        for (int direction : {+1, -1}) {
            std::feclearexcept(FE_ALL_EXCEPT);
            h.begin();
            Anyval* v = complex_fft(h.context(), as_matrix(arg), direction, 1);
            const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
            EXPECT_EQ(raised, 0) << c.rows << "x" << c.cols << " direction " << direction;
            ASSERT_EQ(v->tag, TAG_MATRIX);
            for (uint32_t i = 0; i < uint32_t(c.rows * c.cols); ++i)
                ASSERT_TRUE(std::isfinite(as_matrix(v)->re[i]) && std::isfinite(as_matrix(v)->im[i]));
            h.context()->services->releaseValue(&v);
            EXPECT_EQ(h.finish(nullptr).leaked, 0);
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ComplexFft, EmptyMatrixGivesEmptyResult) {
    ufn::Host h;
    const int shapes[][2] = {{0, 0}, {0, 4}, {5, 0}};
    for (const auto& s : shapes) {
        const Anyval* arg = h.matrix(s[0], s[1], {});
        h.begin();
        Anyval* v = complex_fft(h.context(), as_matrix(arg), 1, 1);
        ASSERT_EQ(v->tag, TAG_MATRIX);
        EXPECT_NE(v, arg);
        EXPECT_EQ(as_matrix(v)->rows, s[0]);
        EXPECT_EQ(as_matrix(v)->cols, s[1]);
        EXPECT_EQ(as_matrix(v)->re, nullptr);
        EXPECT_EQ(as_matrix(v)->im, nullptr);
        EXPECT_EQ(as_matrix(v)->size, 0u);
        h.context()->services->releaseValue(&v);
        EXPECT_EQ(h.finish(nullptr).leaked, 0);
    }
}

TEST(ComplexFft, ResultIsAFreshTemporaryAndTheArgumentIsUntouched) {
    ufn::Host h;
    const Grid x = random_grid(9, 2, true, true, 5);
    const Anyval* arg = host_matrix(h, x, 9, true, true);
    h.begin();
    Anyval* v = complex_fft(h.context(), as_matrix(arg), -1, 1);
    ASSERT_EQ(v->tag, TAG_MATRIX);
    EXPECT_NE(as_matrix(v)->re, as_matrix(arg)->re);
    // Not released: the host counts it as left behind.
    EXPECT_EQ(h.finish(nullptr).leaked, 1);
    const Grid after = read_result(arg);
    for (size_t i = 0; i < x.v.size(); ++i) ASSERT_EQ(after.v[i], x.v[i]);
}

TEST(ComplexFft, OutOfMemoryForEachArray) {
    ufn::Host h;
    const Anyval* arg = h.matrix(8, 1, std::vector<double>(8, 1.0));
    for (int k : {1, 2}) {
        h.begin();
        kt::fail_new_at(k);
        Anyval* v = complex_fft(h.context(), as_matrix(arg), 1, 1);
        kt::fail_new_at(0);
        EXPECT_STREQ(ufn::error_message(v), "out of memory") << "allocation " << k;
        EXPECT_EQ(ufn::error_arg(v), 0);
        EXPECT_EQ(h.finish(v).leaked, 0);
    }
}

TEST(ComplexFft, RefusesWhatIsNotAPlainMatrix) {
    ufn::Host h;
    const std::vector<double> six(6, 1.0);
    const struct {
        const Anyval* arg;
        int direction;
        int message;
    } cases[] = {
        {h.matrix(3, 2, six, {}, -1, MATRIX_NESTED), 1, 19},
        {h.scalar(1.0), 1, 18},
        {h.matrix(3, 2, six), 0, 2},
        {h.matrix(3, 2, six), 2, 2},
    };
    for (const auto& c : cases) {
        h.begin();
        Anyval* v = complex_fft(h.context(), as_matrix(c.arg), c.direction, 1);
        EXPECT_STREQ(ufn::error_message(v), kvd_std_error_messages[c.message]);
        EXPECT_EQ(h.finish(v).leaked, 0);
    }
    // Columns that overlap do not form a matrix of the stated shape.
    aMatrix overlapping = *as_matrix(h.matrix(3, 2, six));
    overlapping.ld = 2;
    h.begin();
    Anyval* v = complex_fft(h.context(), &overlapping, 1, 1);
    EXPECT_STREQ(ufn::error_message(v), kvd_std_error_messages[50]);
    EXPECT_EQ(h.finish(v).leaked, 0);
}

}  // namespace
