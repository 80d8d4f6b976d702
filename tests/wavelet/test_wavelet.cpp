// dwavelet, idwavelet and walsh: literal Daubechies-4 cases, the inverse
// pair in both orders and the energy the orthogonal transform keeps (many
// lengths, several strided columns), the Walsh functions' values and their
// orthogonality, the check order of each function and the allocation
// failure sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

// Calls dwavelet, idwavelet and walsh by name through the fixture's pack and compares the answers
// with fixed values or with properties that an orthogonal transform must have. Each test builds
// its arguments from that pack, and the fixture's helpers check the shape of the answer or the
// error it carries. The literal cases pin the order and sign of the outputs, which a round trip
// can't show because two matching mistakes would cancel there.
constexpr double C0 = 0.482962913144534, C1 = 0.836516303737808, C2 = 0.224143868042013,
                 C3 = -0.12940952255126;

class Wavelet : public ::testing::Test {
protected:
    kt::Pack p;

    std::vector<double> column(const std::string& f, const std::vector<const Anyval*>& args) {
        kt::Result r = p.call(f, args);
        EXPECT_TRUE(r.is_matrix()) << f << ": " << r.message();
        if (!r.is_matrix()) return {};
        EXPECT_EQ(r.cols(), 1);
        EXPECT_FALSE(r.has_im());
        return r.re_column();
    }
};

TEST_F(Wavelet, LiteralCases) {
    // With x[0] = 1 alone, each output is a single coefficient, so exact equality can be asked.
    // The first two are smooth values, where x[0] meets C0 and then, wrapped around the end, C2;
    // the last two are details.
    EXPECT_EQ(column("dwavelet", {p.column({1, 0, 0, 0})}), (std::vector<double>{C0, C2, C3, C1}));
    // Each level multiplies the smooth part by C0 + C1 + C2 + C3 = √2.
    const std::vector<double> ones = column("dwavelet", {p.column(std::vector<double>(8, 1.0))});
    // A 1 becomes √2 going from 8 to 4 smooth values and 2 going from 4 to 2, where the transform
    // ends. The details vanish because C3 - C2 + C1 - C0 = 0.
    const double want[] = {2, 2, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(ones[size_t(i)], want[i], 1e-14) << i;
    // The inverse of the coarsest smooth unit vector is the column the
    // forward transform maps there.
    const std::vector<double> back = column("idwavelet", {p.column({C0, C2, C3, C1})});
    const double unit[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[size_t(i)], unit[i], 1e-15) << i;
}

TEST_F(Wavelet, InversePairsAndEnergy) {
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int N = 4; N <= 4096; N *= 2) {
        const int J = 3, ld = N + 1;
        // Each column is followed by one unused row holding 5.0. The samples are no larger than 1
        // in size, so stepping between columns by N instead of ld would spoil the round trip
        // visibly.
        std::vector<double> x(size_t(ld) * J, 5.0);
        for (int j = 0; j < J; ++j)
            for (int n = 0; n < N; ++n) x[size_t(j * ld + n)] = u(g);
        const Anyval* arg = p.matrix(N, J, x, {}, ld);
        for (const char* f : {"dwavelet", "idwavelet"}) {
            const std::string other = f == std::string("dwavelet") ? "idwavelet" : "dwavelet";
            kt::Result y = p.call(f, {arg});
            ASSERT_TRUE(y.is_matrix()) << y.message();
            ASSERT_EQ(y.rows(), N);
            ASSERT_EQ(y.cols(), J);
            std::vector<double> ycols;
            for (int j = 0; j < J; ++j)
                for (double v : y.re_column(j)) ycols.push_back(v);
            kt::Result back = p.call(other, {p.matrix(N, J, ycols)});
            ASSERT_TRUE(back.is_matrix()) << back.message();
            for (int j = 0; j < J; ++j) {
                // The energies are summed in long double so that their own rounding stays well
                // below the 1e-13 allowed for the ratio.
                long double ex = 0, ey = 0;
                for (int n = 0; n < N; ++n) {
                    const double xn = x[size_t(j * ld + n)];
                    EXPECT_NEAR(back.re(n, j), xn, 1e-13) << other << "(" << f << ") N=" << N;
                    ex += (long double)xn * xn;
                    ey += (long double)ycols[size_t(j * N + n)] * ycols[size_t(j * N + n)];
                }
                EXPECT_NEAR(double(ey / ex), 1.0, 1e-13) << f << " N=" << N;
            }
        }
    }
}

