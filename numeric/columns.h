// Reading one column of a host matrix as plain arrays, through its leading
// dimension; a null data array (all elements 0.0) stays null, or is copied
// out as zeros.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host/values.h"

namespace pack {

// Start of column c of a data array with leading dimension ld.
inline const double* column_of(const double* data, int ld, int c) {
    return data ? data + int64_t(c) * ld : nullptr;
}
inline double* column_of(double* data, int ld, int c) {
    return data ? data + int64_t(c) * ld : nullptr;
}
inline const double* re_column(const aMatrix* m, int c) { return column_of(m->re, m->ld, c); }
inline const double* im_column(const aMatrix* m, int c) { return column_of(m->im, m->ld, c); }

// A complex array held as its real and its imaginary array.
template <class T>
struct SplitArray {
    T* re;
    T* im;
};

// One column of a host data pair; a null array reads as zeros.
struct ColumnRef {
    const double* re;
    const double* im;
    double re_at(int64_t i) const { return re ? re[i] : 0.0; }
    double im_at(int64_t i) const { return im ? im[i] : 0.0; }
};

inline ColumnRef column_ref(const aMatrix* m, int c) { return ColumnRef{re_column(m, c), im_column(m, c)}; }

// dst[i] = src[i] for i < n, or zeros for a missing data array (src null):
// a column, or a transform's part, as a plain array.
inline void copy_part(double* dst, const double* src, int64_t n) {
    if (src)
        std::copy_n(src, n, dst);
    else
        std::fill_n(dst, n, 0.0);
}

}  // namespace pack
