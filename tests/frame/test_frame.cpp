// The entry-function frame through test-only functions: count and kind
// checks in both styles, defaults, the catch clauses, floating-point faults
// (each kind, first fault wins, NaN comparisons, the fallback without the
// trap handler, the replay of a fast order in the plain one) and the
// caller's floating-point state.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>

#include "functions/windows/windows.h"
#include "numeric/element_store.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/fpu.h"
#include "pack/memory.h"
#include "tests/support/pack_call.h"

using pack::Kind;

namespace {

// What the probe function does, chosen by its first argument.
enum Action {
    ECHO = 0,          // returns its scalar
    DIV_ZERO = 1,      // 1/0
    INVALID = 2,       // 0/0
    OVERFLOW = 3,      // DBL_MAX * 2
    UNDERFLOW = 4,     // DBL_MIN / 2^60, inexact too: goes on silently
    INVALID_THEN_DIV = 5,
    NAN_LESS = 6,      // NaN < 0 decides a branch
    NAN_EQUAL = 7,     // ordered equality with NaN
    X87_DIV_ZERO = 8,  // long double 1/0
    MATRIX_THEN_FAULT = 9,
    NAN_COUNT = 10,    // a NaN becomes a count
    BIG_INT = 11,      // 3e9 becomes an int
    X87_STORE_OVERFLOW = 12,   // an extended value too large for a double
    X87_SUM = 13,      // plain extended arithmetic: 1 + 2^-60
    DIV_THEN_INVALID = 14,
    DIV_THEN_MATRIX = 15,   // 1/0, then a matrix (the host may throw there)
    DIV_THEN_NESTED = 16,   // 1/0, then another entry function's call
    // run_replaying_faults with a fast order that overflows and a plain one
    // that meets 0/0; one whose fast order is clean (answers 1 + 10 when
    // the plain order ran); the first, after a 1/0.
    REPLAY_FAST_FAULT = 17,
    REPLAY_CLEAN = 18,
    DIV_THEN_REPLAY = 19,
    // 0x10000 + k: the host delivers exception code kOtherCodes[k].
    OTHER_CODE = 0x10000,
};

// Exception codes other than the three trapped floating-point faults, as the
// host may deliver them, and one code no table knows.
constexpr uint32_t kOtherCodes[] = {EXC_ACCESS_VIOLATION, EXC_STACK_OVERFLOW, EXC_INT_DIVIDE_BY_ZERO,
                                    EXC_FLT_UNDERFLOW, 0x12345678u};

// probe_impl calls probe_entry in DIV_THEN_NESTED, while probe_entry takes probe_impl as a
// template argument, so one of the two has to be declared ahead.
Anyval* probe_entry(UfnCallContext* c, const Anyval* a);

// The operands are volatile so that the compiler must read them at run time. With plain constants
// it could fold 1/0 or DBL_MAX * 2 while compiling, and no fault would be raised inside the call.
volatile double g_zero = 0.0;
volatile double g_one = 1.0;
volatile double g_max = DBL_MAX;
volatile double g_min = DBL_MIN;
volatile long double g_lzero = 0.0L;
// 1e4000 fits the x87 extended format but lies far above DBL_MAX (about 1.8e308), so only the
// conversion to double overflows, not the load.
volatile long double g_lbig = 1e4000L;
// Takes the result of a faulting operation that the probe does not return; the volatile store
// keeps the operation from being dropped as unused.
volatile double g_sink = 0.0;
volatile double g_nan = NAN;
// Cleared just before truncate_count and set just after it, so it is still false after the call if
// control never came back from the conversion.
bool g_after_count = false;

// Allocates through the context's allocator, which is where inject_alloc_scalar makes the host
// throw. Tag, real and imaginary part are all written here, so nothing depends on what the
// allocator left in the value.
Anyval* make_scalar(UfnCallContext* c, double v) {
    Anyval* out = nullptr;
    c->allocator->allocScalar(&out);
    aComplex* s = reinterpret_cast<aComplex*>(out);
    s->tag = TAG_SCALAR;
    s->re = v;
    s->im = 0.0;
    return out;
}

Anyval* probe_impl(UfnCallContext* c, const aComplex* what) {
    switch (int(what->re)) {
    case DIV_ZERO: return make_scalar(c, g_one / g_zero);
    case INVALID: return make_scalar(c, g_zero / g_zero);
    case OVERFLOW: return make_scalar(c, g_max * 2.0);
    case UNDERFLOW: return make_scalar(c, g_min / 1152921504606846976.0 / 3.0);
    case INVALID_THEN_DIV: g_sink = g_zero / g_zero; return make_scalar(c, g_one / g_zero);
    case NAN_LESS: {
        const double x = g_nan;
        if (x < 0.0) return pack::plain_error(c, "below", 1);
        return pack::plain_error(c, "not below", 1);
    }
    case NAN_EQUAL:
        return pack::feq(g_nan, 0.0) ? make_scalar(c, 1) : pack::plain_error(c, "not equal", 1);
    case X87_DIV_ZERO: {
        long double q = 1.0L / g_lzero;
        return make_scalar(c, double(q));
    }
    case MATRIX_THEN_FAULT: {
        Anyval* m = as_any(pack::make_matrix(c, 2, 1, pack::alloc_zeros(2), nullptr));
        g_sink = g_one / g_zero;
        return m;
    }
    case NAN_COUNT: {
        g_after_count = false;
        int64_t n = pack::truncate_count(g_zero / g_zero);
        g_after_count = true;
        return make_scalar(c, double(n));
    }
    case BIG_INT: return make_scalar(c, pack::truncate_int(3e9));
    case DIV_THEN_INVALID: g_sink = g_one / g_zero; return make_scalar(c, g_zero / g_zero);
    case DIV_THEN_MATRIX:
        g_sink = g_one / g_zero;
        return as_any(pack::make_matrix(c, 1, 1, pack::alloc_zeros(1), nullptr));
    case DIV_THEN_NESTED: {
        g_sink = g_one / g_zero;
        Anyval* inner_arg = make_scalar(c, ECHO);
        return probe_entry(c, inner_arg);
    }
    case DIV_THEN_REPLAY: g_sink = g_one / g_zero; [[fallthrough]];
    case REPLAY_FAST_FAULT:
        pack::run_replaying_faults([] { g_sink = g_max * 2.0; }, [] { g_sink = g_zero / g_zero; });
        return make_scalar(c, 0);
    case REPLAY_CLEAN: {
        double answer = 0;
        const bool replayed = pack::run_replaying_faults([&] { answer = g_one; }, [&] { answer = 2; });
        return make_scalar(c, answer + (replayed ? 10 : 0));
    }
    case X87_STORE_OVERFLOW: return make_scalar(c, double(g_lbig));
    case X87_SUM: {
        const long double tiny = 8.673617379884035472e-19L;   // 2^-60
        return make_scalar(c, double((1.0L + tiny - 1.0L) * 1152921504606846976.0L));
    }
    default:
        if (what->re >= double(OTHER_CODE)) throw SE_FPE_Exception(kOtherCodes[int(what->re) - OTHER_CODE]);
        return reinterpret_cast<Anyval*>(const_cast<aComplex*>(what));
    }
}

Anyval* probe_entry(UfnCallContext* c, const Anyval* a) {
    return pack::plain_entry<probe_impl, Kind::Scalar>(c, a);
}

// Plain kinds: a scalar, an array, a vector; returns the sum of the three
// counts it saw so the test can tell the implementation ran.
Anyval* kinds_impl(UfnCallContext* c, const aComplex*, const aMatrix*, const aMatrix*) {
    // The arguments are not read: each call that passes the kind checks answers 42.
    return make_scalar(c, 42);
}
Anyval* kinds_entry(UfnCallContext* c, const Anyval* a, const Anyval* b, const Anyval* d) {
    return pack::plain_entry<kinds_impl, Kind::Scalar, Kind::Array, Kind::Vector>(c, a, b, d);
}

// Host kinds.
Anyval* host_impl(UfnCallContext* c, const aComplex*, const aMatrix*, const aString*) {
    return make_scalar(c, 7);
}
Anyval* host_entry(UfnCallContext* c, const Anyval* a, const Anyval* b, const Anyval* d) {
    return pack::plain_entry<host_impl, Kind::HReal, Kind::HColumn, Kind::HString>(c, a, b, d);
}

// Variable arity with two defaults, one the default window type at the
// time of the call.

Anyval* defaults_impl(UfnCallContext* c, const aMatrix* x, const aComplex* a, const aComplex* b) {
    // Each argument gets its own decimal place, so one number shows which values arrived: 3 rows,
    // 7 and 9 give 300 + 70 + 9 = 379.
    return make_scalar(c, x->rows * 100 + a->re * 10 + b->re);
}
// One argument is required and three are accepted. The defaults line up with the kinds by
// position, so the first is empty, the second is 3.0, and the third stands for the window type to
// be looked up during the call.
constexpr pack::Arity kDefaultsArity{
    1, {Kind::Vector, Kind::Scalar, Kind::Scalar}, {{}, {3.0}, pack::Default::window_type()}};
// The macro defines defaults_entry, the function whose address the kDefaults table entry stores.
PACK_VARIADIC_ENTRY(defaults, defaults_impl, kDefaultsArity)

constexpr pack::Arity kContextFirstArity{
    2, {Kind::Vector, Kind::Scalar}, {}, 2, true};
Anyval* context_first_impl(UfnCallContext* c, const aMatrix*, const aComplex*) { return make_scalar(c, 1); }
PACK_VARIADIC_ENTRY(context_first, context_first_impl, kContextFirstArity)

// Host style, variable arity: overloads of one and of three arguments.
Anyval* one_impl(UfnCallContext* c, const aComplex* a) { return make_scalar(c, a->re); }
Anyval* one(UfnCallContext* c, const Anyval* a) { return pack::plain_entry<one_impl, Kind::HReal>(c, a); }
Anyval* three_impl(UfnCallContext* c, const aMatrix* x, const aComplex*, const aComplex*) {
    return make_scalar(c, 100 + x->rows);
}
Anyval* three(UfnCallContext* c, const Anyval* a, const Anyval* b, const Anyval* d) {
    return pack::plain_entry<three_impl, Kind::HColumn, Kind::HScalar, Kind::HScalar>(c, a, b, d);
}
// The ellipsis can only be opened in the function that declares it, so this wrapper owns va_start
// and va_end and hands the open list on. The overload is chosen by count: 1 goes to one, 3 goes to
// three, and other counts are refused before an overload runs.
Anyval* counted_entry(UfnCallContext* c, int count, ...) {
    va_list ap;
    va_start(ap, count);
    Anyval* r = pack::host_variadic_entry<pack::CountRefusal::WrongCount, &one, &three>(c, count, ap);
    va_end(ap);
    return r;
}
// Differs from counted_entry only in how a bad count is named: 0 is "too few arguments", 4 is "too
// many arguments", and 2, which lies between the two overloads, stays "wrong number of arguments".
Anyval* ranged_entry(UfnCallContext* c, int count, ...) {
    va_list ap;
    va_start(ap, count);
    Anyval* r = pack::host_variadic_entry<pack::CountRefusal::TooFewTooMany, &one, &three>(c, count, ap);
    va_end(ap);
    return r;
}

// The third field counts the terminating zero, so "probe" has 6. The entries below refer to these
// names by index, so a new name belongs at the end.
sString g_names[] = {{TAG_STRING, "probe", 6}, {TAG_STRING, "kinds", 6}, {TAG_STRING, "hostkinds", 10},
                     {TAG_STRING, "defaults", 9}, {TAG_STRING, "contextfirst", 13},
                     {TAG_STRING, "counted", 8}, {TAG_STRING, "ranged", 7}};

// The entry pointer is stored as void* and loses its type, so the signature in the first field has
// to match the real parameters: one Anyval here, three for kKinds and kHost, and a count with an
// ellipsis for the Variable_to_Any entries.
const sFunctionEntry kProbe{Any_to_Any, 0, 0, {}, &g_names[0], 0, reinterpret_cast<void*>(&probe_entry), 0};
const sFunctionEntry kKinds{Any_Any_Any_to_Any, 0, 0, {}, &g_names[1], 0,
                            reinterpret_cast<void*>(&kinds_entry), 0};
const sFunctionEntry kHost{Any_Any_Any_to_Any, 0, 0, {}, &g_names[2], 0,
                           reinterpret_cast<void*>(&host_entry), 0};
const sFunctionEntry kDefaults{Variable_to_Any, 0, 0, {}, &g_names[3], 0,
                               reinterpret_cast<void*>(&defaults_entry), 0};
const sFunctionEntry kContextFirst{Variable_to_Any, 0, 0, {}, &g_names[4], 0,
                                   reinterpret_cast<void*>(&context_first_entry), 0};

const sFunctionEntry kCounted{Variable_to_Any, 0, 0, {}, &g_names[5], 0,
                             reinterpret_cast<void*>(&counted_entry), 0};
const sFunctionEntry kRanged{Variable_to_Any, 0, 0, {}, &g_names[6], 0,
                            reinterpret_cast<void*>(&ranged_entry), 0};

// The argument number counts from 1; 0 means that the error blames no single argument, as for
// wrong counts, faults and host failures.
struct Expect {
    const char* message;   // null: a result, not an error
    int arg;
};

// A failed ASSERT_TRUE leaves only this helper, not the test that called it, so cleanup after a
// call to expect still runs.
void expect(const kt::Result& r, Expect e) {
    if (!e.message) {
        EXPECT_FALSE(r.is_error()) << r.message();
        return;
    }
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.message(), e.message);
    EXPECT_EQ(r.arg(), e.arg);
}

