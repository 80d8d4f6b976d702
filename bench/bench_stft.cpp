// Timing of stft through the function table: ⌈n / step⌉ frames of nfft
// points, all transformed in one call of the mixed-radix FFT. Hanning
// window (type 4); a smooth length, a length of 3s and 5s, and a prime.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

// Calls stft(x, nfft, step, 4) once per iteration on n random samples.
void BM_stft(benchmark::State& state) {
    kt::Pack p;
    const int n = int(state.range(0));
    const Anyval* x = p.column(kt::random_values(size_t(n), 1));
    kt::bench_call(state, p, "stft",
                   {x, p.scalar(double(state.range(1))), p.scalar(double(state.range(2))), p.scalar(4)});
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_stft)
    ->Args({1 << 16, 256, 64})
    ->Args({1000000, 1024, 256})
    ->Args({1000000, 1125, 256})
    ->Args({100000, 1021, 512})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
