// Timing of multirate and interpolate through the function table: the
// polyphase rate change costs about ny nh / p complex products per column,
// the FFT interpolation two host transforms (lengths N and Q N) per column.
#include <benchmark/benchmark.h>

#include "tests/support/bench_call.h"

namespace {

// multirate(x, p, q[, h]) on a random column of n samples; nh = 0 takes
// the default filter, otherwise nh random taps.
void BM_multirate(benchmark::State& state) {
    const int n = int(state.range(0)), p = int(state.range(1)), q = int(state.range(2));
    const int nh = int(state.range(3));
    kt::Pack pk;
    std::vector<const Anyval*> args = {pk.column(kt::random_values(size_t(n), 1)), pk.scalar(p),
                                       pk.scalar(q)};
    if (nh > 0) args.push_back(pk.column(kt::random_values(size_t(nh), 2)));
    kt::bench_call(state, pk, "multirate", args);
    state.SetItemsProcessed(state.iterations() * int64_t(n) * p / q);
}
BENCHMARK(BM_multirate)
    ->Args({10000, 3, 2, 64})
    ->Args({1000000, 3, 2, 64})
    ->Args({1000000, 1, 40, 0})
    ->Args({1000000, 2, 1, 0})
    ->Args({8000000, 1, 3, 0})
    ->Unit(benchmark::kMillisecond);

// interpolate(x, m) on a random column of n samples.
void BM_interpolate(benchmark::State& state) {
    const int n = int(state.range(0)), m = int(state.range(1));
    kt::Pack pk;
    kt::bench_call(state, pk, "interpolate", {pk.column(kt::random_values(size_t(n), 3)), pk.scalar(m)});
    state.SetItemsProcessed(state.iterations() * int64_t(n) * m);
}
BENCHMARK(BM_interpolate)
    ->Args({4096, 2})
    ->Args({262144, 4})
    ->Args({1000000, 8})
    ->Args({2000000, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
