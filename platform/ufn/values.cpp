// Host value constructors and the call services: matrices, error values,
// scalars, release of temporaries, interruption, and the ready-made
// out-of-memory value.
#include <cstring>

#include "platform/ufn/state.h"

namespace ufn {
namespace {

// Makes the values a call asks for and keeps them in the State's values map, which owns them until
// releaseValue or Host::reset. A counted maker first asks its Injection whether to fail, and
// throws before its own value is kept. Error values share make_error, whether asked for or
// injected, while the out-of-memory value is static and stays outside the map.
char* copy_text(const char* text) {
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    char* t = new char[n];
    std::memcpy(t, text, n);
    return t;
}

// Needs no allocation when it is wanted. Its text is a literal, which must never reach ErrorBox's
// delete[].
ErrorValue g_out_of_memory = {{TAG_ERROR, 0, 0}, "out of memory"};

}  // namespace

void Host::State::fail(Inject how) {
    // The thrown error stays owned by the map, so a catcher must not delete it.
    if (how == Inject::ThrowError) throw reinterpret_cast<const aError*>(make_error(this, "host error", 0));
    throw "host failure";
}

Anyval* make_error(Host::State* s, const char* text, int arg) {
    auto b = std::make_unique<ErrorBox>();
    b->v.e.tag = TAG_ERROR;
    b->v.e.arg = arg;
    b->v.text = copy_text(text);
    return s->keep(std::move(b));
}

int Host::State::allocScalar(Anyval** out) {
    if (alloc_scalar.fires()) fail(alloc_scalar.how);
    auto b = std::make_unique<ScalarBox>();
    b->v.tag = TAG_SCALAR;
    *out = keep(std::move(b));
    return 0;
}

int Host::State::pollInterrupt(int) {
    ++polls;
    if (interrupt.load() || (interrupt_at > 0 && polls >= interrupt_at)) return 1;
    return 0;
}

int Host::State::releaseValue(Anyval** v) {
    if (!v || !*v) return 0;
    auto it = values.find(*v);
    // Arguments and values outside the map, such as the out-of-memory one, are neither freed nor
    // counted, yet the caller's pointer is still nulled.
    if (it != values.end() && !it->second->argument) {
        // Left in the set, a released matrix would be counted as leaked by finish.
        made_by_mk.erase(*v);
        values.erase(it);
        ++releases;
    }
    *v = nullptr;
    return 0;
}

const char* error_message(const Anyval* v) {
    if (!v || v->tag != TAG_ERROR) return nullptr;
    return reinterpret_cast<const ErrorValue*>(v)->text;
}

int error_arg(const Anyval* v) { return v && v->tag == TAG_ERROR ? as_error(v)->arg : 0; }

}  // namespace ufn

Anyval* sError_OutOfMemory = reinterpret_cast<Anyval*>(&ufn::g_out_of_memory);

aMatrix* aMatrix::mk(IkvAllocator* a, int rows, int cols, double* re, double* im, uint32_t size) {
    ufn::Host::State* s = ufn::state_of(a);
    if (s->mk.fires()) {
        // The host took the arrays over; a failed construction frees them.
        delete[] re;
        delete[] im;
        s->fail(s->mk.how);
    }
    auto b = std::make_unique<ufn::MatrixBox>();
    b->v.tag = TAG_MATRIX;
    // The stride equals rows, so the arrays must be packed; they must also come from new[], as
    // MatrixBox frees them with delete[].
    b->v.ld = rows;
    b->v.size = size;
    b->v.re = re;
    b->v.im = im;
    b->v.rows = rows;
    b->v.cols = cols;
    Anyval* v = s->keep(std::move(b));
    // Only matrices are tracked here, so leftover scalars and errors do not show in leaked.
    s->made_by_mk.insert(v);
    return reinterpret_cast<aMatrix*>(v);
}

aError* aError::mk(IkvAllocator* a, const char* message, int, int arg, void*, void*) {
    ufn::Host::State* s = ufn::state_of(a);
    if (s->mk_error.fires()) s->fail(s->mk_error.how);
    return reinterpret_cast<aError*>(ufn::make_error(s, message, arg));
}

Anyval* mkError(UfnCallContext* c, const char* message, int arg, int) {
    ufn::Host::State* s = ufn::state_of(c);
    // Shares its count with aError::mk: with k = 2, one call to each makes the second fail.
    if (s->mk_error.fires()) s->fail(s->mk_error.how);
    return ufn::make_error(s, message, arg);
}