class Frame : public ::testing::Test {
protected:
    kt::Pack p;
};

// Plain checks go strictly from left to right. In the last row argument 3 carries a context tag,
// yet the answer is about argument 1, because its failure is met first.
TEST_F(Frame, PlainKindChecksInArgumentOrder) {
    const Anyval* s = p.scalar(1);
    const Anyval* col = p.column({1, 2});
    const Anyval* two = p.matrix(2, 2, {1, 2, 3, 4});
    struct Case {
        std::vector<const Anyval*> args;
        Expect e;
    } cases[] = {
        {{s, col, col}, {nullptr, 0}},
        {{s, two, col}, {nullptr, 0}},
        {{col, col, col}, {"non-scalar value", 1}},
        {{p.other(4), col, col}, {"illegal context", 1}},
        {{p.other(16), col, col}, {"illegal context", 1}},
        {{p.other(8), col, col}, {"non-scalar value", 1}},
        {{s, s, col}, {"must be array", 2}},
        {{s, p.string("x"), col}, {"must be array", 2}},
        {{s, col, two}, {"must be vector", 3}},
        {{s, col, p.other(16)}, {"illegal context", 3}},
        {{col, s, p.other(16)}, {"non-scalar value", 1}},
    };
    for (const Case& c : cases) expect(p.call_entry(kKinds, c.args), c.e);
}

