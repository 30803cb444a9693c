/*
 * Checks the link between a trackbar, an edit field and a float in two layers. The
 * SliderEditBinderMath tests call the mapping functions directly, while the BinderTest ones drive
 * three bindings through a dialog. Each of those changes one side (the floats, the typed text or a
 * trackbar position), calls the matching binder method and then looks at the other sides. The
 * binder is given pointers to the fixture's dialog and floats, so an exchange shows directly in a,
 * b and c.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SliderEditBinder.h"
#include "support/KindFixture.h"

namespace {

const DialogControlTemplate kControls[] = {
    {10, ControlKind::Trackbar, "", 0}, {20, ControlKind::Edit, "", 0},     {11, ControlKind::Trackbar, "", 0},
    {21, ControlKind::Edit, "", 0},     {12, ControlKind::Trackbar, "", 0}, {22, ControlKind::Edit, "", 0},
};
// The 6 is the length of kControls and has to change with it.
const DialogTemplate kTemplate = {1, "Dialog", kControls, 6};

struct BinderTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(dialog.CreateIndirect(&kTemplate));
        // The 1 turns on the automatic range, so the two zeros are no real limits: UpdateControls
        // replaces the maximum, for example by 10 for the value 3.
        binder.Add(&dialog, 10, 20, &a, 1, 0.0f, 0.0f);
        binder.Add(&dialog, 11, 21, &b, 0, 2.0f, 0.0f);
        binder.Add(&dialog, 12, 22, &c, 0, -1.0f, 1.0f);
        binder.SetSteps(1000);
    }
    int Pos(int id) { return dialog.GetDlgItem(id)->pos; }
    CDialogWindow dialog{1};
    CSliderEditBinder binder;
    float a = 0, b = 0, c = 0;
};

TEST(SliderEditBinderMath, AutoRangeEndsAtNextPowerOfTen) {
    struct Case {
        float v, max;
        int pos;
    };
    // The range ends strictly above a power of ten: 1 gives 10 and 10 gives 100, so 10 sits at 10
    // / 100 x 1000 = 100.
    const Case cases[] = {{0.0f, 10.0f, 0},     {3.0f, 10.0f, 300},    {0.25f, 1.0f, 250}, {0.05f, 0.1f, 500},
                          {0.5f, 1.0f, 500},    {1.0f, 10.0f, 100},    {5.0f, 10.0f, 500}, {10.0f, 100.0f, 100},
                          {99.0f, 100.0f, 990}, {250.0f, 1000.0f, 250}};
    for (const Case& k : cases) {
        EXPECT_FLOAT_EQ(AutoRangeMax(k.v), k.max) << k.v;
        EXPECT_EQ(SliderPositionOf(k.v, 0.0f, AutoRangeMax(k.v), 1000), k.pos) << k.v;
    }
}

TEST(SliderEditBinderMath, UnusableValuesGiveDefinedPositions) {
    // A negative value follows its magnitude; NaN and infinity keep 0 .. 10
    // and never reach an undefined conversion.
    EXPECT_FLOAT_EQ(AutoRangeMax(-3.0f), 10.0f);
    EXPECT_FLOAT_EQ(AutoRangeMax(std::numeric_limits<float>::quiet_NaN()), 10.0f);
    EXPECT_FLOAT_EQ(AutoRangeMax(std::numeric_limits<float>::infinity()), 10.0f);
    EXPECT_EQ(SliderPositionOf(std::numeric_limits<float>::quiet_NaN(), 0.0f, 10.0f, 1000), 0);
    // 1e30 / 10 x 1000 = 1e32 is far beyond int32, so the position saturates.
    EXPECT_EQ(SliderPositionOf(1e30f, 0.0f, 10.0f, 1000), std::numeric_limits<int32_t>::max());
    // An empty range has no width to divide by and gives position 0; zero steps, in the next
    // check, give the minimum.
    EXPECT_EQ(SliderPositionOf(5.0f, 3.0f, 3.0f, 1000), 0);
    EXPECT_FLOAT_EQ(SliderValueAt(500, 3.0f, 7.0f, 0), 3.0f);
}

TEST(SliderEditBinderMath, FixedRangeEndsAreExact) {
    // Compared with EXPECT_EQ, since the tolerance of EXPECT_FLOAT_EQ would hide an end that
    // misses 360 by one rounding step.
    EXPECT_EQ(SliderValueAt(1000, 0.0f, 360.0f, 1000), 360.0f);
    EXPECT_EQ(SliderValueAt(1, 0.0f, 360.0f, 1000), 0.36f);
}

TEST_F(BinderTest, UpdateControlsFillsEditsAndTrackbars) {
    a = 3.0f;
    b = 0.5f;
    c = 0.0f;
    binder.UpdateControls();
    EXPECT_EQ(dialog.GetDlgItemText(20), "3");
    EXPECT_EQ(Pos(10), 300);
    EXPECT_FLOAT_EQ(binder.Bindings()[0].max, 10.0f);
    // min 2, max 0: the trackbar runs downwards.
    EXPECT_EQ(dialog.GetDlgItemText(21), "0.5");
    // (0.5 - 2) / (0 - 2) = 0.75, hence 750 of 1000 steps.
    EXPECT_EQ(Pos(11), 750);
    EXPECT_EQ(Pos(12), 500);
    EXPECT_EQ(dialog.GetDlgItem(10)->rangeMax, 1000);
}

TEST_F(BinderTest, TypedValueBeyondRangeKeepsRangeUntilRecomputed) {
    binder.UpdateControls();
    dialog.TypeText(20, "50");
    dialog.TypeText(21, "1.5");
    // The leading blank is deliberate: it is accepted, whereas a lone blank is refused as bad
    // text.
    dialog.TypeText(22, " -0.5");
    binder.OnEditChanged();
    EXPECT_FLOAT_EQ(a, 50.0f);
    EXPECT_FLOAT_EQ(b, 1.5f);
    EXPECT_FLOAT_EQ(c, -0.5f);
    EXPECT_EQ(Pos(10), 1000);  // 5000 kept at the right end
    EXPECT_FLOAT_EQ(binder.Bindings()[0].max, 10.0f);
    EXPECT_EQ(Pos(11), 250);
    binder.UpdateAutoRanges();
    EXPECT_FLOAT_EQ(binder.Bindings()[0].max, 100.0f);
}

TEST_F(BinderTest, SliderMoveServesFirstMatchingBindingOnly) {
    float other = 7.0f;
    binder.Add(&dialog, 11, 20, &other, 0, 0.0f, 1.0f);
    binder.UpdateControls();
    // 2 + 250 / 1000 x (0 - 2) = 1.5 for b; the second binding on trackbar 11 would have set other
    // to 0.25.
    dialog.GetDlgItem(11)->SetPos(250);
    binder.OnSliderMoved(11);
    EXPECT_FLOAT_EQ(b, 1.5f);
    EXPECT_EQ(dialog.GetDlgItemText(21), "1.5");
    EXPECT_FLOAT_EQ(other, 7.0f);
    binder.OnSliderMoved(99);  // no binding: nothing
    EXPECT_FLOAT_EQ(b, 1.5f);
}

TEST_F(BinderTest, HugeAutoRangeValueDragsToNumbers) {
    // From 1e38 up the next power of ten is beyond float; the range then
    // ends at the largest one, so no trackbar position gives inf or NaN.
    a = 2e38f;
    binder.UpdateControls();
    EXPECT_EQ(binder.Bindings()[0].max, 1e38f);
    EXPECT_EQ(Pos(10), 1000);
    for (int pos : {0, 500, 1000}) {
        dialog.GetDlgItem(10)->SetPos(pos);
        binder.OnSliderMoved(10);
        EXPECT_TRUE(std::isfinite(a)) << pos;
        // Reads back the text that the slider move has just written, so that text must parse as a
        // number too.
        EXPECT_NO_THROW(binder.OnEditChanged()) << pos;
    }
    EXPECT_EQ(a, 1e38f);
}

TEST_F(BinderTest, BadTextStopsTheExchangeAtItsBinding) {
    MessageCapture boxes;
    binder.UpdateControls();
    for (const char* text : {"abc", "", " ", "+", "1.5x", "1e60", "nan", "inf", "-inf", "++2", "+-2", "- 2", "1 2"}) {
        // Cleared in each round, so values left by the round before cannot satisfy the checks.
        a = 0;
        b = 0;
        c = 0;
        MessageCapture::Text().clear();
        dialog.TypeText(20, "4");
        dialog.TypeText(21, text);
        dialog.TypeText(22, "0.25");
        // Bindings are read in the order they were added, so bad text in edit 21 comes after a is
        // stored and before c is reached.
        CDialogWindow* d = &dialog;
        EXPECT_THROW(binder.OnEditChanged(), DataExchangeFailure) << text;
        EXPECT_FLOAT_EQ(a, 4.0f) << text;  // read before the failure
        EXPECT_FLOAT_EQ(b, 0.0f) << text;
        EXPECT_FLOAT_EQ(c, 0.0f) << text;  // never read
        EXPECT_EQ(MessageCapture::Text(), "Please enter a number.") << text;
        EXPECT_TRUE(d->GetDlgItem(21)->focused) << text;
    }
}

}  // namespace
