/*
 * Drives the point, line, rectangle and circle emitter dialogs through their control ids and
 * checks what arrives in the emitter's fields. A typical test makes an emitter, opens its dialog,
 * types, clicks or drags, then compares fields, box texts, the host's notification count and the
 * window's repaint count. Data goes two ways: opening or activating a dialog copies emitter values
 * into the controls, and a save reads the controls back into the emitter. Several tests depend on
 * that order, since a value the host sets while a dialog exists must be reloaded before the next
 * save or it would be overwritten.
 */
#include <string>
#include <vector>

#include "CDlgKeyframeFloat.h"
#include "CDlgKeyframeFloat2Curve.h"
#include "DlgEmitterCircle.h"
#include "DlgEmitterLine.h"
#include "DlgEmitterPoint.h"
#include "DlgEmitterRectangle.h"
#include "EmitterCircle.h"
#include "EmitterDialogFixture.h"
#include "EmitterLine.h"
#include "EmitterPoint.h"
#include "EmitterRectangle.h"
#include "Sinks.h"
#include "support/CommaLocale.h"

namespace {

// RecordPrompt is a plain function with no object to write to, so the captured message texts go
// into this shared list.
std::vector<std::string> g_prompts;
void RecordPrompt(const char* text) { g_prompts.push_back(text); }

// Routes message boxes into g_prompts for the lifetime of one test. The constructor empties the
// list so that counts start at zero, and the destructor removes the sink even when an ASSERT
// leaves the test early. Keep one alive at a time: a second would clear the first one's texts and,
// on leaving, unhook the sink for both.
class PromptCapture {
public:
    PromptCapture() {
        g_prompts.clear();
        SetMessageBoxSink(&RecordPrompt);
    }
    ~PromptCapture() { SetMessageBoxSink(nullptr); }
};

// The odd starting value makes a GetValue call that writes nothing fail the comparison instead of
// matching by chance.
float GetF(CEmitter* e, const char* name) {
    float v = -12345;
    e->GetValue(name, &v, 0);
    return v;
}

}  // namespace

TEST_F(EmitterDialogTest, PointDialogShowsWhatGetValueAnswers) {
    auto* e = NewEmitter<CEmitterPoint>();
    float x = 0.25f, seg = 12;
    e->SetValue("PosX", &x);
    e->SetValue("Segment", &seg);
    auto* d = Open<CDlgEmitterPoint>(e);
    EXPECT_TRUE(d->HasWindow());
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(d->GetTemplateId(), 103);
    EXPECT_STREQ(d->GetTitle(), "EmitterPoint Setting");
    EXPECT_STREQ(d->GetRuntimeClass()->m_lpszClassName, "CDlgEmitterPoint");
    EXPECT_STREQ(d->GetRuntimeClass()->m_pBaseClass->m_lpszClassName, "CDialog");
    EXPECT_EQ(d->GetDlgItemText(1053), "0.25");
    EXPECT_EQ(d->GetDlgItemText(1115), "12");
    // The trackbar has 1000 steps, so a segment of 12 on 0 .. 100 stands at 12 / 100 * 1000 = 120.
    EXPECT_EQ(d->GetDlgItem(1114)->pos, 120);  // automatic range 0 .. 100

    // A value the host changes shows at the next activation.
    float y = 0.75f;
    e->SetValue("PosY", &y);
    // SetValue alone does not touch the open dialog; the box keeps the old 0.5 until the
    // activation below.
    EXPECT_EQ(d->GetDlgItemText(1057), "0.5");
    d->Activate(WA_CLICKACTIVE);
    EXPECT_EQ(d->GetDlgItemText(1057), "0.75");
}

