// The fixed English texts of the plain error values that several functions
// share. Each text is written here once; a function's own text that no
// other function uses stays with that function.
#pragma once

namespace pack {

inline constexpr const char* kInvalidArgument = "invalid argument";
inline constexpr const char* kMustBeReal = "must be real";
inline constexpr const char* kMustBeInteger = "must be integer";
inline constexpr const char* kMustBePositive = "must be positive";
inline constexpr const char* kMayNotBeNested = "may not be nested";
inline constexpr const char* kIllegalContext = "illegal context";
inline constexpr const char* kSizeTooLarge = "size too large";
inline constexpr const char* kNonScalar = "non-scalar value";
inline constexpr const char* kMustBeArray = "must be array";
inline constexpr const char* kMustBeVector = "must be vector";
inline constexpr const char* kTooFewArguments = "too few arguments";
inline constexpr const char* kTooManyArguments = "too many arguments";
inline constexpr const char* kLengthAtLeast2 = "length must be at least 2";
inline constexpr const char* kWindowLengthAtLeast2 = "window length must be at least 2";
inline constexpr const char* kVectorLengthAtLeast3 = "vector length must be at least 3";
inline constexpr const char* kWrongSizeArray = "wrong size array";
inline constexpr const char* kArraySizeMismatch = "array size mismatch";
inline constexpr const char* kNullPointer = "null pointer";
inline constexpr const char* kLowBelowHigh = "low frequency must be less than high frequency";
inline constexpr const char* kLengthShouldBeOdd = "length should be odd";
inline constexpr const char* kInvalidOrder = "invalid order";
// Context texts (mkError) of the host-style functions.
inline constexpr const char* kUnknownWindowType = "Unknown window type";
inline constexpr const char* kFftLengthTooShort = "FFT length too short or not enough lags";

// The texts of caught floating-point faults.
inline constexpr const char* kSingularity = "singularity";
inline constexpr const char* kFloatingPointError = "floating point error";
inline constexpr const char* kOverflow = "overflow";

}  // namespace pack
