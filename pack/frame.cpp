// The one entry-function frame: control word, protected region, kind checks,
// defaults and the three catch clauses.
#include "pack/entry.h"

#include "pack/default_window.h"
#include "pack/fpu.h"
#include "pack/memory.h"

namespace pack {
namespace {

bool is_host_kind(Kind k) { return k >= Kind::HScalar; }
bool is_context_tag(int32_t tag) { return tag == 4 || tag == 16; }

// Plain style: the kind's own message, or "illegal context" for tags 4 and
// 16 unless those were refused in a pass of their own.
Anyval* check_plain(UfnCallContext* c, const Anyval* a, Kind k, int arg, bool context_done) {
    bool ok = true;
    const char* message = nullptr;
    switch (k) {
    case Kind::Scalar: ok = a->tag == TAG_SCALAR; message = kNonScalar; break;
    case Kind::Array: ok = a->tag == TAG_MATRIX; message = kMustBeArray; break;
    case Kind::Vector:
        ok = a->tag == TAG_MATRIX && as_matrix(a)->cols == 1;
        message = kMustBeVector;
        break;
    default: break;
    }
    if (ok) return nullptr;
    if (!context_done && is_context_tag(a->tag)) return plain_error(c, kIllegalContext, arg);
    return plain_error(c, message, arg);
}

Anyval* check_host(UfnCallContext* c, const Anyval* a, Kind k, int arg) {
    switch (k) {
    case Kind::HScalar:
        return a->tag == TAG_SCALAR ? nullptr : std_error(c, MSG_NOT_SCALAR, arg);
    case Kind::HReal:
        if (a->tag != TAG_SCALAR) return std_error(c, MSG_NOT_SCALAR, arg);
        return is_real(as_scalar(a)) ? nullptr : std_error(c, MSG_NOT_REAL_SCALAR, arg);
    case Kind::HMatrix:
        return a->tag == TAG_MATRIX ? nullptr : std_error(c, MSG_NOT_MATRIX, arg);
    case Kind::HColumn:
        return a->tag == TAG_MATRIX && as_matrix(a)->cols == 1 ? nullptr
                                                                : std_error(c, MSG_NOT_COLUMN, arg);
    case Kind::HString:
        return a->tag == TAG_STRING ? nullptr : std_error(c, MSG_NOT_STRING, arg);
    default: return nullptr;
    }
}

}  // namespace

Anyval* check_kinds(UfnCallContext* c, const Anyval* const* args, const Kind* kinds, int n,
                    bool context_pass_first) {
    if (n > 0 && is_host_kind(kinds[0])) {
        // Host style: the other host kinds are refused before any kind test.
        for (int i = 0; i < n; ++i) {
            int32_t t = args[i]->tag;
            if (t == 8 || t == 4 || t == 16) return std_error(c, MSG_UNSUPPORTED_KIND, i + 1);
        }
        for (int i = 0; i < n; ++i)
            if (Anyval* e = check_host(c, args[i], kinds[i], i + 1)) return e;
        return nullptr;
    }
    if (context_pass_first)
        for (int i = 0; i < n; ++i)
            if (is_context_tag(args[i]->tag)) return plain_error(c, kIllegalContext, i + 1);
    for (int i = 0; i < n; ++i)
        if (Anyval* e = check_plain(c, args[i], kinds[i], i + 1, context_pass_first)) return e;
    return nullptr;
}

const Anyval* make_default(UfnCallContext* c, const Default& d) {
    return make_scalar(c, d.window ? default_window_argument() : d.value);
}

namespace {

Anyval* as_result(const aError* e) { return reinterpret_cast<Anyval*>(const_cast<aError*>(e)); }

// The error value of a catch clause. Making it is a host call that can
// fail too, and nothing may leave the entry function: a second failure
// answers with the error value it threw, or the out-of-memory value.
Anyval* clause_error(UfnCallContext* c, const char* text) {
    try {
        return mkError(c, text, 0, 0);
    } catch (const aError* e) {
        return as_result(e);
    } catch (...) {
        return sError_OutOfMemory;
    }
}

Anyval* fault_error(UfnCallContext* c, uint32_t code) {
    fpu_reset();
    ufn_fpe_clear();
    return clause_error(c, exception_code_text(code));
}

}  // namespace

Anyval* run_frame(UfnCallContext* c, FrameBody body, void* state) {
    FpuGuard guard(kCallControlWord);
    try {
        FpuSync sync;
        Anyval* result = body(c, state);
        sync.deliver(c, result);
        return result;
    } catch (const char* message) {
        // A fault recorded before the host threw came first: a trapping
        // machine would have ended the call there.
        if (uint32_t code = pending_fault()) return fault_error(c, code);
        return clause_error(c, message);
    } catch (const aError* e) {
        if (uint32_t code = pending_fault()) return fault_error(c, code);
        return as_result(e);
    } catch (const SE_FPE_Exception& e) {
        return fault_error(c, e.code);
    }
}

}  // namespace pack
