// A frozen copy of the mixed-radix FFT as it stood before its speed work,
// kept only for the tests: the transform must go on giving these very
// numbers, bit for bit, whatever its loop order, tiling or vector form.
// Do not edit; it is the reference, not the implementation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "host/numkits.h"
#include "numeric/cplx.h"

namespace fft_reference {

using pack::Cplx;
inline constexpr int kFftFactorListSize = 20;

namespace detail {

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
// real and imaginary arithmetic, two at a time.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairIndex __attribute__((vector_size(16)));

inline Pair load(const Cplx& c) {
    Pair v;
    std::memcpy(&v, &c, sizeof v);
    return v;
}
inline void store(Cplx& c, Pair v) { std::memcpy(&c, &v, sizeof v); }
// (re, im) -> (-im, re): times i, the sign applied exactly.
inline Pair times_i(Pair v) { return __builtin_shuffle(v, PairIndex{1, 0}) * Pair{-1.0, 1.0}; }
// (a + ib)(c + is) = (a·c - b·s, a·s + b·c).
inline Pair rotate(Pair v, double c, double s) {
    return v * Pair{c, c} + __builtin_shuffle(v, PairIndex{1, 0}) * Pair{-s, s};
}

// The passes work on blocks of S elements (S = the span of the pass, s = S
// / factor); within a block, elements p, p + s, p + 2s, ... form one
// butterfly. jc is the distance between consecutive values of the
// transformed index (1 for a column).

// Factor 2, rotation factors included. The rotation factor of offset p and
// of its mirror s - p differ only in the sign of the cosine, so one step of
// the recurrence serves both.
void sweep2(Cplx* a, Index nt, Index S, Index s, Index p, double c, double sn) {
    for (Index b = p; b < nt; b += S) {
        const Pair x = load(a[b]), y = load(a[b + s]);
        store(a[b], x + y);
        store(a[b + s], rotate(x - y, c, sn));
    }
}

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
            sweep2(a, nt, S, s, p, c, sn);
            if (mirror == p) break;
            sweep2(a, nt, S, s, mirror, -c, sn);
            if (p + jc >= mirror) break;
            rotation_step(c, sn, cd, sd);
        }
    }
}

// Factor 4, rotation factors included: w, w², w³ for offset j, w from the
// recurrence and w², w³ from it by products.
struct Rotation4 {
    double c1, s1, c2, s2, c3, s3;
};

template <bool kInverse, bool kRotate>
inline void butterfly4(Cplx* x, Index s, const Rotation4& w) {
    const Pair x0 = load(x[0]), x1 = load(x[s]), x2 = load(x[2 * s]), x3 = load(x[3 * s]);
    const Pair kp = x0 + x2, km = x0 - x2, jp = x1 + x3;
    // ∓i (x1 - x3): (bjm, -ajm) forward, (-bjm, ajm) inverse.
    const Pair t = -times_i(x1 - x3);
    const Pair y0 = kp + jp, y2 = kp - jp;
    const Pair y1 = kInverse ? km - t : km + t;
    const Pair y3 = kInverse ? km + t : km - t;
    store(x[0], y0);
    if constexpr (kRotate) {
        store(x[s], rotate(y1, w.c1, w.s1));
        store(x[2 * s], rotate(y2, w.c2, w.s2));
        store(x[3 * s], rotate(y3, w.c3, w.s3));
    } else {
        store(x[s], y1);
        store(x[2 * s], y2);
        store(x[3 * s], y3);
    }
}

// Offsets j are taken kChunk4 at a time: their rotation factors, each from
// one step of the recurrence, are kept while every block is swept, so that
// a block's elements are visited together.
constexpr int kChunk4 = 32;