// Unlike the plain style, an unsupported kind anywhere is refused before the other checks: with a
// column as argument 1 and tag 8 as argument 3, the answer names argument 3. An imaginary part of
// -0.0 still counts as real, while NaN faults in the comparison and gives an error without an
// argument number.
TEST_F(Frame, HostKindChecksRefuseOtherKindsFirst) {
    const Anyval* s = p.scalar(1);
    const Anyval* col = p.column({1, 2});
    const Anyval* str = p.string("wigner");
    struct Case {
        std::vector<const Anyval*> args;
        Expect e;
    } cases[] = {
        {{s, col, str}, {nullptr, 0}},
        {{col, p.other(16), str}, {"argument of an unsupported kind", 2}},
        {{col, col, p.other(8)}, {"argument of an unsupported kind", 3}},
        {{col, col, str}, {"must be a scalar", 1}},
        {{p.scalar(1, 2), col, str}, {"must be a real scalar", 1}},
        {{p.scalar(1, -0.0), col, str}, {nullptr, 0}},
        {{p.scalar(1, NAN), col, str}, {"floating point error", 0}},
        {{s, p.matrix(1, 2, {1, 2}), str}, {"must be a column vector", 2}},
        {{s, col, s}, {"must be a string", 3}},
    };
    for (const Case& c : cases) expect(p.call_entry(kHost, c.args), c.e);
}

