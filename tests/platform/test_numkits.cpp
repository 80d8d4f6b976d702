// The numeric-utility library: the standard message table, the error
// translation, matrix records (making, freeing, copying to and from host
// matrices) and the work-memory ledger with its failure injection.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/numkits.h"
#include "platform/numkits/numkits_test.h"
#include "platform/ufn/ufn_host.h"
#include "tests/support/numkits_ledger.h"
#include "tests/support/pack_call.h"

namespace {

// Some tests here return blocks with a wrong byte count on purpose.
class Numkits : public kt::NumkitsLedgerTest {
protected:
    // With the fixture's own size check switched off, the tests whose returns must balance ask
    // sizes_matched() themselves.
    Numkits() { check_sizes_ = false; }
    ufn::Host host;
};

const aMatrix* mat(const Anyval* v) { return as_matrix(v); }

TEST_F(Numkits, MessageTableHoldsTheFixedTexts) {
    const struct {
        int index;
        const char* text;
    } fixed[] = {
        {5, "calculation interrupted"}, {6, "argument of an unsupported kind"},
        {7, "must be at most 1"}, {9, "wrong number of arguments"}, {10, "too few arguments"},
        {11, "too many arguments"}, {12, "must be a scalar"}, {13, "must be a real scalar"},
        {15, "must be an integer"}, {16, "must be a column vector"},
        {17, "must be a real column vector"}, {18, "must be a matrix"},
        {19, "must not contain nested arrays"}, {20, "must not have an imaginary part"},
        {23, "must be a string"}, {25, "must be a scalar or a matrix"},
        {26, "must be a scalar or a column vector"}, {31, "must be positive"},
        {32, "must be an integer of at least 1"}, {35, "must be at least 0"},
        {44, "filter must have at least 2 taps"}, {45, "must have at least 2 elements"},
        {46, "out of memory"}, {47, "size too large"},
        {48, "matrix dimensions must be at least 1"}, {49, "matrix sizes do not match"},
    };
    for (const auto& f : fixed) EXPECT_STREQ(kvd_std_error_messages[f.index], f.text) << f.index;
    // Walks all 64 slots, including the indexes absent from the list above, so an unused slot must
    // still hold some text. The null check is an ASSERT because strlen on a null pointer is
    // undefined.
    for (int i = 0; i < 64; ++i) {
        ASSERT_NE(kvd_std_error_messages[i], nullptr) << i;
        EXPECT_GT(std::strlen(kvd_std_error_messages[i]), 0u) << i;
    }
}

TEST_F(Numkits, ErrorCodesTranslateToTheirMessages) {
    // 17 and -1 stand for codes without a message of their own; both must fall back to the general
    // text instead of giving an index outside the table.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {NUMKIT_OUT_OF_MEMORY, "out of memory"},
        {NUMKIT_BAD_DIMENSIONS, "matrix dimensions must be at least 1"},
        {NUMKIT_SIZE_MISMATCH, "matrix sizes do not match"},
        {17, "numeric library error"},
        {-1, "numeric library error"},
    };
    for (const auto& c : cases) {
        const int i = numkit_err_translate(_numkit_errcode(c.code));
        // The index is checked against the table's 64 slots before it is used, so a bad
        // translation stops the test instead of reading out of bounds.
        ASSERT_TRUE(i >= 0 && i < 64) << c.code;
        EXPECT_STREQ(kvd_std_error_messages[i], c.text) << c.code;
    }
}

TEST_F(Numkits, RecordsOfEveryTypeAreZeroFilledAndFreed) {
    const struct {
        int type;
        size_t element_bytes;
    } types[] = {{UNIV_DOUBLE, 8}, {UNIV_COMPLEX, 16}, {UNIV_UBYTE, 1}};
    for (const auto& t : types) {
        _univ_mat m{};
        ASSERT_EQ(matuniv_malloc(&m, 3, 5, t.type), NUMKIT_OK) << t.type;
        EXPECT_EQ(m.rows, 3);
        EXPECT_EQ(m.cols, 5);
        EXPECT_EQ(m.count, 15);
        ASSERT_NE(m.data, nullptr);
        // The byte count follows the element type: for 15 elements it is 120 bytes of doubles, 240
        // of complex pairs and 15 of bytes. Comparing raw bytes covers all three types with one
        // check.
        const std::vector<unsigned char> zeros(15 * t.element_bytes, 0);
        EXPECT_EQ(std::memcmp(m.data, zeros.data(), zeros.size()), 0) << t.type;
        EXPECT_EQ(live(), 1);
        matuniv_free(&m);
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(live(), 0);
        matuniv_free(&m);   // freeing a freed record does nothing
    }
    EXPECT_TRUE(numkits_test::sizes_matched());
}

