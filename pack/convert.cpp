// Truncating conversions that deliver pending floating-point faults.
#include "pack/convert.h"

#include "host/ufn.h"
#include "pack/fpu.h"

namespace pack {
namespace {

// 2^63: the first magnitude outside the signed 64-bit range.
constexpr long double kTwo63 = 9223372036854775808.0L;

template <class F>
int64_t truncate64(F x) {
    int64_t v = 0;
    // Ordered tests: a NaN raises the invalid-operation fault here.
    if (x < kTwo63 && x > -kTwo63)
        v = static_cast<int64_t>(x);
    else
        raise_invalid();
    deliver_pending_fault();
    return v;
}

int narrow(int64_t v) {
    if (v > INT32_MAX || v < INT32_MIN) {
        raise_invalid();
        deliver_pending_fault();
        return 0;
    }
    return static_cast<int>(v);
}

}  // namespace

int64_t truncate_count(double x) { return truncate64(x); }
int64_t truncate_count(long double x) { return truncate64(x); }
int truncate_int(double x) { return narrow(truncate64(x)); }
int truncate_int(long double x) { return narrow(truncate64(x)); }

}  // namespace pack
