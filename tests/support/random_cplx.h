// n complex values with real and imaginary parts uniform in [-1, 1), drawn
// from the given engine (real part first), for the FFT suites.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "numeric/cplx.h"

namespace kt {

template <class Engine>
std::vector<pack::Cplx> random_cplx(size_t n, Engine g) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<pack::Cplx> v(n);
    for (pack::Cplx& c : v) c = pack::Cplx{u(g), u(g)};
    return v;
}

}  // namespace kt
