// The section matrix: the coefficient layout that the analogue prototypes
// write, the digital designs read and write, and gain and response read.
// One column is an FIR filter (row k = tap of z^-k); an even number of
// columns is a cascade whose section i is numerator column 2i over
// denominator column 2i+1. Row k holds the coefficient of s^k in the
// analogue form and of z^-k in the digital form; every section has the
// matrix's row count, rows above a section's own order hold 0. In the
// digital form a denominator's row 0 is 1 and is never read.
#pragma once

#include <cstdint>

#include "host/values.h"
#include "numeric/columns.h"
#include "numeric/constants.h"

namespace pack {

// The widest cascade the digital designs and gain accept: 100 sections.
constexpr int kMaxSectionColumns = 200;

// Rows of a second-order section (coefficients of powers 0, 1, 2); the
// prototypes' first-order sections use the same three rows.
constexpr int kBiquadRows = 3;

inline bool is_fir(int cols) { return cols == 1; }
// An even column count, no columns included (an empty cascade).
inline bool is_cascade(int cols) { return cols % 2 == 0; }
inline int section_count(int cols) { return cols / 2; }
inline int numerator_column(int section) { return 2 * section; }
inline int denominator_column(int section) { return 2 * section + 1; }

// Columns of a prototype of order n made of second-order sections, the last
// one first-order when n is odd: 2 * ceil(n / 2).
inline int prototype_columns(int n) { return 2 * ((n + 1) / 2); }

// Highest index k < n with col[k] differing from 0.0, scanned from the top
// down; -1 when there is none or col is null. The comparisons are ordered:
// a NaN met before the first nonzero value raises the invalid-operation
// fault.
int last_nonzero(const double* col, int n);

// Trimmed order of the section (numerator b, denominator a) over positions
// 0 ... top: the highest k <= top at which b[k] or a[k] differs from 0.0,
// scanned from the top down (b[k] tested before a[k]); -1 when both are
// entirely zero. Ordered comparisons, as above. b and a are not null.
int trimmed_order(const double* b, const double* a, int top);


}  // namespace pack