TEST_F(EmitterDialogTest, PointDialogApplySendsEverySettingAndLeavesProgressMode) {
    auto* e = NewEmitter<CEmitterPoint>();
    e->m_RenderStyleMode = 0;
    auto* d = Open<CDlgEmitterPoint>(e);
    d->TypeText(1154, "-0.5");
    // Whole-number settings are truncated, not rounded: 250.7 is stored as 250 and, below, 7.9 as
    // 7.
    d->TypeText(1077, "250.7");
    d->TypeText(1115, "7.9");
    d->TypeText(1048, "90");
    d->Click(IDC_APPLY);
    EXPECT_FLOAT_EQ(e->m_PosZ, -0.5f);
    EXPECT_EQ(e->m_BeginTime, 250);
    EXPECT_EQ(e->m_Segment, 7);
    EXPECT_FLOAT_EQ(e->m_EmitAngleZ, 90.0f);
    EXPECT_EQ(e->m_RenderStyleMode, 1);
    // The sixteen are eleven position, time, angle and segment values followed by the five
    // progress and visibility values.
    EXPECT_EQ(host.NotifyCount(), 16);  // one per SetValue
    EXPECT_EQ(window.invalidations, 1);
    EXPECT_FALSE(window.lastErase);
    EXPECT_EQ(d->GetDlgItem(1014)->pos, 250);
}

TEST_F(EmitterDialogTest, PointDialogSequentialTakesEffectWhenClicked) {
    auto* e = NewEmitter<CEmitterPoint>();
    auto* d = Open<CDlgEmitterPoint>(e);
    d->Click(1107);
    EXPECT_EQ(e->m_IsSequential, 1);
    // The visibility box has no entry: nothing until the next save.
    d->Click(1143);
    EXPECT_EQ(e->m_Visible, 1);
    // A drag runs a whole save, so it also carries the pending visibility click; step 500 of 1000
    // gives a progress of 0.5.
    d->DragTrackbar(1160, 500);
    EXPECT_EQ(e->m_Visible, 0);
    EXPECT_FLOAT_EQ(e->m_BeginProgress, 0.5f);
}

TEST_F(EmitterDialogTest, MovingOneTrackbarAppliesTextTypedElsewhere) {
    auto* e = NewEmitter<CEmitterPoint>();
    auto* d = Open<CDlgEmitterPoint>(e);
    d->TypeText(1053, "0.125");
    // The last step, 1000, is the full 360 degrees, and the save it triggers picks up the 0.125
    // still waiting in the other box.
    d->DragTrackbar(1013, 1000);
    EXPECT_FLOAT_EQ(e->m_EmitAngle, 360.0f);
    EXPECT_FLOAT_EQ(e->m_PosX, 0.125f);
    EXPECT_EQ(d->GetDlgItemText(1047), "360");
}

TEST_F(EmitterDialogTest, TextThatIsNoNumberStopsTheSaveAtThatBox) {
    PromptCapture prompts;
    auto* e = NewEmitter<CEmitterPoint>();
    auto* d = Open<CDlgEmitterPoint>(e);
    d->TypeText(1053, "0.3");
    d->TypeText(1057, "abc");
    d->Click(IDC_OK);
    ASSERT_EQ(g_prompts.size(), 1u);
    EXPECT_TRUE(d->GetDlgItem(1057)->focused);
    EXPECT_EQ(host.NotifyCount(), 0);
    // The box for PosX held a valid 0.3, yet the field keeps its default 0.5: one unreadable box
    // keeps the readable ones from being sent too.
    EXPECT_FLOAT_EQ(e->m_PosX, 0.5f);
    EXPECT_EQ(window.invalidations, 0);
}

TEST_F(EmitterDialogTest, OkAppliesHidesAndShowsTheTypedValueAgain) {
    auto* e = NewEmitter<CEmitterPoint>();
    auto* d = Open<CDlgEmitterPoint>(e);
    d->ShowWindow(SW_SHOW);
    d->TypeText(1161, "0.2");
    d->Click(IDC_OK);
    // OK only hides the window. The dialog object and its window live on, which is why it can be
    // activated again below.
    EXPECT_FALSE(d->IsShown());
    EXPECT_TRUE(d->HasWindow());
    EXPECT_FLOAT_EQ(e->m_BeginProgress, 0.2f);
    d->Activate(WA_ACTIVE);
    EXPECT_EQ(d->GetDlgItemText(1161), "0.2");
}

