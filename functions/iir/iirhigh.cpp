// Digital high-pass IIR design: each analogue section of A is turned into a
// high-pass with its cut-off at f (s -> T / s, T = tan(pi f)) and mapped by
// the bilinear substitution.
#include "functions/iir/iir_digital.h"
#include "pack/entry.h"

namespace {

Anyval* iirhigh_impl(UfnCallContext* c, const aMatrix* A, const aComplex* f) {
    return pack::iir_design_engine(c, A, f, f, pack::IirMode::Highpass);
}

}  // namespace

Anyval* iirhigh_entry(UfnCallContext* c, const Anyval* a1, const Anyval* a2) {
    return pack::plain_entry<iirhigh_impl, pack::Kind::Array, pack::Kind::Scalar>(c, a1, a2);
}
