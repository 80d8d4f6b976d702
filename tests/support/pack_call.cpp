// Calling pack functions from tests, the per-call checks, the allocation
// failure sweep, and the replacement of the nothrow operator new[] that
// makes the k-th array allocation fail.
#include "tests/support/pack_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/numkits/numkits_test.h"

namespace {

// Runs a table function by name under the checks that hold for each call: Pack::call looks the
// entry up, call_entry brackets it with host.begin and host.finish, and invoke casts the entry
// pointer to the right signature. Snapshots flatten values into doubles so that arguments and
// answers can be compared bit for bit. The two counters here link fail_new_at to the replaced
// nothrow operator new[], and oom_sweep drives them through repeated calls.
int g_fail_new_at = 0;
// Advances only while a failure is armed, because the test in operator new[] short-circuits at
// g_fail_new_at == 0.
int g_new_calls = 0;

uint16_t read_cw() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
// The low six bits of the x87 status word are the sticky exception flags that call_entry tests
// with 0x3f.
uint16_t read_sw() {
    uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
uint32_t read_mxcsr() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}

}  // namespace

// Exactly one allocation fails: with k = 2 the first succeeds, the second returns null and the
// third succeeds again, so cleanup and fallback code after the failure can still allocate. A zero
// size asks malloc for one byte, so null can only mean failure.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (g_fail_new_at > 0 && ++g_new_calls == g_fail_new_at) return nullptr;
    return std::malloc(n ? n : 1);
}
// The array forms are replaced together, since memory from malloc must go back through free
// whichever form of new[] and delete[] a caller uses.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// The throwing form neither counts nor fails on demand, so its callers do not shift the k-th
// position.
void* operator new[](std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

namespace kt {

// Restarts the count as well, so k is relative to this call; 0 disarms. Read new_calls() before
// disarming, which clears it.
void fail_new_at(int k) {
    g_fail_new_at = k;
    g_new_calls = 0;
}
int new_calls() { return g_new_calls; }

// The result points into the table itself, and its entry may be null, so callers test both.
const sFunctionEntry* find_function(const std::string& name) {
    for (int i = 0; i < numFuncs; ++i)
        if (name == theUfn[i].name->text) return &theUfn[i];
    return nullptr;
}

Anyval* invoke(const sFunctionEntry& e, UfnCallContext* c, const std::vector<const Anyval*>& a) {
    using F1 = Anyval* (*)(UfnCallContext*, const Anyval*);
    using F2 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*);
    using F3 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*);
    using F4 = Anyval* (*)(UfnCallContext*, const Anyval*, const Anyval*, const Anyval*, const Anyval*);
    using FV = Anyval* (*)(UfnCallContext*, int, ...);
    const size_t n = a.size();
    auto at = [&](size_t i) { return a[i]; };
    // Descriptors are told apart by address, not content. A variadic entry receives the argument
    // count as an int ahead of the pointers.
    if (e.descriptor == Variable_to_Any) {
        FV f = reinterpret_cast<FV>(e.entry);
        switch (n) {
        case 0: return f(c, 0);
        case 1: return f(c, 1, at(0));
        case 2: return f(c, 2, at(0), at(1));
        case 3: return f(c, 3, at(0), at(1), at(2));
        case 4: return f(c, 4, at(0), at(1), at(2), at(3));
        case 5: return f(c, 5, at(0), at(1), at(2), at(3), at(4));
        case 6: return f(c, 6, at(0), at(1), at(2), at(3), at(4), at(5));
        case 7: return f(c, 7, at(0), at(1), at(2), at(3), at(4), at(5), at(6));
        default: ADD_FAILURE() << "too many arguments for the test helper"; return nullptr;
        }
    }
    const sFunctionInfo* fixed[] = {Any_to_Any, Any_Any_to_Any, Any_Any_Any_to_Any,
                                    Any_Any_Any_Any_to_Any};
    // The position in fixed gives the arity: Any_Any_to_Any at index 1 means 2 arguments. An
    // unlisted descriptor leaves 0 and is refused below, because calling through a wrong signature
    // would be undefined.
    size_t arity = 0;
    for (size_t i = 0; i < 4; ++i)
        if (e.descriptor == fixed[i]) arity = i + 1;
    if (arity == 0 || arity != n) {
        ADD_FAILURE() << e.name->text << " takes " << arity << " arguments, given " << n;
        return nullptr;
    }
    switch (n) {
    case 1: return reinterpret_cast<F1>(e.entry)(c, at(0));
    case 2: return reinterpret_cast<F2>(e.entry)(c, at(0), at(1));
    case 3: return reinterpret_cast<F3>(e.entry)(c, at(0), at(1), at(2));
    default: return reinterpret_cast<F4>(e.entry)(c, at(0), at(1), at(2), at(3));
    }
}

