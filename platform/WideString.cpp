/*
 * Converts between NUL-terminated UTF-8 and UTF-16 one code point at a time: a decoder reads one
 * form and an encoder writes the other. The decoders advance the caller's pointer and answer
 * U+FFFD for bad input, so the loops around them move on with each call. The bounded and unbounded
 * conversions share these helpers and differ in how they store the result. Null sources count as
 * empty.
 */
#include "WideString.h"

#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8 at s (NUL-terminated); advances s.
char32_t DecodeUtf8(const unsigned char*& s) {
    // The caller has checked that *s is not the terminator. A sequence cut short stops before the
    // byte that does not fit: E2 82 41 gives U+FFFD, then 'A'.
    unsigned c = *s++;
    if (c < 0x80) return c;
    int extra;
    char32_t cp;
    char32_t min;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return kReplacement;
    for (int i = 0; i < extra; ++i) {
        unsigned d = *s;
        if ((d & 0xC0) != 0x80) return kReplacement;  // do not consume the intruder
        cp = (cp << 6) | (d & 0x3F);
        ++s;
    }
    // min refuses overlong forms: C1 81 decodes to 0x41, below 0x80, and becomes U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

// Decodes one code point from UTF-16; advances s.
char32_t DecodeUtf16(const WCHAR*& s) {
    char32_t c = *s++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        // Reading ahead stays within the string: after the last unit this is the terminator, which
        // is no low surrogate.
        char32_t d = *s;
        if (d >= 0xDC00 && d <= 0xDFFF) {
            ++s;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
        return kReplacement;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
    return c;
}

int EncodeUtf8(char32_t cp, char out[4]) {
    if (cp < 0x80) { out[0] = char(cp); return 1; }
    if (cp < 0x800) { out[0] = char(0xC0 | (cp >> 6)); out[1] = char(0x80 | (cp & 0x3F)); return 2; }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12)); out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F)); return 3;
    }
    out[0] = char(0xF0 | (cp >> 18)); out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F)); out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

int EncodeUtf16(char32_t cp, WCHAR out[2]) {
    if (cp < 0x10000) { out[0] = WCHAR(cp); return 1; }
    // U+1F600 leaves 0xF600 here: the upper ten bits give 0xD83D, the lower ten 0xDE00.
    cp -= 0x10000;
    out[0] = WCHAR(0xD800 + (cp >> 10));
    out[1] = WCHAR(0xDC00 + (cp & 0x3FF));
    return 2;
}

WCHAR FoldAscii(WCHAR c) { return (c >= 'A' && c <= 'Z') ? WCHAR(c + 32) : c; }

}  // namespace

size_t WideLength(const WCHAR* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

size_t WideCopy(WCHAR* dst, size_t capacity, const WCHAR* src) {
    if (!dst || capacity == 0) return 0;
    size_t n = 0;
    if (src) {
        // One unit is kept back for the terminator, so a capacity of 3 takes two units.
        while (src[n] && n + 1 < capacity) {
            dst[n] = src[n];
            ++n;
        }
        // Keep a surrogate pair whole.
        if (n > 0 && src[n] && dst[n - 1] >= 0xD800 && dst[n - 1] <= 0xDBFF) --n;
    }
    dst[n] = 0;
    return n;
}

int WideCompare(const WCHAR* a, const WCHAR* b) {
    static const WCHAR kEmpty[1] = {0};
    if (!a) a = kEmpty;
    if (!b) b = kEmpty;
    // Testing for the end of a is enough: if b ends first, its 0 differs from *a.
    while (*a && *a == *b) { ++a; ++b; }
    return int(*a) - int(*b);
}

int WideCompareNoCase(const WCHAR* a, const WCHAR* b) {
    static const WCHAR kEmpty[1] = {0};
    if (!a) a = kEmpty;
    if (!b) b = kEmpty;
    while (*a && FoldAscii(*a) == FoldAscii(*b)) { ++a; ++b; }
    return int(FoldAscii(*a)) - int(FoldAscii(*b));
}

size_t Utf8ToWide(const char* src, WCHAR* dst, size_t capacity) {
    if (!dst || capacity == 0) return 0;
    size_t n = 0;
    if (src) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
        while (*s) {
            WCHAR units[2];
            int k = EncodeUtf16(DecodeUtf8(s), units);
            // Stops before a code point that does not fit whole: U+1F600 needs two units plus the
            // terminator, so a capacity of 2 gives an empty string.
            if (n + size_t(k) + 1 > capacity) break;
            for (int i = 0; i < k; ++i) dst[n++] = units[i];
        }
    }
    dst[n] = 0;
    return n;
}

size_t WideToUtf8(const WCHAR* src, char* dst, size_t capacity) {
    if (!dst || capacity == 0) return 0;
    size_t n = 0;
    if (src) {
        const WCHAR* s = src;
        while (*s) {
            char bytes[4];
            int k = EncodeUtf8(DecodeUtf16(s), bytes);
            if (n + size_t(k) + 1 > capacity) break;
            std::memcpy(dst + n, bytes, size_t(k));
            n += size_t(k);
        }
    }
    dst[n] = 0;
    return n;
}

WString Utf8ToWideString(const char* src) {
    WString out;
    if (!src) return out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    while (*s) {
        WCHAR units[2];
        int k = EncodeUtf16(DecodeUtf8(s), units);
        out.append(units, size_t(k));
    }
    return out;
}

std::string WideToUtf8String(const WCHAR* src) {
    std::string out;
    if (!src) return out;
    const WCHAR* s = src;
    while (*s) {
        char bytes[4];
        int k = EncodeUtf8(DecodeUtf16(s), bytes);
        out.append(bytes, size_t(k));
    }
    return out;
}

WString WideFromAscii(const char* ascii) {
    WString out;
    if (!ascii) return out;
    // Each byte becomes one unit without UTF-8 decoding; the cast keeps a byte such as 0xE9 from
    // being sign-extended to 0xFFE9.
    for (const char* p = ascii; *p; ++p) out.push_back(WCHAR(static_cast<unsigned char>(*p)));
    return out;
}
