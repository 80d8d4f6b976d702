// The Hermitian part of the product of two R x C spectra, which
// two-dimensional convolution transforms back. Every part is formed in
// extended precision and rounded to a double once, where it is stored.
#pragma once

#include <cstdint>

#include "numeric/columns.h"

namespace pack {

// re/im := H(r, c) = (P(r, c) + conj P(-r, -c)) / 2 with P = FA FB (indices
// modulo R and C), one pair of bins at a time; re/im must not overlap the
// spectra (a pair's imaginary parts are read after its real parts are
// written). Only the real part of the inverse transform of P is kept, and
// that is the inverse transform of H, whose conjugate symmetry is exact, so
// it takes the real-output transform. Where FA and FB have that symmetry
// exactly (the spectra of real arrays), P(-r, -c) is exactly conj P(r, c)
// in extended precision too, so H is P and this writes what
// multiply_spectra writes, bit for bit.
void hermitian_product(ColumnRef fa_all, ColumnRef fb_all, int64_t R, int64_t C, double* re,
                       double* im);

}  // namespace pack
