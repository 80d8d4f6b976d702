// How far the band designs of one polynomial section stay accurate: the
// band-pass and band-stop designs of the Bessel prototype bessel(n, 1)
// against the exact response of the same design. The transformation
// multiplies out one section of order 2n, whose coefficients span many
// orders of magnitude, and double precision loses the pass band from some
// order on.
//
// The exact response needs no multiplied-out polynomial: on the unit
// circle the bilinear substitution gives s = j tan(pi f), the band
// transformation p = (s^2 + T1 T2) / ((T2 - T1) s) (band-stop: its
// reciprocal), and the design answers d_0 / theta_n(p), evaluated in
// quadruple precision (__float128). The same design carried out by the
// pack's formulas in quadruple precision agrees with it at the orders
// measured, which checks the reference.
//
// The test measures the largest order n for which every pass-band gain of
// the pack's design is within 1e-6 of the exact one, and pins it: the
// README names these orders among what the system does not do.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <vector>

#include "tests/support/pack_call.h"

namespace {

using Q = __float128;
// The constants of quadmath.h are literals of a GNU extension.
const Q kPiQ = 4 * atanq(1);
const Q kHalfPowerQ = sqrtq(0.5);

// The edges of the issue that found the limit, in cycles per sample.
constexpr double kF1 = 0.05, kF2 = 0.1;
constexpr double kTolerance = 1e-6;
constexpr int kMaxBesselOrder = 35;

// Largest orders measured (every order up to them within kTolerance).
constexpr int kBandpassAccurateUpTo = 11;
constexpr int kBandstopAccurateUpTo = 5;

Q factorial(int n) {
    Q f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

struct Section {
    std::vector<Q> b, a;   // coefficients of s^k (analogue) or z^-k (digital)
};

// bessel(n, 1): d_k = (2n - k)! / ((n - k)! k! 2^(n - k)) over d_0.
Section bessel(int n) {
    Section s{std::vector<Q>(size_t(n) + 1, 0), std::vector<Q>(size_t(n) + 1, 0)};
    for (int k = 0; k <= n; ++k)
        s.a[size_t(k)] = factorial(2 * n - k) / (factorial(n - k) * factorial(k) * ldexpq(1, n - k));
    s.b[0] = s.a[0];
    return s;
}

// s -> (s^2 + W) / (B s), multiplied through by (B s)^m and B:
//   sum_k c_k B^(m+1-k) s^(m-k) (s^2 + W)^k.
Section bandpass(const Section& s, Q f1, Q f2) {
    const int m = int(s.a.size()) - 1;
    const Q T1 = tanq(kPiQ * f1), T2 = tanq(kPiQ * f2);
    const Q B = T2 - T1, W = T1 * T2;
    Section out{std::vector<Q>(size_t(2 * m) + 1, 0), std::vector<Q>(size_t(2 * m) + 1, 0)};
    for (int k = 0; k <= m; ++k) {
        const Q scale = powq(B, m + 1 - k);
        for (int j = 0; j <= k; ++j) {
            const Q w = factorial(k) / (factorial(j) * factorial(k - j)) * powq(W, j);
            out.b[size_t(m + k - 2 * j)] += w * scale * s.b[size_t(k)];
            out.a[size_t(m + k - 2 * j)] += w * scale * s.a[size_t(k)];
        }
    }
    return out;
}

Section bandstop(Section s, Q f1, Q f2) {
    std::reverse(s.b.begin(), s.b.end());
    std::reverse(s.a.begin(), s.a.end());
    return bandpass(s, f1, f2);
}

// s = (1 - z^-1) / (1 + z^-1), multiplied through by (1 + z^-1)^m, then
// divided by the constant term of the denominator.
Section bilinear(const Section& s) {
    const int m = int(s.a.size()) - 1;
    Section out{std::vector<Q>(size_t(m) + 1, 0), std::vector<Q>(size_t(m) + 1, 0)};
    for (int j = 0; j <= m; ++j) {
        // (1 - z^-1)^j (1 + z^-1)^(m - j), coefficient by coefficient.
        std::vector<Q> p(size_t(m) + 1, 0);
        p[0] = 1;
        for (int t = 0; t < m; ++t) {
            const Q sign = t < j ? -1 : 1;
            for (int i = t + 1; i >= 1; --i) p[size_t(i)] += sign * p[size_t(i) - 1];
        }
        for (int i = 0; i <= m; ++i) {
            out.b[size_t(i)] += p[size_t(i)] * s.b[size_t(j)];
            out.a[size_t(i)] += p[size_t(i)] * s.a[size_t(j)];
        }
    }
    const Q a0 = out.a[0];
    for (Q& x : out.b) x /= a0;
    for (Q& x : out.a) x /= a0;
    return out;
}

// N(z^-1) / D(z^-1) at z^-1 = e^(-j 2 pi f), in quadruple precision.
__complex128 response(const std::vector<Q>& b, const std::vector<Q>& a, double f) {
    __complex128 z;
    __real__ z = cosq(-2 * kPiQ * f);
    __imag__ z = sinq(-2 * kPiQ * f);
    auto horner = [&](const std::vector<Q>& c) {
        __complex128 x = 0;
        for (size_t k = c.size(); k-- > 0;) x = x * z + c[k];
        return x;
    };
    return horner(b) / horner(a);
}

// The exact response of the band design of bessel(n, 1) at f.
__complex128 exact_response(const Section& proto, bool bandstop, double f) {
    const Q T1 = tanq(kPiQ * kF1), T2 = tanq(kPiQ * kF2);
    __complex128 s = 0;
    __imag__ s = tanq(kPiQ * f);
    const __complex128 p = bandstop ? (T2 - T1) * s / (s * s + T1 * T2) : (s * s + T1 * T2) / ((T2 - T1) * s);
    __complex128 theta = 0;
    for (size_t k = proto.a.size(); k-- > 0;) theta = theta * p + proto.a[k];
    return proto.b[0] / theta;
}

// The pack's design of the mode at order n: its column pair, read in
// quadruple precision.
Section pack_design(kt::Pack& p, const char* mode, int n) {
    const kt::Result proto = p.call("bessel", {p.scalar(n), p.scalar(1)});
    const kt::Result r = p.call(mode, {proto.value, p.scalar(kF1), p.scalar(kF2)});
    Section s;
    if (!r.is_matrix()) return s;
    for (int i = 0; i < r.rows(); ++i) {
        s.b.push_back(r.re(i, 0));
        s.a.push_back(r.re(i, 1));
    }
    return s;
}

// The largest distance between the pack's gain and the exact one over the
// pass band: the frequencies of a grid (away from 0 and 0.5, where the
// transformation's s or p is infinite) where the exact gain is at least
// 1/sqrt(2). The pack's coefficients are evaluated in quadruple precision,
// so that the distance is the design's alone.
double passband_distance(const Section& ours, int n, bool bandstop) {
    const Section proto = bessel(n);
    double worst = 0;
    for (int i = 1; i < 100; ++i) {
        const double f = 0.5 * i / 100;
        const __complex128 e = exact_response(proto, bandstop, f);
        if (cabsq(e) < kHalfPowerQ) continue;
        worst = std::max(worst, double(cabsq(response(ours.b, ours.a, f) - e)));
    }
    return worst;
}

// The largest order whose design and every lower one are within the
// tolerance; the distances are printed for the record.
int accurate_up_to(kt::Pack& p, const char* mode) {
    int last = 0;
    bool all = true;
    for (int n = 1; n <= kMaxBesselOrder; ++n) {
        const Section ours = pack_design(p, mode, n);
        if (ours.b.empty()) {
            ADD_FAILURE() << mode << "(bessel(" << n << ", 1), " << kF1 << ", " << kF2 << ") gave no design";
            break;
        }
        const double d = passband_distance(ours, n, std::string(mode) == "iirstop");
        std::printf("%s(bessel(%d, 1), %g, %g): pass-band gain off by %.3g\n", mode, n, kF1, kF2, d);
        all = all && d <= kTolerance;
        if (all) last = n;
    }
    return last;
}

TEST(BandPrecision, BesselBandDesignsAreAccurateUpToAKnownOrder) {
    kt::Pack p;
    EXPECT_EQ(accurate_up_to(p, "iirpass"), kBandpassAccurateUpTo);
    EXPECT_EQ(accurate_up_to(p, "iirstop"), kBandstopAccurateUpTo);
}

// The reference: the pack's formulas carried out in quadruple precision
// give the exact pass-band response, far within the tolerance, up to two
// orders past the limits (higher, quadruple precision runs out as well),
// and the pack's design equals them to double precision at a low order.
TEST(BandPrecision, ReferenceIsTheSameDesign) {
    for (const bool stop : {false, true})
        for (int n = 1; n <= (stop ? kBandstopAccurateUpTo : kBandpassAccurateUpTo) + 2; ++n) {
            const Section proto = bessel(n);
            const Section q = bilinear(stop ? bandstop(proto, kF1, kF2) : bandpass(proto, kF1, kF2));
            for (int i = 1; i < 100; ++i) {
                const double f = 0.5 * i / 100;
                const __complex128 e = exact_response(proto, stop, f);
                if (cabsq(e) < kHalfPowerQ) continue;
                EXPECT_LT(double(cabsq(response(q.b, q.a, f) - e)), 1e-12)
                    << (stop ? "band-stop" : "band-pass") << " of order " << n << " at " << f;
            }
        }
    kt::Pack p;
    const Section exact = bilinear(bandpass(bessel(2), kF1, kF2));
    const Section ours = pack_design(p, "iirpass", 2);
    ASSERT_EQ(ours.b.size(), exact.b.size());
    for (size_t i = 0; i < exact.b.size(); ++i) {
        const double scale = std::max(1.0, std::abs(double(exact.a[i])));
        EXPECT_NEAR(double(ours.b[i]), double(exact.b[i]), 1e-14) << i;
        EXPECT_NEAR(double(ours.a[i]), double(exact.a[i]), 1e-13 * scale) << i;
    }
}

}  // namespace
