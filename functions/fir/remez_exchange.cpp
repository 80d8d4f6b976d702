// The Remez exchange of the Parks–McClellan equiripple design, after
// McClellan, Parks and Rabiner (1973): barycentric interpolation in the
// cosine variable x = cos(2π f), the exchange search for the extremal set,
// then an inverse DFT of the best approximation, its conversion from the
// interval-mapped variable to a cosine series, and the symmetric taps.
// Running sums and products are formed in long double (64-bit significand)
// and rounded where they are stored.
#include "functions/fir/remez_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "numeric/constants.h"
#include "numeric/ext_trig.h"
#include "pack/convert.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

using ext = long double;

// 2π = π + π is exact.
constexpr ext kTwoPi = kPiL + kPiL;
// A design that does not settle ends after this many exchange passes.
constexpr int kMaxPasses = 40;
// An extremum outside the outermost extremal points must exceed its
// neighbour's magnitude by this factor to enter the set, so that rounding
// alone never moves it.
constexpr double kOuterMargin = 1.00001;
// In the cosine variable, an equally spaced point this close to an extremal
// point takes that point's value: the barycentric formula would divide by
// the nearly vanishing distance.
constexpr ext kSnap = 1e-06;
// Double machine epsilon: a mapped point this close to 1 has sine 0, which
// keeps 1 - v² from going negative through rounding.
constexpr ext kEpsilon = 2.220446049250313e-16;
// Below every cosine: ends the scan of the extremal points in the
// coefficient calculation.
constexpr double kCosineSentinel = -2.0;

// The cosine variable of a frequency, cos(2π f), rounded to a double.
double cosine_variable(double f) { return double(ext_cos(kTwoPi * f)); }

// The arrays of one design, all 1-based.
struct Exchange {
    int g = 0;              // grid points
    int r = 0;              // cosine terms; r + 1 extremal points
    const double* xg;       // xg[l] = cos(2π grid[l]), l = 1 .. g
    const double* des;      // desired values (divided by cos(π f) for even n)
    const double* wt;       // weights (multiplied by cos(π f) for even n)
    int* e;                 // extremal set e[1 .. r + 1], fence e[r + 2]
    double* x;              // x[j] = xg[e[j]]; x[r + 2] the sentinel
    double* ad;             // barycentric weights
    double* y;              // approximation at the extremal points
    double* a;              // approximation at equally spaced points; scratch
    double* alpha;          // cosine-series coefficients
    double* p;
    double* q;
    ext* cosines;           // cos(2π m / (2r - 1)), m = 0 .. r - 1
    double* known;          // known[l] = E(l) of this pass where seen[l] == pass
    int* seen;
    int pass = 0;

    // E(l) = (A(l) - des[l]) · wt[l], the weighted error of the current
    // approximation A at grid index l. A search meets many points twice
    // (the outer searches rescan what the inner steps scanned); each is
    // evaluated once per pass, which computes exactly the same value.
    double error(int l) {
        if (seen[l] == pass) return known[l];
        const ext v = remez_gee(xg[l], r + 1, x, y, ad);
        seen[l] = pass;
        return known[l] = double((v - des[l]) * wt[l]);
    }
};

// Initial extremal set, equally spaced in index:
//   e[1] = 1, e[j] = trunc((j - 1)(g - 1)/r + 1) for j = 2 .. r, e[r + 1] = g,
// and the fence e[r + 2] = g + 1.
void initial_set(Exchange& w) {
    const ext t = ext(w.g - 1) / w.r;
    w.e[1] = 1;
    for (int j = 2; j <= w.r; ++j) w.e[j] = truncate_int(ext(j - 1) * t + 1.0L);
    w.e[w.r + 1] = w.g;
    w.e[w.r + 2] = w.g + 1;
}

// Steps of the search for the next extremal set, numbered in the order of
// the published search. j walks the extremal points; around each the search
// climbs to the local maximum of s·E (s alternating), then the outer steps
// look for a larger extremum below the first or above the last point.
enum class Step {
    s1_next_point,     // set up the interval (e[j], e[j+1]) of point j
    s2_climb_up,       // s·E still rising above e[j]
    s3_store_up,       // e[j] := last rising index
    s4_turn_down,      // start below e[j]
    s5_scan_down,      // look below e[j] for s·E beating the deviation
    s6_climb_down,     // s·E still rising below e[j]
    s7_store_down,     // e[j] := last rising index below
    s8_scan_up,        // nothing below: look above e[j]
    s8_scan_up_next,
    s9_keep,           // e[j] stays
    s10_below_first,   // all points done: the outer search below e[1]
    s11_scan_below,
    s12_none_below,
    s13_outer_done,    // an outer extremum was stored at e[r + 2]
    s14_above_last,    // the outer search above e[r + 1]
    s15_scan_above,
    s16_finish,
    s17_drop_first,
};