TEST_F(Numkits, RecordsRefuseBadDimensionsAndTypes) {
    // A type outside the three known ones gets the same code as a bad dimension. The last case
    // would need about 2^66 bytes, so the size in bytes overflows even 64 bits, not just the
    // element count.
    const struct {
        int rows, cols, type;
        _numkit_errcode code;
    } cases[] = {
        {0, 1, UNIV_DOUBLE, NUMKIT_BAD_DIMENSIONS},
        {1, 0, UNIV_COMPLEX, NUMKIT_BAD_DIMENSIONS},
        {-1, 5, UNIV_UBYTE, NUMKIT_BAD_DIMENSIONS},
        {5, -3, UNIV_DOUBLE, NUMKIT_BAD_DIMENSIONS},
        {std::numeric_limits<int>::min(), 2, UNIV_DOUBLE, NUMKIT_BAD_DIMENSIONS},
        {2, 2, 3, NUMKIT_BAD_DIMENSIONS},
        // 2^32 elements: the count does not fit the record, nothing wraps.
        {65536, 65536, UNIV_UBYTE, NUMKIT_OUT_OF_MEMORY},
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), UNIV_COMPLEX,
         NUMKIT_OUT_OF_MEMORY},
    };
    for (const auto& c : cases) {
        // The record starts with stale contents, a non-null data pointer and a count of 49, so the
        // checks below prove that a refusal clears them. If data kept this address, the
        // matuniv_free that follows would be handed a stack object.
        _univ_mat m{7, 7, 49, &m, 0};
        EXPECT_EQ(matuniv_malloc(&m, c.rows, c.cols, c.type), c.code)
            << c.rows << "x" << c.cols << " type " << c.type;
        EXPECT_EQ(m.data, nullptr);
        EXPECT_EQ(m.count, 0);
        matuniv_free(&m);
    }
    EXPECT_EQ(live(), 0);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

TEST_F(Numkits, RoundTripThroughRecords) {
    // 3 x 2 read through a leading dimension of 4; the gaps hold values a
    // copy must not pick up.
    const std::vector<double> re = {1, 2, 3, 99, -4, 5.5, -6, 99};
    const std::vector<double> im = {0.5, 0, -1, 99, 2, -3, 4.25, 99};
    // Storage is by columns, so element (i, j) sits at 4 * j + i: the second column starts at
    // index 4 with -4, and the 99s at 3 and 7 are the gaps. In the packed record the same element
    // is number 3 * j + i.
    const Anyval* src = host.matrix(3, 2, re, im, 4);
    const double want_re[] = {1, 2, 3, -4, 5.5, -6};
    const double want_im[] = {0.5, 0, -1, 2, -3, 4.25};

    // Complex: interleaved in the record, both arrays written back, the
    // missing imaginary array of the target taken anew.
    _univ_mat u{};
    ASSERT_EQ(matuniv_malloc(&u, 3, 2, UNIV_COMPLEX), NUMKIT_OK);
    ASSERT_EQ(matuniv_assign_from_kalvo(mat(src), &u), NUMKIT_OK);
    const double* d = static_cast<const double*>(u.data);
    // Element k takes two neighbouring doubles, real part first: for k = 3, d[6] is -4 and d[7] is
    // 2.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(d[2 * k], want_re[k]);
        EXPECT_EQ(d[2 * k + 1], want_im[k]);
    }
    // The target is filled with 7.0, a value not found in the source, so an element that was not
    // written would show.
    aMatrix* dst = const_cast<aMatrix*>(mat(host.matrix(3, 2, std::vector<double>(6, 7.0))));
    ASSERT_EQ(dst->im, nullptr);
    ASSERT_EQ(matuniv_assign_to_kalvo(&u, dst), NUMKIT_OK);
    ASSERT_NE(dst->im, nullptr);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(dst->re[k], want_re[k]);
        EXPECT_EQ(dst->im[k], want_im[k]);
    }
    matuniv_free(&u);

    // Double: the real parts only; written back, the elements are real.
    ASSERT_EQ(matuniv_malloc(&u, 3, 2, UNIV_DOUBLE), NUMKIT_OK);
    ASSERT_EQ(matuniv_assign_from_kalvo(mat(src), &u), NUMKIT_OK);
    // The pointer has to be fetched again, since the block it pointed to went back with the
    // complex record.
    d = static_cast<const double*>(u.data);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d[k], want_re[k]);
    // dst still carries the imaginary array from the complex write. A real record must set it to
    // zero, or the old imaginary parts would stay attached to the new real ones.
    ASSERT_EQ(matuniv_assign_to_kalvo(&u, dst), NUMKIT_OK);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(dst->re[k], want_re[k]);
        EXPECT_EQ(dst->im[k], 0.0);
    }
    // A host matrix without a real array reads as zeros, and gets one when
    // a record is written into it.
    const Anyval* imag_only = host.matrix(3, 2, {}, std::vector<double>(6, 1.0));
    // The record still holds the real parts from the copy before, so zeros here mean they were
    // overwritten and not just skipped.
    ASSERT_EQ(matuniv_assign_from_kalvo(mat(imag_only), &u), NUMKIT_OK);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d[k], 0.0);
    aMatrix* bare = const_cast<aMatrix*>(mat(host.matrix(3, 2, {})));
    // One marked element, row 1 of column 1 (3 * 1 + 1 = 4), shows that the new real array
    // receives the data and is not merely allocated.
    static_cast<double*>(u.data)[4] = 8.0;
    ASSERT_EQ(matuniv_assign_to_kalvo(&u, bare), NUMKIT_OK);
    ASSERT_NE(bare->re, nullptr);
    EXPECT_EQ(bare->re[4], 8.0);
    // A real record clears an imaginary array that exists but does not create one.
    EXPECT_EQ(bare->im, nullptr);
    matuniv_free(&u);
}

