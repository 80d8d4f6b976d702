// dht, idht, hilbert, sintr, isintr, costr and icostr: every column against
// direct O(N²) sums in long double (hilbert against the closed form of the
// analytic signal of a sum of cosines), several columns, strided arguments,
// the inverse pairs, the Hilbert pair cos -> sin, the check order of each
// function, the empty and the missing-array inputs, and the release of
// every temporary when an allocation or the host fails.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lcg.h"
#include "tests/support/pack_call.h"

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;
// Agreement with the direct sums and of the round trips, relative to the
// largest magnitude of the expected column.
constexpr double kRelTol = 1e-12;

using Column = std::vector<double>;
using Columns = std::vector<Column>;

Columns random_columns(int rows, int cols, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Columns m(static_cast<size_t>(cols), Column(static_cast<size_t>(rows)));
    for (Column& c : m)
        for (double& v : c) v = u(g);
    return m;
}

// The host matrix of the columns, with ld = rows + gap.
const Anyval* to_host(kt::Pack& p, const Columns& m, int gap = 0) {
    const int rows = m.empty() ? 0 : int(m[0].size()), ld = rows + gap;
    std::vector<double> re(size_t(ld) * m.size(), 99.0);
    for (size_t c = 0; c < m.size(); ++c)
        for (int r = 0; r < rows; ++r) re[c * size_t(ld) + size_t(r)] = m[c][size_t(r)];
    return p.matrix(rows, int(m.size()), re, {}, ld);
}

Columns columns_of(const kt::Result& r) {
    Columns m;
    for (int c = 0; c < r.cols(); ++c) m.push_back(r.re_column(c));
    return m;
}

void expect_close(const Column& got, const std::vector<long double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    long double top = 0;
    for (long double v : want) top = std::max(top, std::fabs(v));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], double(want[i]), double(kRelTol * top) + 1e-300) << what << " row " << i;
}

void expect_close(const Column& got, const Column& want, const std::string& what) {
    expect_close(got, std::vector<long double>(want.begin(), want.end()), what);
}

// The direct sums of each transform of one column x of N rows.
using Direct = std::function<std::vector<long double>(const Column&)>;

std::vector<long double> direct_dht(const Column& x) {
    const size_t N = x.size();
    std::vector<long double> h(N);
    for (size_t k = 0; k < N; ++k) {
        for (size_t m = 0; m < N; ++m) {
            const long double t = 2 * kPi * ((k * m) % N) / N;
            h[k] += x[m] * (std::cos(t) + std::sin(t));
        }
        h[k] /= N;
    }
    return h;
}

// Σ_m x[m] cos(πkm/N) or sin(πkm/N), times scale.
std::vector<long double> direct_sincos(const Column& x, bool sine, long double scale) {
    const size_t N = x.size();
    std::vector<long double> s(N);
    for (size_t k = 0; k < N; ++k) {
        for (size_t m = 0; m < N; ++m) {
            const long double t = kPi * ((k * m) % (2 * N)) / N;
            s[k] += x[m] * (sine ? std::sin(t) : std::cos(t));
        }
        s[k] *= scale;
    }
    return s;
}

class Transforms : public ::testing::Test {
protected:
    kt::Pack p;

    kt::Result call(const std::string& f, const Anyval* m) { return p.call(f, {m}); }
    Columns transform(const std::string& f, const Columns& in, int gap = 0) {
        kt::Result r = call(f, to_host(p, in, gap));
        EXPECT_TRUE(r.is_matrix()) << f << ": " << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.rows(), int(in[0].size()));
        EXPECT_EQ(r.cols(), int(in.size()));
        EXPECT_FALSE(r.has_im()) << f;
        return columns_of(r);
    }
};

const char* const kAll[] = {"dht", "idht", "hilbert", "sintr", "isintr", "costr", "icostr"};
const char* const kSinCos[] = {"sintr", "isintr", "costr", "icostr"};

TEST_F(Transforms, MatchDirectSums) {
    const long double unit = 1.0L;
    const struct {
        const char* f;
        Direct direct;
        bool even_only;
    } cases[] = {
        {"dht", direct_dht, false},
        {"sintr", [&](const Column& x) { return direct_sincos(x, true, unit); }, true},
        {"costr", [&](const Column& x) { return direct_sincos(x, false, unit); }, true},
        {"isintr", [&](const Column& x) { return direct_sincos(x, true, 2.0L / x.size()); }, true},
    };
    for (const auto& c : cases)
        for (int N : {1, 2, 3, 5, 8, 12, 17, 64, 100}) {
            if (c.even_only && N % 2) continue;
            const Columns x = random_columns(N, 3, unsigned(N));
            const Columns y = transform(c.f, x, 3);
            for (size_t col = 0; col < y.size(); ++col)
                expect_close(y[col], c.direct(x[col]),
                             std::string(c.f) + " N=" + std::to_string(N) + " col " + std::to_string(col));
        }
}

