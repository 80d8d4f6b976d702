// Digital band-stop IIR design: each analogue section of A is turned into a
// band-stop with edges f1 < f2 (s -> (T2 - T1) s / (s^2 + T1 T2),
// Ti = tan(pi fi)) and mapped by the bilinear substitution.
#include "functions/iir/iir_digital.h"
#include "pack/entry.h"

namespace {

Anyval* iirstop_impl(UfnCallContext* c, const aMatrix* A, const aComplex* f1,
                     const aComplex* f2) {
    return pack::iir_design_engine(c, A, f1, f2, pack::IirMode::Bandstop);
}

}  // namespace

Anyval* iirstop_entry(UfnCallContext* c, const Anyval* a1, const Anyval* a2,
                      const Anyval* a3) {
    return pack::plain_entry<iirstop_impl, pack::Kind::Array, pack::Kind::Scalar,
                             pack::Kind::Scalar>(c, a1, a2, a3);
}
