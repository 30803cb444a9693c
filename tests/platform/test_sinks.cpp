/*
 * Swaps the debug and message sinks for functions that append to two strings, then checks what
 * arrived. SetUp empties the strings and TearDown passes null to both setters, so neither text nor
 * sinks carry over between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "Sinks.h"

namespace {

std::string gDebug;
std::string gMessages;

void CaptureDebug(const char* text) { gDebug += text; }
// The bar ends each message, so an empty one still leaves a mark.
void CaptureMessage(const char* text) { gMessages += std::string(text) + "|"; }

class SinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        gDebug.clear();
        gMessages.clear();
        SetDebugOutputSink(&CaptureDebug);
        SetMessageBoxSink(&CaptureMessage);
    }
    void TearDown() override {
        SetDebugOutputSink(nullptr);
        SetMessageBoxSink(nullptr);
    }
};

}  // namespace

TEST_F(SinksTest, DebugOutputAndMessagesReachTheirSinks) {
    OutputDebugStringA("Particle draw ripple effect failed\r\n");
    DebugPrintf("Out of memory! ZORImageUtility::CImageBase create %d*%d image buffer fail.\n", 640, 480);
    // A null debug text adds nothing, whereas the null message below reaches its sink as an empty
    // string.
    OutputDebugStringA(nullptr);
    EXPECT_EQ(gDebug,
              "Particle draw ripple effect failed\r\n"
              "Out of memory! ZORImageUtility::CImageBase create 640*480 image buffer fail.\n");
    MessageBoxA("No property setting dialog for this particle.");
    MessageBoxA(nullptr);
    EXPECT_EQ(gMessages, "No property setting dialog for this particle.||");
}

TEST_F(SinksTest, LongDebugTextIsTruncatedNotOverrun) {
    std::string big(5000, 'x');
    DebugPrintf("%s", big.c_str());
    EXPECT_FALSE(gDebug.empty());
    EXPECT_LT(gDebug.size(), big.size());
    // The exact limit is left open; the kept part must be nothing but the input's own characters.
    EXPECT_EQ(gDebug, std::string(gDebug.size(), 'x'));
}

TEST_F(SinksTest, NullSinkRestoresTheDefault) {
    SetDebugOutputSink(nullptr);
    // Capturing must begin before the write, or the text would go to the real stderr.
    testing::internal::CaptureStderr();
    OutputDebugStringA("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    EXPECT_TRUE(gDebug.empty());
}
