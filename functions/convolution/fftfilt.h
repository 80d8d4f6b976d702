// fftfilt's exported overloads: the variable-arity form, one form per
// accepted argument count taking host values, and the typed form. They
// answer with standard messages; only the forms on host values set the
// floating-point control word and catch faults, the typed form relies on
// its caller for both.
#pragma once

#include "host/registry.h"
#include "host/ufn.h"

PACK_EXPORT Anyval* fftfilt(UfnCallContext* c, int count, ...);
PACK_EXPORT Anyval* fftfilt(UfnCallContext* c, const Anyval* x, const Anyval* h);
PACK_EXPORT Anyval* fftfilt(UfnCallContext* c, const Anyval* x, const Anyval* h, const Anyval* nfft);
PACK_EXPORT aMatrix* fftfilt(UfnCallContext* c, const aMatrix* x, const aVector* h,
                             const aPureReal* nfft);
