/*
 * Converts numbers to and from text independently of the process locale, and narrows floating
 * values to int with defined results. Formatting uses to_chars, integer parsing walks the digits
 * by hand, and floating parsing goes through one shared C locale object. The integer parsers treat
 * null as 0 and stop at the first character that does not fit.
 */
#include "Numbers.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

locale_t CLocale() {
    // Made once on first use and kept for the life of the process.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

}  // namespace

std::string FormatFloat6(float value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), double(value), std::chars_format::fixed, 6);
    if (res.ec != std::errc()) {
        // Only non-finite values are this long; to_chars writes them too, so
        // this is the fallback for anything unexpected.
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    }
    return std::string(buf, res.ptr);
}

std::string FormatInt(int value) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, res.ptr);
}

int32_t ParseInt32(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t v = 0;
    bool saturated = false;
    while (*p >= '0' && *p <= '9') {
        if (!saturated) {
            v = v * 10 + (*p - '0');
            // The bound is one above INT32_MAX so that "-2147483648" still fits; the sign is
            // applied after the loop. Once saturated, further digits are passed over, so v cannot
            // overflow.
            if (v > int64_t(INT32_MAX) + 1) saturated = true;
        }
        ++p;
    }
    if (negative) {
        if (saturated || v > int64_t(INT32_MAX) + 1) return INT32_MIN;
        return int32_t(-v);
    }
    if (saturated || v > INT32_MAX) return INT32_MAX;
    return int32_t(v);
}

uint32_t ParseHex32(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hex digit follows: "0xg" parses just the "0".
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    uint64_t v = 0;
    for (; HexDigit(*p) >= 0; ++p) {
        v = v * 16 + uint64_t(HexDigit(*p));
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;  // strtoul saturates, whatever the sign
    }
    // strtoul negates a signed value in the unsigned type.
    return negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
}

int32_t ParseSettingsInt(const char* text) {
    if (!text) return 0;
    // The bits are kept, so "#FFFFFFFF" gives -1.
    if (text[0] == '#') return int32_t(ParseHex32(text + 1));
    return ParseInt32(text);
}

double ParseDouble(const char* text) {
    if (!text) return 0.0;
    locale_t loc = CLocale();
    if (loc == (locale_t)0) return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, loc);
}

int32_t DoubleToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT32_MAX;
    // The lower limit is a whole step past INT32_MIN because truncation goes toward zero:
    // -2147483648.5 still becomes -2147483648.
    if (value <= -2147483649.0) return INT32_MIN;
    return int32_t(value);
}

int32_t FloatToInt(float value) { return DoubleToInt(double(value)); }