TEST_F(Frame, VariableArityCountsBeforeKindsAndDefaults) {
    const Anyval* col = p.column({1, 2, 3});
    const Anyval* s = p.scalar(1);
    expect(p.call_entry(kDefaults, {}), {"too few arguments", 0});
    // Four scalars would also fail the vector check on argument 1; the answer "too many arguments"
    // shows that the count is judged first.
    expect(p.call_entry(kDefaults, {s, s, s, s}), {"too many arguments", 0});
    expect(p.call_entry(kDefaults, {s}), {"must be vector", 1});
    expect(p.call_entry(kDefaults, {col, col}), {"non-scalar value", 2});

    // The window type is not part of the fixture, so the current one is saved, used in the
    // expected sums and put back at the end; otherwise the 6 set below would remain the default
    // for later calls.
    const int w = pack::default_window_type();
    // Three rows with the default 3.0 give 300 + 30, and the window type fills the last place.
    EXPECT_EQ(p.call_entry(kDefaults, {col}).s()->re, 330 + w);
    EXPECT_EQ(p.call_entry(kDefaults, {col, p.scalar(7)}).s()->re, 370 + w);
    EXPECT_EQ(p.call_entry(kDefaults, {col, p.scalar(7), p.scalar(9)}).s()->re, 379);
    // The window default is read at the time of the call.
    pack::set_default_window_type(6);
    EXPECT_EQ(p.call_entry(kDefaults, {col}).s()->re, 336);
    pack::set_default_window_type(w);
}

