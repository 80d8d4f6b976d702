// The exported overloads of timecorr and timefreq: the variable-arity entry
// (counts 4 and 5), the five- and four-argument entry functions, and the
// typed overloads for a named kernel and for a kernel matrix. The typed
// overloads set no control word and catch nothing: they run inside the
// entry function that calls them.
#pragma once

#include "host/registry.h"
#include "host/ufn.h"

PACK_EXPORT Anyval* timecorr(UfnCallContext* c, int count, ...);
PACK_EXPORT Anyval* timecorr(UfnCallContext* c, const Anyval* x, const Anyval* name,
                             const Anyval* nlag, const Anyval* step, const Anyval* sigma);
// Named form with sigma 1.0, or (x, "custom", step, K).
PACK_EXPORT Anyval* timecorr(UfnCallContext* c, const Anyval* x, const Anyval* name,
                             const Anyval* a3, const Anyval* a4);
PACK_EXPORT aMatrix* timecorr(UfnCallContext* c, const aRealVec* x, const aString* name,
                              const aPureReal* nlag, const aPureReal* step,
                              const aPureReal* sigma);
PACK_EXPORT aMatrix* timecorr(UfnCallContext* c, const aRealVec* x, const aPureReal* step,
                              const aRealMatrix* K);

PACK_EXPORT Anyval* timefreq(UfnCallContext* c, int count, ...);
PACK_EXPORT Anyval* timefreq(UfnCallContext* c, const Anyval* x, const Anyval* name,
                             const Anyval* nfft, const Anyval* step, const Anyval* sigma);
PACK_EXPORT Anyval* timefreq(UfnCallContext* c, const Anyval* x, const Anyval* name,
                             const Anyval* a3, const Anyval* a4);
PACK_EXPORT aMatrix* timefreq(UfnCallContext* c, const aRealVec* x, const aString* name,
                              const aPureReal* nfft, const aPureReal* step,
                              const aPureReal* sigma);
PACK_EXPORT aMatrix* timefreq(UfnCallContext* c, const aRealVec* x, const aPureReal* step,
                              const aRealMatrix* K);
