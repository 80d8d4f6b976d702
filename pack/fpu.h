// Floating-point control of an entry function. Every call runs with invalid
// operation, zero divide and overflow unmasked (x87 word 0x372 and the
// matching MXCSR); a fault ends the call with an error value. FpuGuard sets
// the words and restores the caller's; FpuSync marks the end of the region in
// which a pending fault is delivered.
#pragma once

#include <cstdint>

#include "host/ufn.h"

namespace pack {

constexpr uint16_t kCallControlWord = 0x372;

// MXCSR with the same masks and rounding as an x87 control word, flags clear.
constexpr uint32_t mxcsr_for(uint16_t cw) {
    return (uint32_t(cw & 0x3f) << 7) | (uint32_t((cw >> 10) & 3) << 13);
}

class FpuGuard {
public:
    explicit FpuGuard(uint16_t cw);
    ~FpuGuard();
    FpuGuard(const FpuGuard&) = delete;
    FpuGuard& operator=(const FpuGuard&) = delete;

private:
    uint16_t saved_cw_;
    uint32_t saved_mxcsr_;
    // A fault the enclosing call had recorded when this one began (an entry
    // function called from inside another); it is the enclosing call's
    // answer and is recorded again on the way out.
    uint32_t outer_fault_;
};

class FpuSync {
public:
    FpuSync() = default;
    ~FpuSync();
    FpuSync(const FpuSync&) = delete;
    FpuSync& operator=(const FpuSync&) = delete;

    // Waits for pending x87 exceptions; when a fault is pending, releases
    // *result (never the out-of-memory value) and lets the host deliver it.
    void deliver(UfnCallContext* c, Anyval*& result);
};

// Ends the call here when a fault is pending: the runtime records the first
// fault and lets the code run on masked, so a loop whose work grows with the
// input stops at this point instead. The fwait makes a pending x87 fault
// (reported at the next waiting instruction) visible first.
void deliver_pending_fault();

// v, formed at this point in every build. The optimizer drops a computation
// whose result nothing reads, and its fault with it, and may sink one into
// the branch that reads it: a mean or a scale formed before a loop that runs
// zero times would then fault at -O2 and answer at -O3. The asm takes v from
// memory, so v is computed here whatever follows, and its fwait records a
// pending x87 fault here too (one is reported at the next waiting
// instruction), before any later fault.
template <class T>
inline T formed_here(T v) {
    asm volatile("fwait" : "+m"(v));
    return v;
}

// The fault recorded so far in this call, 0 if none (after waiting for a
// pending x87 exception).
uint32_t pending_fault();

// Clears the status of both units (pending exceptions, sticky flags).
void fpu_reset();

// Raises the invalid-operation fault, as an ordered comparison with a NaN
// operand does.
void raise_invalid();

// Ordered equality, the one comparison of the pack that faults on NaN: a
// NaN operand raises the invalid-operation fault and compares unequal (the
// C++ == is a quiet comparison and would not fault). The long double form
// compares extended values without rounding them to doubles first; its
// operands are of one type (feq(s, 0.0L)), so that a mixed call does not
// compile rather than choose a rounding silently.
template <class T>
inline bool ordered_equal(T a, T b) {
    if (a != a || b != b) {
        raise_invalid();
        return false;
    }
    return a == b;
}
inline bool feq(double a, double b) { return ordered_equal(a, b); }
inline bool feq(long double a, long double b) { return ordered_equal(a, b); }

// The floating-point state at one point of a call, for a kernel that runs
// its work in a faster order and, when that run recorded a fault, runs it
// again in the plain order so that the first fault is the one the plain
// order meets. rewind() is called between kernel calls (the register stack
// is empty there): it clears the unit, the recorded fault and the flags and
// restores the control words saved here.
class FpuCheckpoint {
public:
    FpuCheckpoint();
    // A fault was recorded after this point and none before it.
    bool faulted_since() const;
    void rewind() const;

private:
    uint16_t cw_;
    uint32_t mxcsr_;
    bool clean_;
};

// Runs fast(), a faster form of the work of plain(): the same numbers in
// another order, or numbers that the rest of the call takes to the same
// answer up to rounding (a product's Hermitian part for the real-output
// transform); when fast() recorded the call's first fault, rewinds to the
// state before it and runs plain() over the same inputs, so that the
// recorded fault is the one the plain order meets first, and the call goes
// on from plain()'s numbers. A fault recorded before leaves fast()'s work
// standing: the order no longer matters then. Both are called where the
// register stack is empty, and fast() must leave plain()'s inputs as it
// found them. Returns whether plain() ran.
template <class Fast, class Plain>
bool run_replaying_faults(Fast&& fast, Plain&& plain) {
    const FpuCheckpoint before;
    fast();
    if (!before.faulted_since()) return false;
    before.rewind();
    plain();
    return true;
}

// The message of a Windows exception code.
const char* exception_code_text(uint32_t code);

}  // namespace pack