// Every real column of N rows is a mean c plus cosines a_k cos(θ_k(m)),
// θ_k(m) = 2πkm/N + φ_k, for 1 <= k < N/2, plus for an even N the
// alternating b (-1)^m. Its analytic signal is c + Σ a_k e^(iθ_k(m)) (the
// alternating term, whose bin is its own mirror, has no quadrature part), so
// hilbert, which keeps the mean, gives c + Σ a_k sin(θ_k(m)). Columns with
// every k present, random amplitudes and phases.
TEST_F(Transforms, HilbertOfASumOfCosinesIsItsSumOfSines) {
    kt::Lcg g(41);
    for (int N : {1, 2, 3, 5, 8, 12, 17, 64, 100}) {
        const size_t n = static_cast<size_t>(N);
        Columns x(3, Column(n));
        std::vector<std::vector<long double>> want(3, std::vector<long double>(n));
        for (size_t col = 0; col < 3; ++col) {
            const long double c = g.symmetric(), b = g.symmetric();
            std::vector<long double> xs(n, c), ys(n, c);
            for (size_t k = 1; 2 * k < n; ++k) {
                const long double a = g.symmetric(), phase = kPi * g.symmetric();
                for (size_t m = 0; m < n; ++m) {
                    const long double t = 2 * kPi * ((k * m) % n) / N + phase;
                    xs[m] += a * std::cos(t);
                    ys[m] += a * std::sin(t);
                }
            }
            if (N % 2 == 0)
                for (size_t m = 0; m < n; ++m) xs[m] += m % 2 ? -b : b;
            for (size_t m = 0; m < n; ++m) x[col][m] = double(xs[m]);
            want[col] = ys;
        }
        const Columns y = transform("hilbert", x, 3);
        for (size_t col = 0; col < y.size(); ++col)
            expect_close(y[col], want[col], "hilbert N=" + std::to_string(N) + " col " + std::to_string(col));
    }
}

TEST_F(Transforms, InversePairsUndoTheForwardTransforms) {
    const struct {
        const char* forward;
        const char* inverse;
        bool even_only;
        bool loses_row0;
    } pairs[] = {
        {"dht", "idht", false, false},
        {"idht", "dht", false, false},
        {"costr", "icostr", true, false},
        {"icostr", "costr", true, false},
        {"sintr", "isintr", true, true},
    };
    for (const auto& pr : pairs)
        for (int N : {1, 2, 4, 6, 7, 16, 30, 256, 1000}) {
            if (pr.even_only && N % 2) continue;
            Columns x = random_columns(N, 2, unsigned(N) + 7);
            const Columns back = transform(pr.inverse, transform(pr.forward, x, 1));
            for (size_t col = 0; col < x.size(); ++col) {
                if (pr.loses_row0) {
                    EXPECT_EQ(back[col][0], 0.0);
                    x[col][0] = 0.0;
                }
                expect_close(back[col], x[col],
                             std::string(pr.inverse) + "(" + pr.forward + ") N=" + std::to_string(N));
            }
        }
}

TEST_F(Transforms, ShortLiteralCases) {
    // dht of one row is the row; idht([2.5, -1, -0.5, 0]) is [1, 2, 3, 4].
    EXPECT_EQ(transform("dht", {{-3.5}}), Columns{{-3.5}});
    expect_close(transform("idht", {{2.5, -1, -0.5, 0}})[0], Column{1, 2, 3, 4}, "idht");
    // Row 0 of every sine transform is 0, x[0] notwithstanding.
    for (const char* f : {"sintr", "isintr"}) EXPECT_EQ(transform(f, {{5, 1, 2, 3}})[0][0], 0.0) << f;
}

TEST_F(Transforms, HilbertTurnsCosIntoSinAndKeepsTheMean) {
    for (int N : {3, 4, 9, 64, 101}) {
        const size_t n = static_cast<size_t>(N);
        Column cosine(n), sine(n), shifted(n);
        for (int m = 0; m < N; ++m) {
            cosine[size_t(m)] = std::cos(2 * double(kPi) * m / N);
            sine[size_t(m)] = std::sin(2 * double(kPi) * m / N);
            shifted[size_t(m)] = 0.75 + cosine[size_t(m)];
        }
        const Columns y = transform("hilbert", {cosine, Column(size_t(N), -2.5), shifted});
        expect_close(y[0], sine, "hilbert(cos) N=" + std::to_string(N));
        expect_close(y[1], Column(size_t(N), -2.5), "hilbert(const)");
        for (double& v : sine) v += 0.75;
        expect_close(y[2], sine, "hilbert(0.75 + cos)");
    }
}