// The search ends the pass with a new set, or finds that the set stays.
enum class SearchEnd { next_pass, settled };

// One search for the extremal set of the next pass, given this pass's
// deviation δ and its sign ν. Costs about g evaluations of E.
SearchEnd search(Exchange& w, double delta, int nu) {
    int* e = w.e;
    const int last = w.r + 1;    // the last extremal point
    const int fence = w.r + 2;   // e[fence] is g + 1 on entry
    const int s0 = -nu;
    int s = s0, s1 = 0;          // sign of the extremum sought; s1 kept for the outer search
    int j = 1, l = 0;            // position in e, grid index
    int lo = 0, up = 0;          // the scan stays strictly between lo and up
    int ch = 0;                  // points changed or confirmed on the way up
    int u = 0;                   // outer state: 1 searching below the first point,
                                 // 6 nothing below it, +10 found above the last
    int k1 = e[1], kn = e[last];
    double c = 0.0, c_first = 0.0, c_last = 0.0;

    // E(l) beats c when s·E(l) - c > 0.0 (an unordered comparison does not
    // beat); taking it sets c = s·E(l).
    auto take_if_beats = [&](int at) {
        const double v = s * w.error(at);
        if (v - c > 0.0) {
            c = v;
            return true;
        }
        return false;
    };

    Step step = Step::s1_next_point;
    for (;;) {
        switch (step) {
        case Step::s1_next_point:
            if (j == fence) {
                c_last = c;
                step = Step::s10_below_first;
                break;
            }
            if (j > fence) {
                step = Step::s13_outer_done;
                break;
            }
            up = e[j + 1];
            l = e[j] + 1;
            s = -s;
            if (j == 2) c_first = c;
            c = delta;
            step = (l < up && take_if_beats(l)) ? Step::s2_climb_up : Step::s4_turn_down;
            break;
        case Step::s2_climb_up:
            ++l;
            if (l >= up || !take_if_beats(l)) step = Step::s3_store_up;
            break;
        case Step::s3_store_up:
            e[j] = l - 1;
            lo = l - 1;
            ++j;
            ++ch;
            step = Step::s1_next_point;
            break;
        case Step::s4_turn_down:
            --l;
            step = Step::s5_scan_down;
            break;
        case Step::s5_scan_down:
            --l;
            if (l <= lo) step = Step::s8_scan_up;
            else if (take_if_beats(l)) step = Step::s6_climb_down;
            else if (ch > 0) step = Step::s9_keep;
            break;
        case Step::s6_climb_down:
            --l;
            if (l <= lo || !take_if_beats(l)) step = Step::s7_store_down;
            break;
        case Step::s7_store_down:
            lo = e[j];
            e[j] = l + 1;
            ++j;
            ++ch;
            step = Step::s1_next_point;
            break;
        case Step::s8_scan_up:
            l = e[j] + 1;
            step = ch > 0 ? Step::s3_store_up : Step::s8_scan_up_next;
            break;
        case Step::s8_scan_up_next:
            ++l;
            if (l >= up) step = Step::s9_keep;
            else if (take_if_beats(l)) step = Step::s2_climb_up;
            break;
        case Step::s9_keep:
            lo = e[j];
            ++j;
            step = Step::s1_next_point;
            break;
        case Step::s10_below_first:
            k1 = std::min(k1, e[1]);
            kn = std::max(kn, e[last]);
            s1 = s;
            s = s0;
            l = 0;
            up = k1;
            c = kOuterMargin * c_last;
            u = 1;
            step = Step::s11_scan_below;
            break;
        case Step::s11_scan_below:
            ++l;
            if (l >= up) {
                step = Step::s12_none_below;
            } else if (take_if_beats(l)) {
                // Climb from here and store the new point at e[fence].
                j = fence;
                step = Step::s2_climb_up;
            }
            break;
        case Step::s12_none_below:
            u = 6;
            step = Step::s14_above_last;
            break;
        case Step::s13_outer_done:
            if (u > 9) {
                step = Step::s17_drop_first;
                break;
            }
            if (c > c_first) c_first = c;
            k1 = e[fence];
            step = Step::s14_above_last;
            break;
        case Step::s14_above_last:
            l = w.g + 1;
            lo = kn;
            s = -s1;
            c = kOuterMargin * c_first;
            step = Step::s15_scan_above;
            break;
        case Step::s15_scan_above:
            --l;
            if (l <= lo) {
                step = Step::s16_finish;
            } else if (take_if_beats(l)) {
                j = fence;
                u += 10;
                step = Step::s6_climb_down;
            }
            break;
        case Step::s16_finish:
            if (u == 6) return ch > 0 ? SearchEnd::next_pass : SearchEnd::settled;
            // A point below the first: the set moves up one place, its last
            // point drops out.
            for (int i = 1; i <= w.r; ++i) e[fence - i] = e[last - i];
            e[1] = k1;
            return SearchEnd::next_pass;
        case Step::s17_drop_first: {
            // A point above the last: the first point drops out.
            const int kk = e[fence];
            for (int i = 1; i <= w.r; ++i) e[i] = e[i + 1];
            e[last] = kk;
            return SearchEnd::next_pass;
        }
        }
    }
}

// Exchange passes until the deviation stops growing, the set settles, or
// kMaxPasses passes; x, y and ad then describe the final approximation.
void exchange_passes(Exchange& w, double* deviation) {
    const int count = w.r + 1;
    // Interleave the factors of the barycentric weights in subsets of about
    // 15 so that their running product stays of moderate size.
    const int step = (w.r - 1) / 15 + 1;
    double d_prev = -1.0;
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        for (int j = 1; j <= count; ++j) w.x[j] = w.xg[w.e[j]];
        remez_lagrange_weights(count, step, w.x, w.ad);

        // δ = Σ ad_j des_j / Σ (-1)^(j-1) ad_j / wt_j, the deviation of the
        // best approximation on the current set.
        ext s1 = 0.0L, s2 = 0.0L;
        int sign = 1;
        for (int j = 1; j <= count; ++j) {
            const int l = w.e[j];
            s1 += ext(w.ad[j]) * w.des[l];
            s2 += ext(sign) * w.ad[j] / w.wt[l];
            sign = -sign;
        }
        double delta = double(s1 / s2);
        const int nu = delta > 0.0 ? -1 : 1;
        delta = -nu * delta;
        *deviation = delta;

        // y_j = des_j + t_j δ / wt_j with t_1 = ν, alternating.
        sign = nu;
        for (int j = 1; j <= count; ++j) {
            const int l = w.e[j];
            w.y[j] = double(w.des[l] + ext(sign) * delta / w.wt[l]);
            sign = -sign;
        }

        // A division fault (coincident cosines) ends the call here rather
        // than after the remaining passes run on masked.
        deliver_pending_fault();

        // The deviation must grow from pass to pass (an unordered pair
        // ends the passes too).
        if (!(delta > d_prev)) return;
        d_prev = delta;
        w.pass = pass;
        if (search(w, delta, nu) == SearchEnd::settled) return;
        w.e[w.r + 2] = w.g + 1;
    }
}

