// Singleton's mixed-radix FFT (R. C. Singleton, "An algorithm for computing
// the mixed radix fast Fourier transform", IEEE Trans. Audio Electroacoust.
// AU-17, 1969), in place on an interleaved Cplx array. The length is split
// into factors (square factors outside, square-free ones in the middle);
// one decimation-in-frequency pass per factor leaves the result in
// digit-reversed order, which two permutation stages put right: swaps of
// the square-factor digits, then cycles over the square-free digits.
#include "numeric/mixed_radix_fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "host/numkits.h"

namespace pack {

namespace {

using Index = int64_t;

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

// The passes work on blocks of S elements (S = the span of the pass, s = S
// / factor); within a block, elements p, p + s, p + 2s, ... form one
// butterfly. jc is the distance between consecutive values of the
// transformed index (1 for a column).

// Factor 2, rotation factors included. The rotation factor of offset p and
// of its mirror s - p differ only in the sign of the cosine, so one step of
// the recurrence serves both.
void sweep2(Cplx* a, Index nt, Index S, Index s, Index p, double c, double sn) {
    for (Index b = p; b < nt; b += S) {
        Cplx& x = a[b];
        Cplx& y = a[b + s];
        const double ak = x.re - y.re, bk = x.im - y.im;
        x.re = x.re + y.re;
        x.im = x.im + y.im;
        y.re = c * ak - sn * bk;
        y.im = sn * ak + c * bk;
    }
}

void pass2(Cplx* a, Index nt, Index S, Index jc, double cd, double sd) {
    const Index s = S / 2;
    for (Index b = 0; b < nt; b += S)
        for (Index k = b; k < b + jc; ++k) {
            Cplx& x = a[k];
            Cplx& y = a[k + s];
            const double ak = y.re, bk = y.im;
            y.re = x.re - ak;
            y.im = x.im - bk;
            x.re = x.re + ak;
            x.im = x.im + bk;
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
template <bool kInverse, bool kRotate>
void sweep4(Cplx* a, Index nt, Index S, Index s, Index p, double c1, double s1, double c2,
            double s2, double c3, double s3) {
    for (Index kk = p; kk < nt; kk += S) {
        Cplx& x0 = a[kk];
        Cplx& x1 = a[kk + s];
        Cplx& x2 = a[kk + 2 * s];
        Cplx& x3 = a[kk + 3 * s];
        double akp = x0.re + x2.re, akm = x0.re - x2.re;
        double ajp = x1.re + x3.re;
        const double ajm = x1.re - x3.re;
        x0.re = akp + ajp;
        ajp = akp - ajp;
        double bkp = x0.im + x2.im, bkm = x0.im - x2.im;
        double bjp = x1.im + x3.im;
        const double bjm = x1.im - x3.im;
        x0.im = bkp + bjp;
        bjp = bkp - bjp;
        if constexpr (kInverse) {
            akp = akm - bjm;
            akm = akm + bjm;
            bkp = bkm + ajm;
            bkm = bkm - ajm;
        } else {
            akp = akm + bjm;
            akm = akm - bjm;
            bkp = bkm - ajm;
            bkm = bkm + ajm;
        }
        if constexpr (kRotate) {
            x1.re = akp * c1 - bkp * s1;
            x1.im = akp * s1 + bkp * c1;
            x2.re = ajp * c2 - bjp * s2;
            x2.im = ajp * s2 + bjp * c2;
            x3.re = akm * c3 - bkm * s3;
            x3.im = akm * s3 + bkm * c3;
        } else {
            x1.re = akp;
            x1.im = bkp;
            x2.re = ajp;
            x2.im = bjp;
            x3.re = akm;
            x3.im = bkm;
        }
    }
}

template <bool kInverse>
void pass4(Cplx* a, Index nt, Index S, Index jc, double cd, double sd) {
    const Index s = S / 4;
    for (Index r = 0; r < jc; ++r) {
        double c1 = 1.0, s1 = 0.0;
        sweep4<kInverse, false>(a, nt, S, s, r, 0, 0, 0, 0, 0, 0);
        for (Index p = r + jc; p < s; p += jc) {
            rotation_step(c1, s1, cd, sd);
            const double c2 = c1 * c1 - s1 * s1;
            const double s2 = 2.0 * c1 * s1;
            const double c3 = c2 * c1 - s2 * s1;
            const double s3 = c2 * s1 + s2 * c1;
            sweep4<kInverse, true>(a, nt, S, s, p, c1, s1, c2, s2, c3, s3);
        }
    }
}

// Factor 3: X1, X2 = x0 - (x1 + x2)/2 ± i·(±√0.75)(x1 - x2).
void pass3(Cplx* a, Index nt, Index S, double s120) {
    const Index s = S / 3;
    for (Index b = 0; b < nt; b += S)
        for (Index kk = b; kk < b + s; ++kk) {
            Cplx& x0 = a[kk];
            Cplx& x1 = a[kk + s];
            Cplx& x2 = a[kk + 2 * s];
            double ak = x0.re, bk = x0.im;
            double aj = x1.re + x2.re, bj = x1.im + x2.im;
            x0.re = ak + aj;
            x0.im = bk + bj;
            ak = -0.5 * aj + ak;
            bk = -0.5 * bj + bk;
            aj = (x1.re - x2.re) * s120;
            bj = (x1.im - x2.im) * s120;
            x1.re = ak - bj;
            x1.im = bk + aj;
            x2.re = ak + bj;
            x2.im = bk - aj;
        }
}

// Factor 5, with c72, s72 the 72-degree rotation and c2, s2 its square.
void pass5(Cplx* a, Index nt, Index S, double c72, double s72) {
    const Index s = S / 5;
    const double c2 = c72 * c72 - s72 * s72;
    const double s2 = 2.0 * c72 * s72;
    for (Index b = 0; b < nt; b += S)
        for (Index kk = b; kk < b + s; ++kk) {
            Cplx& x0 = a[kk];
            Cplx& x1 = a[kk + s];
            Cplx& x2 = a[kk + 2 * s];
            Cplx& x3 = a[kk + 3 * s];
            Cplx& x4 = a[kk + 4 * s];
            const double akp = x1.re + x4.re, akm = x1.re - x4.re;
            const double bkp = x1.im + x4.im, bkm = x1.im - x4.im;
            const double ajp = x2.re + x3.re, ajm = x2.re - x3.re;
            const double bjp = x2.im + x3.im, bjm = x2.im - x3.im;
            const double aa = x0.re, bb = x0.im;
            x0.re = aa + akp + ajp;
            x0.im = bb + bkp + bjp;
            double ak = akp * c72 + ajp * c2 + aa;
            double bk = bkp * c72 + bjp * c2 + bb;
            double aj = akm * s72 + ajm * s2;
            double bj = bkm * s72 + bjm * s2;
            x1.re = ak - bj;
            x4.re = ak + bj;
            x1.im = bk + aj;
            x4.im = bk - aj;
            ak = akp * c2 + ajp * c72 + aa;
            bk = bkp * c2 + bjp * c72 + bb;
            aj = akm * s2 - ajm * s72;
            bj = bkm * s2 - bjm * s72;
            x2.re = ak - bj;
            x3.re = ak + bj;
            x2.im = bk + aj;
            x3.im = bk - aj;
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
                for (Index kk = q; kk < nt; kk += S) {
                    const double ak = a[kk].re;
                    a[kk].re = c2 * ak - s2 * a[kk].im;
                    a[kk].im = s2 * ak + c2 * a[kk].im;
                }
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
    ReversedCounter(const int32_t* radix, int k) : radix_(radix), k_(k) {
        Index w = 1;
        for (int i = k - 1; i >= 0; --i) {
            weight_[i] = w;
            w *= radix[i];
            digit_[i] = 0;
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
    ReversedCounter x_count(f + 1, kt);
    for (Index x = 0; x < A; ++x, x_count.next()) {
        const Index rx = x_count.reversed();
        ReversedCounter y_count(f + 1, kt);
        for (Index y = 0; y < A; ++y, y_count.next()) {
            if (y <= x) continue;
            const Index ry = y_count.reversed();
            for (Index col = 0; col < nt; col += ks)
                for (Index mid = 0; mid < P; ++mid) {
                    Cplx* u = a + col + ((ry * P + mid) * A + x) * jc;
                    Cplx* v = a + col + ((rx * P + mid) * A + y) * jc;
                    for (Index r = 0; r < jc; ++r) std::swap(u[r], v[r]);
                }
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

bool fft_mixed_radix(Cplx* data, int ntot, int n, int nspan, int isn) {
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
    Index S = ks;
    int jf = 0;  // the odd factor whose tables ck, sk hold
    for (int i = 1; i <= m; ++i) {
        const double half = radf / double(S);
        const double sh = std::sin(half);
        const double cd = 2.0 * (sh * sh);
        const double sd = std::sin(half + half);
        const int f = nfac[i];
        const Index s = S / f;
        if (f == 2) {
            pass2(data, nt, S, jc, cd, sd);
        } else if (f == 4) {
            if (isn < 0)
                pass4<false>(data, nt, S, jc, cd, sd);
            else
                pass4<true>(data, nt, S, jc, cd, sd);
        } else {
            if (f == 3) {
                pass3(data, nt, S, s120);
            } else if (f == 5) {
                pass5(data, nt, S, c72, s72);
            } else {
                if (f != jf) {
                    jf = f;
                    odd_tables(f, rad, w.ck, w.sk);
                }
                pass_odd(data, nt, S, f, w.ck, w.sk, w.at, w.bt);
            }
            if (i != m) rotate_pass(data, nt, S, s, jc, cd, sd);
        }
        S = s;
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

bool fft_mixed_radix_ptr(Cplx* data, int* ntot, int* n, int* nspan, int* isign) {
    return fft_mixed_radix(data, *ntot, *n, *nspan, -*isign);
}

}  // namespace pack
