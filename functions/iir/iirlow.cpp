// Digital low-pass IIR design: each analogue section of A moves its unit
// frequency to the cut-off f (s -> s / T, T = tan(pi f)) and is mapped by the
// bilinear substitution.
#include "functions/iir/iir_digital.h"
#include "pack/entry.h"

namespace {

Anyval* iirlow_impl(UfnCallContext* c, const aMatrix* A, const aComplex* f) {
    return pack::iir_design_engine(c, A, f, f, pack::IirMode::Lowpass);
}

}  // namespace

Anyval* iirlow_entry(UfnCallContext* c, const Anyval* a1, const Anyval* a2) {
    return pack::plain_entry<iirlow_impl, pack::Kind::Array, pack::Kind::Scalar>(c, a1, a2);
}
