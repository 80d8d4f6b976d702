// Matrix records of the numeric-utility library: making and freeing a
// record, and copying elements between a record and a host matrix (read and
// written through the host matrix's leading dimension).
#include <cstddef>
#include <cstdint>
#include <new>

#include "host/numkits.h"
#include "platform/numkits/work_memory.h"

namespace {

// Bytes of one element of the given type, 0 for an unknown type.
uint64_t element_bytes(int32_t type) {
    switch (type) {
        case UNIV_UBYTE: return 1;
        case UNIV_DOUBLE: return 8;
        case UNIV_COMPLEX: return 16;
        default: return 0;
    }
}

void clear(_univ_mat* m) {
    m->rows = 0;
    m->cols = 0;
    m->count = 0;
    m->data = nullptr;
}

// A host matrix whose layout addresses rows x cols elements: the columns may
// not overlap.
bool sound_layout(const aMatrix* m) {
    return m->rows >= 0 && m->cols >= 0 && (m->cols <= 1 || m->ld >= m->rows);
}

bool same_size(const aMatrix* h, const _univ_mat* u) {
    return h->rows == u->rows && h->cols == u->cols;
}

// Offset of element (r, c) of a host matrix.
inline size_t at(const aMatrix* m, int r, int c) { return size_t(c) * size_t(m->ld) + size_t(r); }

// Nearest byte value, saturating at 0 and 255. The ordered comparison
// raises the invalid-operation fault for a NaN (which masked gives 0).
uint8_t to_byte(double v) {
    if (!(v >= 0.5)) return 0;
    if (v >= 254.5) return 255;
    return uint8_t(v + 0.5);
}

// A zero-filled array covering every element of the host matrix's layout.
double* new_array(const aMatrix* m) {
    const uint64_t n = uint64_t(m->cols - 1) * uint64_t(m->ld > m->rows ? m->ld : m->rows) +
                       uint64_t(m->rows);
    if (n > uint64_t(PTRDIFF_MAX) / sizeof(double)) return nullptr;
    return new (std::nothrow) double[size_t(n)]();
}

}  // namespace

namespace numkits_detail {

bool holds_storage(const _univ_mat* m) {
    return m->data && m->rows >= 1 && m->cols >= 1 && element_bytes(m->type) != 0 &&
           int64_t(m->count) == int64_t(m->rows) * m->cols;
}

}  // namespace numkits_detail

using numkits_detail::holds_storage;

_numkit_errcode matuniv_malloc(_univ_mat* m, int rows, int cols, int type) {
    if (!m) return NUMKIT_BAD_DIMENSIONS;
    clear(m);
    m->type = type;
    const uint64_t each = element_bytes(type);
    if (rows < 1 || cols < 1 || each == 0) return NUMKIT_BAD_DIMENSIONS;
    const int64_t count = int64_t(rows) * int64_t(cols);
    // The element count must fit the record's 32-bit word.
    if (count > INT32_MAX) return NUMKIT_OUT_OF_MEMORY;
    void* data = nullptr;
    const _numkit_errcode e = numkits_detail::take_block(uint64_t(count) * each, true, &data);
    if (e != NUMKIT_OK) return e;
    m->rows = rows;
    m->cols = cols;
    m->count = int32_t(count);
    m->data = data;
    return NUMKIT_OK;
}

void matuniv_free(_univ_mat* m) {
    if (!m) return;
    // A computation may have changed the record's row and column counts, so
    // the block goes back under the size the ledger holds for it.
    numkits_detail::give_block(m->data);
    clear(m);
}

_numkit_errcode matuniv_assign_from_kalvo(const aMatrix* src, _univ_mat* dst) {
    if (!src || !dst || !holds_storage(dst) || !sound_layout(src) || !same_size(src, dst))
        return NUMKIT_SIZE_MISMATCH;
    const int rows = dst->rows, cols = dst->cols;
    size_t k = 0;
    switch (dst->type) {
        case UNIV_DOUBLE: {
            double* d = static_cast<double*>(dst->data);
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r, ++k) d[k] = src->re ? src->re[at(src, r, c)] : 0.0;
            break;
        }
        case UNIV_COMPLEX: {
            double* d = static_cast<double*>(dst->data);
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r, ++k) {
                    d[2 * k] = src->re ? src->re[at(src, r, c)] : 0.0;
                    d[2 * k + 1] = src->im ? src->im[at(src, r, c)] : 0.0;
                }
            break;
        }
        case UNIV_UBYTE: {
            uint8_t* d = static_cast<uint8_t*>(dst->data);
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r, ++k)
                    d[k] = src->re ? to_byte(src->re[at(src, r, c)]) : 0;
            break;
        }
    }
    return NUMKIT_OK;
}

_numkit_errcode matuniv_assign_to_kalvo(const _univ_mat* src, aMatrix* dst) {
    if (!src || !dst || !holds_storage(src) || !sound_layout(dst) || !same_size(dst, src))
        return NUMKIT_SIZE_MISMATCH;
    // Take every missing array before writing anything, so that a failure
    // leaves the host matrix as it was.
    const bool complex = src->type == UNIV_COMPLEX;
    double* re = dst->re ? dst->re : new_array(dst);
    double* im = dst->im || !complex ? dst->im : new_array(dst);
    if (!re || (complex && !im)) {
        if (re != dst->re) delete[] re;
        if (im != dst->im) delete[] im;
        return NUMKIT_OUT_OF_MEMORY;
    }
    dst->re = re;
    dst->im = im;

    const int rows = src->rows, cols = src->cols;
    size_t k = 0;
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r, ++k) {
            const size_t i = at(dst, r, c);
            double x = 0.0, y = 0.0;
            switch (src->type) {
                case UNIV_DOUBLE: x = static_cast<const double*>(src->data)[k]; break;
                case UNIV_COMPLEX:
                    x = static_cast<const double*>(src->data)[2 * k];
                    y = static_cast<const double*>(src->data)[2 * k + 1];
                    break;
                case UNIV_UBYTE: x = static_cast<const uint8_t*>(src->data)[k]; break;
            }
            re[i] = x;
            // A real record makes the elements real: an imaginary array
            // already present gets zeros.
            if (im) im[i] = y;
        }
    return NUMKIT_OK;
}
