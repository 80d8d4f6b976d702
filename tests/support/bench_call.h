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

// One call of e(args), its result released; false, with the benchmark
// stopped on the message, when it does not answer a value of tag want.
inline bool bench_one(benchmark::State& state, Pack& p, const sFunctionEntry& e,
                      const std::vector<const Anyval*>& args, int32_t want) {
    UfnCallContext* c = p.host.context();
    p.host.begin();
    Anyval* r = invoke(e, c, args);
    if (!r || r->tag != want) {
        state.SkipWithError(r ? ufn::error_message(r) : "no result");
        return false;
    }
    benchmark::DoNotOptimize(r);
    p.host.finish(r);
    c->services->releaseValue(&r);
    return true;
}

inline const sFunctionEntry* bench_function(benchmark::State& state, const char* name) {
    const sFunctionEntry* e = find_function(name);
    if (!e || !e->entry) state.SkipWithError("function not built");
    return e && e->entry ? e : nullptr;
}

// Calls name(args) once per iteration, after one untimed call that makes
// what a first call makes once (Fourier plans, grown work arrays); a call
// that does not answer a matrix (or a scalar, when scalar is set) stops the
// benchmark with its message.
inline void bench_call(benchmark::State& state, Pack& p, const char* name,
                       const std::vector<const Anyval*>& args, bool scalar = false) {
    const sFunctionEntry* e = bench_function(state, name);
    const int32_t want = scalar ? TAG_SCALAR : TAG_MATRIX;
    if (!e || !bench_one(state, p, *e, args, want)) return;
    for (auto _ : state)
        if (!bench_one(state, p, *e, args, want)) break;
}

// First calls: iteration k calls name(make(k)), arguments of a size no call
// of the process has had before (make returns them, built untimed), so each
// timed call makes its own plans.
template <class Make>
void bench_first_calls(benchmark::State& state, Pack& p, const char* name, Make make) {
    const sFunctionEntry* e = bench_function(state, name);
    if (!e) return;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<const Anyval*> args = make(k++);
        state.ResumeTiming();
        if (!bench_one(state, p, *e, args, TAG_MATRIX)) break;
    }
}

}  // namespace kt