TEST_F(EmitterDialogTest, LineDialogListsAndEditsThePoints) {
    PromptCapture prompts;
    auto* e = NewEmitter<CEmitterLine>();
    e->m_Points = {{0.25f, 0.5f, 0}, {0.75f, 0.5f, 0}};
    auto* d = Open<CDlgEmitterLine>(e);
    EXPECT_EQ(d->GetTemplateId(), 104);
    EXPECT_EQ(d->GetDlgItem(1155), nullptr);  // no z keyframe button
    ASSERT_EQ(d->GetDlgItem(1044)->items, (std::vector<std::string>{"(0.25, 0.50)", "(0.75, 0.50)"}));

    // The add button takes x and y from these two boxes and appends the point at the end of the
    // list.
    d->TypeText(1042, "0.1");
    d->TypeText(1040, "0.2");
    d->Click(1025);
    ASSERT_EQ(e->m_Points.size(), 3u);
    EXPECT_FLOAT_EQ(e->m_Points[2].x, 0.1f);
    EXPECT_EQ(d->GetDlgItem(1044)->items.back(), "(0.10, 0.20)");
    // The edits show the members again, which only a save changes.
    EXPECT_EQ(d->GetDlgItemText(1042), "0");

    // The replace button overwrites the selected point in place, so the order and the count stay
    // the same.
    d->SelectListItem(1044, 0);
    d->TypeText(1042, "0.9");
    d->TypeText(1040, "0.8");
    d->Click(1027);
    EXPECT_FLOAT_EQ(e->m_Points[0].x, 0.9f);
    EXPECT_FLOAT_EQ(e->m_Points[0].y, 0.8f);

    // Removing index 1 shifts the point added earlier, (0.1, 0.2), from index 2 down to 1.
    d->SelectListItem(1044, 1);
    d->Click(1026);
    ASSERT_EQ(e->m_Points.size(), 2u);
    EXPECT_FLOAT_EQ(e->m_Points[1].x, 0.1f);

    // Nothing selected: -1, which the emitter ignores.
    d->Click(1026);
    EXPECT_EQ(e->m_Points.size(), 2u);

    // Text that is no number raises one prompt and adds no point.
    d->TypeText(1042, "x");
    d->Click(1025);
    EXPECT_EQ(e->m_Points.size(), 2u);
    EXPECT_EQ(g_prompts.size(), 1u);
}

TEST_F(EmitterDialogTest, RectangleDialogKeepsItsOwnCopiesAndTheZAngles) {
    auto* e = NewEmitter<CEmitterRectangle>();
    e->m_EmitAngleZ = 30;
    e->m_EmitRangeZ = 40;
    e->m_XSegment = 3;
    e->m_RenderStyleMode = 0;
    auto* d = Open<CDlgEmitterRectangle>(e);
    EXPECT_EQ(d->GetTemplateId(), 109);
    EXPECT_EQ(d->GetDlgItem(1154), nullptr);
    EXPECT_FALSE(d->GetDlgItem(1107)->enabled);
    // Control ids are reused between dialogs: 1048 is the X segment here but the z emit angle in
    // the point dialog.
    EXPECT_EQ(d->GetDlgItemText(1048), "3");

    // The host changes a member setting and a direct one; activation shows both.
    float w = 0.9f, x = 0.1f;
    e->SetValue("RectangleWidth", &w);
    e->SetValue("PosX", &x);
    // The dialog copied 30 when it opened. A save sends its copy of the z angle, so without the
    // fresh copy at activation it would put 30 back over this 35.
    e->m_EmitAngleZ = 35;
    d->Activate(WA_ACTIVE);
    EXPECT_EQ(d->GetDlgItemText(1055), "0.9");
    EXPECT_EQ(d->GetDlgItemText(1053), "0.1");

    d->TypeText(1051, "4.6");
    d->Click(1106);  // immediate
    EXPECT_EQ(e->m_IsEdgeOnly, 0);
    EXPECT_EQ(e->m_YSegment, 4);
    EXPECT_FLOAT_EQ(e->m_RectangleWidth, 0.9f);
    EXPECT_FLOAT_EQ(e->m_EmitAngleZ, 35.0f);  // copied again at the activation, never written back stale
    EXPECT_FLOAT_EQ(e->m_EmitRangeZ, 40.0f);
    EXPECT_EQ(e->m_RenderStyleMode, 1);
}

