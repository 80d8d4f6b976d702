// Singleton's mixed-radix FFT (R. C. Singleton, "An algorithm for computing
// the mixed radix fast Fourier transform", IEEE Trans. Audio Electroacoust.
// AU-17, 1969), in place on an interleaved Cplx array. The length is split
// into factors (square factors outside, square-free ones in the middle);
// one decimation-in-frequency pass per factor leaves the result in
// digit-reversed order, which two permutation stages put right: swaps of
// the square-factor digits, then cycles over the square-free digits. The
// work runs in a fast order (256-bit lanes, tiles, a table of reversals)
// with the same numbers as the plain order kept beside it as its reference.
#include "numeric/mixed_radix_fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/numkits.h"

namespace pack {

namespace {

using Index = int64_t;

// Elements of a tile that the late passes work through before moving on
// (256 KB of Cplx, within a core's second-level cache).
constexpr Index kTile = 16384;

// Work memory of one transform, taken from the numeric-utility library in
// this order and returned in the order of release().
struct Work {
    int32_t* factor = nullptr;   // kFftFactorListSize entries
    double* at = nullptr;        // real scratch, maxf + 1
    double* ck = nullptr;        // cosine table, maxf + 1
    double* bt = nullptr;        // imaginary scratch, maxf + 1
    double* sk = nullptr;        // sine table, maxf + 1
    int32_t* perm = nullptr;     // permutation array
    uint64_t table_bytes = 0;
    uint64_t perm_bytes = 0;

