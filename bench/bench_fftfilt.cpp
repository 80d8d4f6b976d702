// Timing of fftfilt through the function table: a long real column, a
// 101-tap filter and FFT lengths from the default (the filter length, one
// input per block) to long blocks.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

void BM_fftfilt(benchmark::State& state) {
    const int R = int(state.range(0)), M = int(state.range(1)), N = int(state.range(2));
    kt::Pack p;
    const Anyval* x = p.column(kt::random_values(size_t(R), 1));
    const Anyval* h = p.column(kt::random_values(size_t(M), 2));
    kt::bench_call(state, p, "fftfilt", {x, h, p.scalar(N)});
    state.SetItemsProcessed(state.iterations() * R);
}
BENCHMARK(BM_fftfilt)
    ->Args({10000, 101, 101})
    ->Args({100000, 101, 1024})
    ->Args({1000000, 101, 4096})
    ->Args({1000000, 101, 1048576})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