TEST_F(Wavelet, WaveletChecks) {
    for (const char* f : {"dwavelet", "idwavelet"}) {
        std::vector<kt::ErrorRow> cases = {
            {{p.scalar(1)}, "must be array", 1},
            {{p.other(4)}, "illegal context", 1},
            // Realness, then nesting, then the length.
            {{p.matrix(3, 1, {1, 2, 3}, {0, 1, 0}, -1, 2)}, "must be real", 1},
            {{p.matrix(3, 1, {1, 2, 3}, {}, -1, 2)}, "may not be nested", 1},
        };
        for (int rows : {0, 1, 2, 3, 6, 12})
            cases.push_back({{p.matrix(rows, 1, std::vector<double>(size_t(rows), 1.0))},
                             "length must be power of 2, at least 4", 1});
        kt::expect_errors(p, f, cases);
        // A missing real array reads as zeros; an all-zero imaginary one is real.
        kt::Result r = p.call(f, {p.matrix(4, 2, {}, std::vector<double>(8, 0.0))});
        ASSERT_TRUE(r.is_matrix()) << r.message();
        for (int j = 0; j < 2; ++j)
            for (double v : r.re_column(j)) EXPECT_EQ(v, 0.0);
        kt::oom_sweep(p, f, {p.matrix(8, 2, std::vector<double>(16, 0.5))});
    }
}

// Bit b of k is paired with bit n - 1 - b of the index i, and each pair with both bits set flips
// the sign. For n = 3, k = 1 the pair uses bit 2 of i, so values 4 to 7 are -1. For k = 6 it uses
// bits 1 and 0 of i, so i = 3 is flipped twice and is 1 again.
TEST_F(Wavelet, WalshValues) {
    const struct {
        int n, k;
        std::vector<double> want;
    } cases[] = {
        {0, 0, {1}},
        {1, 1, {1, -1}},
        {2, 0, {1, 1, 1, 1}},
        {2, 1, {1, 1, -1, -1}},
        {2, 2, {1, -1, 1, -1}},
        {2, 3, {1, -1, -1, 1}},
        {3, 1, {1, 1, 1, 1, -1, -1, -1, -1}},
        {3, 6, {1, -1, -1, 1, 1, -1, -1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column("walsh", {p.scalar(c.n), p.scalar(c.k)}), c.want) << c.n << ", " << c.k;
    // The 2^n functions of one size are orthogonal: Σ_i w_j[i] w_k[i] = N δ_jk.
    const int n = 5, N = 32;
    std::vector<std::vector<double>> w;
    for (int k = 0; k < N; ++k) w.push_back(column("walsh", {p.scalar(n), p.scalar(k)}));
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) {
            double s = 0;
            for (int i = 0; i < N; ++i) s += w[size_t(j)][size_t(i)] * w[size_t(k)][size_t(i)];
            EXPECT_EQ(s, j == k ? N : 0) << j << ", " << k;
        }
    const std::vector<double> big = column("walsh", {p.scalar(12), p.scalar(4095)});
    ASSERT_EQ(big.size(), 4096u);
    // Index 2^12 - 1 alternates in pairs of bits: (-1)^popcount(i).
    for (int i = 0; i < 4096; ++i) EXPECT_EQ(big[size_t(i)], __builtin_popcount(unsigned(i)) % 2 ? -1.0 : 1.0);
}

TEST_F(Wavelet, WalshChecks) {
    auto s = [&](double re, double im = 0) { return p.scalar(re, im); };
    const kt::ErrorRow cases[] = {
        {{p.column({1}), s(0)}, "non-scalar value", 1},
        {{s(2), p.other(16)}, "illegal context", 2},
        {{s(2.5, 1), s(1, 1)}, "must be real", 1},
        {{s(2.5), s(1, 1)}, "must be real", 2},
        {{s(2.5), s(1.5)}, "must be integer", 1},
        {{s(-1), s(1.5)}, "must be integer", 2},
        {{s(-1), s(-1)}, "invalid argument", 1},
        {{s(13), s(0)}, "invalid argument", 1},
        {{s(13), s(-1)}, "invalid argument", 1},   // the length before the index
        {{s(2), s(-1)}, "wrong index for given size", 2},
        {{s(2), s(4)}, "wrong index for given size", 2},
        {{s(0), s(1)}, "wrong index for given size", 2},
        {{s(2), s(1e300)}, "wrong index for given size", 2},
    };
    kt::expect_errors(p, "walsh", cases);
    kt::oom_sweep(p, "walsh", {s(3), s(5)});
}

}  // namespace