std::string Result::message() const {
    const char* m = ufn::error_message(value);
    return m ? m : "";
}
int Result::arg() const { return ufn::error_arg(value); }

double Result::re(int r, int c) const {
    const aMatrix* x = m();
    // Columns are ld apart, so with ld = 4 element (1, 2) is at 2 * 4 + 1 = 9. The 64-bit product
    // keeps large matrices from overflowing int.
    return x->re ? x->re[int64_t(c) * x->ld + r] : 0.0;
}
double Result::im(int r, int c) const {
    const aMatrix* x = m();
    // An absent imaginary array reads as 0; has_im tells it from a stored array of zeros.
    return x->im ? x->im[int64_t(c) * x->ld + r] : 0.0;
}
std::vector<double> Result::re_column(int c) const {
    std::vector<double> v(static_cast<size_t>(rows()));
    for (int r = 0; r < rows(); ++r) v[size_t(r)] = re(r, c);
    return v;
}
std::vector<double> Result::im_column(int c) const {
    std::vector<double> v(static_cast<size_t>(rows()));
    for (int r = 0; r < rows(); ++r) v[size_t(r)] = im(r, c);
    return v;
}

Result Pack::call_entry(const sFunctionEntry& e, const std::vector<const Anyval*>& args) {
    // A caller's state the pack must hand back unchanged: a control word
    // other than its own and clear flags.
    const uint16_t cw_before = read_cw();
    // Both control registers are read before host.begin and compared after host.finish, so the
    // whole bracket has to be neutral.
    const uint32_t mxcsr_before = read_mxcsr();
    host.begin();
    Anyval* v = invoke(e, host.context(), args);
    ufn::CallOutcome out = host.finish(v);
    EXPECT_EQ(read_cw(), cw_before) << e.name->text << ": x87 control word not restored";
    // The caller's control bits come back; the pack leaves no flag set.
    EXPECT_EQ(read_mxcsr(), mxcsr_before & ~0x3fu) << e.name->text << ": MXCSR not restored";
    EXPECT_EQ(read_sw() & 0x3f, 0) << e.name->text << ": x87 exception flag left set";
    EXPECT_EQ(out.leaked, 0) << e.name->text << ": matrices left unreleased";
    EXPECT_NE(v, nullptr) << e.name->text << ": no result";
    // The checks above are non-fatal, so the caller gets a Result even after a failed one, and its
    // value may be null.
    return Result{v, out.leaked};
}

Result Pack::call(const std::string& name, const std::vector<const Anyval*>& args) {
    const sFunctionEntry* e = find_function(name);
    if (!e || !e->entry) {
        ADD_FAILURE() << name << " is not in the table or not built";
        return Result{};
    }
    return call_entry(*e, args);
}

// Null gives an empty vector, and an error records its argument index but not its text. A matrix
// gives six leading values, then re and im pairs by column, so a 2 x 3 matrix yields 6 + 12 = 18.
// Padding rows between columns are not recorded.
std::vector<double> snapshot(const Anyval* v) {
    std::vector<double> out;
    if (!v) return out;
    out.push_back(v->tag);
    if (v->tag == TAG_SCALAR) {
        out.push_back(as_scalar(v)->re);
        out.push_back(as_scalar(v)->im);
    } else if (v->tag == TAG_MATRIX) {
        const aMatrix* m = as_matrix(v);
        out.push_back(m->rows);
        out.push_back(m->cols);
        out.push_back(m->ld);
        // Presence flags keep a missing array distinct from one full of zeros, which would
        // otherwise give the same elements.
        out.push_back(m->re != nullptr);
        out.push_back(m->im != nullptr);
        for (int64_t c = 0; c < m->cols; ++c)
            for (int64_t r = 0; r < m->rows; ++r) {
                out.push_back(m->re ? m->re[c * m->ld + r] : 0.0);
                out.push_back(m->im ? m->im[c * m->ld + r] : 0.0);
            }
    } else if (v->tag == TAG_ERROR) {
        out.push_back(as_error(v)->arg);
    }
    return out;
}

namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing bytes lets a NaN match itself and tells -0.0 from 0.0, which == on doubles would
    // not. The empty test keeps a possibly null data() away from memcmp.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 8) == 0);
}

}  // namespace

void expect_real_matrix(const Result& r, int rows, int cols, const std::vector<double>& want,
                        double tol) {
    // The shape is settled by fatal checks before any element is indexed. The expected values are
    // column-major without gaps, so with 3 rows element (1, 2) is want[7].
    ASSERT_TRUE(r.is_matrix()) << r.message();
    ASSERT_EQ(r.rows(), rows);
    ASSERT_EQ(r.cols(), cols);
    EXPECT_FALSE(r.has_im());
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            EXPECT_NEAR(r.re(i, j), want[size_t(j) * rows + i], tol) << i << ", " << j;
}

void expect_error(const Result& r, const std::string& message, int arg) {
    ASSERT_TRUE(r.is_error()) << "expected \"" << message << "\" (argument " << arg << ")";
    EXPECT_EQ(r.message(), message);
    EXPECT_EQ(r.arg(), arg) << message;
}

void expect_errors(Pack& p, std::span<const ErrorCase> cases, const char* file, int line) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const ErrorCase& k = cases[i];
        // Reports the caller's file and line with a 1-based row, so a failure points at the table
        // entry. A fatal check in expect_error leaves only that function, and later rows still
        // run.
        const ::testing::ScopedTrace trace(file, line,
                                           std::string(k.name) + ", row " + std::to_string(i + 1));
        const Result r = p.call(k.name, k.args);
        // A null message marks a row that must succeed.
        if (k.message) {
            expect_error(r, k.message, k.arg);
        } else {
            EXPECT_TRUE(r.value && !r.is_error()) << "expected a result, not \"" << r.message() << "\"";
        }
    }
}

void expect_errors(Pack& p, const char* name, std::span<const ErrorRow> rows, const char* file, int line) {
    std::vector<ErrorCase> cases;
    // Table order is kept, so the row numbers in the trace match the caller's table.
    for (const ErrorRow& r : rows) cases.push_back({name, r.args, r.message, r.arg});
    expect_errors(p, cases, file, line);
}

void oom_sweep(Pack& p, const std::string& name, const std::vector<const Anyval*>& args, bool std46) {
    std::vector<std::vector<double>> before;
    for (const Anyval* a : args) before.push_back(snapshot(a));
    // The baseline is taken with no failure armed.
    const std::vector<double> expected = snapshot(p.call(name, args).value);

    for (int kind = 0; kind < 2; ++kind) {
        const char* what = kind == 0 ? "new[]" : "numkit_malloc";
        // Fails each allocation in turn until a call no longer reports out of memory. A function
        // making 3 allocations fails at k = 1, 2 and 3, then passes at k = 4, where its answer is
        // compared with the baseline.
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 100000) << name << ": sweep does not end";
            numkits_test::reset();
            if (kind == 0) {
                fail_new_at(k);
            } else {
                numkits_test::fail_malloc_at(k);
            }
            Result r = p.call(name, args);
            // Both injections are disarmed before the checks, so they cannot hit the allocations
            // of later code.
            fail_new_at(0);
            numkits_test::fail_malloc_at(0);
            for (size_t i = 0; i < args.size(); ++i)
                ASSERT_TRUE(same_bits(snapshot(args[i]), before[i]))
                    << name << ": argument " << i + 1 << " changed, " << what << " failing at " << k;
            EXPECT_EQ(numkits_test::outstanding_blocks(), 0) << name << ": work memory not returned";
            EXPECT_TRUE(numkits_test::sizes_matched()) << name << ": work memory freed with another size";
            // With std46 the exact message text decides; otherwise is_oom does. Any other outcome,
            // a different error included, counts as the final answer and must equal the baseline.
            const bool failed = std46 ? r.message() == "out of memory" : r.is_oom();
            if (!failed) {
                EXPECT_TRUE(same_bits(snapshot(r.value), expected))
                    << name << ": " << what << " failing at " << k << " gave another answer";
                break;
            }
            if (std46) {
                EXPECT_EQ(r.arg(), 0);
            }
        }
    }
}

}  // namespace kt
