// Factorials and binomial tables, in extended precision, for the filter
// designs.
#pragma once

namespace pack {

// n! as the floating-point product 1 * 2 * ... * n, rounded to a double
// once at the end; 1.0 for every n < 1. 171! and beyond exceed the double
// range, which raises the overflow fault.
double factorial(int n);

// The (m + 1) x (m + 1) table M[i][j] (at i * (m + 1) + j) of the
// coefficients of z^-i in (1 - z^-1)^j (1 + z^-1)^(m-j), built as
// M[0][j] = 1, M[i][0] = C(m, i) and, since multiplying by
// (1 - z^-1) / (1 + z^-1) steps j to j + 1,
//   M[i][j] = M[i][j-1] - M[i-1][j] - M[i-1][j-1].
// C(m, m/2) leaves the double range from m = 1030 on: its store overflows,
// which is delivered as the overflow fault.
void bilinear_binomial_table(double* M, int m);

}  // namespace pack
