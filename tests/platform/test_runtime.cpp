// The host runtime's own services: argument tests, values and their
// release, the per-call accounting, the seed, interruption and
// registration.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "tests/support/pack_call.h"

namespace {

// Small fixed inputs drive the host's services directly, and in one case through a packaged call.
// Argument predicates are tried at their edges: signed zeros, infinities, NaN and padded matrices.
// The service tests depend on begin, which starts a new call and with it the poll count and the
// tally of values made. Registration is followed through a full cycle, from unknown to registered
// and back.
TEST(ArgumentTests, IntegralityAndRealness) {
    ufn::Host h;
    UfnCallContext* c = h.context();
    struct Case {
        double re, im;
        int integer;   // isInteger
        int nonint;    // nonint of the real part
    } cases[] = {
        {2.0, 0.0, 1, 0},   {-3.0, 0.0, 1, 0},  {-0.0, 0.0, 1, 0},   {1e300, 0.0, 1, 0},
        {2.5, 0.0, 0, 1},   {INFINITY, 0.0, 0, 1}, {-INFINITY, 0.0, 0, 1},
        {3.0, 1.0, 0, 0},   {3.0, -0.0, 1, 0},
    };
    // The two tests part ways at 3+1i: its real part is whole, so nonint is 0, yet the imaginary
    // part stops it from being an integer. A negative zero imaginary part does not.
    for (const Case& k : cases) {
        const aComplex* s = as_scalar(h.scalar(k.re, k.im));
        EXPECT_EQ(isInteger(c, s) != 0, k.integer != 0) << k.re << "+" << k.im << "i";
        EXPECT_EQ(isInteger(c, as_any(s)) != 0, k.integer != 0);
        EXPECT_EQ(nonint(k.re) != 0, k.nonint != 0) << k.re;
        EXPECT_EQ(nonint(c, s) != 0, k.nonint != 0);
    }
    // A 1 by 1 matrix holding 2 is still a matrix, and only scalars can pass.
    EXPECT_EQ(isInteger(c, h.matrix(1, 1, {2.0})), 0);
}

TEST(ArgumentTests, PureRealReadsOnlyTheElements) {
    ufn::Host h;
    auto real = [](const Anyval* v) { return pure_real(as_matrix(v)); };
    EXPECT_TRUE(real(h.matrix(2, 2, {1, 2, 3, 4})));                 // no imaginary array
    EXPECT_TRUE(real(h.matrix(2, 2, {1, 2, 3, 4}, {0, 0, 0, -0.0})));  // all zero
    EXPECT_FALSE(real(h.matrix(2, 2, {1, 2, 3, 4}, {0, 0, 1e-300, 0})));
    // ld 3 > rows 2: the word between the columns is not an element.
    EXPECT_TRUE(real(h.matrix(2, 2, {1, 2, 0, 3, 4, 0}, {0, 0, 5, 0, 0, 0}, 3)));
    // With ld 3, index 4 is row 1 of column 1, so this 7 is an element, unlike the 5 at index 2
    // above.
    EXPECT_FALSE(real(h.matrix(2, 2, {1, 2, 0, 3, 4, 0}, {0, 0, 0, 0, 7, 0}, 3)));
    // An ordered test: a NaN raises the invalid-operation flag.
    std::feclearexcept(FE_ALL_EXCEPT);
    // The flags are cleared just before so that only this comparison can set them. An equality
    // test would leave a quiet NaN unnoticed; < and > signal it.
    real(h.matrix(1, 1, {1}, {NAN}));
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ArgumentTests, NanInsideACallIsAFault) {
    kt::Pack p;
    kt::Result r = p.call("setwindow", {p.scalar(NAN)});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.message(), "floating point error");
    // Argument 0 means that the fault is not pinned on any argument, although only one was passed.
    EXPECT_EQ(r.arg(), 0);
}

TEST(CallServices, SeedAndInterruption) {
    ufn::Host h;
    IkvCallServices* s = h.context()->services;
    h.set_seed(7);
    uint32_t seed = 0;
    s->getSeed(&seed);
    EXPECT_EQ(seed, 7u);
    s->setSeed(0xdeadbeef);
    EXPECT_EQ(h.seed(), 0xdeadbeefu);

    // The third poll is the first to answer 1, and later polls of the same call keep doing so.
    h.interrupt_at_poll(3);
    h.begin();
    EXPECT_EQ(s->pollInterrupt(1), 0);
    EXPECT_EQ(s->pollInterrupt(1), 0);
    EXPECT_EQ(s->pollInterrupt(1), 1);
    EXPECT_EQ(s->pollInterrupt(1), 1);
    EXPECT_EQ(h.polls(), 4);
    h.begin();   // counted per call
    EXPECT_EQ(s->pollInterrupt(1), 0);
    h.interrupt_at_poll(0);
    // An explicit request is seen by the next poll whatever its count, and the following begin
    // drops it.
    h.request_interrupt();
    EXPECT_EQ(s->pollInterrupt(1), 1);
    h.begin();
    EXPECT_EQ(s->pollInterrupt(1), 0);
}

TEST(Ownership, MatricesMadeInACallAreCounted) {
    ufn::Host h;
    UfnCallContext* c = h.context();
    Anyval* arg = h.matrix(1, 1, {1});
    // arg exists before begin and stays out of the tally. Of the three matrices made afterwards,
    // temp is released and kept is returned, which leaves lost as the one leak.
    h.begin();
    Anyval* kept = as_any(aMatrix::mk(c->allocator, 1, 1, new double[1]{2}, nullptr, 8));
    Anyval* temp = as_any(aMatrix::mk(c->allocator, 1, 1, nullptr, nullptr, 8));
    Anyval* lost = as_any(aMatrix::mk(c->allocator, 1, 1, nullptr, nullptr, 8));
    (void)lost;
    c->services->releaseValue(&temp);
    EXPECT_EQ(temp, nullptr);
    Anyval* again = arg;
    c->services->releaseValue(&again);   // an argument stays the host's
    EXPECT_EQ(h.finish(kept).leaked, 1);
    EXPECT_EQ(as_matrix(arg)->re[0], 1.0);
    EXPECT_EQ(as_matrix(kept)->re[0], 2.0);
    h.reset();
}

TEST(Registration, UnknownIdentifierIsRefused) {
    const GUID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Removing an identifier that was never registered must report failure, a nonzero result. The
    // same call at the end returns 0 and leaves no entry behind for other tests.
    EXPECT_NE(UnregisterUfnFunctionPack(&id), 0);
    int module = 0;
    EXPECT_EQ(RegisterUfnFunctionPack(&module, &id), 0);
    void* m = nullptr;
    EXPECT_TRUE(ufn::is_registered(&id, &m));
    EXPECT_EQ(m, &module);
    EXPECT_EQ(UnregisterUfnFunctionPack(&id), 0);
}

}  // namespace