TEST_F(Frame, HostVariableArityPicksTheOverloadByCount) {
    const Anyval* s = p.scalar(4);
    const Anyval* col = p.column({1, 2, 3});
    EXPECT_EQ(p.call_entry(kCounted, {s}).s()->re, 4);
    EXPECT_EQ(p.call_entry(kCounted, {col, s, s}).s()->re, 103);
    // The chosen overload's own checks answer.
    expect(p.call_entry(kCounted, {col}), {"must be a scalar", 1});
    expect(p.call_entry(kCounted, {col, s, p.other(8)}), {"argument of an unsupported kind", 3});
    struct Case {
        const sFunctionEntry* e;
        size_t count;
        Expect want;
    } cases[] = {
        {&kCounted, 0, {"wrong number of arguments", 0}},
        {&kCounted, 2, {"wrong number of arguments", 0}},
        {&kCounted, 4, {"wrong number of arguments", 0}},
        {&kRanged, 0, {"too few arguments", 0}},
        {&kRanged, 2, {"wrong number of arguments", 0}},
        {&kRanged, 4, {"too many arguments", 0}},
    };
    for (const Case& c : cases)
        expect(p.call_entry(*c.e, std::vector<const Anyval*>(c.count, s)), c.want);
}

TEST_F(Frame, ContextTagsRefusedBeforeAnyKind) {
    // Argument 1 is a scalar where a vector is wanted, but the context tag on argument 2 is
    // reported instead. The third call has no such tag, so there the kind check answers.
    expect(p.call_entry(kContextFirst, {p.scalar(1), p.other(4)}), {"illegal context", 2});
    expect(p.call_entry(kContextFirst, {p.other(16), p.scalar(1)}), {"illegal context", 1});
    expect(p.call_entry(kContextFirst, {p.scalar(1), p.scalar(1)}), {"must be vector", 1});
}

TEST_F(Frame, HostThrowsAreCaught) {
    // Catch clause 1: a message text; clause 2: an error value.
    p.host.inject_alloc_scalar(1, ufn::Inject::ThrowText);
    expect(p.call_entry(kProbe, {p.scalar(ECHO)}), {nullptr, 0});   // ECHO makes no scalar
    expect(p.call_entry(kDefaults, {p.column({1})}), {"host failure", 0});
    p.host.inject_alloc_scalar(2, ufn::Inject::ThrowError);
    expect(p.call_entry(kDefaults, {p.column({1})}), {"host error", 0});
    p.host.inject_alloc_scalar(0, ufn::Inject::None);
    p.host.inject_mk(1, ufn::Inject::ThrowText);
    // The throw comes from make_matrix, before the division by zero in the same case, so the
    // host's text is the answer and not "singularity".
    expect(p.call_entry(kProbe, {p.scalar(MATRIX_THEN_FAULT)}), {"host failure", 0});
    p.host.inject_mk(0, ufn::Inject::None);
    // The error constructors fail too: the frame's own error value for a
    // fault cannot be made, and nothing leaves the entry function.
    p.host.inject_mk_error(1, ufn::Inject::ThrowError);
    // Here the fault is real but building its error value throws. A thrown error value becomes the
    // answer itself; a thrown text, in the next call, ends in the out-of-memory value.
    expect(p.call_entry(kProbe, {p.scalar(DIV_ZERO)}), {"host error", 0});
    p.host.inject_mk_error(1, ufn::Inject::ThrowText);
    EXPECT_TRUE(p.call_entry(kProbe, {p.scalar(DIV_ZERO)}).is_oom());
    p.host.inject_mk_error(2, ufn::Inject::ThrowText);
    EXPECT_TRUE(p.call_entry(kKinds, {p.column({1}), p.column({1}), p.column({1})}).is_error());
    p.host.inject_mk_error(0, ufn::Inject::None);
}

