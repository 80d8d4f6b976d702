// The numeric-utility library: matrix records, work memory, the standard
// message table and the error translation into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/values.h"

struct UfnCallContext;

enum _numkit_errcode : int32_t {
    NUMKIT_OK = 0,
    NUMKIT_OUT_OF_MEMORY = 1,
    NUMKIT_BAD_DIMENSIONS = 2,
    NUMKIT_SIZE_MISMATCH = 3,
    NUMKIT_BAD_ARGUMENT = 4,    // a value outside what the computation accepts
};

// Element types of a record.
enum : int32_t {
    UNIV_UBYTE = 0,
    UNIV_DOUBLE = 7,
    UNIV_COMPLEX = 8,   // real and imaginary part interleaved
};

struct _univ_mat {
    int32_t rows;
    int32_t cols;
    int32_t count;
    void* data;
    int32_t type;       // not used by the pack
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(_univ_mat, data) == 12 && offsetof(_univ_mat, type) == 16);
#endif

_numkit_errcode matuniv_malloc(_univ_mat* m, int rows, int cols, int type);
void matuniv_free(_univ_mat* m);
_numkit_errcode matuniv_assign_from_kalvo(const aMatrix* src, _univ_mat* dst);
_numkit_errcode matuniv_assign_to_kalvo(const _univ_mat* src, aMatrix* dst);

_numkit_errcode numkit_malloc(uint64_t bytes, void** p);
void numkit_free(void* p, uint64_t bytes);

// Index into kvd_std_error_messages for a nonzero code.
int numkit_err_translate(_numkit_errcode code);

// Standard message table, indexed directly (64 entries).
extern const char* const kvd_std_error_messages[64];

// The library's computations, on records made with matuniv_malloc.

// Image filters: quantile filter and two-dimensional correlation.

// Column by column, out[r, col] is the q-quantile (0 <= q <= 1) of the
// samples in[r - origin + i, col] for each i < mask->count with mask[i] != 0
// whose row lies inside the column (the window is clipped at the column's
// ends): the sorted value at position q (m - 1) of those m samples, with
// linear interpolation between neighbouring order statistics. in and out
// are R x K records of doubles, mask a record of bytes or doubles; options
// must be 0. NUMKIT_SIZE_MISMATCH when out's size is not in's; NUMKIT_BAD_ARGUMENT
// for another element type, q outside 0 .. 1, a mask without a nonzero
// element, out the same storage as in, or a row whose clipped window holds
// no sample.
_numkit_errcode imguniv_filter_quantile(const _univ_mat* in, const _univ_mat* mask, int origin,
                                        int options, double q, UfnCallContext* context,
                                        _univ_mat* out);

// C(i, j) = sum over u < Rb, v < Kb of A(i + u - r0, j + v - c0) B(u, v),
// r0 = (Rb - 1) / 2, c0 = (Kb - 1) / 2, A read as 0 outside its Ra x Ka
// elements. A, B and C are records of doubles, C of A's size (its counts are
// left as they are); options must be 0. NUMKIT_SIZE_MISMATCH when C is not
// of A's size, NUMKIT_BAD_ARGUMENT for another element type or C sharing
// storage with A or B.
_numkit_errcode imguniv_correlate(const _univ_mat* a, const _univ_mat* b, int options,
                                  UfnCallContext* context, _univ_mat* c);


// Windows: the raised-cosine taper.
// Fills an n x 1 record of doubles with the raised-cosine (Tukey) taper of
// taper fraction p, 0 <= p <= 1: with a = p (n - 1) / 2, w[i] =
// 0.5 (1 - cos(π i / a)) for i < a, 0.5 (1 - cos(π (n - 1 - i) / a)) for
// i > n - 1 - a, 1 between; n = 1 gives 1, p = 0 all ones, p = 1 the Hann
// shape. NUMKIT_SIZE_MISMATCH for a record that does not hold n x 1 doubles,
// NUMKIT_BAD_ARGUMENT for p outside 0 .. 1. The context is not used.
_numkit_errcode siguniv_window_raised_cosine(double p, UfnCallContext* context, _univ_mat* record);


// Time-frequency: time-lag kernels and the discrete Fourier transform.
//
// Each kernel fills R (rows = lags tau = 0 .. L - 1, columns = time steps
// t = j * step) from the real record x (its elements in record order),
// reading x as 0 outside its elements; step >= 1. R's size is the caller's.
_numkit_errcode siguniv_timefreq_autocorrelate_wigner(const _univ_mat* x, int step,
                                                      UfnCallContext* context, _univ_mat* R);
_numkit_errcode siguniv_timefreq_autocorrelate_margeneau_hill(const _univ_mat* x, int step,
                                                              UfnCallContext* context,
                                                              _univ_mat* R);
_numkit_errcode siguniv_timefreq_autocorrelate_born_jordan(const _univ_mat* x, int step,
                                                           UfnCallContext* context, _univ_mat* R);
_numkit_errcode siguniv_timefreq_autocorrelate_cone(const _univ_mat* x, int step,
                                                    UfnCallContext* context, _univ_mat* R);
// sigma > 0.
_numkit_errcode siguniv_timefreq_autocorrelate_choi_williams(const _univ_mat* x, double sigma,
                                                             int step, UfnCallContext* context,
                                                             _univ_mat* R);
// K is Kr x L: column tau holds the time weights of lag tau.
_numkit_errcode siguniv_timefreq_autocorrelate_custom(const _univ_mat* x, int step,
                                                      const _univ_mat* K,
                                                      UfnCallContext* context, _univ_mat* R);
// F (complex, the size of M) = the unnormalised forward transform of every
// column of the real record M, F(k, j) = sum_n M(n, j) exp(-2 pi i k n / N);
// flags must be 0.
_numkit_errcode siguniv_transform_discrete_fourier(const _univ_mat* M, int flags,
                                                   UfnCallContext* context, _univ_mat* F);

