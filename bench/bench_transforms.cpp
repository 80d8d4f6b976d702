// Timing of the column transforms through the function table: the Hartley,
// Hilbert, cosine and sine transforms and the wavelet pyramid of one column
// of n samples (small to 2^20), and the chirp-z transform of a complex
// column of n samples to m frequencies.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

// Calls name(x) with one random real column of state.range(0) samples.
void run_column(benchmark::State& state, const char* name) {
    kt::Pack p;
    const int n = int(state.range(0));
    const Anyval* x = p.column(kt::random_values(size_t(n), 1));
    kt::bench_call(state, p, name, {x});
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_dht(benchmark::State& state) { run_column(state, "dht"); }
void BM_idht(benchmark::State& state) { run_column(state, "idht"); }
void BM_hilbert(benchmark::State& state) { run_column(state, "hilbert"); }
void BM_costr(benchmark::State& state) { run_column(state, "costr"); }
void BM_icostr(benchmark::State& state) { run_column(state, "icostr"); }
void BM_sintr(benchmark::State& state) { run_column(state, "sintr"); }
void BM_dwavelet(benchmark::State& state) { run_column(state, "dwavelet"); }
void BM_idwavelet(benchmark::State& state) { run_column(state, "idwavelet"); }

// chirpz(x, 0.1, 0.2, 0.1/m): a complex column of n samples, m frequencies
// in the band [0.1, 0.2).
void BM_chirpz(benchmark::State& state) {
    kt::Pack p;
    const int n = int(state.range(0)), m = int(state.range(1));
    const Anyval* x = p.column(kt::random_values(size_t(n), 1), kt::random_values(size_t(n), 2));
    kt::bench_call(state, p, "chirpz", {x, p.scalar(0.1), p.scalar(0.2), p.scalar(0.1 / m)});
    state.SetItemsProcessed(state.iterations() * n);
}

#define COLUMN_SIZES ->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_dht) COLUMN_SIZES;
BENCHMARK(BM_idht) COLUMN_SIZES;
BENCHMARK(BM_hilbert) COLUMN_SIZES;
BENCHMARK(BM_costr) COLUMN_SIZES;
BENCHMARK(BM_icostr) COLUMN_SIZES;
BENCHMARK(BM_sintr) COLUMN_SIZES;
BENCHMARK(BM_dwavelet) COLUMN_SIZES;
BENCHMARK(BM_idwavelet) COLUMN_SIZES;
BENCHMARK(BM_chirpz)
    ->Args({1000, 100})
    ->Args({100000, 10000})
    ->Args({1000000, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