// One table serves two tests, with and without the trap handler, so both ways of detecting a fault
// are held to the same answers.
struct FaultCase {
    Action action;
    Expect e;
};

const FaultCase kFaultCases[] = {
    {DIV_ZERO, {"singularity", 0}},
    {INVALID, {"floating point error", 0}},
    {OVERFLOW, {"overflow", 0}},
    {UNDERFLOW, {nullptr, 0}},
    {X87_DIV_ZERO, {"singularity", 0}},
    {MATRIX_THEN_FAULT, {"singularity", 0}},
    {NAN_EQUAL, {"floating point error", 0}},
    {NAN_LESS, {"floating point error", 0}},
    {BIG_INT, {"floating point error", 0}},
};

TEST_F(Frame, FloatingPointFaultsBecomeErrors) {
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.action);
        expect(p.call_entry(kProbe, {p.scalar(c.action)}), c.e);
    }
    // The first fault wins, also over a later host failure, and a nested
    // entry function does not wipe the enclosing call's fault.
    expect(p.call_entry(kProbe, {p.scalar(INVALID_THEN_DIV)}), {"floating point error", 0});
    expect(p.call_entry(kProbe, {p.scalar(DIV_THEN_INVALID)}), {"singularity", 0});
    expect(p.call_entry(kProbe, {p.scalar(DIV_THEN_NESTED)}), {"singularity", 0});
    for (ufn::Inject how : {ufn::Inject::ThrowText, ufn::Inject::ThrowError}) {
        p.host.inject_mk(1, how);
        // The fault has already happened when make_matrix throws, so "singularity" must win over
        // both the thrown text and the thrown error value.
        expect(p.call_entry(kProbe, {p.scalar(DIV_THEN_MATRIX)}), {"singularity", 0});
    }
    p.host.inject_mk(0, ufn::Inject::None);
    // A NaN that becomes a count ends the call there.
    expect(p.call_entry(kProbe, {p.scalar(NAN_COUNT)}), {"floating point error", 0});
    EXPECT_FALSE(g_after_count);
}

TEST_F(Frame, FaultsWithoutTheTrapHandler) {
    // Removing the handler affects the following tests too, so it is installed again below. The
    // checks in between do not end this test early, so the reinstall is reached even when one of
    // them fails.
    ufn::remove_fpe_handler();
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.action);
        expect(p.call_entry(kProbe, {p.scalar(c.action)}), c.e);
    }
    expect(p.call_entry(kProbe, {p.scalar(NAN_COUNT)}), {"floating point error", 0});
    EXPECT_FALSE(g_after_count);
    ufn::install_fpe_handler();
    EXPECT_TRUE(ufn_fpe_trapping());
}

// A fault of the fast order is forgotten and the plain order's own is the
// call's; a clean fast order stands; a fault recorded before stays the
// call's, without a replay. The same without the trap handler, where the
// flags of the whole call tell.
TEST_F(Frame, FastOrderFaultsReplayInThePlainOrder) {
    for (bool trapping : {true, false}) {
        SCOPED_TRACE(trapping);
        if (!trapping) ufn::remove_fpe_handler();
        expect(p.call_entry(kProbe, {p.scalar(REPLAY_FAST_FAULT)}), {"floating point error", 0});
        expect(p.call_entry(kProbe, {p.scalar(DIV_THEN_REPLAY)}), {"singularity", 0});
        kt::Result r = p.call_entry(kProbe, {p.scalar(REPLAY_CLEAN)});
        ASSERT_TRUE(r.is_scalar()) << r.message();
        EXPECT_EQ(r.s()->re, 1.0);
    }
    ufn::install_fpe_handler();
    expect(p.call_entry(kProbe, {p.scalar(OVERFLOW)}), {"overflow", 0});
}

