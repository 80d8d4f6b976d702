// What the host's function-extension runtime provides to a function pack:
// the call context and its two interfaces, value constructors, the argument
// tests, registration, the signature descriptors and the delivery of
// processor floating-point faults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/values.h"

// Result allocator. The pack calls only allocScalar; the first eight
// operations belong to the host.
class IkvAllocator {
public:
    virtual void op0() = 0;
    virtual void op1() = 0;
    virtual void op2() = 0;
    virtual void op3() = 0;
    virtual void op4() = 0;
    virtual void op5() = 0;
    virtual void op6() = 0;
    virtual void op7() = 0;
    // Stores a new scalar in *out; the caller fills it.
    virtual int allocScalar(Anyval** out) = 0;

protected:
    ~IkvAllocator() = default;
};

// Call services. The pack calls the last four operations.
class IkvCallServices {
public:
    virtual void op0() = 0;
    virtual void op1() = 0;
    virtual void op2() = 0;
    virtual void op3() = 0;
    virtual void op4() = 0;
    virtual void op5() = 0;
    virtual void op6() = 0;
    virtual void op7() = 0;
    virtual int setSeed(uint32_t seed) = 0;
    virtual int getSeed(uint32_t* seed) = 0;
    // Answers 1 once the user has interrupted the call.
    virtual int pollInterrupt(int one) = 0;
    // Releases a temporary value and nulls the variable holding it.
    virtual int releaseValue(Anyval** value) = 0;

protected:
    ~IkvCallServices() = default;
};

struct UfnCallContext {
    IkvAllocator* allocator;
    IkvCallServices* services;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(UfnCallContext, services) == 4);
#endif

// Signature descriptors: copied into the function table, never dereferenced.
struct sFunctionInfo;
extern sFunctionInfo* Any_to_Any;
extern sFunctionInfo* Any_Any_to_Any;
extern sFunctionInfo* Any_Any_Any_to_Any;
extern sFunctionInfo* Any_Any_Any_Any_to_Any;
extern sFunctionInfo* Variable_to_Any;

extern uint32_t CWD_sUnIdent;

// Ready-made error value ("out of memory").
extern Anyval* sError_OutOfMemory;

Anyval* mkError(UfnCallContext* c, const char* message, int arg, int zero);

// Nonzero when the value is not a whole number: fractional or infinite.
int nonint(double re);
// The same for the real part of a scalar.
int nonint(UfnCallContext* c, const aComplex* s);
// Nonzero when the scalar is real and its real part a finite whole number.
int isInteger(UfnCallContext* c, const aComplex* s);
int isInteger(UfnCallContext* c, const Anyval* s);
// True when no element has a nonzero imaginary part.
bool pure_real(const aMatrix* m);

struct GUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// 0 on success.
int RegisterUfnFunctionPack(void* module, const GUID* pack);
int UnregisterUfnFunctionPack(const GUID* pack);

// Floating-point fault delivered by the host; the second word is the
// Windows exception code.
class SE_FPE_Exception {
public:
    explicit SE_FPE_Exception(uint32_t c) : code(c) {}
    uint32_t reserved = 0;
    uint32_t code;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(GUID) == 16 && offsetof(SE_FPE_Exception, code) == 4);
#endif

// Windows exception codes of the faults the runtime can report.
enum : uint32_t {
    EXC_GUARD_PAGE = 0x80000001u,
    EXC_DATATYPE_MISALIGNMENT = 0x80000002u,
    EXC_BREAKPOINT = 0x80000003u,
    EXC_SINGLE_STEP = 0x80000004u,
    EXC_ACCESS_VIOLATION = 0xC0000005u,
    EXC_IN_PAGE_ERROR = 0xC0000006u,
    EXC_ILLEGAL_INSTRUCTION = 0xC000001Du,
    EXC_NONCONTINUABLE_EXCEPTION = 0xC0000025u,
    EXC_INVALID_DISPOSITION = 0xC0000026u,
    EXC_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu,
    EXC_FLT_DENORMAL_OPERAND = 0xC000008Du,
    EXC_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    EXC_FLT_INEXACT_RESULT = 0xC000008Fu,
    EXC_FLT_INVALID_OPERATION = 0xC0000090u,
    EXC_FLT_OVERFLOW = 0xC0000091u,
    EXC_FLT_STACK_CHECK = 0xC0000092u,
    EXC_FLT_UNDERFLOW = 0xC0000093u,
    EXC_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    EXC_INT_OVERFLOW = 0xC0000095u,
    EXC_PRIV_INSTRUCTION = 0xC0000096u,
    EXC_STACK_OVERFLOW = 0xC00000FDu,
};

// Fault delivery. When the runtime's trap handler is installed, an unmasked
// fault is recorded (first one wins), every exception is masked in the
// faulting context and the call runs on quietly; ufn_fpe_deliver() then
// throws SE_FPE_Exception from ordinary code. Without the handler the
// runtime reads the sticky flags instead.
bool ufn_fpe_trapping();          // is the trap handler installed?
void ufn_fpe_clear();             // forget any recorded fault
uint32_t ufn_fpe_pending();       // recorded (or flagged) fault code, 0 if none
void ufn_fpe_deliver();           // throws SE_FPE_Exception when one is pending
void ufn_fpe_record(uint32_t code);  // records a fault as the handler does (first one wins)