TEST_F(EmitterDialogTest, CircleDialogSendsTheSegmentSettingNotTheScaledCount) {
    auto* e = NewEmitter<CEmitterCircle>();
    float seg = 6;
    e->SetValue("Segment", &seg);
    // The working count is set apart from the setting on purpose. Were the dialog to load 18
    // instead of 6, each Apply would store the scaled number as the new setting.
    e->m_WorkingSegment = 18;
    auto* d = Open<CDlgEmitterCircle>(e);
    EXPECT_EQ(d->GetTemplateId(), 115);
    EXPECT_FALSE(d->GetDlgItem(1106)->enabled);
    EXPECT_TRUE(d->GetDlgItem(1184)->enabled);
    EXPECT_EQ(d->GetDlgItemText(1115), "6");
    d->TypeText(1117, "0.4");
    d->Click(IDC_APPLY);
    EXPECT_EQ(e->m_Segment, 6);
    EXPECT_FLOAT_EQ(e->m_Radius, 0.4f);
    // The unconnected check box changes nothing.
    d->Click(1184);
    d->Click(IDC_APPLY);
    EXPECT_EQ(GetF(e, "Segment"), 6.0f);
}

TEST_F(EmitterDialogTest, ShownThroughTheOwnerAndClosedWithIt) {
    // Made with plain new and not given to OwnEmitter, because the test makes the releasing call
    // itself; the pointer must not be used afterwards.
    auto* e = new CEmitterPoint(u"Spot", &host);
    ASSERT_EQ(e->ShowPropertyDialog(10, 20, &window), 1);
    e->Release();  // deletes the dialog with the emitter
}

// The host changes a value while the dialog is hidden; showing the dialog
// again activates and so reloads it, and the next unrelated save writes the
// host's value, not the one the dialog showed before.
TEST_F(EmitterDialogTest, ShowingTheDialogAgainShowsWhatTheHostChanged) {
    // Derives from the emitter only to reach its m_dialog member; the cast yields null if no
    // dialog window has been made.
    struct Shown : CEmitterPoint {
        using CEmitterPoint::CEmitterPoint;
        CDialogWindow* Dialog() const { return dynamic_cast<CDialogWindow*>(m_dialog); }
    };
    auto* e = new Shown(u"E", &host);
    host.OwnEmitter(e);
    ASSERT_EQ(e->ShowPropertyDialog(10, 20, &window), 1);
    CDialogWindow* d = e->Dialog();
    ASSERT_NE(d, nullptr);
    d->Click(IDC_OK);
    EXPECT_FALSE(d->IsShown());
    float x = 0.75f;
    ASSERT_TRUE(e->SetValue("PosX", &x));
    ASSERT_EQ(e->ShowPropertyDialog(10, 20, &window), 1);
    EXPECT_EQ(d->GetDlgItemText(EmitterCtl::PosX), "0.75");
    // Any trackbar will do, as each drag saves all settings. Without the reload the old 0.5 would
    // return to PosX here.
    d->DragTrackbar(EmitterCtl::FadeInBar, 100);
    EXPECT_FLOAT_EQ(e->m_PosX, 0.75f);
}