TEST_F(Frame, FaultedX87StoresLeaveLaterCallsClean) {
    // More faulted stores than the x87 has registers.
    for (int i = 0; i < 10; ++i) expect(p.call_entry(kProbe, {p.scalar(X87_STORE_OVERFLOW)}), {"overflow", 0});
    kt::Result r = p.call_entry(kProbe, {p.scalar(X87_SUM)});
    ASSERT_TRUE(r.is_scalar()) << r.message();
    EXPECT_EQ(r.s()->re, 1.0);   // extended precision in force
}

TEST_F(Frame, CallerFloatingPointStateRestored) {
    // A caller running with its own words: all masked, round down, x87 at
    // double precision. call_entry checks both words after each call.
    uint16_t cw = 0x027f | 0x0400, saved_cw;
    // 0x1f80 masks all SSE exceptions and 0x2000 selects rounding down, matching the x87 word
    // above. Both differ from the usual state, so a frame that merely loaded defaults on leaving
    // would be noticed.
    uint32_t mxcsr = 0x1f80 | 0x2000, saved_mxcsr;
    // The test program's own words are saved before the unusual ones are loaded and are restored
    // at the end, or the rest of the run would round down.
    asm volatile("fnstcw %0" : "=m"(saved_cw));
    asm volatile("stmxcsr %0" : "=m"(saved_mxcsr));
    asm volatile("fldcw %0" : : "m"(cw));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    // The answers are ignored because call_entry does the checking. The calls cover the ways out
    // of the frame: a plain return, faults, a nested entry, then a refused argument and a host
    // throw.
    for (Action a : {ECHO, DIV_ZERO, INVALID, OVERFLOW, X87_DIV_ZERO, NAN_COUNT, DIV_THEN_NESTED})
        p.call_entry(kProbe, {p.scalar(a)});
    p.call_entry(kKinds, {p.other(16), p.scalar(1), p.scalar(1)});
    p.host.inject_alloc_scalar(1, ufn::Inject::ThrowText);
    p.call_entry(kDefaults, {p.column({1})});
    p.host.inject_alloc_scalar(0, ufn::Inject::None);
    asm volatile("fldcw %0" : : "m"(saved_cw));
    asm volatile("ldmxcsr %0" : : "m"(saved_mxcsr));
}

// Beyond the three trapped faults, an exception the host delivers is
// answered with its system name, an unknown one with the catch-all name.
TEST(FaultText, OtherExceptionCodesAnswerTheirNames) {
    kt::Pack p;
    // Entry k must name the code at kOtherCodes[k]; a new code needs a line in both arrays at the
    // same position.
    const char* names[] = {"EXCEPTION_ACCESS_VIOLATION", "EXCEPTION_STACK_OVERFLOW",
                           "EXCEPTION_INT_DIVIDE_BY_ZERO", "EXCEPTION_FLT_UNDERFLOW",
                           "EXCEPTION_UNKNOWN_EXCEPTION"};
    for (int k = 0; k < int(std::size(names)); ++k) {
        const kt::Result r = p.call_entry(kProbe, {p.scalar(OTHER_CODE + k)});
        ASSERT_TRUE(r.is_error()) << names[k];
        EXPECT_EQ(r.message(), names[k]);
        EXPECT_EQ(r.arg(), 0);
    }
}

// Element stores and size words, inside a call so that a NaN comparison
// traps as it does in the pack.
Anyval* stores_impl(UfnCallContext* c, const aComplex* v) {
    aMatrix* m = pack::make_matrix(c, 3, 2, pack::alloc_zeros(6), nullptr);
    // From here until take() the matrix is held by the Temp, which covers the early return below
    // and a fault raised by a NaN.
    pack::Temp result(c, as_any(m));
    const double x = v->re;
    const double zero = 0.0;
    // The matrix starts without an imaginary array, so the address of its pointer is passed for
    // the store to fill in. The second store writes zero to another cell: when x is 0 as well,
    // neither store may create the array. A false result means that the allocation failed.
    if (!pack::store_element_alloc(&m->im, m->ld, 1, 1, m->size, &x) ||
        !pack::store_element_alloc(&m->im, m->ld, 2, 0, m->size, &zero))
        return pack::out_of_memory();
    pack::store_element(m->re, m->ld, 2, 1, &x);
    return result.take();
}
Anyval* stores_entry(UfnCallContext* c, const Anyval* a) {
    return pack::plain_entry<stores_impl, Kind::Scalar>(c, a);
}
sString g_stores_name{TAG_STRING, "stores", 7};
const sFunctionEntry kStores{Any_to_Any, 0, 0, {}, &g_stores_name, 0, reinterpret_cast<void*>(&stores_entry), 0};