TEST_F(Transforms, MissingRealArrayGivesZeros) {
    for (const char* f : kAll) {
        kt::Result r = call(f, p.matrix(6, 2, {}, std::vector<double>(12, 0.0)));
        ASSERT_TRUE(r.is_matrix()) << f << ": " << r.message();
        for (int c = 0; c < 2; ++c)
            for (double v : r.re_column(c)) EXPECT_EQ(v, 0.0) << f;
    }
}

// No rows: the Hartley and Hilbert transforms answer the empty result; the
// sine and cosine transforms pass their checks and divide by N = 0.
TEST_F(Transforms, ZeroRows) {
    for (const char* f : {"dht", "idht", "hilbert"}) {
        kt::Result r = call(f, p.matrix(0, 3, {}));
        ASSERT_TRUE(r.is_matrix()) << f << ": " << r.message();
        EXPECT_EQ(r.rows(), 0);
        EXPECT_EQ(r.cols(), 3);
        EXPECT_FALSE(r.has_im());
    }
    for (const char* f : kSinCos) {
        const kt::ErrorRow cases[] = {
            {{p.matrix(0, 2, {})}, "singularity", 0},
            {{p.matrix(0, 0, {})}, "singularity", 0},
        };
        kt::expect_errors(p, f, cases);
    }
}

TEST_F(Transforms, ChecksInOrder) {
    const Anyval* complex = p.matrix(4, 1, {1, 2, 3, 4}, {0, 1, 0, 0});
    const Anyval* nested = p.matrix(4, 1, {1, 2, 3, 4}, {}, -1, 2);
    const Anyval* both = p.matrix(4, 1, {1, 2, 3, 4}, {0, 1, 0, 0}, -1, 2);
    const Anyval* odd = p.matrix(5, 2, std::vector<double>(10, 1.0));
    const Anyval* odd_complex = p.matrix(5, 1, {1, 2, 3, 4, 5}, {1, 0, 0, 0, 0});
    for (const char* f : kAll) {
        const kt::ErrorRow cases[] = {
            {{p.scalar(1)}, "must be array", 1},
            {{p.string("x")}, "must be array", 1},
            {{p.other(8)}, "must be array", 1},
            {{p.other(4)}, "illegal context", 1},
            {{p.other(16)}, "illegal context", 1},
            {{complex}, "must be real", 1},
            {{nested}, "may not be nested", 1},
            // costr tests nesting first; the others realness.
            {{both}, f == std::string("costr") ? "may not be nested" : "must be real", 1},
        };
        kt::expect_errors(p, f, cases);
    }
    const Anyval* too_long = p.matrix(4000002, 1, {});
    for (const char* f : kSinCos) {
        const kt::ErrorRow cases[] = {
            {{odd}, "length must be even", 1},
            // Nesting before the length, and the length before the size.
            {{p.matrix(5, 1, {1, 2, 3, 4, 5}, {}, -1, 2)}, "may not be nested", 1},
            {{p.matrix(4000001, 1, {})}, "length must be even", 1},
            {{too_long}, "size too large", 1},
            // Realness before the length.
            {{odd_complex}, "must be real", 1},
        };
        kt::expect_errors(p, f, cases);
    }
    // An odd length is no error of the Hartley and Hilbert transforms.
    for (const char* f : {"dht", "idht", "hilbert"}) EXPECT_TRUE(call(f, odd).is_matrix()) << f;
}

// Every allocation in turn fails: the pack's own arrays answer the plain
// out-of-memory value, the Fourier library's its error value, which the
// call returns unchanged; nothing is left unreleased.
TEST_F(Transforms, OutOfMemory) {
    const Anyval* x = to_host(p, random_columns(6, 2, 3), 2);
    for (const char* f : kAll) kt::oom_sweep(p, f, {x}, /*std46=*/true);
}

// Each aMatrix::mk of the call in turn throws (the result, the working
// columns, every Fourier result): the call answers the host's error and
// the per-call check finds nothing unreleased. Two columns: the result,
// the working columns and the transforms of both columns.
TEST_F(Transforms, HostFailureAtEveryMatrixReleasesAll) {
    const Anyval* x = to_host(p, random_columns(6, 2, 5));
    const struct {
        const char* f;
        int matrices;
    } cases[] = {{"dht", 4}, {"idht", 4}, {"hilbert", 7}, {"sintr", 4}, {"icostr", 4}};
    for (const auto& c : cases) {
        int k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 50) << c.f;
            p.host.inject_mk(k, ufn::Inject::ThrowText);
            kt::Result r = call(c.f, x);
            p.host.inject_mk(0, ufn::Inject::None);
            if (!r.is_error()) break;
            EXPECT_EQ(r.message(), "host failure") << c.f << " at mk " << k;
        }
        EXPECT_EQ(k, c.matrices + 1) << c.f;
    }
}

}  // namespace
