// chirpz(M, f1, f2, df): the DTFT of every column at the K frequencies
// f1 + k df below f2 (cycles per sample), by Bluestein's chirp-z method
// (Bluestein 1970; Rabiner, Schafer and Rader 1969). With kn = (k² + n² -
// (k - n)²)/2 and w2 = -π df,
//   X[k] = e^(i k² w2) Σ_n (x[n] e^(i n w1) e^(i n² w2)) e^(-i (k-n)² w2),
// w1 = -2π f1: the weighted column circularly convolved with the conjugate
// chirp over L = N + K points through three unitary DFTs of the host.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "functions/transforms/transform_columns.h"
#include "numeric/columns.h"
#include "numeric/constants.h"
#include "numeric/cplx.h"
#include "pack/checks.h"
#include "pack/convert.h"
#include "pack/entry.h"

namespace pack {
namespace {

// Two frequencies closer than one unit in the last place of 1.0 are one.
constexpr double kMinBand = 2.220446049250313e-16;
// A quotient short of an integer by no more than this counts as that integer.
constexpr double kWholeStepSlack = 1e-14;

// e^(iθ) of an angle formed in extended precision. θ is reduced modulo 2π
// first, in extended precision, with 2π split into a part of 24 bits (so
// that j·hi is exact for |j| < 2^40) and the rest; cos and sin of the
// reduced angle, below 2π in magnitude, are then taken in double precision.
// The chirp angles n² w2 grow to 10^5 rad and more, where rounding θ to a
// double first would cost 10^-11 of phase. With n <= 2^31 and |w2| <= π/2
// every angle of a call is below 2^63 rad, so j fits an int64_t.
Cplx unit(long double theta) {
    constexpr long double kTwoPiHi = 6.283185482025146484375L;  // 2π rounded to a float
    constexpr long double kTwoPiLo = -1.748455600074497132334409942316e-7L;
    constexpr long double kInvTwoPi = 0.159154943091895335768883763372514362L;
    const long double j = static_cast<long double>(static_cast<int64_t>(theta * kInvTwoPi));
    const double r = double((theta - j * kTwoPiHi) - j * kTwoPiLo);
    return Cplx{std::cos(r), std::sin(r)};
}

// The number of frequencies, in double arithmetic with one rounding per
// operation: d = f2 - f1, q = d / df, K = floor(q + 1/2), one less when K
// lies above q by more than the slack. Steps of 0.001 up to 0.5 so give
// 500 frequencies, where the extended quotient falls 1.04e-14 short of 500.
// A quotient above 8000001, formed in extended precision, is answered first
// (a df such as 5e-324 would overflow the double one); K then exceeds the
// limit anyway.
long double frequency_count(double f1, double f2, double df) {
    const long double qx = (static_cast<long double>(f2) - f1) / df;
    if (qx > static_cast<long double>(kMaxLength + 1)) return qx;
    const double d = double(f2 - f1);
    const double q = double(d / df);
    double K = std::floor(double(q + 0.5));
    if (double(K - q) > kWholeStepSlack) K -= 1.0;
    return K;
}

// The call's tables: the chirp e^(i n² w2) for n <= max(N, K - 1), which
// weights the column, makes the filter (conjugated, wrapped circularly)
// and weights the result, and the rotation e^(i n w1) for n < N.
struct Tables {
    OwnedBuffer<Cplx> chirp;
    OwnedBuffer<Cplx> rotation;
    Tables(int64_t N, int64_t K, long double w1, long double w2)
        : chirp(uint64_t(std::max(N + 1, K))), rotation(uint64_t(N)) {
        if (!chirp || !rotation) return;
        for (int64_t n = 0, size = std::max(N + 1, K); n < size; ++n)
            chirp[n] = unit(static_cast<long double>(n) * n * w2);
        for (int64_t n = 0; n < N; ++n) rotation[n] = unit(n * w1);
    }
    explicit operator bool() const { return chirp && rotation; }
};

// A[n] = (x[n] e^(i n w1)) e^(i n² w2) for n < N; the rows from N on
// stay zero.
void weight_column(ColumnRef x, int64_t N, const Tables& t, double* re, double* im) {
    for (int64_t n = 0; n < N; ++n) {
        const long double xr = x.re_at(n), xi = x.im_at(n);
        const Cplx a = t.rotation[n], b = t.chirp[n];
        const long double yr = xr * a.re - xi * a.im, yi = xr * a.im + xi * a.re;
        re[n] = double(yr * b.re - yi * b.im);
        im[n] = double(yr * b.im + yi * b.re);
    }
}

// B[n] = conj(chirp[n]) for n < K and conj(chirp[L - n]) for K <= n < L:
// e^(-i n² w2) wrapped circularly.
void chirp_filter(const Tables& t, int64_t K, int64_t L, double* re, double* im) {
    for (int64_t n = 0; n < L; ++n) {
        const Cplx b = t.chirp[n < K ? n : L - n];
        re[n] = b.re;
        im[n] = -b.im;
    }
}

// P[n] := P[n] FB[n] (complex products).
void multiply_into(double* pr, double* pi, ColumnRef fb, int64_t L) {
    for (int64_t n = 0; n < L; ++n) {
        const long double ar = pr[n], ai = pi[n], br = fb.re_at(n), bi = fb.im_at(n);
        pr[n] = double(ar * br - ai * bi);
        pi[n] = double(ar * bi + ai * br);
    }
}

// Row k = s G[k] e^(i k² w2) for k < K.
void weight_result(ColumnRef g, int64_t K, const Tables& t, double s, double* re, double* im) {
    for (int64_t k = 0; k < K; ++k) {
        const long double gr = g.re_at(k), gi = g.im_at(k);
        const Cplx b = t.chirp[k];
        re[k] = double(s * (gr * b.re - gi * b.im));
        im[k] = double(s * (gr * b.im + gi * b.re));
    }
}

}  // namespace

Anyval* chirpz_impl(UfnCallContext* c, const aMatrix* M, const aComplex* f1, const aComplex* f2,
                    const aComplex* df) {
    const double lo = f1->re, hi = f2->re, step = df->re;
    // The band in extended precision, as every formula of the call.
    const auto band = [lo, hi] { return static_cast<long double>(hi) - lo; };
    long double K = 0.0L;
    Checks k(c);
    k.not_nested(M, 1)
        .real(f1, 2)
        .real(f2, 3)
        .real(df, 4)
        .at_least(lo, 0.0, kInvalidArgument, 2)
        .when([&] { return lo > hi; }, kInvalidArgument, 2)
        .at_most(hi, 0.5, kInvalidArgument, 3)
        .when([&] { return std::fabs(band()) < kMinBand; }, kInvalidArgument, 3)
        .above(step, 0.0, kInvalidArgument, 4)
        .when([&] { return step > band(); }, kInvalidArgument, 4)
        .when([&] { return (K = frequency_count(lo, hi, step)) > kMaxLength; }, kSizeTooLarge, 3);
    if (k.failed()) return k.error();

    // A fault left pending by a NaN in the checks is delivered here.
    const int64_t N = M->rows, J = M->cols, nK = truncate_count(K), L = N + nK;
    const long double w1 = kPiL * lo * -2.0L, w2 = -(kPiL * step);
    const double s = std::sqrt(double(L));

    Temp result(c, make_columns(c, nK, J, true, true));
    if (!result.get()) return out_of_memory();
    Temp A(c, make_columns(c, L, 1, true, true));
    if (!A.get()) return out_of_memory();
    Temp B(c, make_columns(c, L, 1, true, true));
    if (!B.get()) return out_of_memory();
    Temp P(c, make_columns(c, L, 1, true, true));
    if (!P.get()) return out_of_memory();
    const Tables t(N, nK, w1, w2);
    if (!t) return out_of_memory();
    const aMatrix *a = A.matrix(), *b = B.matrix(), *p = P.matrix(), *r = result.matrix();

    for (int col = 0; col < J; ++col) {
        weight_column(column_ref(M, col), N, t, a->re, a->im);
        {
            Temp FA(c);
            if (Anyval* e = fourier(c, a, 1, FA)) return e;
            copy_part(p->re, FA.matrix()->re, L);
            copy_part(p->im, FA.matrix()->im, L);
        }
        chirp_filter(t, nK, L, b->re, b->im);
        {
            Temp FB(c);
            if (Anyval* e = fourier(c, b, 1, FB)) return e;
            multiply_into(p->re, p->im, column_ref(FB.matrix(), 0), L);
        }
        Temp G(c);
        if (Anyval* e = fourier(c, p, -1, G)) return e;
        weight_result(column_ref(G.matrix(), 0), nK, t, s, column_of(r->re, r->ld, col),
                      column_of(r->im, r->ld, col));
    }
    return result.take();
}

}  // namespace pack

Anyval* chirpz_entry(UfnCallContext* c, const Anyval* m, const Anyval* f1, const Anyval* f2,
                     const Anyval* df) {
    return pack::plain_entry<pack::chirpz_impl, pack::Kind::Array, pack::Kind::Scalar,
                             pack::Kind::Scalar, pack::Kind::Scalar>(c, m, f1, f2, df);
}
