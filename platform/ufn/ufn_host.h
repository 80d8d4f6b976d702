// The host side of the runtime: what a host program (the command-line host,
// the tests) uses to make argument values, run one call of a pack function,
// read its result and inject failures. Not seen by the pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ufn.h"

namespace ufn {

// What the k-th counted host operation of a call does instead of succeeding.
enum class Inject { None, ThrowText, ThrowError };

struct CallOutcome {
    Anyval* result = nullptr;
    // Matrices made with aMatrix::mk during the call that were neither
    // released nor returned.
    int leaked = 0;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    UfnCallContext* context();

    // Argument values. They belong to the host until reset().
    Anyval* scalar(double re, double im = 0.0);
    // Column-major data with stride ld (ld >= rows); im empty means no
    // imaginary array; re empty means no real array.
    Anyval* matrix(int rows, int cols, const std::vector<double>& re,
                   const std::vector<double>& im = {}, int ld = -1, uint32_t flags = 0);
    Anyval* string(const char* text);
    Anyval* other(int32_t tag);  // a value of another host kind (4, 8, 16)

    // A call: begin() starts the accounting and resets the per-call
    // injection counters; finish() counts what leaked. The result stays
    // readable until reset().
    void begin();
    CallOutcome finish(Anyval* result);
    // Frees every value the host holds (arguments, results, leftovers).
    void reset();

    // Failure injection, counted per call from 1; 0 turns it off.
    void inject_mk(int k, Inject how);
    void inject_alloc_scalar(int k, Inject how);
    void inject_mk_error(int k, Inject how);
    // pollInterrupt answers 1 from poll number k of the call on.
    void interrupt_at_poll(int k);
    // pollInterrupt answers 1 from now until the next begin().
    void request_interrupt();
    int polls() const;
    int releases() const;

    uint32_t seed() const;
    void set_seed(uint32_t s);

    struct State;
private:
    State* s_;
};

// Reading values.
const char* error_message(const Anyval* v);   // null unless an error value
int error_arg(const Anyval* v);

// Installs or removes the runtime's SIGFPE handler (installed at load).
void install_fpe_handler();
void remove_fpe_handler();

// Registry of registered packs, for the host's own bookkeeping.
bool is_registered(const GUID* pack, void** module);

}  // namespace ufn