template <bool kInverse>
void pass4(Cplx* a, Index nt, Index S, Index jc, double cd, double sd) {
    const Index s = S / 4;
    Rotation4 w[kChunk4];
    for (Index r = 0; r < jc; ++r) {
        double c1 = 1.0, s1 = 0.0;
        for (Index p0 = r; p0 < s; p0 += kChunk4 * jc) {
            int count = 0;
            for (Index p = p0; p < s && count < kChunk4; p += jc, ++count) {
                if (p == r) continue;   // offset 0: no rotation
                rotation_step(c1, s1, cd, sd);
                const double c2 = c1 * c1 - s1 * s1;
                const double s2 = 2.0 * c1 * s1;
                w[count] = Rotation4{c1, s1, c2, s2, c2 * c1 - s2 * s1, c2 * s1 + s2 * c1};
            }
            const int first = p0 == r ? 1 : 0;
            for (Index b = p0; b < nt; b += S) {
                if (first) butterfly4<kInverse, false>(a + b, s, w[0]);
                for (int q = first; q < count; ++q) butterfly4<kInverse, true>(a + b + q * jc, s, w[q]);
            }
        }
    }
}

// Factor 3: X1, X2 = x0 - (x1 + x2)/2 ± i·(±√0.75)(x1 - x2).
void pass3(Cplx* a, Index nt, Index S, double s120) {
    const Index s = S / 3;
    for (Index b = 0; b < nt; b += S)
        for (Index kk = b; kk < b + s; ++kk) {
            const Pair x0 = load(a[kk]), x1 = load(a[kk + s]), x2 = load(a[kk + 2 * s]);
            const Pair j = x1 + x2;
            store(a[kk], x0 + j);
            const Pair k = Pair{-0.5, -0.5} * j + x0;
            const Pair d = times_i((x1 - x2) * Pair{s120, s120});
            store(a[kk + s], k + d);
            store(a[kk + 2 * s], k - d);
        }
}

