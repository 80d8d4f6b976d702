// Timing of response (direct-form summation: n * rows(H) multiply-adds per
// section and column, twice that for a recursive section) through an FIR
// column and through cascades of second-order sections, real and complex,
// and of gain on a long cascade.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/support/bench_call.h"

namespace {

// Stable second-order sections, poles of radius 0.9 spread in angle.
std::vector<double> cascade(int sections) {
    std::vector<double> h;
    for (int s = 0; s < sections; ++s) {
        const double angle = M_PI * (s + 0.5) / sections;
        h.insert(h.end(), {0.2, 0.4, 0.2, 1.0, -1.8 * std::cos(angle), 0.81});
    }
    return h;
}

// range(0) samples through an FIR of range(1) taps.
void BM_response_fir(benchmark::State& state) {
    kt::Pack p;
    const int n = int(state.range(0)), taps = int(state.range(1));
    kt::bench_call(state, p, "response",
                   {p.column(kt::random_values(n, 1)), p.column(kt::random_values(taps, 2)),
                    p.scalar(n)});
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_response_fir)
    ->Args({10000, 101})
    ->Args({1000000, 11})
    ->Args({1000000, 101})
    ->Args({8000000, 101})
    ->Unit(benchmark::kMillisecond);

// range(0) samples through range(1) second-order sections; range(2) = 1
// gives complex data.
void BM_response_cascade(benchmark::State& state) {
    kt::Pack p;
    const int n = int(state.range(0)), sections = int(state.range(1));
    const std::vector<double> x = kt::random_values(n, 3);
    const Anyval* xv = state.range(2) ? p.column(x, kt::random_values(n, 4)) : p.column(x);
    kt::bench_call(state, p, "response",
                   {xv, p.matrix(3, 2 * sections, cascade(sections)), p.scalar(n)});
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_response_cascade)
    ->Args({10000, 8, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 8, 0})
    ->Args({1000000, 8, 1})
    ->Args({8000000, 8, 0})
    ->Unit(benchmark::kMillisecond);

// gain of a 100-section cascade (the widest accepted) at one frequency.
void BM_gain_cascade(benchmark::State& state) {
    kt::Pack p;
    kt::bench_call(state, p, "gain", {p.matrix(3, 200, cascade(100)), p.scalar(0.1)}, true);
}
BENCHMARK(BM_gain_cascade)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
