// The two-dimensional correlation by its defining sums in long double, the
// oracle of the library's computation and of correl2d:
// C(i, j) = sum over u, v of A(i + u - r0, j + v - c0) B(u, v), with
// r0 = (rb - 1) / 2, c0 = (kb - 1) / 2 and A read as 0 outside. Arrays are
// column-major with strides lda and ldb; C is ra x ka without gaps.
#pragma once

#include <cstddef>
#include <vector>

namespace kt {

inline std::vector<double> direct_correl2d(const std::vector<double>& a, int ra, int ka, int lda,
                                           const std::vector<double>& b, int rb, int kb,
                                           int ldb) {
    const int r0 = (rb - 1) / 2, c0 = (kb - 1) / 2;
    std::vector<double> c;
    for (int j = 0; j < ka; ++j)
        for (int i = 0; i < ra; ++i) {
            long double s = 0;
            for (int v = 0; v < kb; ++v)
                for (int u = 0; u < rb; ++u) {
                    const int y = i + u - r0, x = j + v - c0;
                    if (y >= 0 && y < ra && x >= 0 && x < ka)
                        s += (long double)a[size_t(x) * lda + y] * b[size_t(v) * ldb + u];
                }
            c.push_back(double(s));
        }
    return c;
}

}  // namespace kt