TEST_F(Numkits, ByteRecordsRoundAndSaturate) {
    const std::vector<double> re = {0, 1, 2.4, 2.6, 254.6, 300, -2};
    // 2.4 goes down and 2.6 up; 254.6 reaches 255 by rounding, 300 by the upper limit, and -2
    // stops at 0. No exact half is included, so the rule for ties is not fixed here.
    const uint8_t want[] = {0, 1, 2, 3, 255, 255, 0};
    _univ_mat u{};
    ASSERT_EQ(matuniv_malloc(&u, 7, 1, UNIV_UBYTE), NUMKIT_OK);
    ASSERT_EQ(matuniv_assign_from_kalvo(mat(host.matrix(7, 1, re)), &u), NUMKIT_OK);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(static_cast<uint8_t*>(u.data)[k], want[k]) << k;
    // No byte value can give -1, so an element left unwritten would be noticed.
    aMatrix* dst = const_cast<aMatrix*>(mat(host.matrix(7, 1, std::vector<double>(7, -1.0))));
    ASSERT_EQ(matuniv_assign_to_kalvo(&u, dst), NUMKIT_OK);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(dst->re[k], double(want[k])) << k;
    matuniv_free(&u);
}

TEST_F(Numkits, SizesMustMatch) {
    const struct {
        int host_rows, host_cols, rec_rows, rec_cols;
    } cases[] = {{3, 2, 2, 3}, {3, 2, 3, 1}, {1, 6, 6, 1}, {0, 0, 1, 1}};
    for (const auto& c : cases) {
        const Anyval* h = host.matrix(c.host_rows, c.host_cols,
                                      std::vector<double>(size_t(c.host_rows) * c.host_cols, 2.0));
        for (int type : {UNIV_DOUBLE, UNIV_COMPLEX}) {
            _univ_mat u{};
            ASSERT_EQ(matuniv_malloc(&u, c.rec_rows, c.rec_cols, type), NUMKIT_OK);
            EXPECT_EQ(matuniv_assign_from_kalvo(mat(h), &u), NUMKIT_SIZE_MISMATCH);
            EXPECT_EQ(matuniv_assign_to_kalvo(&u, const_cast<aMatrix*>(mat(h))), NUMKIT_SIZE_MISMATCH);
            // The record was zero filled when made and the host holds 2.0, so a copy started
            // before the size check would show.
            for (int k = 0; k < u.count; ++k) EXPECT_EQ(static_cast<double*>(u.data)[k], 0.0);
            matuniv_free(&u);
        }
        // The 0 x 0 host has no first element to read.
        if (c.host_rows * c.host_cols > 0) {
            EXPECT_EQ(mat(h)->re[0], 2.0);
            // A refused complex record must not leave a newly taken imaginary array behind.
            EXPECT_EQ(mat(h)->im, nullptr);
        }
    }
    // A freed record matches nothing.
    _univ_mat u{};
    ASSERT_EQ(matuniv_malloc(&u, 2, 2, UNIV_DOUBLE), NUMKIT_OK);
    matuniv_free(&u);
    // The host has the dimensions the record had while alive, so only the freeing can cause the
    // mismatch.
    EXPECT_EQ(matuniv_assign_from_kalvo(mat(host.matrix(2, 2, {1, 2, 3, 4})), &u),
              NUMKIT_SIZE_MISMATCH);
}

