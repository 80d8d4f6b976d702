// Host value layouts shared between the host and the pack. Every value starts
// with a 32-bit kind tag; the remaining words are read in place by the pack.
// Fields keep the host's order with natural alignment; on a 32-bit build the
// offsets below are pinned to the host's layout.
#pragma once

#include <cstddef>
#include <cstdint>

class IkvAllocator;
class IkvCallServices;

enum : int32_t {
    TAG_ERROR = 0,
    TAG_SCALAR = 2,
    TAG_STRING = 3,
    TAG_MATRIX = 5,
};

// Flag bit of aMatrix::flags: the array holds nested arrays.
constexpr uint32_t MATRIX_NESTED = 2;

struct Anyval {
    int32_t tag;
};

struct aComplex {
    int32_t tag;          // TAG_SCALAR
    uint32_t host_word;   // the host's own; never read or written by the pack
    double re;
    double im;
};

struct aString {
    int32_t tag;          // TAG_STRING
    const char* text;     // zero-terminated
};

struct aMatrix {
    int32_t tag;          // TAG_MATRIX
    int32_t ld;           // leading dimension: element (r, c) at c * ld + r
    uint32_t size;        // bytes of each data array, rows * cols * 8
    uint32_t host_word0;
    double* re;           // null: every real part is 0.0
    double* im;           // null: every imaginary part is 0.0
    int32_t rows;
    int32_t cols;
    uint32_t host_word1;
    uint32_t flags;       // MATRIX_NESTED

    // Makes a matrix with ld = rows and the given size word; it takes over
    // both arrays (either may be null).
    static aMatrix* mk(IkvAllocator* a, int rows, int cols, double* re, double* im,
                       uint32_t size);
};

struct aError {
    int32_t tag;          // TAG_ERROR
    uint32_t host_word;
    int32_t arg;          // 1-based argument at fault, 0 for none

    static aError* mk(IkvAllocator* a, const char* message, int zero, int arg,
                      void* null1, void* null2);
};

// The exported name constants of the pack.
struct sString {
    int32_t tag;          // TAG_STRING
    const char* text;
    int32_t length;       // strlen(text) + 1, written at start-up
};

// Exported list cell.
struct sCons {
    uint32_t car;
    uint32_t cdr;
};

// Typed views of the exported overloads: the same objects, read with the
// layouts above. A view promises nothing by itself.
struct aVector : aMatrix {};
struct aRealVec : aMatrix {};
struct aRealMatrix : aMatrix {};
struct aPureReal : aComplex {};

inline const aComplex* as_scalar(const Anyval* v) { return reinterpret_cast<const aComplex*>(v); }
inline const aMatrix* as_matrix(const Anyval* v) { return reinterpret_cast<const aMatrix*>(v); }
inline const aString* as_string(const Anyval* v) { return reinterpret_cast<const aString*>(v); }
inline const aError* as_error(const Anyval* v) { return reinterpret_cast<const aError*>(v); }
inline Anyval* as_any(aMatrix* m) { return reinterpret_cast<Anyval*>(m); }
inline Anyval* as_any(aError* e) { return reinterpret_cast<Anyval*>(e); }
inline Anyval* as_any(aComplex* s) { return reinterpret_cast<Anyval*>(s); }
inline const Anyval* as_any(const aMatrix* m) { return reinterpret_cast<const Anyval*>(m); }
inline const Anyval* as_any(const aComplex* s) { return reinterpret_cast<const Anyval*>(s); }

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(aComplex) == 24 && offsetof(aComplex, host_word) == 4);
static_assert(offsetof(aComplex, re) == 8 && offsetof(aComplex, im) == 16);
static_assert(offsetof(aMatrix, ld) == 4 && offsetof(aMatrix, size) == 8 && offsetof(aMatrix, host_word0) == 12);
static_assert(offsetof(aMatrix, re) == 16 && offsetof(aMatrix, im) == 20);
static_assert(offsetof(aMatrix, rows) == 24 && offsetof(aMatrix, cols) == 28);
static_assert(offsetof(aMatrix, host_word1) == 32 && offsetof(aMatrix, flags) == 36 && sizeof(aMatrix) == 40);
static_assert(offsetof(aError, host_word) == 4 && offsetof(aError, arg) == 8);
static_assert(offsetof(aString, text) == 4);
static_assert(offsetof(sString, text) == 4 && offsetof(sString, length) == 8 && sizeof(sString) == 12);
static_assert(sizeof(sCons) == 8);
#endif
