// Correlation coefficients by lag in the time domain, for lcorr and plcorr.
#pragma once

#include "host/ufn.h"

namespace pack {

enum LagMode { kLagCorrelation = 1, kPartialAutocorrelation = 2 };

// The N x 1 real column of the normalised cross-correlation of x and y at
// lags 0 .. N-1 (mode 1), or of the partial autocorrelation of x (mode 2,
// x given as both); N is y's row count. An error value on a failed check
// or allocation.
Anyval* lag_correlation_engine(UfnCallContext* c, const aMatrix* x, const aMatrix* y, int mode);

}  // namespace pack