TEST_F(Frame, ElementStoresCreateTheImaginaryArrayOnlyForNonzeroValues) {
    kt::Result zero = p.call_entry(kStores, {p.scalar(0.0)});
    ASSERT_TRUE(zero.is_matrix());
    EXPECT_FALSE(zero.has_im());
    // 1e-300 is tiny but not zero, so the array must be created: the test is for exact zero,
    // without a tolerance. The loop below checks that the untouched cells of the new array hold 0.
    kt::Result tiny = p.call_entry(kStores, {p.scalar(1e-300)});
    ASSERT_TRUE(tiny.has_im());
    EXPECT_EQ(tiny.im(1, 1), 1e-300);
    EXPECT_EQ(tiny.re(2, 1), 1e-300);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(tiny.im(r, 0), 0.0);
    expect(p.call_entry(kStores, {p.scalar(NAN)}), {"floating point error", 0});
    kt::fail_new_at(2);   // the imaginary array
    EXPECT_TRUE(p.call_entry(kStores, {p.scalar(1.0)}).is_oom());
    // Disarms the failing allocation so that it cannot hit a later test.
    kt::fail_new_at(0);
}

// Both forms of the ordered equality raise the invalid-operation flag on
// a NaN operand and answer unequal; the long double form compares without
// rounding to doubles, so an extended value below the double range is not 0.
TEST(OrderedEqual, FaultsOnNaNAndKeepsTheExtendedValue) {
    const volatile long double tiny = 0x1p-16000L;
    const volatile double nan = NAN;
    const volatile long double lnan = NAN;
    EXPECT_FALSE(pack::feq(tiny, 0.0L));
    EXPECT_TRUE(pack::feq(double(tiny), 0.0));
    EXPECT_TRUE(pack::feq(tiny, tiny));
    for (int form = 0; form < 4; ++form) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const bool eq = form == 0 ? pack::feq(nan, 0.0)
                        : form == 1 ? pack::feq(0.0, nan)
                        : form == 2 ? pack::feq(lnan, 0.0L)
                                    : pack::feq(0.0L, lnan);
        EXPECT_FALSE(eq) << form;
        EXPECT_TRUE(std::fetestexcept(FE_INVALID)) << form;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(pack::feq(0.0L, -0.0L));
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
}

TEST(SizeWord, ComputedWithoutWrapping) {
    uint32_t size = 0;
    // The size is rows times columns times 8 bytes: 3 * 2 * 8 = 48. The largest single column
    // accepted has 536870911 rows, or 4294967288 bytes, just within 32 bits; one more row makes
    // exactly 2^32.
    EXPECT_TRUE(pack::matrix_size_word(3, 2, &size));
    EXPECT_EQ(size, 48u);
    EXPECT_TRUE(pack::matrix_size_word(536870911, 1, &size));
    EXPECT_FALSE(pack::matrix_size_word(536870912, 1, &size));   // 2^32 bytes
    // 65536 * 65536 is 2^32, which a 32-bit product would wrap to 0 and so pass as an empty
    // matrix.
    EXPECT_FALSE(pack::matrix_size_word(65536, 65536, &size));
    EXPECT_FALSE(pack::matrix_size_word(-1, 1, &size));
    // The element count fits 64 bits, but eight times it does not, so the request must be refused
    // rather than shrunk by wrapping.
    EXPECT_FALSE(pack::alloc_doubles(UINT64_MAX / 4));
}

TEST(OutOfMemoryValue, IsAReadyMadeError) {
    ASSERT_EQ(sError_OutOfMemory->tag, TAG_ERROR);
    EXPECT_STREQ(ufn::error_message(sError_OutOfMemory), "out of memory");
    EXPECT_EQ(ufn::error_arg(sError_OutOfMemory), 0);
}

}  // namespace
