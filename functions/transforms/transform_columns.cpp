// The call of the Fourier library of the column transforms.
#include "functions/transforms/transform_columns.h"

#include "host/fourlib.h"
#include "pack/errors.h"

namespace pack {

Anyval* fourier(UfnCallContext* c, const aMatrix* w, int direction, Temp& X) {
    X.reset(complex_fft(c, w, direction, 1));
    // take() passes ownership to the caller, so X does not release the error value being returned.
    if (X.is_error()) return X.take();
    if (!X.get()) return out_of_memory();
    return nullptr;
}

}  // namespace pack
