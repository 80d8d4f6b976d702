// The Remez exchange of the Parks–McClellan equiripple FIR design
// (McClellan, Parks and Rabiner, "A computer program for designing optimum
// FIR linear phase digital filters", 1973) on a caller-supplied grid.
#pragma once

namespace pack {

// Barycentric weights of the extremal points x[1 .. count]:
//   ad[k] = 1 / Π_{i ≠ k} 2 (x[k] - x[i]),
// the factors taken in step interleaved subsets (i = s, s + step, ... for
// s = 1 .. step) so that the running product stays of moderate size.
void remez_lagrange_weights(int count, int step, const double* x, double* ad);

// Barycentric interpolation of the current approximation at the point whose
// cosine variable is xf, from the values y at the extremal points x with
// weights ad (all indexed 1 .. count):
//   Σ c_i y[i] / Σ c_i,  c_i = ad[i] / (xf - x[i]).
double remez_gee(double xf, int count, const double* x, const double* y, const double* ad);

// Designs the symmetric n-tap filter (n >= 8) on the 1-based grid
// grid[1 .. g] (increasing, 0 .. 0.5, g >= 4n) with desired amplitudes
// des[1 .. g] and weights wt[1 .. g], and writes h[0 .. n-1]. des and wt are
// working copies that the design changes (even n); the deviation of the last
// pass is left in *deviation. False when a working array cannot be had.
bool remez_exchange(double* h, double* deviation, double* des, const double* grid, double* wt,
                    int g, int n);

}  // namespace pack
