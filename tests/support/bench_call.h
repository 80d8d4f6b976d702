// Benchmark helpers: random data and the timed loop that calls one pack
// function through the table per iteration and releases each result.
#pragma once

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tests/support/pack_call.h"

namespace kt {

// n values uniform in [-1, 1), repeatable for a seed.
inline std::vector<double> random_values(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = u(g);
    return v;
}

// Calls name(args) once per iteration; a call that does not answer a
// matrix (or a scalar, when scalar is set) stops the benchmark with its
// message.
inline void bench_call(benchmark::State& state, Pack& p, const char* name,
                       const std::vector<const Anyval*>& args, bool scalar = false) {
    const sFunctionEntry* e = find_function(name);
    if (!e || !e->entry) {
        state.SkipWithError("function not built");
        return;
    }
    UfnCallContext* c = p.host.context();
    const int32_t want = scalar ? TAG_SCALAR : TAG_MATRIX;
    for (auto _ : state) {
        p.host.begin();
        Anyval* r = invoke(*e, c, args);
        if (!r || r->tag != want) {
            state.SkipWithError(r ? ufn::error_message(r) : "no result");
            break;
        }
        benchmark::DoNotOptimize(r);
        p.host.finish(r);
        c->services->releaseValue(&r);
    }
}

}  // namespace kt