    template <class T>
    static bool take(uint64_t bytes, T** p) {
        void* block = nullptr;
        if (numkit_malloc(bytes, &block) != NUMKIT_OK || !block) return false;
        *p = static_cast<T*>(block);
        return true;
    }
    template <class T>
    static void give(T*& p, uint64_t bytes) {
        if (p) numkit_free(p, bytes);
        p = nullptr;
    }
    void release() {
        give(at, table_bytes);
        give(ck, table_bytes);
        give(bt, table_bytes);
        give(sk, table_bytes);
        give(perm, perm_bytes);
        give(factor, uint64_t(kFftFactorListSize) * sizeof(int32_t));
    }
    ~Work() { release(); }
};

// One step of the rotation recurrence: (c, s) turned by the angle whose
// cosine is 1 - cd and sine is sd (cd = 2 sin²(θ/2) keeps the small step
// accurate), then scaled by 2 - (c² + s²) of the new pair, which pulls its
// magnitude back towards 1 so that rounding does not accumulate in it.
inline void rotation_step(double& c, double& s, double cd, double sd) {
    const double cn = c - (cd * c + sd * s);
    const double sn = (sd * c - cd * s) + s;
    const double t = 2.0 - (cn * cn + sn * sn);
    c = cn * t;
    s = sn * t;
}

// One Cplx as a pair of doubles (real, imaginary): both parts go through the
// same operations, so the pair form gives the very numbers of the separate
// real and imaginary arithmetic, two at a time. Where the processor has
// 256-bit vectors, a Quad holds two Cplx of independent butterflies (two
// neighbouring offsets, or the same offset of two blocks) and carries each
// through the very operations, in the very order, of the pair form.
// The helpers on Quad are internal and inlined into the kernels that use
// them, so the way a Quad would be passed between functions never matters.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Pair __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));

inline Pair load(const Cplx& c) {
    Pair v;
    std::memcpy(&v, &c, sizeof v);
    return v;
}
inline void store(Cplx& c, Pair v) { std::memcpy(&c, &v, sizeof v); }
inline Pair swap_parts(Pair v) { return __builtin_shufflevector(v, v, 1, 0); }
inline Quad swap_parts(Quad v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
// (a, b) in every Cplx lane.
template <class V>
inline V lanes(double a, double b) {
    if constexpr (sizeof(V) == sizeof(Pair))
        return V{a, b};
    else
        return V{a, b, a, b};
}
// (re, im) -> (-im, re): times i, the sign applied exactly.
template <class V>
inline V times_i(V v) {
    return swap_parts(v) * lanes<V>(-1.0, 1.0);
}
// (a + ib)(c + is) = (a·c - b·s, a·s + b·c), with c = (c, c) and s = (-s, s)
// lane by lane.
template <class V>
inline V rotate(V v, V c, V s) {
    return v * c + swap_parts(v) * s;
}
inline Pair rotate(Pair v, double c, double s) { return rotate(v, Pair{c, c}, Pair{-s, s}); }

// How a butterfly reaches its elements: One takes the Cplx at x; Next takes
// x and x + 1 (neighbouring offsets) in one Quad; Apart takes x and x + d
// (the same offset in two blocks). A rotation factor is stored lane by lane
// as (c, c) and (-s, s) at index 2·offset; coef reads it for the lanes.
struct One {
    using V = Pair;
    static constexpr int kOffsets = 1;
    V ld(const Cplx* x) const { return load(*x); }
    void st(Cplx* x, V v) const { store(*x, v); }
    V coef(const double* w) const {
        V v;
        std::memcpy(&v, w, sizeof v);
        return v;
    }
};
struct Next {
    using V = Quad;
    static constexpr int kOffsets = 2;
    V ld(const Cplx* x) const {
        V v;
        std::memcpy(&v, x, sizeof v);
        return v;
    }
    void st(Cplx* x, V v) const { std::memcpy(x, &v, sizeof v); }
    V coef(const double* w) const {
        V v;
        std::memcpy(&v, w, sizeof v);
        return v;
    }
};
struct Apart {
    using V = Quad;
    static constexpr int kOffsets = 1;
    Index d;
    V ld(const Cplx* x) const {
        return __builtin_shufflevector(load(x[0]), load(x[d]), 0, 1, 2, 3);
    }
    void st(Cplx* x, V v) const {
        store(x[0], __builtin_shufflevector(v, v, 0, 1));
        store(x[d], __builtin_shufflevector(v, v, 2, 3));
    }
    V coef(const double* w) const {
        const Pair p = One().coef(w);
        return __builtin_shufflevector(p, p, 0, 1, 0, 1);
    }
};

// A rotation factor in lane form: (c, c) and (-s, s).
inline void lane_form(double* c_lanes, double* s_lanes, double c, double s) {
    c_lanes[0] = c;
    c_lanes[1] = c;
    s_lanes[0] = -s;
    s_lanes[1] = s;
}

// Whether the 256-bit kernels may run: the processor and the system must
// both support the AVX registers.
bool have_avx() {
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

// The passes work on blocks of S elements (S = the span of the pass, s = S
// / factor); within a block, elements p, p + s, p + 2s, ... form one
// butterfly. jc is the distance between consecutive values of the
// transformed index (1 for a column).

// Runs body(lanes, offset) over the butterflies of offsets 0 .. count - 1
// (at x + q·jc) in every block of S elements from 0 to nt: with kWide, two
// at a time, by neighbouring offsets when they are adjacent in memory and
// there are at least two, else by pairs of blocks; the rest one at a time.
// The butterflies touch separate elements, so the order changes nothing.
template <bool kWide, class Body>
inline void each_butterfly(Index nt, Index S, Index jc, Index first, Index count, Body&& body) {
    if constexpr (kWide) {
        if (jc == 1 && count - first >= 2) {
            for (Index b = 0; b < nt; b += S) {
                Index q = first;
                for (; q + 1 < count; q += 2) body(Next(), b + q, q);
                for (; q < count; ++q) body(One(), b + q, q);
            }
            return;
        }
        if (nt >= 2 * S) {
            const Apart two{S};
            Index b = 0;
            for (; b + S < nt; b += 2 * S)
                for (Index q = first; q < count; ++q) body(two, b + q * jc, q);
            for (; b < nt; b += S)
                for (Index q = first; q < count; ++q) body(One(), b + q * jc, q);
            return;
        }
    }
    for (Index b = 0; b < nt; b += S)
        for (Index q = first; q < count; ++q) body(One(), b + q * jc, q);
}

// Factor 2, rotation factors included. The rotation factor of offset p and
// of its mirror s - p differ only in the sign of the cosine, so one step of
// the recurrence serves both.
template <class L>
inline void butterfly2(const L& l, Cplx* x, Index s, const double* cl, const double* sl) {
    const auto u = l.ld(x), v = l.ld(x + s);
    l.st(x, u + v);
    l.st(x + s, rotate(u - v, l.coef(cl), l.coef(sl)));
}

template <bool kWide>
void sweep2(Cplx* a, Index nt, Index S, Index s, Index p, double c, double sn) {
    double cl[4], sl[4];
    lane_form(cl, sl, c, sn);
    lane_form(cl + 2, sl + 2, c, sn);
    each_butterfly<kWide>(nt - p, S, 1, 0, 1,
                          [&](auto l, Index k, Index) { butterfly2(l, a + p + k, s, cl, sl); });
}

// Offset p and its mirror in a single block, one in each lane.
struct Mirrored : Apart {
    V coef(const double* w) const { return Next().coef(w); }
};
inline void sweep2_mirrored(Cplx* a, Index s, Index p, Index mirror, double c, double sn) {
    double cl[4], sl[4];
    lane_form(cl, sl, c, sn);
    lane_form(cl + 2, sl + 2, -c, sn);
    butterfly2(Mirrored{{mirror - p}}, a + p, s, cl, sl);
}

template <bool kWide>
void pass2(Cplx* a, Index nt, Index S, Index jc, double cd, double sd) {
    const Index s = S / 2;
    for (Index b = 0; b < nt; b += S)
        for (Index k = b; k < b + jc; ++k) {
            const Pair x = load(a[k]), y = load(a[k + s]);
            store(a[k + s], x - y);
            store(a[k], x + y);
        }
    if (s == jc) return;
    for (Index r = 0; r < jc; ++r) {
        double c = 1.0 - cd, sn = sd;
        for (Index p = jc + r;; p += jc) {
            const Index mirror = s - p + 2 * r;
            if (kWide && nt == S && mirror != p) {
                sweep2_mirrored(a, s, p, mirror, c, sn);
            } else {
                sweep2<kWide>(a, nt, S, s, p, c, sn);
                if (mirror == p) break;
                sweep2<kWide>(a, nt, S, s, mirror, -c, sn);
            }
            if (p + jc >= mirror) break;
            rotation_step(c, sn, cd, sd);
        }
    }
}

// Offsets j are taken kChunk4 at a time: their rotation factors, each from
// one step of the recurrence, are kept while every block is swept, so that
// a block's elements are visited together.
constexpr int kChunk4 = 32;

// Factor 4, rotation factors included: w, w², w³ for offset j, w from the
// recurrence and w², w³ from it by products.
template <bool kInverse, bool kRotate, class L>
inline void butterfly4(const L& l, Cplx* x, Index s, const double* w, Index q) {
    using V = typename L::V;
    const V x0 = l.ld(x), x1 = l.ld(x + s), x2 = l.ld(x + 2 * s), x3 = l.ld(x + 3 * s);
    const V kp = x0 + x2, km = x0 - x2, jp = x1 + x3;
    // ∓i (x1 - x3): (bjm, -ajm) forward, (-bjm, ajm) inverse.
    const V t = -times_i(x1 - x3);
    const V y0 = kp + jp, y2 = kp - jp;
    const V y1 = kInverse ? km - t : km + t;
    const V y3 = kInverse ? km + t : km - t;
    l.st(x, y0);
    if constexpr (kRotate) {
        // Six lane-form arrays of kChunk4 factors each: c1 s1 c2 s2 c3 s3.
        const double* c = w + 2 * q;
        constexpr Index kStep = 2 * kChunk4;
        l.st(x + s, rotate(y1, l.coef(c), l.coef(c + kStep)));
        l.st(x + 2 * s, rotate(y2, l.coef(c + 2 * kStep), l.coef(c + 3 * kStep)));
        l.st(x + 3 * s, rotate(y3, l.coef(c + 4 * kStep), l.coef(c + 5 * kStep)));
    } else {
        l.st(x + s, y1);
        l.st(x + 2 * s, y2);
        l.st(x + 3 * s, y3);
    }
}

template <bool kInverse, bool kWide>
void pass4(Cplx* a, Index nt, Index S, Index jc, double cd, double sd) {
    const Index s = S / 4;
    constexpr Index kStep = 2 * kChunk4;
    double w[6 * kStep];
    for (Index r = 0; r < jc; ++r) {
        double c1 = 1.0, s1 = 0.0;
        for (Index p0 = r; p0 < s; p0 += kChunk4 * jc) {
            int count = 0;
            for (Index p = p0; p < s && count < kChunk4; p += jc, ++count) {
                if (p == r) continue;   // offset 0: no rotation
                rotation_step(c1, s1, cd, sd);
                const double c2 = c1 * c1 - s1 * s1;
                const double s2 = 2.0 * c1 * s1;
                double* l = w + 2 * count;
                lane_form(l, l + kStep, c1, s1);
                lane_form(l + 2 * kStep, l + 3 * kStep, c2, s2);
                lane_form(l + 4 * kStep, l + 5 * kStep, c2 * c1 - s2 * s1, c2 * s1 + s2 * c1);
            }
            const int first = p0 == r ? 1 : 0;
            Cplx* const base = a + p0;
            if (first)
                for (Index b = 0; b < nt - p0; b += S)
                    butterfly4<kInverse, false>(One(), base + b, s, w, 0);
            each_butterfly<kWide>(nt - p0, S, jc, first, count, [&](auto l, Index k, Index q) {
                butterfly4<kInverse, true>(l, base + k, s, w, q);
            });
        }
    }
}

// Factor 3: X1, X2 = x0 - (x1 + x2)/2 ± i·(±√0.75)(x1 - x2).
template <bool kWide>
void pass3(Cplx* a, Index nt, Index S, double s120) {
    const Index s = S / 3;
    each_butterfly<kWide>(nt, S, 1, 0, s, [&](auto l, Index k, Index) {
        using V = typename decltype(l)::V;
        Cplx* x = a + k;
        const V x0 = l.ld(x), x1 = l.ld(x + s), x2 = l.ld(x + 2 * s);
        const V j = x1 + x2;
        l.st(x, x0 + j);
        const V kk = lanes<V>(-0.5, -0.5) * j + x0;
        const V d = times_i((x1 - x2) * lanes<V>(s120, s120));
        l.st(x + s, kk + d);
        l.st(x + 2 * s, kk - d);
    });
}

// Factor 5, with c72, s72 the 72-degree rotation and c2, s2 its square.
template <bool kWide>
void pass5(Cplx* a, Index nt, Index S, double c72, double s72) {
    const Index s = S / 5;
    const double c2 = c72 * c72 - s72 * s72;
    const double s2 = 2.0 * c72 * s72;
    each_butterfly<kWide>(nt, S, 1, 0, s, [&](auto l, Index kx, Index) {
        using V = typename decltype(l)::V;
        const V C72 = lanes<V>(c72, c72), S72 = lanes<V>(s72, s72);
        const V C2 = lanes<V>(c2, c2), S2 = lanes<V>(s2, s2);
        Cplx* x = a + kx;
        const V x0 = l.ld(x), x1 = l.ld(x + s), x2 = l.ld(x + 2 * s);
        const V x3 = l.ld(x + 3 * s), x4 = l.ld(x + 4 * s);
        const V kp = x1 + x4, km = x1 - x4, jp = x2 + x3, jm = x2 - x3;
        l.st(x, x0 + kp + jp);
        V k = kp * C72 + jp * C2 + x0;
        V j = times_i(km * S72 + jm * S2);
        l.st(x + s, k + j);
        l.st(x + 4 * s, k - j);
        k = kp * C2 + jp * C72 + x0;
        j = times_i(km * S2 - jm * S72);
        l.st(x + 2 * s, k + j);
        l.st(x + 3 * s, k - j);
    });
}

// Cosines and sines of the multiples of 2π/f (sign of the transform in
// rad), built by repeated rotation and mirrored: ck[f - j] = ck[j],
// sk[f - j] = -sk[j], ck[f] = 1.
void odd_tables(int f, double rad, double* ck, double* sk) {
    const double t = rad / double(f);
    const double c1 = std::cos(t), s1 = std::sin(t);
    ck[f] = 1.0;
    sk[f] = 0.0;
    int j = 1, k = f;
    do {
        ck[j] = ck[k] * c1 + sk[k] * s1;
        sk[j] = ck[k] * s1 - sk[k] * c1;
        --k;
        ck[k] = ck[j];
        sk[k] = -sk[j];
        ++j;
    } while (j < k);
}

// Any odd factor f: the sums and differences of the mirrored pairs go to
// the scratch arrays (at, bt from index 2), then
//   X[j] = x0 + Σ_m (x_m + x_{f-m}) cos(2πjm/f) ± i Σ_m (x_m - x_{f-m}) sin(2πjm/f).
void pass_odd(Cplx* a, Index nt, Index S, int f, const double* ck, const double* sk, double* at,
              double* bt) {
    const Index s = S / f;
    for (Index b = 0; b < nt; b += S)
        for (Index kk = b; kk < b + s; ++kk) {
            const double aa = a[kk].re, bb = a[kk].im;
            double ak = aa, bk = bb;
            Index k1 = kk + s, k2 = kk + S;
            int j = 1;
            do {
                k2 -= s;
                ++j;
                at[j] = a[k1].re + a[k2].re;
                ak = at[j] + ak;
                bt[j] = a[k1].im + a[k2].im;
                bk = bt[j] + bk;
                ++j;
                at[j] = a[k1].re - a[k2].re;
                bt[j] = a[k1].im - a[k2].im;
                k1 += s;
            } while (k1 < k2);
            a[kk].re = ak;
            a[kk].im = bk;
            k1 = kk;
            k2 = kk + S;
            j = 1;
            int last;
            do {
                k1 += s;
                k2 -= s;
                int jj = j;
                ak = aa;
                bk = bb;
                double aj = 0.0, bj = 0.0;
                int k = 1;
                do {
                    ++k;
                    ak = at[k] * ck[jj] + ak;
                    bk = bt[k] * ck[jj] + bk;
                    ++k;
                    aj = at[k] * sk[jj] + aj;
                    bj = bt[k] * sk[jj] + bj;
                    jj += j;
                    if (jj > f) jj -= f;
                } while (k < f);
                last = f - j;
                a[k1].re = ak - bj;
                a[k1].im = bk + aj;
                a[k2].re = ak + bj;
                a[k2].im = bk - aj;
                ++j;
            } while (j < last);
        }
}

// The rotation factors after a pass of factor S / s other than 2 and 4:
// element q·s + offset j of every block times w^(jq); w^j comes from the
// recurrence, its powers w^(jq) from successive products.
template <bool kWide>
void rotate_pass(Cplx* a, Index nt, Index S, Index s, Index jc, double cd, double sd) {
    double cl[4], sl[4];
    for (Index r = 0; r < jc; ++r) {
        double c1 = 1.0 - cd, s1 = sd;
        for (Index p = r + jc; p < s; p += jc) {
            double c2 = c1, s2 = s1;
            for (Index q = p + s; q < S; q += s) {
                lane_form(cl, sl, c2, s2);
                lane_form(cl + 2, sl + 2, c2, s2);
                each_butterfly<kWide>(nt - q, S, 1, 0, 1, [&](auto l, Index k, Index) {
                    Cplx* x = a + q + k;
                    l.st(x, rotate(l.ld(x), l.coef(cl), l.coef(sl)));
                });
                const double ak = s1 * s2;
                s2 = s1 * c2 + c1 * s2;
                c2 = c1 * c2 - ak;
            }
            rotation_step(c1, s1, cd, sd);
        }
    }
}

// What one pass needs: its factor f and span S, the step of its rotation
// recurrence, whether rotation factors follow it, and the constants and
// tables of the butterflies.
struct PassPlan {
    int f;
    Index S, jc;
    double cd, sd;
    bool rotate_after, inverse;
    double s120, c72, s72;
    const double *ck, *sk;
    double *at, *bt;
};

// The pass over the blocks of a (len elements, whole blocks of S).
template <bool kWide>
inline void run_pass(const PassPlan& p, Cplx* a, Index len) {
    const Index S = p.S, s = S / p.f;
    if (p.f == 2) {
        pass2<kWide>(a, len, S, p.jc, p.cd, p.sd);
    } else if (p.f == 4) {
        if (p.inverse)
            pass4<true, kWide>(a, len, S, p.jc, p.cd, p.sd);
        else
            pass4<false, kWide>(a, len, S, p.jc, p.cd, p.sd);
    } else {
        if (p.f == 3)
            pass3<kWide>(a, len, S, p.s120);
        else if (p.f == 5)
            pass5<kWide>(a, len, S, p.c72, p.s72);
        else
            pass_odd(a, len, S, p.f, p.ck, p.sk, p.at, p.bt);
        if (p.rotate_after) rotate_pass<kWide>(a, len, S, s, p.jc, p.cd, p.sd);
    }
}

// The plain kernels of a pass: one butterfly at a time in the pair form.
void run_pass_pairs(const PassPlan& p, Cplx* a, Index len) { run_pass<false>(p, a, len); }

// Fast path of a pass: two butterflies at a time in the 256-bit registers
// (the Next, Apart and Mirrored lanes), everything the kernels call inlined
// into this one function; it runs only where have_avx() holds. It equals
// run_pass_pairs bit for bit: each lane goes through the operations of the
// pair form in their order. Proven by MixedRadixFftOrders.* (against the
// plain order, odd offset and block counts for the lanes' remainders) and
// MixedRadixFftFrozen.* (against the copy that predates the lanes).
__attribute__((target("avx"), flatten)) void run_pass_avx(const PassPlan& p, Cplx* a, Index len) {
    run_pass<true>(p, a, len);
}

// A counter x = Σ d_i·(r_1···r_{i-1}) (digit d_1 of radix r_1 least
// significant) together with its reversal Σ d_i·(r_{i+1}···r_k).
class ReversedCounter {
public:
    // Starts at x = start.
    ReversedCounter(const int32_t* radix, int k, Index start = 0) : radix_(radix), k_(k) {
        Index w = 1;
        for (int i = k - 1; i >= 0; --i) {
            weight_[i] = w;
            w *= radix[i];
        }
        for (int i = 0; i < k; ++i) {
            digit_[i] = int(start % radix[i]);
            start /= radix[i];
            rev_ += digit_[i] * weight_[i];
        }
    }
    Index reversed() const { return rev_; }
    void next() {
        for (int i = 0; i < k_; ++i) {
            rev_ += weight_[i];
            if (++digit_[i] < radix_[i]) return;
            digit_[i] = 0;
            rev_ -= Index(radix_[i]) * weight_[i];
        }
    }

private:
    const int32_t* radix_;
    int k_;
    Index rev_ = 0;
    Index weight_[kFftFactorListSize];
    int digit_[kFftFactorListSize];
};

// A, the product of the kt square factors f[1 .. kt].
Index square_part(const int32_t* f, int kt) {
    Index A = 1;
    for (int i = 1; i <= kt; ++i) A *= f[i];
    return A;
}

// First stage: the digits of the square factors. With n = A·P·A (A the
// product of the kt square factors, P of the square-free ones) a position
// reads (hi, mid, lo) = hi·P·A + mid·A + lo; the element for frequency
// (hi', mid, lo') stands at (rev(lo'), mid, rev⁻¹(hi')), so pairs are
// exchanged: (rev(y), mid, x) with (rev(x), mid, y) for x < y. This is the
// plain path, the reversals from their counter.
void permute_square(Cplx* a, Index nt, Index ks, Index jc, const int32_t* f, int kt, Index P) {
    const Index A = square_part(f, kt);
    const Index hi_step = P * A * jc;   // one step of hi
    ReversedCounter x_count(f + 1, kt);
    for (Index x = 0; x + 1 < A; ++x, x_count.next()) {
        const Index rx = x_count.reversed();
        ReversedCounter y_count = x_count;
        y_count.next();
        for (Index y = x + 1; y < A; ++y, y_count.next()) {
            const Index ry = y_count.reversed();
            Cplx* u = a + ry * hi_step + x * jc;
            Cplx* v = a + rx * hi_step + y * jc;
            for (Index col = 0; col < nt; col += ks)
                for (Index mid = 0; mid < P * A * jc; mid += A * jc)
                    for (Index r = 0; r < jc; ++r) std::swap(u[col + mid + r], v[col + mid + r]);
        }
    }
}

// Fast path of the first stage for columns (jc = 1) with up to kRevTable
// values of the square digits (n up to kRevTable² times the square-free
// part): the reversals from a table, column by column. The same exchanges
// as permute_square, in another order, and exchanges move values without
// arithmetic. Proven by MixedRadixFftOrders.* and MixedRadixFftFrozen.*
// (lengths with square factors, one and several columns).
constexpr Index kRevTable = 1024;

void permute_square_table(Cplx* a, Index nt, Index ks, const int32_t* f, int kt, Index P) {
    const Index A = square_part(f, kt);
    const Index hi_step = P * A;
    int32_t rev[kRevTable];
    ReversedCounter count(f + 1, kt);
    for (Index y = 0; y < A; ++y, count.next()) rev[y] = int32_t(count.reversed());
    for (Index col = 0; col < nt; col += ks)
        for (Index x = 0; x + 1 < A; ++x) {
            Cplx* const v = a + col + rev[x] * hi_step;
            for (Index y = x + 1; y < A; ++y) {
                Cplx* const u = a + col + rev[y] * hi_step + x;
                if (P == 1)
                    std::swap(*u, v[y]);
                else
                    for (Index mid = 0; mid < P * A; mid += A) std::swap(u[mid], v[y + mid]);
            }
        }
}

// Second stage: the square-free digits b_1 .. b_r, in slots of U = A·jc
// elements. Slot t = Σ e_j·(b_1···b_{j-1}) takes the contents of slot
// src(t) = Σ e_j·(b_{j+1}···b_r); perm[t] = src(t), and each cycle of
// length above 1 is walked once per block of P slots, in pieces of at most
// maxf elements carried in the scratch arrays. The first slot of a cycle
// keeps perm > 0, the others are marked by a negative entry.
void permute_square_free(Cplx* a, Index nt, const int32_t* b, int r, Index P, Index U,
                         int32_t* perm, double* at, double* bt, Index maxf) {
    ReversedCounter count(b, r);
    for (Index t = 0; t < P; ++t, count.next()) perm[t] = int32_t(count.reversed());
    for (Index t0 = 1; t0 < P; ++t0) {
        if (perm[t0] <= 0 || perm[t0] == t0) continue;
        for (Index u = perm[t0]; u != t0;) {
            const Index next = perm[u];
            perm[u] = -perm[u];
            u = next;
        }
    }
    const Index block = P * U;
    for (Index base = 0; base < nt; base += block)
        for (Index t0 = 1; t0 < P; ++t0) {
            if (perm[t0] <= 0 || perm[t0] == t0) continue;
            for (Index off = 0; off < U; off += maxf) {
                const Index len = std::min(maxf, U - off);
                const Cplx* first = a + base + t0 * U + off;
                for (Index i = 0; i < len; ++i) {
                    at[i] = first[i].re;
                    bt[i] = first[i].im;
                }
                Index u = t0;
                for (Index src = perm[t0]; src != t0; src = -Index(perm[src])) {
                    std::copy(a + base + src * U + off, a + base + src * U + off + len,
                              a + base + u * U + off);
                    u = src;
                }
                Cplx* last = a + base + u * U + off;
                for (Index i = 0; i < len; ++i) last[i] = Cplx{at[i], bt[i]};
            }
        }
}

}  // namespace

int fft_factorize(int n, int32_t* factor, int* square, int* fours) {
    factor[0] = 1;
    int m = 0;
    bool full = false;
    auto append = [&](Index j) {
        if (m == kFftFactorListSize - 1) {
            full = true;
            return;
        }
        factor[++m] = int32_t(j);
    };
    Index k = n;
    int q = 0;
    while (k % 16 == 0 && !full) {
        append(4);
        ++q;
        k /= 16;
    }
    // Square factors j² (j = 2, 3, 5, 7, 9, ...) while j² < k.
    Index j = 2;
    do {
        while (k % (j * j) == 0 && !full) {
            append(j);
            k /= j * j;
        }
        j = j == 2 ? 3 : j + 2;
    } while (j * j < k && !full);
    const int kt = m;
    // Square-free factors, ascending; what is left once j² > k is prime.
    j = 2;
    while (k >= 2 && !full) {
        if (k % j == 0) {
            append(j);
            k /= j;
            continue;
        }
        j = j == 2 ? 3 : j + 2;
        if (j * j > k && k >= 2) {
            append(k);
            k = 1;
        }
    }
    for (int i = kt; i >= 1 && !full; --i) append(factor[i]);
    if (full) return -1;
    *square = kt;
    if (fours) *fours = q;
    return m;
}

namespace {

using Kernel = void (*)(const PassPlan&, Cplx*, Index);

// The m passes of one transform: pass i has factor f[i], span span[i] and
// the rotation recurrence of step cd[i], sd[i].
struct Passes {
    const int32_t* f;
    int m;
    Index jc;
    bool inverse;
    double rad, s120, c72, s72;
    Work* w;
    Index span[kFftFactorListSize];
    double cd[kFftFactorListSize], sd[kFftFactorListSize];
    int jf = 0;  // the odd factor whose tables w->ck, w->sk hold

    // isn: the sign of the transform; ks: its span, jc = ks / n.
    Passes(const int32_t* factors, int count, Index ks, Index step, int isn, Work* work)
        : f(factors), m(count), jc(step), inverse(isn > 0), w(work) {
        c72 = std::cos(1.2566370614359172);
        s72 = std::sin(1.2566370614359172);
        s120 = std::sqrt(0.75);
        rad = 6.283185307179586;
        if (isn < 0) {
            s72 = -s72;
            s120 = -s120;
            rad = -rad;
        }
        const double radf = rad * double(jc) * 0.5;
        // The step of each recurrence is the angle 2·radf/S, as cd = 2
        // sin²(radf/S) and sd = sin(2·radf/S).
        span[1] = ks;
        for (int i = 1; i <= m; ++i) {
            if (i > 1) span[i] = span[i - 1] / f[i - 1];
            const double half = radf / double(span[i]);
            const double sh = std::sin(half);
            cd[i] = 2.0 * (sh * sh);
            sd[i] = std::sin(half + half);
        }
    }

    // Pass i over the blocks of a (len elements, whole blocks of span[i])
    // with the given kernels.
    void run(int i, Cplx* a, Index len, Kernel kernel) {
        if (f[i] != 2 && f[i] != 3 && f[i] != 4 && f[i] != 5 && f[i] != jf) {
            jf = f[i];
            odd_tables(f[i], rad, w->ck, w->sk);
        }
        const PassPlan plan{f[i], span[i], jc,    cd[i], sd[i], i != m, inverse,
                            s120, c72,     s72,   w->ck, w->sk, w->at,  w->bt};
        kernel(plan, a, len);
    }
};

// The plain order of the passes, the reference of the fast one: each pass
// over the whole array in turn, with the pair-form kernels.
void passes_plain(Passes& p, Cplx* a, Index nt) {
    for (int i = 1; i <= p.m; ++i) p.run(i, a, nt, run_pass_pairs);
}

// Fast path of the passes: the 256-bit kernels where the processor has
// them, and tiles. The passes act on separate blocks of their span, so once
// the span is at most a quarter of a tile that stays in cache, all the
// remaining passes run on one tile before the next; each tile runs the same
// recurrences from their start, giving the same rotation factors. It equals
// passes_plain bit for bit, proven by MixedRadixFftOrders.* (lengths within
// one tile and over many, the last tile cut short).
void passes_fast(Passes& p, Cplx* a, Index nt) {
    const Kernel kernel = have_avx() ? run_pass_avx : run_pass_pairs;
    int first_tiled = p.m + 1;
    for (int i = 1; i <= p.m; ++i)
        if (p.span[i] <= kTile / 4) {
            first_tiled = i;
            break;
        }
    for (int i = 1; i < first_tiled; ++i) p.run(i, a, nt, kernel);
    if (first_tiled > p.m) return;
    const Index tile = kTile / p.span[first_tiled] * p.span[first_tiled];
    for (Index t = 0; t < nt; t += tile) {
        const Index len = std::min(tile, nt - t);
        for (int i = first_tiled; i <= p.m; ++i) p.run(i, a + t, len, kernel);
    }
}

// The transform in either order of its work; the plain order is the
// reference of the fast one.
enum class Order { plain, fast };

bool transform(Cplx* data, int ntot, int n, int nspan, int isn, Order order) {
    if (n < 2) return true;
    Work w;
    if (!Work::take(uint64_t(kFftFactorListSize) * sizeof(int32_t), &w.factor)) return false;
    int32_t* const nfac = w.factor;
    int kt = 0, q = 0;
    const int m = fft_factorize(n, nfac, &kt, &q);
    if (m < 0) return false;
    const int free_count = m - 2 * kt;

    // The largest factor: of the square factors the first (a 4 from a power
    // of 16) or the last (the largest ascending one), of the square-free
    // ones the last.
    const Index maxf = std::max({nfac[1], nfac[kt], nfac[m - kt]});
    Index P = 1;
    for (int i = kt + 1; i <= m - kt; ++i) P *= nfac[i];
    const Index P_perm = free_count >= 2 ? P : 1;
    const Index cnt = P_perm > m + 4 * q ? P_perm + 1 : m + 4 * q + 2;
    w.table_bytes = uint64_t(maxf + 1) * sizeof(double);
    w.perm_bytes = uint64_t(cnt) * sizeof(int32_t);
    if (!Work::take(w.table_bytes, &w.at) || !Work::take(w.table_bytes, &w.ck) ||
        !Work::take(w.table_bytes, &w.bt) || !Work::take(w.table_bytes, &w.sk) ||
        !Work::take(w.perm_bytes, &w.perm))
        return false;

    const Index nt = ntot, ks = nspan, jc = ks / n;
    Passes passes(nfac, m, ks, jc, isn, &w);
    const Index A = square_part(nfac, kt);
    if (order == Order::fast) {
        passes_fast(passes, data, nt);
        if (kt > 0 && jc == 1 && A <= kRevTable)
            permute_square_table(data, nt, ks, nfac, kt, P);
        else if (kt > 0)
            permute_square(data, nt, ks, jc, nfac, kt, P);
    } else {
        passes_plain(passes, data, nt);
        if (kt > 0) permute_square(data, nt, ks, jc, nfac, kt, P);
    }
    if (free_count >= 2)
        permute_square_free(data, nt, nfac + kt + 1, free_count, P, A * jc, w.perm, w.at, w.bt,
                            maxf);
    w.release();

    if (isn > 0) {
        const double scale = 1.0 / double(n);
        for (Index i = 0; i < nt; ++i) {
            data[i].re *= scale;
            data[i].im *= scale;
        }
    }
    return true;
}

}  // namespace

bool fft_mixed_radix(Cplx* data, int ntot, int n, int nspan, int isn) {
    return transform(data, ntot, n, nspan, isn, Order::fast);
}

bool fft_mixed_radix_plain(Cplx* data, int ntot, int n, int nspan, int isn) {
    return transform(data, ntot, n, nspan, isn, Order::plain);
}

bool fft_mixed_radix_ptr(Cplx* data, int* ntot, int* n, int* nspan, int* isign) {
    return fft_mixed_radix(data, *ntot, *n, *nspan, -*isign);
}

}  // namespace pack