// The same for the values a dialog keeps copies of: activation copies them
// again, so the next save keeps what the host set.
TEST_F(EmitterDialogTest, ActivationCopiesTheMemberValuesAgain) {
    auto* e = NewEmitter<CEmitterCircle>();
    e->m_Radius = 0.2f;
    auto* d = Open<CDlgEmitterCircle>(e);
    d->Click(IDC_OK);
    float radius = 0.4f, angle = 90.0f;
    ASSERT_TRUE(e->SetValue("Radius", &radius));
    ASSERT_TRUE(e->SetValue("EmitAngle", &angle));
    // Activation comes from showing and focusing the window, not from a direct Activate call as in
    // other tests.
    d->ShowWindow(SW_SHOW);
    d->SetFocus();
    EXPECT_EQ(d->GetDlgItemText(1117), "0.4");
    d->DragTrackbar(EmitterCtl::FadeOutBar, 900);
    EXPECT_FLOAT_EQ(e->m_Radius, 0.4f);
    EXPECT_FLOAT_EQ(e->m_EmitAngle, 90.0f);
}

TEST_F(EmitterDialogTest, LinePointListIgnoresACommaLocale) {
    auto* e = NewEmitter<CEmitterLine>();
    e->m_Points = {{0.25f, 0.5f, 0}};
    // The locale has to be in force before the dialog opens, since the list texts are made then; a
    // locale-dependent format would give "0,25".
    CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    auto* d = Open<CDlgEmitterLine>(e);
    EXPECT_EQ(d->GetDlgItem(1044)->items, (std::vector<std::string>{"(0.25, 0.50)"}));
}

TEST_F(EmitterDialogTest, WithoutAnEmitterThereIsNoWindow) {
    CDlgEmitterPoint point(&window, nullptr, nullptr);
    CDlgEmitterCircle circle(&window, nullptr, nullptr);
    EXPECT_FALSE(point.HasWindow());
    EXPECT_FALSE(circle.HasWindow());
    // With no window and no emitter, clicks and activation must pass without effect and without
    // touching the null pointer.
    point.Click(IDC_APPLY);
    point.Activate(WA_ACTIVE);
    EXPECT_EQ(window.invalidations, 0);
}

TEST_F(EmitterDialogTest, PointKeyframeButtonsMakeOneEditorEachOnTheEmittersTracks) {
    auto* e = NewEmitter<CEmitterPoint>();
    auto* d = Open<CDlgEmitterPoint>(e);
    // A new editor opens at the cursor, so the position is set before the click and checked
    // afterwards.
    SetCursorPos(40, 60);
    d->Click(1155);
    auto* z = dynamic_cast<CDlgKeyframeFloat*>(d->GetKeyframeEditor(1));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->GetTrack(), &e->m_PositionZTrack);
    EXPECT_STREQ(z->GetTitle(), "Position Keyframe Curve");
    EXPECT_TRUE(z->IsShown());
    ZorRect r;
    z->GetWindowRect(&r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 60);
    // The fixed range -1 .. 1: the middle of the trackbar is 0.
    z->DragTrackbar(IDC_KEY_SLIDER, 500);
    EXPECT_EQ(z->GetCurrentValues()[0], 0.0f);

    z->ShowWindow(SW_HIDE);
    // The cursor moves away to show that a second click brings back the same editor where it
    // stood, at 40, instead of making or placing another.
    SetCursorPos(0, 0);
    d->Click(1155);
    EXPECT_EQ(d->GetKeyframeEditor(1), z);
    EXPECT_TRUE(z->IsShown());
    z->GetWindowRect(&r);
    EXPECT_EQ(r.left, 40);

    d->Click(1104);
    auto* xy = dynamic_cast<CDlgKeyframeFloat2Curve*>(d->GetKeyframeEditor(0));
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(xy->GetTrack(), &e->m_PositionTrack);
}
