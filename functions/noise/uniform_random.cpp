// The uniform source of the noise generators: a linear congruential
// generator whose state the host keeps (Knuth, TAOCP vol. 2, 3.2.1), two
// 15-bit outputs per draw joined into a 30-bit fraction.
#include "functions/noise/uniform_random.h"

#include "functions/windows/basic_windows.h"

namespace pack {
Anyval* noise_result(UfnCallContext* c, const aComplex* n, NoiseKernel kernel) {
    // The same checks, array and result as a basic window of length n.
    return basic_window(c, n, kernel);
}

}  // namespace pack
