// Timing of the complex cepstrum through the function table: two
// mixed-radix transforms of the whole column, phase, magnitude, unwrapping
// and logarithms. Powers of two up to 2^20, a length of 3s and 5s, and a
// matrix of many short columns.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

// Calls ccepstrum on an n x cols random matrix once per iteration.
void run(benchmark::State& state, int n, int cols) {
    kt::Pack p;
    const Anyval* x = p.matrix(n, cols, kt::random_values(size_t(n) * size_t(cols), 1));
    kt::bench_call(state, p, "ccepstrum", {x});
    state.SetItemsProcessed(state.iterations() * n * cols);
}

void BM_ccepstrum(benchmark::State& state) { run(state, int(state.range(0)), 1); }
void BM_ccepstrum_columns(benchmark::State& state) {
    run(state, int(state.range(0)), int(state.range(1)));
}

BENCHMARK(BM_ccepstrum)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Arg(135000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ccepstrum_columns)->Args({256, 1024})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
