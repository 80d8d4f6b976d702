// Timing of the averaged spectral estimates through the function table: 2K
// transforms of the segment length M per call for the two-vector functions,
// K for pspectrum. Sizes from small up to 2^20 samples, and a length whose
// segment length is prime (233021), the FFT's slowest kind of length.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/bench_call.h"

namespace {

// Calls name(x[, y], K = 8, r = 0.5, Hanning) once per iteration and
// releases each result.
void run(benchmark::State& state, const char* name, bool two_vectors) {
    kt::Pack p;
    const int n = int(state.range(0));
    const Anyval* x = p.column(kt::random_values(size_t(n), 1));
    const Anyval* y = p.column(kt::random_values(size_t(n), 2));
    const Anyval* K = p.scalar(8);
    const Anyval* r = p.scalar(0.5);
    const Anyval* w = p.scalar(4);
    const std::vector<const Anyval*> args = two_vectors ? std::vector<const Anyval*>{x, y, K, r, w}
                                                        : std::vector<const Anyval*>{x, K, r, w};
    kt::bench_call(state, p, name, args);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_pspectrum(benchmark::State& state) { run(state, "pspectrum", false); }
void BM_cspectrum(benchmark::State& state) { run(state, "cspectrum", true); }
void BM_coherence(benchmark::State& state) { run(state, "coherence", true); }

// 1048599 samples: M = 233021 is prime.
BENCHMARK(BM_pspectrum)
    ->Arg(1 << 12)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Arg(1048599)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cspectrum)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// First calls of cspectrum at about 2^20 samples: every iteration a segment
// length not seen before, so the time includes making the plans. Their
// factors go up to 73, as those of 2^20's (M = 233016 = 2^3 3 7 19 73).
constexpr size_t kFreshLengths[] = {1048618, 1048699, 1048833, 1048923, 1048951};

void BM_cspectrum_first_call(benchmark::State& state) {
    kt::Pack p;
    const std::vector<double> x = kt::random_values(1048951, 1), y = kt::random_values(1048951, 2);
    kt::bench_first_calls(state, p, "cspectrum", [&](int k) {
        const size_t n = kFreshLengths[k % 5];
        return std::vector<const Anyval*>{p.column({x.begin(), x.begin() + n}),
                                          p.column({y.begin(), y.begin() + n}), p.scalar(8),
                                          p.scalar(0.5), p.scalar(4)};
    });
}
BENCHMARK(BM_cspectrum_first_call)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_coherence)->Arg(1 << 20)->Arg(1048599)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
