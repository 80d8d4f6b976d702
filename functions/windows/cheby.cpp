// cheby(n, r): the n-point Dolph-Chebyshev window of side-lobe level r dB
// (Dolph 1946; frequency sampling as in Harris 1978), n odd. The spectrum
// is sampled at n frequencies as δ T_{n-1}(x0 cos(π j / n)) with
// δ = 10^(-r/20), x0 = cosh(acosh(1/δ + 1) / (n - 1)), transformed back by
// a direct cosine sum and normalised to a centre of exactly 1.0.
#include <cmath>
#include <cstdint>

#include "functions/windows/basic_windows.h"
#include "functions/windows/parametric_windows.h"
#include "numeric/x87_cos.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/fpu.h"

namespace pack {
namespace {

constexpr const char* kRAboveOne = "1 < second argument";

}  // namespace

double cheby_acosh(double x) {
    const long double v = x;
    return double(std::log(v + std::sqrt(v * v - 1.0L)));
}

Anyval* cheby_window_kernel(UfnCallContext*, double* w, int n, double r) {
    const int h = n / 2;
    const long double N = n;
    // The frequency samples, and cos(2π k / n) for k = 0 .. n-1: the sum
    // below reads its cosine at the angle j m (2π / n) from the table at
    // index j m mod n, the same angle reduced exactly (j m itself may lie
    // far beyond the 32-bit range and far beyond 2π).
    Doubles A = alloc_doubles(uint64_t(n));
    OwnedBuffer<long double> cosines{uint64_t(n)};
    if (!A || !cosines) return out_of_memory();

    const double delta = double(std::pow(10.0L, -0.05L * r));
    const double a = cheby_acosh(double((1.0L + delta) / delta));
    const double x0 = double(std::cosh(a / (N - 1)));
    // P = x0², Q = x0² - 1 up to rounding, formed through cos(2 acos(1/x0)).
    const double cs = double(std::cos(2.0L * std::acos(1.0L / x0)));
    const double X = double((3.0L - cs) / (1.0L + cs));
    const double P = double((X + 1.0L) * 0.5L);
    const double Q = double((X - 1.0L) * 0.5L);

    // A[j] = δ T_{n-1}(y), y = P cos(2π j / n) + Q, by the hyperbolic form
    // outside [-1, 1] and the trigonometric form inside.
    const long double half_order = (N - 1) * 0.5L;
    for (int j = 0; j < n; ++j) {
        const double f = double(j / N);
        const double y = double(P * x87_cos(2.0L * kPiL * f) + Q);
        const double V = std::fabs(y) > 1.0
                             ? double(std::cosh(cheby_acosh(y) * half_order))
                             : double(std::cos(std::acos((long double)y) * half_order));
        A[j] = delta * V;
    }
    const long double step = 2.0L * kPiL / N;
    for (int k = 0; k < n; ++k) cosines[k] = x87_cos(k * step);
    // A fault among the samples ends the call before the quadratic sum.
    deliver_pending_fault();

    // s_m = Σ_{j=0}^{n-1} A[j] cos(j m 2π / n), m = 0 .. h, summed in order.
    for (int m = 0; m <= h; ++m) {
        long double s = 0.0L;
        int k = 0;   // j m mod n
        for (int j = 0; j < n; ++j) {
            s += A[j] * cosines[k];
            k += m;
            if (k >= n) k -= n;
        }
        w[m] = double(s);
    }
    // Normalise by s_0 into the upper half, mirror it into the lower half;
    // δ cancels here.
    for (int j = 1; j <= h; ++j) w[h + j] = double(w[j] / (long double)w[0]);
    for (int i = 0; i < h; ++i) w[i] = w[n - 1 - i];
    w[h] = 1.0;
    return nullptr;
}

Anyval* cheby_impl(UfnCallContext* c, const aComplex* n, const aComplex* r) {
    Checks k(c);
    length_checks(k, n);
    if (k.failed()) return k.error();
    const int len = truncate_int(n->re);
    k.when([len] { return len % 2 == 0; }, kLengthShouldBeOdd, 1)
        .real(r, 2)
        .above(r->re, 1.0, kRAboveOne, 2);
    if (k.failed()) return k.error();
    // A NaN r has faulted in its test; the call ends before any work.
    deliver_pending_fault();
    return column_result(c, len, [&](double* w) { return cheby_window_kernel(c, w, len, r->re); });
}

}  // namespace pack

Anyval* cheby_entry(UfnCallContext* c, const Anyval* n, const Anyval* r) {
    return pack::plain_entry<pack::cheby_impl, pack::Kind::Scalar, pack::Kind::Scalar>(c, n, r);
}
