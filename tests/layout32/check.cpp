// Compiled for a 32-bit target only (-m32 -fsyntax-only): the static_asserts
// in these headers pin the host's 32-bit layouts of every shared value and
// record.
#include "host/numkits.h"
#include "host/ufn.h"
#include "host/values.h"
#include "host/registry.h"

static_assert(sizeof(void*) == 4, "compile with -m32");
