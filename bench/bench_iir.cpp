// Timing of the digital IIR designs through the function table: band-pass
// and low-pass designs from Butterworth cascades of second-order sections
// (orders 2 to 200, the largest prototype), and band-pass designs from one
// Bessel section of high order, where the (2m + 1)^2 normalisation table of
// the band transformation dominates.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/support/bench_call.h"

namespace {

// Makes the prototype name(order, extra...) once, then times the design
// fn(prototype, f1[, f2]).
void run(benchmark::State& state, const char* prototype, const std::vector<double>& extra,
         const char* fn, bool band) {
    kt::Pack p;
    const sFunctionEntry* proto_fn = kt::find_function(prototype);
    if (!proto_fn || !proto_fn->entry) {
        state.SkipWithError("function not built");
        return;
    }
    UfnCallContext* c = p.host.context();
    std::vector<const Anyval*> proto_args = {p.scalar(double(state.range(0)))};
    for (double x : extra) proto_args.push_back(p.scalar(x));
    p.host.begin();
    Anyval* A = kt::invoke(*proto_fn, c, proto_args);
    p.host.finish(A);
    if (!A || A->tag != TAG_MATRIX) {
        state.SkipWithError("no prototype");
        return;
    }
    std::vector<const Anyval*> args = {A, p.scalar(0.1)};
    if (band) args.push_back(p.scalar(0.2));
    kt::bench_call(state, p, fn, args);
}

void BM_iirpass_butter(benchmark::State& state) { run(state, "butter", {}, "iirpass", true); }
BENCHMARK(BM_iirpass_butter)->Arg(2)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_iirlow_butter(benchmark::State& state) { run(state, "butter", {}, "iirlow", false); }
BENCHMARK(BM_iirlow_butter)->Arg(2)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// One section of order n, delay scale 1.
void BM_iirpass_bessel(benchmark::State& state) { run(state, "bessel", {1.0}, "iirpass", true); }
BENCHMARK(BM_iirpass_bessel)->Arg(5)->Arg(20)->Arg(35)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
