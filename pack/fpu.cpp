// Floating-point control words of a call, the fault delivery point and the
// text of each Windows exception code.
#include "pack/fpu.h"

#include <cfenv>

#include "pack/messages.h"

namespace pack {
namespace {

inline uint32_t read_mxcsr() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}
inline void write_mxcsr(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }
inline uint16_t read_cw() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
inline void write_cw(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

constexpr uint32_t kMxcsrFlags = 0x3f;
constexpr uint16_t kAllMasks = 0x3f;

}  // namespace

// fninit, not just fnclex: a faulting x87 store leaves its operand on the
// register stack, and the next call would find the stack full. The register
// stack is empty at every call boundary, so nothing live is lost.
void fpu_reset() {
    asm volatile("fninit");
    write_mxcsr(read_mxcsr() & ~kMxcsrFlags);
}

// Entry functions running on this thread, to tell a call made from inside
// another one from the host's own call. Static TLS: the pack is loaded with
// dlopen, and a few bytes of the static TLS reserve spare every call the
// dynamic TLS lookup.
__attribute__((tls_model("initial-exec"))) static thread_local int t_call_depth = 0;

FpuGuard::FpuGuard(uint16_t cw) {
    // Inside another call, that call's recorded fault is kept. Only the trap
    // handler's record says which fault came first; the sticky flags of a
    // call without it are the caller's.
    outer_fault_ = (t_call_depth++ > 0 && ufn_fpe_trapping()) ? pending_fault() : 0;
    asm volatile("fnclex");
    saved_cw_ = read_cw();
    saved_mxcsr_ = read_mxcsr();
    write_mxcsr(saved_mxcsr_ & ~kMxcsrFlags);
    ufn_fpe_clear();
    // Without the host's trap handler the call runs masked and the sticky
    // flags tell at the end what happened.
    if (!ufn_fpe_trapping()) cw |= kAllMasks;
    write_cw(cw);
    write_mxcsr(mxcsr_for(cw));
}

FpuGuard::~FpuGuard() {
    asm volatile("fninit");
    write_cw(saved_cw_);
    write_mxcsr(saved_mxcsr_ & ~kMxcsrFlags);
    if (outer_fault_) ufn_fpe_record(outer_fault_);
    --t_call_depth;
}

FpuSync::~FpuSync() { asm volatile("fwait"); }

void FpuSync::deliver(UfnCallContext* c, Anyval*& result) {
    asm volatile("fwait");
    if (ufn_fpe_pending() == 0) return;
    if (result && result != sError_OutOfMemory) c->services->releaseValue(&result);
    result = nullptr;
    ufn_fpe_deliver();
}

uint32_t pending_fault() {
    asm volatile("fwait" ::: "memory");
    return ufn_fpe_pending();
}

void deliver_pending_fault() {
    asm volatile("fwait" ::: "memory");
    ufn_fpe_deliver();
}

FpuCheckpoint::FpuCheckpoint() : cw_(read_cw()), mxcsr_(read_mxcsr()), clean_(pending_fault() == 0) {}

bool FpuCheckpoint::faulted_since() const { return clean_ && pending_fault() != 0; }

void FpuCheckpoint::rewind() const {
    asm volatile("fninit" ::: "memory");
    write_cw(cw_);
    write_mxcsr(mxcsr_ & ~kMxcsrFlags);
    ufn_fpe_clear();
}

void raise_invalid() { std::feraiseexcept(FE_INVALID); }

const char* exception_code_text(uint32_t code) {
    switch (code) {
    case EXC_FLT_DIVIDE_BY_ZERO: return kSingularity;
    case EXC_FLT_INVALID_OPERATION: return kFloatingPointError;
    case EXC_FLT_OVERFLOW: return kOverflow;
    case EXC_GUARD_PAGE: return "EXCEPTION_GUARD_PAGE";
    case EXC_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXC_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    case EXC_SINGLE_STEP: return "EXCEPTION_SINGLE_STEP";
    case EXC_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXC_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXC_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXC_NONCONTINUABLE_EXCEPTION: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case EXC_INVALID_DISPOSITION: return "EXCEPTION_INVALID_DISPOSITION";
    case EXC_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXC_FLT_DENORMAL_OPERAND: return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case EXC_FLT_INEXACT_RESULT: return "EXCEPTION_FLT_INEXACT_RESULT";
    case EXC_FLT_STACK_CHECK: return "EXCEPTION_FLT_STACK_CHECK";
    case EXC_FLT_UNDERFLOW: return "EXCEPTION_FLT_UNDERFLOW";
    case EXC_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXC_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXC_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXC_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    default: return "EXCEPTION_UNKNOWN_EXCEPTION";
    }
}

}  // namespace pack
