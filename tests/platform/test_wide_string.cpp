/*
 * Checks conversion between UTF-8 and UTF-16, both into growing strings and into fixed buffers,
 * along with bounded copying, length and comparison. The counts returned by the converters and the
 * copy leave out the terminator, so a buffer of n units reports at most n - 1. Malformed input
 * becomes U+FFFD in either direction, and text that does not fit is cut between whole characters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WideString.h"

namespace {

const WCHAR kReplacement = 0xFFFD;

// Takes raw code units, so a test can spell out a lone surrogate or the two halves of a pair.
WString W(std::initializer_list<char16_t> units) { return WString(units); }

}  // namespace

TEST(WideString, Utf8RoundTripsEveryPlane) {
    // A, e-acute, euro sign, U+1F600 (a surrogate pair in UTF-16).
    const char* utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    WString wide = Utf8ToWideString(utf8);
    // Four characters make five units, as U+1F600 needs two: 0x1F600 - 0x10000 is 0xF600, whose
    // upper ten bits give 0xD83D and lower ten 0xDE00.
    EXPECT_EQ(wide, W({u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(WideToUtf8String(wide.c_str()), utf8);

    WCHAR buf[16];
    EXPECT_EQ(Utf8ToWide(utf8, buf, 16), 5u);
    EXPECT_EQ(WString(buf), wide);
    char narrow[16];
    EXPECT_EQ(WideToUtf8(wide.c_str(), narrow, sizeof(narrow)), std::strlen(utf8));
    EXPECT_STREQ(narrow, utf8);
}

TEST(WideString, InvalidUtf8IsReplacedNotDropped) {
    struct Case {
        const char* name;
        const char* input;
        WString expected;
    };
    // One replacement stands for a whole bad sequence, so the two bytes C0 AF give one U+FFFD. A
    // truncated sequence ends before the first byte that cannot continue it, which is why the z
    // after E2 82 survives.
    const Case cases[] = {
        {"lone continuation", "a\x80z", W({u'a', kReplacement, u'z'})},
        {"truncated sequence keeps the next byte", "\xE2\x82z", W({kReplacement, u'z'})},
        {"truncated at the end", "a\xC3", W({u'a', kReplacement})},
        {"overlong slash", "\xC0\xAF", W({kReplacement})},
        {"encoded surrogate", "\xED\xA0\x80", W({kReplacement})},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", W({kReplacement})},
        {"invalid lead byte", "\xFF" "b", W({kReplacement, u'b'})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWideString(c.input), c.expected) << c.name;
        // Eight units exceed the longest expected result of three, so truncation plays no part
        // here.
        WCHAR buf[8];
        Utf8ToWide(c.input, buf, 8);
        EXPECT_EQ(WString(buf), c.expected) << c.name;
    }
}

TEST(WideString, LoneSurrogatesBecomeReplacementInUtf8) {
    WString lowAlone = W({u'x', 0xDC00, u'y'});
    WString highAlone = W({0xD800, u'y'});
    WString highAtEnd = W({u'x', 0xDBFF});
    EXPECT_EQ(WideToUtf8String(lowAlone.c_str()), "x\xEF\xBF\xBDy");
    EXPECT_EQ(WideToUtf8String(highAlone.c_str()), "\xEF\xBF\xBDy");
    EXPECT_EQ(WideToUtf8String(highAtEnd.c_str()), "x\xEF\xBF\xBD");
}

TEST(WideString, PathsTruncateAt260AndStayTerminated) {
    std::string longAscii(400, 'a');
    WCHAR path[ZOR_MAX_PATH];
    // Of 260 units the last is kept for the terminator, leaving 259 for the 400 letters.
    EXPECT_EQ(Utf8ToWide(longAscii.c_str(), path, ZOR_MAX_PATH), size_t(ZOR_MAX_PATH - 1));
    EXPECT_EQ(path[ZOR_MAX_PATH - 1], 0);
    EXPECT_EQ(WideLength(path), size_t(ZOR_MAX_PATH - 1));

    WString longWide(400, u'b');
    WCHAR copy[ZOR_MAX_PATH];
    EXPECT_EQ(WideCopy(copy, ZOR_MAX_PATH, longWide.c_str()), size_t(ZOR_MAX_PATH - 1));
    EXPECT_EQ(copy[ZOR_MAX_PATH - 1], 0);

    char narrow[ZOR_MAX_PATH];
    EXPECT_EQ(WideToUtf8(longWide.c_str(), narrow, ZOR_MAX_PATH), size_t(ZOR_MAX_PATH - 1));
    EXPECT_EQ(narrow[ZOR_MAX_PATH - 1], 0);
}

TEST(WideString, TruncationNeverSplitsAPairOrASequence) {
    // 258 letters, then U+1F600: the pair does not fit in the last free unit.
    std::string text(258, 'a');
    text += "\xF0\x9F\x98\x80";
    WCHAR path[ZOR_MAX_PATH];
    EXPECT_EQ(Utf8ToWide(text.c_str(), path, ZOR_MAX_PATH), 258u);

    WString wide(258, u'a');
    wide += W({0xD83D, 0xDE00});
    WCHAR copy[ZOR_MAX_PATH];
    EXPECT_EQ(WideCopy(copy, ZOR_MAX_PATH, wide.c_str()), 258u);
    // Filling the last free unit would have left a lone high surrogate at the end of the copy.
    EXPECT_EQ(copy[257], u'a');

    // Euro sign is 3 bytes; with 4 bytes of room only "a" and the terminator fit.
    char narrow[4];
    WString euro = W({u'a', 0x20AC});
    EXPECT_EQ(WideToUtf8(euro.c_str(), narrow, sizeof(narrow)), 1u);
    EXPECT_STREQ(narrow, "a");
}

TEST(WideString, NullAndZeroCapacityAreSafe) {
    // Filled with x so that the terminator written for null input shows.
    WCHAR buf[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(Utf8ToWide(nullptr, buf, 4), 0u);
    EXPECT_EQ(buf[0], 0);
    // With zero capacity there is no room even for a terminator.
    EXPECT_EQ(Utf8ToWide("abc", buf, 0), 0u);
    EXPECT_EQ(WideCopy(buf, 4, nullptr), 0u);
    EXPECT_EQ(WideLength(nullptr), 0u);
    EXPECT_EQ(WideToUtf8String(nullptr), "");
    char one[1] = {'x'};
    EXPECT_EQ(WideToUtf8(u"abc", one, 1), 0u);
    EXPECT_EQ(one[0], 0);
}

TEST(WideString, Comparisons) {
    EXPECT_EQ(WideCompare(u"abc", u"abc"), 0);
    EXPECT_LT(WideCompare(u"abc", u"abd"), 0);
    EXPECT_GT(WideCompare(u"abc", u"ab"), 0);
    // Null compares equal to the empty string.
    EXPECT_EQ(WideCompare(nullptr, u""), 0);
    EXPECT_NE(WideCompare(u"Abc", u"abc"), 0);
    EXPECT_EQ(WideCompareNoCase(u"C:\\Media\\A.PNG", u"c:\\media\\a.png"), 0);
    // Only ASCII letters fold.
    EXPECT_NE(WideCompareNoCase(u"\u00C9", u"\u00E9"), 0);
}
