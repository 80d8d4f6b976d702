// Compiled with each layer's include directory: only the functions layer
// may see a function family's header.
#include "functions/windows/windows.h"
