// Noise generator and parametric window benchmarks: Gaussian noise of 10^6
// samples (two draws, each a round trip of the host's seed, per sample),
// the Dolph-Chebyshev window's quadratic cosine sum and the Kaiser window's
// Bessel series at their benchmark lengths.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

void BM_gaussn(benchmark::State& state) {
    kt::Pack p;
    kt::bench_call(state, p, "gaussn", {p.scalar(double(state.range(0)))});
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_gaussn)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_cheby(benchmark::State& state) {
    kt::Pack p;
    kt::bench_call(state, p, "cheby", {p.scalar(double(state.range(0))), p.scalar(100.0)});
}
BENCHMARK(BM_cheby)->Arg(101)->Arg(4001)->Unit(benchmark::kMillisecond);

void BM_kaiser(benchmark::State& state) {
    kt::Pack p;
    kt::bench_call(state, p, "kaiser", {p.scalar(double(state.range(0))), p.scalar(8.0)});
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_kaiser)->Arg(1000)->Arg(1000000)->Arg(8000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
