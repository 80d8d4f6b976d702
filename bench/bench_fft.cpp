// Timing of the pack's mixed-radix FFT next to FFTW (in place, planned with
// FFTW_MEASURE) on the same lengths: powers of 2, 3^10, a length of 2, 3
// and 5 with a square-free middle, small mixed lengths and a prime. Each
// iteration copies the same input into the buffer, then transforms it. Both
// cases take their buffer from fftw_alloc_complex: a buffer that follows the
// input in the heap at a distance of 16 bytes modulo 4096 makes the copy
// itself many times slower (stores and later loads alias in the low address
// bits), which timed the copy rather than the transform.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

#include "numeric/mixed_radix_fft.h"

namespace {

std::vector<pack::Cplx> input(size_t n) {
    std::mt19937 g(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<pack::Cplx> v(n);
    for (pack::Cplx& c : v) c = pack::Cplx{u(g), u(g)};
    return v;
}

const std::vector<int64_t> kLengths = {1024, 65536, 1048576, 59049, 129600, 1000, 12288, 10007};

void BM_fft_mixed_radix(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<pack::Cplx> x = input(size_t(n));
    pack::Cplx* buf = reinterpret_cast<pack::Cplx*>(fftw_alloc_complex(size_t(n)));
    for (auto _ : state) {
        std::memcpy(buf, x.data(), sizeof(pack::Cplx) * size_t(n));
        if (!pack::fft_mixed_radix(buf, n, n, n, -1)) {
            state.SkipWithError("no work memory");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
    fftw_free(buf);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_fftw(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<pack::Cplx> x = input(size_t(n));
    fftw_complex* buf = fftw_alloc_complex(size_t(n));
    fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
    for (auto _ : state) {
        std::memcpy(buf, x.data(), sizeof(pack::Cplx) * size_t(n));
        fftw_execute(plan);
        benchmark::DoNotOptimize(buf);
    }
    fftw_destroy_plan(plan);
    fftw_free(buf);
    state.SetItemsProcessed(state.iterations() * n);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (int64_t n : kLengths) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_fft_mixed_radix)->Apply(lengths);
BENCHMARK(BM_fftw)->Apply(lengths);

}  // namespace

BENCHMARK_MAIN();
