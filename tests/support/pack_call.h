// Test helpers: call any pack function by name with host values built from
// C++ literals, read the result, and check what every call must leave
// behind (nothing leaked, the caller's floating-point state restored).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/ufn.h"
#include "host/registry.h"
#include "platform/ufn/ufn_host.h"

namespace kt {

// Looks a function up in the function table; null when there is none.
const sFunctionEntry* find_function(const std::string& name);

// Calls an entry function through its descriptor with the given arguments.
Anyval* invoke(const sFunctionEntry& e, UfnCallContext* c, const std::vector<const Anyval*>& args);

// The result of a call, readable until the next call of the same Pack.
struct Result {
    Anyval* value = nullptr;
    int leaked = 0;

    bool is_error() const { return value && value->tag == TAG_ERROR; }
    std::string message() const;   // "" unless an error value
    int arg() const;
    bool is_oom() const { return value == sError_OutOfMemory; }
    bool is_matrix() const { return value && value->tag == TAG_MATRIX; }
    bool is_scalar() const { return value && value->tag == TAG_SCALAR; }
    const aMatrix* m() const { return as_matrix(value); }
    const aComplex* s() const { return as_scalar(value); }
    int rows() const { return m()->rows; }
    int cols() const { return m()->cols; }
    bool has_im() const { return m()->im != nullptr; }
    double re(int r, int c = 0) const;   // element (r, c), zeros for a null array
    double im(int r, int c = 0) const;
    std::vector<double> re_column(int c = 0) const;
    std::vector<double> im_column(int c = 0) const;
};

// A host plus a way to call the pack. Every call is checked: no matrix made
// during it is left unreleased, and the x87 control word and MXCSR are the
// caller's again with no exception flag set.
class Pack {
public:
    Pack() = default;
    ~Pack() { host.reset(); }

    ufn::Host host;

    const Anyval* scalar(double re, double im = 0.0) { return host.scalar(re, im); }
    const Anyval* column(const std::vector<double>& re, const std::vector<double>& im = {}) {
        return host.matrix(int(re.size() ? re.size() : im.size()), 1, re, im);
    }
    const Anyval* row(const std::vector<double>& re) { return host.matrix(1, int(re.size()), re); }
    // Column-major data.
    const Anyval* matrix(int rows, int cols, const std::vector<double>& re,
                         const std::vector<double>& im = {}, int ld = -1, uint32_t flags = 0) {
        return host.matrix(rows, cols, re, im, ld, flags);
    }
    // Scalars given by their real and (unless 0) imaginary parts.
    struct Parts {
        double re;
        double im = 0.0;
    };
    std::vector<const Anyval*> scalars(const std::vector<Parts>& parts) {
        std::vector<const Anyval*> v;
        for (const Parts& s : parts) v.push_back(scalar(s.re, s.im));
        return v;
    }
    const Anyval* string(const char* t) { return host.string(t); }
    const Anyval* other(int32_t tag) { return host.other(tag); }

    // Calls a registered function; a missing or unbuilt one fails the test.
    Result call(const std::string& name, const std::vector<const Anyval*>& args);
    // Calls an entry function given directly (a test-only function).
    Result call_entry(const sFunctionEntry& e, const std::vector<const Anyval*>& args);
};

// Arms the test executables' replacement of the nothrow operator new[]:
// the k-th array allocation from now on fails (0 turns it off).
void fail_new_at(int k);
int new_calls();

// Runs a call with the k-th allocation failing, k = 1, 2, ... until the
// call succeeds, for both nothrow new[] and numkit_malloc. Every failing
// run must answer out of memory: exactly the plain out-of-memory value, or,
// when std46 is set, any error value reading "out of memory" (standard
// message 46 as well, which the Fourier library and the window chooser
// answer); it must leak nothing and leave the arguments as they were; the
// final run must equal the undisturbed result.
// r is a real rows x cols matrix (no imaginary array) whose elements are
// within tol of want, given column by column.
void expect_real_matrix(const Result& r, int rows, int cols, const std::vector<double>& want,
                        double tol);

// r is an error value with this message naming argument arg.
void expect_error(const Result& r, const std::string& message, int arg);

// One row of a check-order table: a call and the error it must answer, or,
// with a null message, a call that passes every check and answers a result.
struct ErrorCase {
    const char* name;
    std::vector<const Anyval*> args;
    const char* message;
    int arg = 0;
};
// Makes every call of the table in order and expects its message and
// argument index (or a result); a failure names the table's line and row
// (file and line default to the caller's: clang 14's library has no
// std::source_location).
void expect_errors(Pack& p, std::span<const ErrorCase> cases,
                   const char* file = __builtin_FILE(), int line = __builtin_LINE());
// A row of a table for one function: its arguments and the error they must
// answer (a null message: a result).
struct ErrorRow {
    std::vector<const Anyval*> args;
    const char* message;
    int arg = 0;
};
// The rows of the table for function `name`, as above.
void expect_errors(Pack& p, const char* name, std::span<const ErrorRow> rows,
                   const char* file = __builtin_FILE(), int line = __builtin_LINE());

void oom_sweep(Pack& p, const std::string& name, const std::vector<const Anyval*>& args,
               bool std46 = false);

// Deep copy of a value for comparisons.
std::vector<double> snapshot(const Anyval* v);

}  // namespace kt
