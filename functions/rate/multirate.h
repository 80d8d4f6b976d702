// multirate's exported overloads: the variable-arity form, one form per
// accepted argument count taking host values, and the typed form. They
// answer with standard messages; only the three forms on host values set
// the floating-point control word and catch faults, the typed form relies
// on its caller for both.
#pragma once

#include "host/registry.h"
#include "host/ufn.h"

PACK_EXPORT Anyval* multirate(UfnCallContext* c, int count, ...);
PACK_EXPORT Anyval* multirate(UfnCallContext* c, const Anyval* x, const Anyval* p, const Anyval* q);
PACK_EXPORT Anyval* multirate(UfnCallContext* c, const Anyval* x, const Anyval* p, const Anyval* q,
                              const Anyval* h);
PACK_EXPORT Anyval* multirate(UfnCallContext* c, const aMatrix* x, const aPureReal* p,
                              const aPureReal* q, const aVector* h);
