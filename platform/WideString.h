// UTF-16 strings and their conversion to and from the narrow (UTF-8) form.
//
// Every conversion is bounded by the destination's capacity in code units,
// always terminates the destination (when the capacity is at least 1) and
// replaces invalid input with U+FFFD instead of failing. Truncation never
// splits a surrogate pair or a UTF-8 sequence.
#pragma once

#include <string>

#include "Types.h"

// Length in code units, not counting the terminator. Null counts as empty.
size_t WideLength(const WCHAR* s);

// Copies src into dst[capacity], truncating; answers the code units written
// (without terminator). A null src copies an empty string.
size_t WideCopy(WCHAR* dst, size_t capacity, const WCHAR* src);

// Exact comparison like wcscmp; null sorts as the empty string.
int WideCompare(const WCHAR* a, const WCHAR* b);
// Comparison that folds ASCII letters only.
int WideCompareNoCase(const WCHAR* a, const WCHAR* b);

// Narrow (UTF-8) to wide into a bounded buffer; answers code units written.
size_t Utf8ToWide(const char* src, WCHAR* dst, size_t capacity);
// Wide to narrow (UTF-8) into a bounded buffer; answers bytes written.
size_t WideToUtf8(const WCHAR* src, char* dst, size_t capacity);

// Unbounded forms for the module's own use.
WString Utf8ToWideString(const char* src);
std::string WideToUtf8String(const WCHAR* src);

// A WCHAR literal helper for tests and code: WideFromAscii("abc").
WString WideFromAscii(const char* ascii);
