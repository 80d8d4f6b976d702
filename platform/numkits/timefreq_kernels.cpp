// Time-lag kernels of Cohen's class (Cohen, "Time-Frequency Analysis",
// 1995, ch. 9; Choi and Williams 1989; Zhao, Atlas and Marks 1990): the
// local autocorrelation R(tau, t) of a real signal x at lags tau = 0 .. L - 1
// and times t = j * step, smoothed along time by each kernel's weights.
// x reads as 0 outside its len elements; sums run in long double and are
// rounded once where stored.
#include <cmath>
#include <cstdint>

#include "host/numkits.h"
#include "platform/numkits/records.h"

namespace {

using numkits_detail::holds;

// The signal, the output record and the time step, checked once.
struct LagFrame {
    const double* x;
    int64_t len;
    double* R;
    int64_t lags;    // rows of R
    int64_t times;   // columns of R
    int64_t step;

    double& at(int64_t tau, int64_t j) const { return R[j * lags + tau]; }
    int64_t time(int64_t j) const { return j * step; }
    double sample(int64_t k) const { return k >= 0 && k < len ? x[k] : 0.0; }
};

_numkit_errcode frame_of(const _univ_mat* x, int step, _univ_mat* R, LagFrame* f) {
    if (!holds(x, UNIV_DOUBLE) || !holds(R, UNIV_DOUBLE)) return NUMKIT_SIZE_MISMATCH;
    if (step < 1) return NUMKIT_BAD_ARGUMENT;
    *f = LagFrame{static_cast<const double*>(x->data), x->count, static_cast<double*>(R->data),
                  R->rows, R->cols, step};
    return NUMKIT_OK;
}

// The centres k at which both x[k + tau] and x[k - tau] lie inside the
// signal, intersected with lo .. hi: max(lo, tau) .. min(hi, len - 1 - tau).
struct Span {
    int64_t first, last;   // empty when first > last
};
Span inside(const LagFrame& f, int64_t tau, int64_t lo, int64_t hi) {
    return Span{lo > tau ? lo : tau, hi < f.len - 1 - tau ? hi : f.len - 1 - tau};
}

// sum over k in s of x[k + tau] x[k - tau].
long double lag_sum(const LagFrame& f, int64_t tau, Span s) {
    long double sum = 0.0L;
    for (int64_t k = s.first; k <= s.last; ++k)
        sum += (long double)f.x[k + tau] * f.x[k - tau];
    return sum;
}

// Fills every element of R, column by column, with value(f, tau, t).
template <class Value>
_numkit_errcode fill(const _univ_mat* x, int step, _univ_mat* R, Value value) {
    LagFrame f;
    if (_numkit_errcode e = frame_of(x, step, R, &f)) return e;
    for (int64_t j = 0; j < f.times; ++j) {
        const int64_t t = f.time(j);
        for (int64_t tau = 0; tau < f.lags; ++tau) f.at(tau, j) = double(value(f, tau, t));
    }
    return NUMKIT_OK;
}

// sum over u = -tau .. tau of x[t + u + tau] x[t + u - tau].
long double cone_sum(const LagFrame& f, int64_t tau, int64_t t) {
    return lag_sum(f, tau, inside(f, tau, t - tau, t + tau));
}

// Work memory of the library, returned with the byte count it was taken with.
class WorkBlock {
public:
    ~WorkBlock() {
        if (p_) numkit_free(p_, bytes_);
    }
    _numkit_errcode take(uint64_t bytes) {
        bytes_ = bytes;
        return numkit_malloc(bytes, &p_);
    }
    template <class T>
    T* as() const { return static_cast<T*>(p_); }

private:
    void* p_ = nullptr;
    uint64_t bytes_ = 0;
};

// Beyond this half-width the Choi-Williams normaliser is taken in closed
// form; there the Euler-Maclaurin terms left out are below 1e-20 relative.
constexpr long double kDirectHalfWidth = 4096.0L;

// D = sum over |u| <= U of exp(-a u^2). Large U: the Euler-Maclaurin sum
// 2 int_0^U f + f(U) + f'(U) / 6 - f'''(U) / 360, f(u) = exp(-a u^2), with
// 2 int_0^U f = sqrt(pi / a) erf(U sqrt(a)).
long double gauss_normaliser(long double a, long double U) {
    if (U <= kDirectHalfWidth) {
        long double d = 1.0L;
        for (int64_t u = 1; u <= int64_t(U); ++u) d += 2.0L * std::exp(-a * u * u);
        return d;
    }
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double fU = std::exp(-a * U * U);
    const long double d1 = -2.0L * a * U * fU;
    const long double d3 = (12.0L * a * a * U - 8.0L * a * a * a * U * U * U) * fU;
    return std::sqrt(pi / a) * std::erf(U * std::sqrt(a)) + fU + d1 / 6.0L - d3 / 360.0L;
}

}  // namespace

// R = x[t + tau] x[t - tau].
_numkit_errcode siguniv_timefreq_autocorrelate_wigner(const _univ_mat* x, int step,
                                                      UfnCallContext*, _univ_mat* R) {
    LagFrame f;
    if (_numkit_errcode e = frame_of(x, step, R, &f)) return e;
    for (int64_t j = 0; j < f.times; ++j) {
        const int64_t t = f.time(j);
        // Both samples exist for tau <= min(t, len - 1 - t).
        int64_t top = t < f.len - 1 - t ? t : f.len - 1 - t;
        if (top > f.lags - 1) top = f.lags - 1;
        double* col = &f.at(0, j);
        int64_t tau = 0;
        for (; tau <= top; ++tau) col[tau] = f.x[t + tau] * f.x[t - tau];
        for (; tau < f.lags; ++tau) col[tau] = 0.0;
    }
    return NUMKIT_OK;
}

// R = (x[t + tau] x[t] + x[t] x[t - tau]) / 2.
_numkit_errcode siguniv_timefreq_autocorrelate_margeneau_hill(const _univ_mat* x, int step,
                                                              UfnCallContext*, _univ_mat* R) {
    return fill(x, step, R, [](const LagFrame& f, int64_t tau, int64_t t) {
        const long double xt = f.sample(t);
        return (xt * f.sample(t + tau) + xt * f.sample(t - tau)) * 0.5L;
    });
}

// R = sum over u = -tau .. tau of x[t + u + tau] x[t + u - tau]: the
// cone-shaped kernel with a rectangular lag window.
_numkit_errcode siguniv_timefreq_autocorrelate_cone(const _univ_mat* x, int step,
                                                    UfnCallContext*, _univ_mat* R) {
    return fill(x, step, R, cone_sum);
}

// R = (1 / (2 tau + 1)) sum over u = -tau .. tau of x[t + u + tau] x[t + u - tau].
_numkit_errcode siguniv_timefreq_autocorrelate_born_jordan(const _univ_mat* x, int step,
                                                           UfnCallContext*, _univ_mat* R) {
    return fill(x, step, R, [](const LagFrame& f, int64_t tau, int64_t t) {
        return cone_sum(f, tau, t) / (2.0L * tau + 1.0L);
    });
}

// tau = 0: R = x[t]^2. tau >= 1: R = sum over |u| <= U of g(u) x[t + u + tau]
// x[t + u - tau], g(u) = exp(-sigma u^2 / (4 tau^2)) / D with D the sum of
// the unnormalised weights over |u| <= U, U = ceil(4 tau sqrt(2 / sigma)).
_numkit_errcode siguniv_timefreq_autocorrelate_choi_williams(const _univ_mat* x, double sigma,
                                                             int step, UfnCallContext*,
                                                             _univ_mat* R) {
    LagFrame f;
    if (_numkit_errcode e = frame_of(x, step, R, &f)) return e;
    if (!(sigma > 0.0)) return NUMKIT_BAD_ARGUMENT;
    // Products exist only for centres 0 .. len - 1, so no weight beyond
    // |u| = len + the last time is ever read; U is largest at the last lag.
    const int64_t reach = f.len + f.time(f.times - 1);
    const auto half_width = [sigma, reach](int64_t tau, long double* U) {
        *U = std::ceil(4.0L * tau * std::sqrt(2.0L / sigma));
        return *U < (long double)reach ? int64_t(*U) : reach;
    };
    long double U = 0.0L;
    WorkBlock block;
    const int64_t table = half_width(f.lags - 1, &U) + 1;
    if (_numkit_errcode e = block.take(uint64_t(table) * sizeof(long double))) return e;
    long double* g = block.as<long double>();

    for (int64_t tau = 0; tau < f.lags; ++tau) {
        if (tau == 0) {
            for (int64_t j = 0; j < f.times; ++j) {
                const long double xt = f.sample(f.time(j));
                f.at(0, j) = double(xt * xt);
            }
            continue;
        }
        const long double a = (long double)sigma / (4.0L * tau * tau);
        const int64_t w = half_width(tau, &U);
        const long double d = gauss_normaliser(a, U);
        g[0] = 1.0L / d;
        for (int64_t u = 1; u <= w; ++u) g[u] = std::exp(-a * u * u) / d;
        for (int64_t j = 0; j < f.times; ++j) {
            const int64_t t = f.time(j);
            const Span s = inside(f, tau, t - w, t + w);
            long double sum = 0.0L;
            for (int64_t k = s.first; k <= s.last; ++k) {
                const int64_t u = k - t;
                sum += g[u < 0 ? -u : u] * f.x[k + tau] * f.x[k - tau];
            }
            f.at(tau, j) = double(sum);
        }
    }
    return NUMKIT_OK;
}

// R(tau, j) = sum over i < Kr of K(i, tau) x[t + i - c + tau] x[t + i - c - tau],
// c = (Kr - 1) / 2.
_numkit_errcode siguniv_timefreq_autocorrelate_custom(const _univ_mat* x, int step,
                                                      const _univ_mat* K, UfnCallContext*,
                                                      _univ_mat* R) {
    if (!holds(K, UNIV_DOUBLE) || !holds(R, UNIV_DOUBLE) || K->cols != R->rows)
        return NUMKIT_SIZE_MISMATCH;
    const double* k = static_cast<const double*>(K->data);
    const int64_t kr = K->rows, c = (kr - 1) / 2;
    return fill(x, step, R, [k, kr, c](const LagFrame& f, int64_t tau, int64_t t) {
        const double* w = k + tau * kr;
        // Row i is centred at t + i - c.
        const Span s = inside(f, tau, t - c, t - c + kr - 1);
        long double sum = 0.0L;
        for (int64_t m = s.first; m <= s.last; ++m)
            sum += (long double)w[m - t + c] * f.x[m + tau] * f.x[m - tau];
        return sum;
    });
}
