// Delivery of processor floating-point faults. The SIGFPE handler records
// the first fault of the call (as a Windows exception code), masks every
// SSE and x87 exception in the interrupted context and clears the flags, so
// that the faulting instruction re-executes quietly and the call runs on to
// its end; the fault is then thrown as SE_FPE_Exception from ordinary code.
#include <cfenv>
#include <csignal>
#include <cstring>
#include <ucontext.h>

#include "platform/ufn/ufn_host.h"

namespace {

__attribute__((tls_model("initial-exec"))) thread_local uint32_t t_fault = 0;
volatile sig_atomic_t g_installed = 0;
struct sigaction g_previous;

constexpr uint32_t kMxcsrMasks = 0x1f80;
constexpr uint32_t kMxcsrFlags = 0x3f;
constexpr uint16_t kX87Masks = 0x3f;
// x87 status: exception flags, stack fault, summary and busy bits.
constexpr uint16_t kX87StatusFaults = 0x80ff;
constexpr uint32_t kUnnamedFault = 0xE0000001u;

uint32_t code_of(int si_code) {
    switch (si_code) {
    case FPE_FLTDIV: return EXC_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTINV: return EXC_FLT_INVALID_OPERATION;
    case FPE_FLTOVF: return EXC_FLT_OVERFLOW;
    case FPE_FLTUND: return EXC_FLT_UNDERFLOW;
    case FPE_FLTRES: return EXC_FLT_INEXACT_RESULT;
    case FPE_FLTSUB: return EXC_ARRAY_BOUNDS_EXCEEDED;
    case FPE_INTDIV: return EXC_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF: return EXC_INT_OVERFLOW;
    default: return kUnnamedFault;
    }
}

void on_sigfpe(int, siginfo_t* si, void* context) {
    // Sent by kill or raise, not by the processor: nothing to mask.
    if (si->si_code <= 0) return;
    if (si->si_code == FPE_INTDIV || si->si_code == FPE_INTOVF) {
        // An integer fault cannot be resumed by masking: let it end the
        // process as it would have without this handler.
        signal(SIGFPE, SIG_DFL);
        return;
    }
    if (t_fault == 0) t_fault = code_of(si->si_code);
    auto* uc = static_cast<ucontext_t*>(context);
    if (auto* fp = uc->uc_mcontext.fpregs) {
        fp->mxcsr = (fp->mxcsr | kMxcsrMasks) & ~kMxcsrFlags;
        fp->cwd |= kX87Masks;
        fp->swd &= static_cast<uint16_t>(~kX87StatusFaults);
    }
}

uint32_t sticky_fault() {
    if (std::fetestexcept(FE_INVALID)) return EXC_FLT_INVALID_OPERATION;
    if (std::fetestexcept(FE_DIVBYZERO)) return EXC_FLT_DIVIDE_BY_ZERO;
    if (std::fetestexcept(FE_OVERFLOW)) return EXC_FLT_OVERFLOW;
    return 0;
}

__attribute__((constructor)) void install_at_load() { ufn::install_fpe_handler(); }

}  // namespace

namespace ufn {

void install_fpe_handler() {
    if (g_installed) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_sigfpe;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGFPE, &sa, &g_previous) == 0) g_installed = 1;
}

void remove_fpe_handler() {
    if (!g_installed) return;
    sigaction(SIGFPE, &g_previous, nullptr);
    g_installed = 0;
}

}  // namespace ufn

bool ufn_fpe_trapping() { return g_installed != 0; }

void ufn_fpe_clear() { t_fault = 0; }

uint32_t ufn_fpe_pending() { return g_installed ? t_fault : sticky_fault(); }

void ufn_fpe_record(uint32_t code) {
    if (g_installed) {
        if (t_fault == 0) t_fault = code;
        return;
    }
    switch (code) {
    case EXC_FLT_INVALID_OPERATION: std::feraiseexcept(FE_INVALID); break;
    case EXC_FLT_DIVIDE_BY_ZERO: std::feraiseexcept(FE_DIVBYZERO); break;
    case EXC_FLT_OVERFLOW: std::feraiseexcept(FE_OVERFLOW); break;
    default: break;
    }
}

void ufn_fpe_deliver() {
    const uint32_t code = ufn_fpe_pending();
    if (code == 0) return;
    t_fault = 0;
    throw SE_FPE_Exception(code);
}
