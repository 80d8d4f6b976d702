// Compiled with each layer's include directory: the frame may not see the
// numeric core above it.
#include "numeric/cplx.h"
