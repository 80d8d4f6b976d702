// mag(Z): the magnitude sqrt(re² + im²) of every element, formed in the
// extended exponent range so that no finite element overflows on the way
// (a result above the double range still overflows when it is stored).
#include <cmath>

#include "functions/phase/elementwise.h"
#include "pack/checks.h"
#include "pack/entry.h"

namespace pack {

Anyval* mag_impl(UfnCallContext* c, const aMatrix* z) {
    Checks k(c);
    k.not_nested(z, 1);
    if (k.failed()) return k.error();
    return real_of_elements(c, z, [](double re, double im) {
        const long double x = re, y = im;
        return double(std::sqrt(x * x + y * y));
    });
}

}  // namespace pack

Anyval* mag_entry(UfnCallContext* c, const Anyval* z) {
    return pack::plain_entry<pack::mag_impl, pack::Kind::Array>(c, z);
}
