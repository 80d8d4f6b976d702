// Inner state of the host runtime: the boxes that hold host values, the
// call context with its two interfaces, the per-call accounting and the
// failure injection.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/ufn/ufn_host.h"

namespace ufn {

// Every host value lives in a box; the value is the box's first member, so
// the value's address is the box's.
struct Box {
    virtual ~Box() = default;
    virtual Anyval* value() = 0;
    bool argument = false;   // made by the host as an argument: never released by a call
};

struct ScalarBox final : Box {
    aComplex v{};
    Anyval* value() override { return reinterpret_cast<Anyval*>(&v); }
};

struct MatrixBox final : Box {
    aMatrix v{};
    ~MatrixBox() override {
        delete[] v.re;
        delete[] v.im;
    }
    Anyval* value() override { return reinterpret_cast<Anyval*>(&v); }
};

struct ErrorValue {
    aError e;
    const char* text;   // owned by the box
};

struct ErrorBox final : Box {
    ErrorValue v{};
    ~ErrorBox() override { delete[] v.text; }
    Anyval* value() override { return reinterpret_cast<Anyval*>(&v); }
};

struct StringBox final : Box {
    aString v{};
    char* text = nullptr;
    ~StringBox() override { delete[] text; }
    Anyval* value() override { return reinterpret_cast<Anyval*>(&v); }
};

struct OtherBox final : Box {
    struct { int32_t tag; uint32_t words[7]; } v{};
    Anyval* value() override { return reinterpret_cast<Anyval*>(&v); }
};

struct Injection {
    int at = 0;
    Inject how = Inject::None;
    int count = 0;
    // True when this operation is the one to fail.
    bool fires() { return how != Inject::None && at > 0 && ++count == at; }
    void restart() { count = 0; }
};

struct Host::State final : IkvAllocator, IkvCallServices {
    UfnCallContext ctx{};
    std::unordered_map<Anyval*, std::unique_ptr<Box>> values;
    std::unordered_set<Anyval*> made_by_mk;   // not yet released or returned
    Injection mk, alloc_scalar, mk_error;
    int interrupt_at = 0;
    std::atomic<bool> interrupt{false};
    int polls = 0;
    int releases = 0;
    uint32_t seed = 0;

    State() {
        ctx.allocator = this;
        ctx.services = this;
    }

    Anyval* keep(std::unique_ptr<Box> b) {
        Anyval* v = b->value();
        values.emplace(v, std::move(b));
        return v;
    }
    // Throws what the injection asks for.
    [[noreturn]] void fail(Inject how);

    void op0() override {}
    void op1() override {}
    void op2() override {}
    void op3() override {}
    void op4() override {}
    void op5() override {}
    void op6() override {}
    void op7() override {}
    int allocScalar(Anyval** out) override;
    int setSeed(uint32_t s) override {
        seed = s;
        return 0;
    }
    int getSeed(uint32_t* s) override {
        *s = seed;
        return 0;
    }
    int pollInterrupt(int) override;
    int releaseValue(Anyval** v) override;
};

// The state behind an allocator or a context made by this runtime.
inline Host::State* state_of(IkvAllocator* a) { return static_cast<Host::State*>(a); }
inline Host::State* state_of(UfnCallContext* c) { return state_of(c->allocator); }

// An error value kept by the given host state.
Anyval* make_error(Host::State* s, const char* text, int arg);

}  // namespace ufn
