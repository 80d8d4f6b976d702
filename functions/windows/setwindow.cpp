// setwindow(k): sets the default window type to k = 1..6 and returns k, or
// with k = 0 returns the current setting unchanged.
#include "functions/windows/basic_windows.h"
#include "pack/checks.h"
#include "functions/windows/windows.h"
#include "pack/convert.h"
#include "pack/entry.h"
#include "pack/memory.h"

namespace pack {
Anyval* setwindow_impl(UfnCallContext* c, const aComplex* k) {
    Checks ck(c);
    ck.real(k, 1)
        .integer(k, 1)
        .at_least(k->re, 0.0, kInvalidArgument, 1)
        .at_most(k->re, double(WINDOW_BLACKMAN), kInvalidArgument, 1);
    if (ck.failed()) return ck.error();
    const int t = truncate_int(k->re);
    // Nuttall can be asked for by type but never becomes the default.
    if (t != WINDOW_DEFAULT) set_default_window_type(t);
    Anyval* v = make_scalar(c, default_window_type());
    return v ? v : out_of_memory();
}

}  // namespace pack

Anyval* setwindow_entry(UfnCallContext* c, const Anyval* k) {
    return pack::plain_entry<pack::setwindow_impl, pack::Kind::Scalar>(c, k);
}