TEST_F(Numkits, WritingOutOfMemoryLeavesTheHostMatrixAlone) {
    _univ_mat u{};
    ASSERT_EQ(matuniv_malloc(&u, 2, 2, UNIV_COMPLEX), NUMKIT_OK);
    // The matrix lacks both arrays and a complex record needs both, so k = 1 fails the first
    // allocation and k = 2 the second. In the second case the array already obtained must not stay
    // attached to the matrix.
    for (int k : {1, 2}) {
        aMatrix* bare = const_cast<aMatrix*>(mat(host.matrix(2, 2, {})));
        kt::fail_new_at(k);
        const _numkit_errcode e = matuniv_assign_to_kalvo(&u, bare);
        // Injection ends before the expectations, whose own allocations could otherwise be hit.
        kt::fail_new_at(0);
        EXPECT_EQ(e, NUMKIT_OUT_OF_MEMORY) << k;
        EXPECT_EQ(bare->re, nullptr);
        EXPECT_EQ(bare->im, nullptr);
    }
    matuniv_free(&u);
}

TEST_F(Numkits, InjectedFailureHitsTheKthAllocationOnly) {
    numkits_test::fail_malloc_at(2);
    void* a = nullptr;
    // b starts non-null, so the later check proves that a failed allocation sets the pointer to
    // null.
    void* b = &a;
    void* c = nullptr;
    EXPECT_EQ(numkit_malloc(16, &a), NUMKIT_OK);
    EXPECT_EQ(numkit_malloc(16, &b), NUMKIT_OUT_OF_MEMORY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(numkit_malloc(16, &c), NUMKIT_OK);
    EXPECT_EQ(live(), 2);
    numkit_free(a, 16);
    numkit_free(c, 16);

    // Records count among the allocations.
    numkits_test::reset();
    numkits_test::fail_malloc_at(1);
    _univ_mat u{};
    EXPECT_EQ(matuniv_malloc(&u, 4, 4, UNIV_DOUBLE), NUMKIT_OUT_OF_MEMORY);
    EXPECT_EQ(u.data, nullptr);
    matuniv_free(&u);
    // The failure was used up by the call before, so the same request now succeeds on the same
    // record.
    EXPECT_EQ(matuniv_malloc(&u, 4, 4, UNIV_DOUBLE), NUMKIT_OK);
    EXPECT_EQ(live(), 1);
    matuniv_free(&u);
    EXPECT_TRUE(numkits_test::sizes_matched());
}

TEST_F(Numkits, LedgerChecksEveryReturnedSize) {
    void* p = nullptr;
    ASSERT_EQ(numkit_malloc(48, &p), NUMKIT_OK);
    std::memset(p, 0xA5, 48);
    numkit_free(p, 48);
    EXPECT_TRUE(numkits_test::sizes_matched());

    ASSERT_EQ(numkit_malloc(48, &p), NUMKIT_OK);
    numkit_free(p, 32);
    EXPECT_FALSE(numkits_test::sizes_matched());
    EXPECT_EQ(live(), 0);   // freed all the same
    numkits_test::reset();
    EXPECT_TRUE(numkits_test::sizes_matched());

    // A pointer returned twice is recorded, not freed again.
    ASSERT_EQ(numkit_malloc(0, &p), NUMKIT_OK);
    ASSERT_NE(p, nullptr);
    numkit_free(p, 0);
    // The first return matched its size, so it is this second one that turns sizes_matched()
    // false.
    numkit_free(p, 0);
    EXPECT_FALSE(numkits_test::sizes_matched());
    numkits_test::reset();

    // A record goes back under the size it was taken with, even after a
    // computation has changed its row and column counts.
    _univ_mat u{};
    ASSERT_EQ(matuniv_malloc(&u, 5, 5, UNIV_COMPLEX), NUMKIT_OK);
    // Taken as 25 complex elements, the block has 400 bytes; a size worked out from the changed 2
    // x 3 would be 96 and count as a mismatch.
    u.rows = 2;
    u.cols = 3;
    matuniv_free(&u);
    EXPECT_TRUE(numkits_test::sizes_matched());
    EXPECT_EQ(live(), 0);
}

}  // namespace
