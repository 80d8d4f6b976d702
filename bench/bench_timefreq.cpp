// Timing of the time-frequency distributions through the function table:
// timefreq(x, name, nfft, step) on len samples, nfft / 2 lags and len / step
// time steps. Wigner costs one product per lag and step plus one transform
// per step; cone and Born-Jordan sum 2 tau + 1 products per element and
// Choi-Williams about 11 tau (sigma 1), so those are timed on shorter lags.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/bench_call.h"

namespace {

// Calls timefreq(x, name, nfft, step[, sigma]) once per iteration.
void run(benchmark::State& state, const char* name) {
    kt::Pack p;
    const int len = int(state.range(0));
    const Anyval* x = p.column(kt::random_values(size_t(len), 1));
    kt::bench_call(state, p, "timefreq",
                   {x, p.string(name), p.scalar(double(state.range(1))),
                    p.scalar(double(state.range(2)))});
    state.SetItemsProcessed(state.iterations() * len);
}

void BM_timefreq_wigner(benchmark::State& state) { run(state, "wigner"); }
void BM_timefreq_marghill(benchmark::State& state) { run(state, "marghill"); }
void BM_timefreq_cone(benchmark::State& state) { run(state, "cone"); }
void BM_timefreq_bornjordan(benchmark::State& state) { run(state, "bornjordan"); }
void BM_timefreq_choiwill(benchmark::State& state) { run(state, "choiwill"); }

// timefreq(x, "custom", step, K) with a Kr x Kc kernel of ones: N = 2 Kc.
void BM_timefreq_custom(benchmark::State& state) {
    kt::Pack p;
    const int len = int(state.range(0)), kc = int(state.range(1)), kr = int(state.range(2));
    const Anyval* x = p.column(kt::random_values(size_t(len), 1));
    const Anyval* K = p.matrix(kr, kc, std::vector<double>(size_t(kr) * size_t(kc), 1.0));
    kt::bench_call(state, p, "timefreq", {x, p.string("custom"), p.scalar(8), K});
    state.SetItemsProcessed(state.iterations() * len);
}

// len / nfft / step.
BENCHMARK(BM_timefreq_wigner)
    ->Args({4096, 256, 8})
    ->Args({65536, 1024, 16})
    ->Args({1 << 20, 256, 64})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_timefreq_marghill)->Args({4096, 256, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_timefreq_cone)->Args({4096, 256, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_timefreq_bornjordan)->Args({4096, 256, 8})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_timefreq_choiwill)->Args({4096, 64, 8})->Unit(benchmark::kMillisecond);
// len / Kc / Kr, step 8.
BENCHMARK(BM_timefreq_custom)->Args({4096, 128, 15})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
