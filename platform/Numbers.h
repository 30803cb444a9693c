// Locale-free number formatting and parsing for settings documents, and the
// one defined conversion from float to int.
//
// Whatever the process locale, floats are written with a dot. Integer parsing
// has 32-bit semantics and saturates, as the settings format always had.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"

// "%.6f" in the C locale.
std::string FormatFloat6(float value);
// "%d".
std::string FormatInt(int value);

// Decimal like atoi with 32-bit saturation: optional blanks and sign, then
// digits; stops at the first other character ("12abc" is 12, "abc" is 0).
int32_t ParseInt32(const char* text);
// Hexadecimal digits like strtoul(..., 16) with a 32-bit unsigned long
// (blanks, a sign and "0x" are accepted; "-1" is 0xFFFFFFFF): saturates at
// 0xFFFFFFFF; "" and non-hex give 0.
uint32_t ParseHex32(const char* text);
// A settings integer: "#" followed by hex digits, or decimal.
int32_t ParseSettingsInt(const char* text);

// Like atof in the C locale (leading blanks, sign, "inf", "nan"); 0 when
// nothing parses. Answers a double; callers narrow to float.
double ParseDouble(const char* text);

// The defined float-to-int conversion: truncates toward zero; NaN gives 0;
// values beyond the 32-bit range saturate.
int32_t FloatToInt(float value);
int32_t DoubleToInt(double value);
// A 64-bit result saturated to the 32-bit range.
inline int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }
// value within 0..1; NaN gives 0.
inline float Clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }
