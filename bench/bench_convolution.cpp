// Timing of convol, correl and twodconvol through the function table:
// three transforms of length L per column in the one-dimensional functions,
// three two-dimensional transforms in twodconvol; sizes from small up to the
// largest transform length the functions accept.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/bench_call.h"

namespace {

// Calls name(a, b) on random ra x ca and rb x cb matrices.
void run(benchmark::State& state, const char* name, int ra, int ca, int rb, int cb) {
    kt::Pack p;
    const Anyval* a = p.matrix(ra, ca, kt::random_values(size_t(ra) * ca, 1));
    const Anyval* b = p.matrix(rb, cb, kt::random_values(size_t(rb) * cb, 2));
    kt::bench_call(state, p, name, {a, b});
}

void BM_convol(benchmark::State& state) {
    run(state, "convol", int(state.range(0)), 1, int(state.range(1)), 1);
    state.SetItemsProcessed(state.iterations() * (state.range(0) + state.range(1)));
}
BENCHMARK(BM_convol)
    ->Args({10000, 100})
    ->Args({100000, 1000})
    ->Args({1000000, 1000})
    ->Args({7999000, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_correl(benchmark::State& state) {
    run(state, "correl", int(state.range(0)), 1, int(state.range(0)), 1);
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_correl)
    ->Arg(1 << 12)
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);

void BM_twodconvol(benchmark::State& state) {
    const int n = int(state.range(0)), k = int(state.range(1));
    run(state, "twodconvol", n, n, k, k);
    state.SetItemsProcessed(state.iterations() * int64_t(n + k - 1) * (n + k - 1));
}
// First calls of convol at about 10^6 by 10^3, and of twodconvol at about
// 1000^2 by 15^2: every iteration a length not seen before, so the time
// includes making the transforms' plans. The lengths have only factors up
// to 13, as those of the steady cases do (L = 1001000 = 2^3 5^3 7 11 13,
// R = 1014 = 2 3 13^2).
constexpr int kFreshLengths[] = {1002001, 1002375, 1003275, 1003520, 1003860};
constexpr int kFreshSides[] = {1024, 1029, 1040, 1050, 1053};

void BM_convol_first_call(benchmark::State& state) {
    kt::Pack p;
    const std::vector<double> a = kt::random_values(1003860, 1), b = kt::random_values(1000, 2);
    kt::bench_first_calls(state, p, "convol", [&](int k) {
        const int ra = kFreshLengths[k % 5] - 1000;
        return std::vector<const Anyval*>{p.column({a.begin(), a.begin() + ra}), p.column(b)};
    });
}
BENCHMARK(BM_convol_first_call)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_twodconvol_first_call(benchmark::State& state) {
    kt::Pack p;
    const std::vector<double> a = kt::random_values(1053 * 1053, 1), b = kt::random_values(15 * 15, 2);
    kt::bench_first_calls(state, p, "twodconvol", [&](int k) {
        const int n = kFreshSides[k % 5] - 14;
        return std::vector<const Anyval*>{
            p.matrix(n, n, {a.begin(), a.begin() + size_t(n) * n}), p.matrix(15, 15, b)};
    });
}
BENCHMARK(BM_twodconvol_first_call)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_twodconvol)
    ->Args({100, 5})
    ->Args({250, 15})
    ->Args({1000, 15})
    ->Args({2800, 15})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