// Factor 5, with c72, s72 the 72-degree rotation and c2, s2 its square.
void pass5(Cplx* a, Index nt, Index S, double c72, double s72) {
    const Index s = S / 5;
    const double c2 = c72 * c72 - s72 * s72;
    const double s2 = 2.0 * c72 * s72;
    for (Index b = 0; b < nt; b += S)
        for (Index kk = b; kk < b + s; ++kk) {
            const Pair x0 = load(a[kk]), x1 = load(a[kk + s]), x2 = load(a[kk + 2 * s]);
            const Pair x3 = load(a[kk + 3 * s]), x4 = load(a[kk + 4 * s]);
            const Pair kp = x1 + x4, km = x1 - x4, jp = x2 + x3, jm = x2 - x3;
            store(a[kk], x0 + kp + jp);
            Pair k = kp * Pair{c72, c72} + jp * Pair{c2, c2} + x0;
            Pair j = times_i(km * Pair{s72, s72} + jm * Pair{s2, s2});
            store(a[kk + s], k + j);
            store(a[kk + 4 * s], k - j);
            k = kp * Pair{c2, c2} + jp * Pair{c72, c72} + x0;
            j = times_i(km * Pair{s2, s2} - jm * Pair{s72, s72});
            store(a[kk + 2 * s], k + j);
            store(a[kk + 3 * s], k - j);
        }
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
void rotate_pass(Cplx* a, Index nt, Index S, Index s, Index jc, double cd, double sd) {
    for (Index r = 0; r < jc; ++r) {
        double c1 = 1.0 - cd, s1 = sd;
        for (Index p = r + jc; p < s; p += jc) {
            double c2 = c1, s2 = s1;
            for (Index q = p + s; q < S; q += s) {
                for (Index kk = q; kk < nt; kk += S) store(a[kk], rotate(load(a[kk]), c2, s2));
                const double ak = s1 * s2;
                s2 = s1 * c2 + c1 * s2;
                c2 = c1 * c2 - ak;
            }
            rotation_step(c1, s1, cd, sd);
        }
    }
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

// First stage: the digits of the square factors. With n = A·P·A (A the
// product of the kt square factors, P of the square-free ones) a position
// reads (hi, mid, lo) = hi·P·A + mid·A + lo; the element for frequency
// (hi', mid, lo') stands at (rev(lo'), mid, rev⁻¹(hi')), so pairs are
// exchanged: (rev(y), mid, x) with (rev(x), mid, y) for x < y.
void permute_square(Cplx* a, Index nt, Index ks, Index jc, const int32_t* f, int kt, Index P) {
    Index A = 1;
    for (int i = 1; i <= kt; ++i) A *= f[i];
    const Index hi_step = P * A * jc;   // one step of hi
    ReversedCounter x_count(f + 1, kt);
    for (Index x = 0; x + 1 < A; ++x, x_count.next()) {
        const Index rx = x_count.reversed();
        ReversedCounter y_count(f + 1, kt, x + 1);
        for (Index y = x + 1; y < A; ++y, y_count.next()) {
            const Index ry = y_count.reversed();
            Cplx* u = a + ry * hi_step + x * jc;
            Cplx* v = a + rx * hi_step + y * jc;
            if (jc == 1 && P == 1 && nt == ks) {
                std::swap(*u, *v);
                continue;
            }
            for (Index col = 0; col < nt; col += ks)
                for (Index mid = 0; mid < P * A * jc; mid += A * jc)
                    for (Index r = 0; r < jc; ++r) std::swap(u[col + mid + r], v[col + mid + r]);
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

}  // namespace detail

using namespace detail;

inline int fft_factorize(int n, int32_t* factor, int* square, int* fours) {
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

inline bool fft_mixed_radix(Cplx* data, int ntot, int n, int nspan, int isn) {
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

    const double c72 = std::cos(1.2566370614359172);
    double s72 = std::sin(1.2566370614359172);
    double s120 = std::sqrt(0.75);
    double rad = 6.283185307179586;
    if (isn < 0) {
        s72 = -s72;
        s120 = -s120;
        rad = -rad;
    }

    const Index nt = ntot, ks = nspan, jc = ks / n;
    const double radf = rad * double(jc) * 0.5;
    // Span of each pass and the step of its rotation recurrence: the angle
    // 2·radf/S, as cd = 2 sin²(radf/S) and sd = sin(2·radf/S).
    Index span[kFftFactorListSize];
    double cd[kFftFactorListSize], sd[kFftFactorListSize];
    span[1] = ks;
    for (int i = 1; i <= m; ++i) {
        if (i > 1) span[i] = span[i - 1] / nfac[i - 1];
        const double half = radf / double(span[i]);
        const double sh = std::sin(half);
        cd[i] = 2.0 * (sh * sh);
        sd[i] = std::sin(half + half);
    }
    int jf = 0;  // the odd factor whose tables ck, sk hold
    // Pass i over the blocks of a (len elements, whole blocks of span[i]).
    auto run_pass = [&](int i, Cplx* a, Index len) {
        const int f = nfac[i];
        const Index S = span[i], s = S / f;
        if (f == 2) {
            pass2(a, len, S, jc, cd[i], sd[i]);
        } else if (f == 4) {
            if (isn < 0)
                pass4<false>(a, len, S, jc, cd[i], sd[i]);
            else
                pass4<true>(a, len, S, jc, cd[i], sd[i]);
        } else {
            if (f == 3) {
                pass3(a, len, S, s120);
            } else if (f == 5) {
                pass5(a, len, S, c72, s72);
            } else {
                if (f != jf) {
                    jf = f;
                    odd_tables(f, rad, w.ck, w.sk);
                }
                pass_odd(a, len, S, f, w.ck, w.sk, w.at, w.bt);
            }
            if (i != m) rotate_pass(a, len, S, s, jc, cd[i], sd[i]);
        }
    };
    // The passes act on separate blocks of their span, so once the span is
    // at most a quarter of a tile that stays in cache, all the remaining
    // passes run on one tile before the next; each tile runs the same
    // recurrences from their start, giving the same rotation factors.
    int first_tiled = m + 1;
    for (int i = 1; i <= m; ++i)
        if (span[i] <= kTile / 4) {
            first_tiled = i;
            break;
        }
    for (int i = 1; i < first_tiled; ++i) run_pass(i, data, nt);
    if (first_tiled <= m) {
        const Index tile = kTile / span[first_tiled] * span[first_tiled];
        for (Index t = 0; t < nt; t += tile) {
            const Index len = std::min(tile, nt - t);
            for (int i = first_tiled; i <= m; ++i) run_pass(i, data + t, len);
        }
    }

    Index A = 1;
    for (int i = 1; i <= kt; ++i) A *= nfac[i];
    if (kt > 0) permute_square(data, nt, ks, jc, nfac, kt, P);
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

inline bool fft_mixed_radix_ptr(Cplx* data, int* ntot, int* n, int* nspan, int* isign) {
    return fft_reference::fft_mixed_radix(data, *ntot, *n, *nspan, -*isign);
}

}  // namespace fft_reference