// The final approximation at r equally spaced points of the interval-mapped
// cosine variable, its inverse DFT into alpha[1 .. r], and the conversion of
// that series from the mapped variable back to cos(k ω).
void coefficients(Exchange& w) {
    const int r = w.r;
    double* const x = w.x;
    double* const a = w.a;
    double* const alpha = w.alpha;
    double* const p = w.p;
    double* const q = w.q;
    x[r + 2] = kCosineSentinel;

    const ext cn = 2 * r - 1;
    const ext delta_f = 1.0L / cn;
    const ext c1 = w.xg[1];
    const ext c2 = w.xg[w.g];
    const ext span = c1 - c2;   // A
    const ext sum = c1 + c2;    // S

    // The grid's cosines [c2, c1] are mapped onto [-1, 1]: the point of
    // frequency f = (j - 1)/cn in the mapped variable is
    //   v = (cos(2π f) A + S) / 2,
    // at frequency atan2(sqrt(1 - v²), v) / 2π. Its value is that of an
    // extremal point within kSnap, else the barycentric interpolation. The
    // x decrease; l follows v down from the previous point.
    int l = 1;
    for (int j = 1; j <= r; ++j) {
        const ext v = 0.5L * (ext_cos(kTwoPi * ((j - 1) * delta_f)) * span + sum);
        const ext sn = std::fabs(v - 1.0L) < kEpsilon ? 0.0L : std::sqrt(1.0L - v * v);
        const double f = double(std::atan2(sn, v) / kTwoPi);
        for (;;) {
            if (v <= x[l] && l < r + 2) {
                if (x[l] - v < kSnap) {
                    a[j] = w.y[l];
                    break;
                }
                ++l;
                continue;
            }
            a[j] = v - x[l] < kSnap ? w.y[l] : remez_gee(cosine_variable(f), r + 1, x, w.y, w.ad);
            break;
        }
        if (l > 1) --l;
    }

    // Inverse DFT of the r values, φ_j = (j - 1) 2π / cn:
    //   alpha[j] = 2 Σ_{k=1}^{r-1} a[k+1] cos(k φ_j) + a[1],
    // then alpha[1] /= cn and alpha[j] = 2 alpha[j] / cn for j >= 2.
    // cos(k φ_j) = cos(2π m / cn) with m = k (j - 1) mod cn, and
    // cos(2π m / cn) = cos(2π (cn - m) / cn): r cosines of angles below π,
    // each formed from its exact multiple of 2π / cn, serve every term.
    ext* const cosines = w.cosines;
    const int period = 2 * r - 1;
    for (int m = 0; m < r; ++m) cosines[m] = ext_cos(ext(m) * kTwoPi / cn);
    for (int j = 1; j <= r; ++j) {
        ext acc = 0.0L;
        int m = 0;
        for (int k = 1; k <= r - 1; ++k) {
            m += j - 1;
            if (m >= period) m -= period;
            acc += a[k + 1] * cosines[m < r ? m : period - m];
        }
        alpha[j] = double(2.0L * acc + a[1]);
    }
    alpha[1] = double(alpha[1] / cn);
    for (int j = 2; j <= r; ++j) alpha[j] = double(2.0L * alpha[j] / cn);

    // Conversion from the mapped variable v = aa x + bb (aa = 2/A,
    // bb = -S/A) to powers of x = cos ω and so to cos(k ω): a Chebyshev
    // recurrence carried in p (current) and q (previous), a as scratch; the
    // last step halves aa and bb to fold the leading cos term.
    ext aa = 2.0L / span;
    ext bb = -sum / span;
    p[1] = double(2.0L * alpha[r] * bb + alpha[r - 1]);
    p[2] = double(2.0L * aa * alpha[r]);
    q[1] = double(ext(alpha[r - 2]) - alpha[r]);
    for (int j = 2; j <= r - 1; ++j) {
        if (j == r - 1) {
            aa = 0.5L * aa;
            bb = 0.5L * bb;
        }
        p[j + 1] = 0.0;
        for (int k = 1; k <= j; ++k) {
            a[k] = p[k];
            p[k] = double(2.0L * bb * a[k]);
        }
        p[2] = double(p[2] + 2.0L * aa * a[1]);
        for (int k = 1; k <= j - 1; ++k) p[k] = double(ext(p[k]) + q[k] + aa * a[k + 1]);
        for (int k = 3; k <= j + 1; ++k) p[k] = double(p[k] + aa * a[k - 1]);
        if (j != r - 1) {
            for (int k = 1; k <= j; ++k) q[k] = -a[k];
            q[1] = double(ext(q[1]) + alpha[r - 1 - j]);
        }
    }
    for (int j = 1; j <= r; ++j) alpha[j] = p[j];
}

// The n symmetric taps from the cosine series alpha[1 .. r]:
//   odd n:  h[m] = h[n-1-m] = alpha[r-m]/2 (m = 0 .. r-2), centre alpha[1];
//   even n: h[0] = alpha[r]/4, h[m] = (alpha[r+1-m] + alpha[r-m])/4
//           (m = 1 .. r-2), centre pair alpha[1]/2 + alpha[2]/4.
void assemble_taps(const double* alpha, int r, int n, double* h) {
    if (n % 2 != 0) {
        for (int m = 0; m <= r - 2; ++m) h[m] = h[n - 1 - m] = double(0.5L * alpha[r - m]);
        h[r - 1] = alpha[1];
        return;
    }
    h[0] = h[n - 1] = double(0.25L * alpha[r]);
    for (int m = 1; m <= r - 2; ++m)
        h[m] = h[n - 1 - m] = double(0.25L * (ext(alpha[r + 1 - m]) + alpha[r - m]));
    h[r - 1] = h[r] = double(0.5L * alpha[1] + 0.25L * alpha[2]);
}

}  // namespace

