// burg, yulew, lcorr and plcorr: the literal cases, each estimator against
// an independent computation in long double (Yule-Walker and the partial
// autocorrelation by solving their Toeplitz systems outright, Burg with its
// prediction errors formed afresh from the coefficients at every stage),
// the invariances of the normalised correlation, the check order, the
// faults of zero powers and constant vectors, and the out-of-memory sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

using Vec = std::vector<double>;
using LVec = std::vector<long double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A stable AR(2) process driven by uniform noise.
Vec ar2_signal(int n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Vec x(static_cast<size_t>(n));
    double x1 = 0, x2 = 0;
    for (double& v : x) {
        v = 1.2 * x1 - 0.6 * x2 + u(g);
        x2 = x1;
        x1 = v;
    }
    return x;
}

// Solves the m x m system T a = rhs, T[i][j] = t[|i - j|], by Gaussian
// elimination with partial pivoting.
LVec solve_toeplitz(const LVec& t, const LVec& rhs) {
    const size_t m = rhs.size();
    std::vector<LVec> a(m, LVec(m + 1));
    for (size_t i = 0; i < m; ++i) {
        for (size_t j = 0; j < m; ++j) a[i][j] = t[i > j ? i - j : j - i];
        a[i][m] = rhs[i];
    }
    for (size_t c = 0; c < m; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < m; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
        std::swap(a[c], a[piv]);
        for (size_t r = c + 1; r < m; ++r) {
            const long double f = a[r][c] / a[c][c];
            for (size_t j = c; j <= m; ++j) a[r][j] -= f * a[c][j];
        }
    }
    LVec x(m);
    for (size_t i = m; i-- > 0;) {
        long double s = a[i][m];
        for (size_t j = i + 1; j < m; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

// Yule-Walker: R a = -r[1..P] on the biased autocorrelation; [1, a].
LVec yule_walker(const Vec& x, int p) {
    const size_t n = x.size();
    LVec r(size_t(p) + 1);
    for (int k = 0; k <= p; ++k) {
        for (size_t i = 0; i + k < n; ++i) r[size_t(k)] += (long double)x[i] * x[i + k];
        r[size_t(k)] /= n;
    }
    LVec rhs(r.begin() + 1, r.end());
    for (long double& v : rhs) v = -v;
    LVec a = solve_toeplitz(LVec(r.begin(), r.end() - 1), rhs);
    a.insert(a.begin(), 1.0L);
    return a;
}

// Burg, with the order-(m-1) forward and backward errors formed directly
// from the coefficients c at each stage:
//   f[n] = Σ_i c_i x[n-i],  b[n] = Σ_i c_{m-1-i} x[n-i],
//   k = 2 Σ_{n=m..N-1} f[n] b[n-1] / Σ (f[n]² + b[n-1]²),
//   c' = c - k reverse(c) (one longer).
LVec burg_direct(const Vec& x, int p) {
    const int n = int(x.size());
    LVec c = {1.0L};
    for (int m = 1; m <= p; ++m) {
        auto f = [&](int t) {
            long double s = 0;
            for (int i = 0; i < m; ++i) s += c[size_t(i)] * x[size_t(t - i)];
            return s;
        };
        auto b = [&](int t) {
            long double s = 0;
            for (int i = 0; i < m; ++i) s += c[size_t(m - 1 - i)] * x[size_t(t - i)];
            return s;
        };
        long double num = 0, den = 0;
        for (int t = m; t < n; ++t) {
            const long double ft = f(t), bt = b(t - 1);
            num += ft * bt;
            den += ft * ft + bt * bt;
        }
        const long double k = num == 0 ? 0 : 2 * num / den;
        LVec next(size_t(m) + 1);
        for (int i = 0; i <= m; ++i)
            next[size_t(i)] = (i < m ? c[size_t(i)] : 0) - k * (i > 0 ? c[size_t(m - i)] : 0);
        c = next;
    }
    return c;
}

// Normalised lagged correlation through standardised vectors.
LVec lag_correlation(const Vec& x, const Vec& y) {
    auto standardised = [](const Vec& v) {
        long double mean = 0, ss = 0;
        for (double e : v) mean += e;
        mean /= v.size();
        for (double e : v) ss += (e - mean) * (e - mean);
        LVec z;
        for (double e : v) z.push_back((e - mean) / std::sqrt(ss));
        return z;
    };
    const LVec zx = standardised(x), zy = standardised(y);
    LVec c(x.size());
    for (size_t lag = 0; lag < x.size(); ++lag)
        for (size_t i = 0; i + lag < x.size(); ++i) c[lag] += zx[i] * zy[i + lag];
    return c;
}

// The partial autocorrelation at lag p is the last coefficient of the
// order-p solution of Σ_j φ_j ρ_|i-j| = ρ_i (ρ_0 = 1).
LVec partial_autocorrelation(const Vec& x) {
    const LVec c = lag_correlation(x, x);
    LVec out = {c[0]};
    if (c.size() > 1) out.push_back(c[1]);
    LVec rho = c;
    rho[0] = 1;
    for (size_t p = 2; p < c.size(); ++p) {
        const LVec phi = solve_toeplitz(LVec(rho.begin(), rho.begin() + long(p)),
                                        LVec(rho.begin() + 1, rho.begin() + long(p) + 1));
        out.push_back(phi.back());
    }
    return out;
}

void expect_column(const kt::Result& r, const LVec& want, double tol, const std::string& what) {
    ASSERT_TRUE(r.is_matrix()) << what << ": " << r.message();
    ASSERT_EQ(size_t(r.rows()), want.size()) << what;
    ASSERT_EQ(r.cols(), 1) << what;
    EXPECT_FALSE(r.has_im()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(r.re(int(i)), double(want[i]), tol) << what << ", row " << i;
}

class Autoregressive : public ::testing::Test {
protected:
    kt::Pack p;
};

TEST_F(Autoregressive, LiteralCases) {
    struct Case {
        const char* name;
        Vec x;
        double order;   // NaN: lcorr and plcorr
        LVec want;
    } cases[] = {
        // First stage k = -1, after which both errors vanish and k = 0.
        {"burg", {1, -1, 1, -1, 1}, 2, {1, 1, 0}},
        {"burg", {0, 0, 0, 0}, 3, {1, 0, 0, 0}},
        // r = [1, -0.75, 0.5].
        {"yulew", {1, -1, 1, -1}, 2, {1, 6.0L / 7, 1.0L / 7}},
        {"plcorr", {1, 2, 3, 4}, kNaN, {1, 0.25, -29.0L / 75, -187.0L / 598}},
        {"plcorr", {1, 2}, kNaN, {1, -0.5}},
    };
    for (const Case& k : cases) {
        std::vector<const Anyval*> args = {p.column(k.x)};
        if (!std::isnan(k.order)) args.push_back(p.scalar(k.order));
        expect_column(p.call(k.name, args), k.want, 1e-15, k.name);
    }
    expect_column(p.call("lcorr", {p.column({1, 2, 3, 4}), p.column({1, 2, 3, 4})}), {1, 0.25, -0.3, -0.45},
                  1e-15, "lcorr ramp");
    expect_column(p.call("lcorr", {p.column({1, 2, 3, 4}), p.column({4, 3, 2, 1})}), {-1, -0.25, 0.3, 0.45},
                  1e-15, "lcorr reversed ramp");
}

TEST_F(Autoregressive, EstimatorsMatchIndependentForms) {
    for (auto [n, order] : {std::pair{5, 4}, {40, 2}, {200, 6}, {1000, 12}}) {
        const Vec x = ar2_signal(n, unsigned(n));
        const std::string what = std::to_string(n) + ", order " + std::to_string(order);
        expect_column(p.call("yulew", {p.column(x), p.scalar(order)}), yule_walker(x, order), 1e-11,
                      "yulew " + what);
        expect_column(p.call("burg", {p.column(x), p.scalar(order)}), burg_direct(x, order), 1e-11,
                      "burg " + what);
    }
    // On a long AR(2) record both find the model's own coefficients.
    const Vec x = ar2_signal(20000, 3);
    for (const char* name : {"burg", "yulew"}) {
        kt::Result r = p.call(name, {p.column(x), p.scalar(2)});
        ASSERT_TRUE(r.is_matrix());
        EXPECT_NEAR(r.re(1), -1.2, 0.03) << name;
        EXPECT_NEAR(r.re(2), 0.6, 0.03) << name;
    }
}

TEST_F(Autoregressive, CorrelationsMatchIndependentForms) {
    std::mt19937 g(21);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n : {3, 8, 64}) {
        Vec x(static_cast<size_t>(n)), y(x.size()), z(x.size());
        for (size_t i = 0; i < x.size(); ++i) x[i] = u(g), y[i] = u(g), z[i] = 3 - 2.5 * x[i];
        const std::string what = std::to_string(n);
        expect_column(p.call("lcorr", {p.column(x), p.column(y)}), lag_correlation(x, y), 1e-14,
                      "lcorr " + what);
        // An affine map of x correlates with x as x with itself, the sign
        // following the scale's.
        LVec self = lag_correlation(x, x);
        for (long double& v : self) v = -v;
        expect_column(p.call("lcorr", {p.column(x), p.column(z)}), self, 1e-14, "lcorr affine " + what);
        expect_column(p.call("plcorr", {p.column(x)}), partial_autocorrelation(x), 1e-12, "plcorr " + what);
    }
}

TEST_F(Autoregressive, ChecksInOrder) {
    const Anyval* x = p.column({1, 2, 3, 4, 5});
    const Anyval* complex = p.matrix(5, 1, {1, 2, 3, 4, 5}, {0, 1, 0, 0, 0});
    const Anyval* nested = p.matrix(5, 1, {1, 2, 3, 4, 5}, {}, -1, MATRIX_NESTED);
    const Anyval* no_real = p.matrix(5, 1, {});
    const kt::ErrorCase cases[] = {
        {"burg", {p.row({1, 2, 3, 4, 5}), p.scalar(2)}, "must be vector", 1},
        {"burg", {p.other(16), p.scalar(2)}, "illegal context", 1},
        {"yulew", {x, x}, "non-scalar value", 2},
        {"yulew", {x, p.other(4)}, "illegal context", 2},
        {"burg", {complex, p.scalar(2, 1)}, "must be real", 1},
        {"yulew", {nested, p.scalar(2, 1)}, "must be real", 2},
        {"burg", {nested, p.scalar(2.5)}, "may not be nested", 1},
        {"yulew", {x, p.scalar(2.5)}, "must be integer", 2},
        {"burg", {x, p.scalar(1)}, "invalid order", 2},
        {"yulew", {x, p.scalar(-3)}, "invalid order", 2},
        {"burg", {x, p.scalar(5)}, "invalid order", 2},
        {"yulew", {x, p.scalar(1e300)}, "invalid order", 2},
        {"burg", {no_real, p.scalar(6)}, "invalid order", 2},
        {"burg", {no_real, p.scalar(2)}, "null pointer", 1},
        {"yulew", {no_real, p.scalar(2)}, "must be real", 1},
        {"yulew", {x, p.scalar(2, kNaN)}, "floating point error", 0},
        // r[0] = 0: E[0] = 0 and the first division is 0/0.
        {"yulew", {p.column({0, 0, 0, 0}), p.scalar(2)}, "floating point error", 0},
        {"lcorr", {p.row({1, 2, 3, 4}), x}, "must be vector", 1},
        {"lcorr", {x, p.string("y")}, "must be vector", 2},
        {"plcorr", {p.other(4)}, "illegal context", 1},
        {"lcorr", {nested, complex}, "must be real", 2},
        {"lcorr", {complex, complex}, "must be real", 1},
        {"lcorr", {x, nested}, "may not be nested", 2},
        {"plcorr", {nested}, "may not be nested", 1},
        {"lcorr", {p.column({1, 2, 3, 4}), x}, "array size mismatch", 2},
        // Constant vectors, one sample or none: the deviations' sums are 0.
        {"lcorr", {x, p.column({2, 2, 2, 2, 2})}, "floating point error", 0},
        {"plcorr", {p.column({7, 7, 7})}, "floating point error", 0},
        {"plcorr", {no_real}, "floating point error", 0},
        {"plcorr", {p.column({3})}, "floating point error", 0},
        // No samples: the means are 0/0, though no loop reads them (also
        // when the arrays exist and hold words beyond the rows).
        {"lcorr", {p.matrix(0, 1, {}), p.matrix(0, 1, {})}, "floating point error", 0},
        {"plcorr", {p.matrix(0, 1, {})}, "floating point error", 0},
        {"lcorr", {p.matrix(0, 1, {1, 2}, {}, 2), p.matrix(0, 1, {3, 4}, {}, 2)}, "floating point error", 0},
        {"plcorr", {p.matrix(0, 1, {5, 5}, {}, 2)}, "floating point error", 0},
        // Two arguments bad at once: the earlier of two neighbouring checks answers.
        {"burg", {p.row({1, 2, 3, 4, 5}), x}, "must be vector", 1},
        {"lcorr", {p.row({1, 2, 3, 4}), p.string("y")}, "must be vector", 1},
        {"lcorr", {nested, nested}, "may not be nested", 1},
    };
    kt::expect_errors(p, cases);
    // Order N - 1 is the highest accepted.
    kt::Result r = p.call("burg", {x, p.scalar(4)});
    ASSERT_TRUE(r.is_matrix()) << r.message();
    EXPECT_EQ(r.rows(), 5);
}

TEST_F(Autoregressive, OutOfMemory) {
    const Anyval* x = p.column({0.3, -1.2, 2.0, 0.7, -0.4, 1.1, -2.3, 0.9});
    kt::oom_sweep(p, "burg", {x, p.scalar(3)});
    kt::oom_sweep(p, "yulew", {x, p.scalar(3)});
    kt::oom_sweep(p, "lcorr", {x, p.column({1, 2, 3, 4, 5, 6, 7, 9})});
    kt::oom_sweep(p, "plcorr", {x});
}

}  // namespace
