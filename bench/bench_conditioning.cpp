// Timing of detrend, movavg and burg through the function table: two passes
// per column for detrend, one running sum per column for movavg (any window
// costs the same), P stages of two passes over x for burg.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

// rows x cols random values.
const Anyval* random_matrix(kt::Pack& p, int rows, int cols) {
    return p.matrix(rows, cols, kt::random_values(size_t(rows) * cols, 1));
}

void BM_detrend(benchmark::State& state) {
    kt::Pack p;
    const int rows = int(state.range(0)), cols = int(state.range(1));
    kt::bench_call(state, p, "detrend", {random_matrix(p, rows, cols)});
    state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
}
BENCHMARK(BM_detrend)
    ->Args({1000, 4})
    ->Args({100000, 4})
    ->Args({1000000, 4})
    ->Args({8000000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_movavg(benchmark::State& state) {
    kt::Pack p;
    const int rows = int(state.range(0)), cols = int(state.range(1));
    kt::bench_call(state, p, "movavg", {random_matrix(p, rows, cols), p.scalar(double(state.range(2)))});
    state.SetItemsProcessed(state.iterations() * int64_t(rows) * cols);
}
BENCHMARK(BM_movavg)
    ->Args({1000, 4, 11})
    ->Args({100000, 4, 101})
    ->Args({1000000, 4, 101})
    ->Args({1000000, 4, 100001})
    ->Args({8000000, 1, 101})
    ->Unit(benchmark::kMillisecond);

void BM_burg(benchmark::State& state) {
    kt::Pack p;
    const int n = int(state.range(0)), order = int(state.range(1));
    kt::bench_call(state, p, "burg", {random_matrix(p, n, 1), p.scalar(order)});
    state.SetItemsProcessed(state.iterations() * int64_t(n) * order);
}
BENCHMARK(BM_burg)
    ->Args({1000, 8})
    ->Args({100000, 32})
    ->Args({1000000, 32})
    ->Args({10000, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