void remez_lagrange_weights(int count, int step, const double* x, double* ad) {
    // The running product of one weight, d = Π 2 (x[k] - x[i]), is formed as
    // Π (x[k] - x[i]) with the factors 2 put back as a power of two at the
    // end of each subset: doubling is exact, so every partial product is the
    // same number with one multiplication per factor instead of two. Two
    // weights are formed side by side, two independent chains.
    auto subset_size = [&](int s) { return (count - s) / step + 1; };
    // 2^m as an exact long double: a subset holds at most r / step + 1 < 32
    // points, step being (r - 1) / 15 + 1.
    auto two_to = [](int m) { return static_cast<ext>(uint64_t(1) << m); };
    int k = 1;
    for (; k + 1 <= count; k += 2) {
        const ext xa = x[k], xb = x[k + 1];
        ext da = 1.0L, db = 1.0L;
        for (int s = 1; s <= step; ++s) {
            for (int i = s; i <= count; i += step) {
                if (i != k) da *= xa - x[i];
                if (i != k + 1) db *= xb - x[i];
            }
            const int m = subset_size(s);
            da *= two_to((k - s) % step == 0 ? m - 1 : m);
            db *= two_to((k + 1 - s) % step == 0 ? m - 1 : m);
        }
        ad[k] = double(1.0L / da);
        ad[k + 1] = double(1.0L / db);
    }
    for (; k <= count; ++k) {
        const ext xa = x[k];
        ext da = 1.0L;
        for (int s = 1; s <= step; ++s) {
            for (int i = s; i <= count; i += step)
                if (i != k) da *= xa - x[i];
            const int m = subset_size(s);
            da *= two_to((k - s) % step == 0 ? m - 1 : m);
        }
        ad[k] = double(1.0L / da);
    }
}

double remez_gee(double xf, int count, const double* x, const double* y, const double* ad) {
    ext num = 0.0L, den = 0.0L;
    for (int i = 1; i <= count; ++i) {
        const ext ci = ext(ad[i]) / (ext(xf) - x[i]);
        num += ci * y[i];
        den += ci;
    }
    return double(num / den);
}

bool remez_exchange(double* h, double* deviation, double* des, const double* grid, double* wt,
                    int g, int n) {
    const bool odd = n % 2 != 0;
    const int r = n / 2 + (odd ? 1 : 0);
    // Every per-point array is indexed 1 .. r + 2.
    const uint64_t len = uint64_t(r) + 3;
    OwnedBuffer<double> cosines(uint64_t(g) + 1);
    OwnedBuffer<double> block(7 * len);
    OwnedBuffer<int> points(len);
    OwnedBuffer<ext> dft_cosines{uint64_t(r)};
    OwnedBuffer<double> known(uint64_t(g) + 1);
    OwnedBuffer<int> seen(uint64_t(g) + 1);
    if (!cosines || !block || !points || !dft_cosines || !known || !seen) return false;
    std::fill_n(block.get(), 7 * len, 0.0);
    std::fill_n(points.get(), len, 0);
    std::fill_n(seen.get(), uint64_t(g) + 1, 0);

    // The cosine variable of every grid point, once per design.
    cosines[0] = 0.0;
    for (int l = 1; l <= g; ++l) cosines[l] = cosine_variable(grid[l]);

    // Even n: H(f) = cos(π f) P(f) with P a cosine series of r terms, so P
    // approximates des / cos(π f) with weight wt · cos(π f).
    if (!odd) {
        for (int l = 1; l <= g; ++l) {
            const ext c = ext_cos(kPiL * grid[l]);
            des[l] = double(des[l] / c);
            wt[l] = double(wt[l] * c);
        }
    }

    double* b = block.get();
    Exchange w{g, r, cosines.get(), des, wt, points.get(),
               b, b + len, b + 2 * len, b + 3 * len, b + 4 * len, b + 5 * len, b + 6 * len,
               dft_cosines.get(), known.get(), seen.get()};
    initial_set(w);
    exchange_passes(w, deviation);
    coefficients(w);
    assemble_taps(w.alpha, r, n, h);
    return true;
}

}  // namespace pack
