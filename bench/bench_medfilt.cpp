// Timing of medfilt1d and correl2d through the function table: the running
// median of a long column over windows growing tenfold (the cost grows
// like the logarithm of the window), and the two-dimensional correlation of
// a square array with a small kernel (direct sums) and a large one (FFTs).
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

void BM_medfilt1d(benchmark::State& state) {
    const int rows = int(state.range(0)), n = int(state.range(1));
    kt::Pack p;
    const Anyval* x = p.matrix(rows, 1, kt::random_values(size_t(rows), 1));
    kt::bench_call(state, p, "medfilt1d", {x, p.scalar(n)});
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_medfilt1d)
    ->Args({1000, 11})
    ->Args({1000000, 11})
    ->Args({1000000, 101})
    ->Args({1000000, 1001})
    ->Args({1000000, 100001})
    ->Unit(benchmark::kMillisecond);

void BM_correl2d(benchmark::State& state) {
    const int n = int(state.range(0)), k = int(state.range(1));
    kt::Pack p;
    const Anyval* a = p.matrix(n, n, kt::random_values(size_t(n) * n, 1));
    const Anyval* b = p.matrix(k, k, kt::random_values(size_t(k) * k, 2));
    kt::bench_call(state, p, "correl2d", {a, b});
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_correl2d)
    ->Args({100, 5})
    ->Args({1000, 5})
    ->Args({1000, 9})
    ->Args({1000, 15})
    ->Args({1000, 63})
    ->Args({2000, 255})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
