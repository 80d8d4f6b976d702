// A test of the numeric-utility library's work memory: it starts with a clean
// ledger and no injected failure, and must leave no block behind (and, unless
// it says otherwise, must return every block with the byte count it was taken
// with).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/numkits/numkits_test.h"

namespace kt {

class NumkitsLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        numkits_test::fail_malloc_at(0);
        numkits_test::reset();
        base_ = numkits_test::outstanding_blocks();
    }
    void TearDown() override {
        numkits_test::fail_malloc_at(0);
        EXPECT_EQ(numkits_test::outstanding_blocks(), base_);
        if (check_sizes_) {
            EXPECT_TRUE(numkits_test::sizes_matched());
        }
        numkits_test::reset();
    }
    // Blocks taken since the test began and not yet returned.
    int64_t live() const { return numkits_test::outstanding_blocks() - base_; }

    // Off for tests that return blocks with a wrong byte count on purpose.
    bool check_sizes_ = true;
    int64_t base_ = 0;
};

}  // namespace kt
