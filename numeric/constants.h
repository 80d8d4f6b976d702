// Numeric constants shared by the kernels.
#pragma once

namespace pack {

// π rounded to a double: the value every formula of the pack uses, widened
// to extended precision where a formula is evaluated there.
constexpr double kPi = 3.141592653589793;
// The same double, widened, for formulas evaluated in extended precision.
constexpr long double kPiL = kPi;

}  // namespace pack
