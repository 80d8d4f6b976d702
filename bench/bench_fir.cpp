// FIR design benchmarks: the equiripple exchange on the low-pass grid of 8n
// points for n = 101 and 501, and the windowed-sinc low-pass at its largest
// length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/bench_call.h"

namespace {

// Pass band 0 .. 0.1 (D = 1), stop band from stop to 0.5 (D = 0), weight
// 1, the g points shared in proportion to the band widths.
void lowpass_grid(int g, double stop, std::vector<double>& f, std::vector<double>& d,
                  std::vector<double>& w) {
    const int g1 = int(std::lround(g * 0.1 / (0.1 + 0.5 - stop)));
    const int g2 = g - g1;
    f.clear();
    for (int i = 0; i < g1; ++i) f.push_back(0.1 * i / (g1 - 1));
    for (int i = 0; i < g2; ++i) f.push_back(stop + (0.5 - stop) * i / (g2 - 1));
    d.assign(g, 0.0);
    std::fill_n(d.begin(), g1, 1.0);
    w.assign(g, 1.0);
}

void BM_remez(benchmark::State& state) {
    const int n = int(state.range(0));
    kt::Pack p;
    std::vector<double> f, d, w;
    // A transition band of 5/n keeps the ripple within what doubles resolve.
    lowpass_grid(8 * n, 0.1 + 5.0 / n, f, d, w);
    kt::bench_call(state, p, "remez", {p.column(f), p.column(d), p.column(w), p.scalar(n)});
}
BENCHMARK(BM_remez)->Arg(101)->Arg(501)->Unit(benchmark::kMillisecond);

void BM_lowpass(benchmark::State& state) {
    kt::Pack p;
    kt::bench_call(state, p, "lowpass",
                   {p.scalar(0.2), p.scalar(double(state.range(0))), p.scalar(4)});
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_lowpass)->Arg(8000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
