/*
 * Checks the number helpers against tables of inputs and expected results. Formatting and parsing
 * must behave as the C library does in the C locale, even while a comma locale is active. Values
 * out of range saturate instead of wrapping, and a null text reads as zero.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Numbers.h"
#include "support/CommaLocale.h"

namespace {

// Gives the reference text. It follows the current locale, so it only serves while that has a
// decimal point. The longest value used, -3.4028235e38, takes 47 characters and fits the buffer.
std::string PrintfC(float v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.6f", double(v));
    return buf;
}


}  // namespace

TEST(Numbers, FormatFloat6MatchesPrintfInTheCLocale) {
    // The tiny negative value must keep its sign and print as "-0.000000". The last two lie next
    // to a rounding tie in the sixth place, where the float's exact value decides.
    const float values[] = {0.0f, -0.0f, 0.5f, 1.0f / 3.0f, -2.5f, 123456.789f, 1e-7f, -1e-9f,
                            3.1416f, 1e30f, -3.4028235e38f, 0.0000005f, 0.0000015f};
    for (float v : values) EXPECT_EQ(FormatFloat6(v), PrintfC(v)) << v;
    EXPECT_EQ(FormatFloat6(0.25f), "0.250000");
}

TEST(Numbers, NumbersIgnoreACommaLocale) {
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    // Proves that the C library really writes a comma now; otherwise the checks below would show
    // nothing.
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");
    EXPECT_EQ(FormatFloat6(0.5f), "0.500000");
    EXPECT_EQ(ParseDouble("1.25"), 1.25);
    // Parsing stops at the comma, which is no decimal point here, and leaves 1.
    EXPECT_EQ(ParseDouble("1,25"), 1.0);
}

TEST(Numbers, ParseInt32LikeAtoiWithSaturation) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Reading stops at the first character that is not a digit, so "1.9" gives 1 and "0x10" gives
    // 0.
    const Case cases[] = {
        {"12abc", 12},           {"abc", 0},
        {"", 0},                 {"  -42", -42},
        {"+7", 7},               {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX}, {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN},
        {"-99999999999999999999", INT32_MIN}, {"1.9", 1},
        {"- 5", 0},              {"0x10", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInt32(c.text), c.value) << c.text;
    EXPECT_EQ(ParseInt32(nullptr), 0);
}

TEST(Numbers, ParseHex32LikeStrtoulBase16) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    // "100000000" is 2^32, one too large, and saturates. A minus negates modulo 2^32, so "-1"
    // becomes 0xFFFFFFFF, but a magnitude out of range saturates whatever its sign.
    const Case cases[] = {
        {"FF", 0xFFu},          {"ff", 0xFFu},        {"ffffffff", 0xFFFFFFFFu},
        {"100000000", 0xFFFFFFFFu}, {"FFFFFFFFFFFFFFFFFFFF", 0xFFFFFFFFu},
        {"12xyz", 0x12u},       {"xyz", 0u},          {"", 0u},
        {" 1a", 0x1Au},         {"0x1F", 0x1Fu},      {"0x", 0u},
        {"-1", 0xFFFFFFFFu},    {"+10", 0x10u},       {"-100000000", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHex32(c.text), c.value) << c.text;
    EXPECT_EQ(ParseHex32(nullptr), 0u);
}

TEST(Numbers, ParseSettingsInt) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // A '#' selects hexadecimal only as the very first character: " #10" is read as decimal and
    // gives 0. Hex results keep their bit pattern, so "#ffffffff" is -1.
    const Case cases[] = {
        {"#FF", 255},           {"#ffffffff", -1},     {"#100000000", -1},
        {"#", 0},               {"#zz", 0},            {"12abc", 12},
        {"abc", 0},             {"99999999999", INT32_MAX}, {"-5", -5},
        {" #10", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSettingsInt(c.text), c.value) << c.text;
    EXPECT_EQ(uint32_t(ParseSettingsInt("#100000000")), 0xFFFFFFFFu);
    EXPECT_EQ(ParseSettingsInt(nullptr), 0);
}

TEST(Numbers, ParseDoubleLikeAtof) {
    EXPECT_EQ(ParseDouble("0.500000"), 0.5);
    EXPECT_EQ(ParseDouble("  -2.25xyz"), -2.25);
    EXPECT_EQ(ParseDouble("abc"), 0.0);
    EXPECT_EQ(ParseDouble(nullptr), 0.0);
    EXPECT_TRUE(std::isinf(ParseDouble("inf")));
    EXPECT_TRUE(std::isnan(ParseDouble("nan")));
}

TEST(Numbers, FloatToIntIsDefinedEverywhere) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int32_t expected;
    };
    // A plain cast is undefined for NaN and for values outside the int range. 2147483648.0f is
    // 2^31, just above INT32_MAX, and saturates; values in range are cut toward zero.
    const Case cases[] = {
        {std::nanf(""), 0}, {-std::nanf(""), 0}, {inf, INT32_MAX}, {-inf, INT32_MIN},
        {3e9f, INT32_MAX},  {-3e9f, INT32_MIN},  {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN}, {1.9f, 1},  {-1.9f, -1},
        {0.0f, 0},          {16777216.0f, 16777216},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToInt(c.value), c.expected) << c.value;
    EXPECT_EQ(DoubleToInt(2147483647.9), INT32_MAX);
    EXPECT_EQ(DoubleToInt(-2147483648.9), INT32_MIN);
    EXPECT_EQ(DoubleToInt(1e300), INT32_MAX);
    EXPECT_EQ(DoubleToInt(std::nan("")), 0);
}
