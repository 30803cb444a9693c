/*
 * Follows the meteor property dialog from opening through saving, rejected input, image lists and
 * keyframe editors, and ends with a round over ten particle kinds created by the loaded module.
 * Opening fills the dialog from the factory without sending named values. Apply, OK, a trackbar
 * drag or an immediate check box then saves the whole table, and text that cannot be read stops
 * the save at its row. The dialog keeps its own copies of the table's settings, so a change made
 * directly in the factory is overwritten by the next Apply.
 */
#include <memory>

#include "DlgParticleMeteor.h"
#include "dialogs/ParticleDialogFixture.h"
#include "sprite/ParticleMeteor.h"

namespace {

using Meteor = Recording<CParticleMeteorFactory>;

class MeteorDialogTest : public ParticleDialogFixture {
protected:
    // Constructs the dialog directly and owns it through the returned pointer; the route through
    // CreatePropertyDialog has a test of its own further down.
    std::unique_ptr<CDlgParticleMeteor> Open(Meteor* f) {
        return std::make_unique<CDlgParticleMeteor>(&hostWindow, f, nullptr);
    }
};

TEST_F(MeteorDialogTest, OpensHiddenWithTheFactorysValuesAndRepaintsTheHost) {
    Meteor* f = Local<CParticleMeteorFactory>();
    // The factory holds a fraction and the dialog shows a percentage, so 1.0 appears as 100 in
    // control 1075.
    f->m_TailFinalSizeAsOriginal = 1.0f;
    f->m_Life = 250;
    f->m_Size = 0.25f;
    f->m_TailColorBase = 51;
    f->m_ZOrder = 3;
    f->m_AdditiveAlpha = 1;
    auto dlg = Open(f);
    ASSERT_TRUE(dlg->HasWindow());
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_STREQ(dlg->GetTitle(), "ParticleMeteor Setting");
    EXPECT_EQ(dlg->GetTemplateId(), 120);
    EXPECT_STREQ(dlg->GetRuntimeClass()->m_lpszClassName, "CDlgParticleMeteor");
    EXPECT_EQ(dlg->GetRuntimeClass()->m_pBaseClass, &CDialogWindow::classCDialog);
    EXPECT_EQ(dlg->GetDlgItemText(1075), "100");
    EXPECT_EQ(dlg->GetDlgItemText(1056), "250");
    // An auto range is chosen from the value itself, so 250 on 0 .. 1000 and 0.25 on 0 .. 1 both
    // land on position 250. The fixed range below gives 51 / 255 * 1000 = 200.
    EXPECT_EQ(dlg->GetDlgItem(1012)->pos, 250);  // auto range 0 .. 1000
    EXPECT_EQ(dlg->GetDlgItemText(1039), "0.25");
    EXPECT_EQ(dlg->GetDlgItem(1005)->pos, 250);  // auto range 0 .. 1
    EXPECT_EQ(dlg->GetDlgItem(1193)->pos, 200);  // fixed 0 .. 255
    EXPECT_EQ(dlg->GetDlgItemText(1061), "3");
    EXPECT_EQ(dlg->GetDlgItem(1067)->checked, 1);
    EXPECT_EQ(hostWindow.invalidations, 1);
    // The repaint asks for the background not to be erased first.
    EXPECT_EQ(hostWindow.lastErase, FALSE);
    EXPECT_TRUE(f->values.empty());  // opening sends nothing
}

TEST_F(MeteorDialogTest, ApplySendsEveryMemberRowInTableOrderWithItsConversion) {
    Meteor* f = Local<CParticleMeteorFactory>();
    f->m_TailFinalSizeAsOriginal = 1.0f;
    // The small starting value gives this trackbar a short range, so the 1200 typed below lies
    // beyond it and the position stops at the right end, 1000.
    f->m_Life = 5;
    auto dlg = Open(f);
    dlg->TypeText(1075, "50");
    dlg->TypeText(1066, "7.9");   // TailColorBase, sent as an int
    dlg->TypeText(1076, "-7.9");  // GroupBaseColor
    dlg->TypeText(1056, "1200");
    dlg->Click(IDC_APPLY);
    // The typed 50 is a percentage and is divided by 100 before it is sent.
    EXPECT_FLOAT_EQ(f->m_TailFinalSizeAsOriginal, 0.5f);
    EXPECT_FLOAT_EQ(f->Last("TailFinalSizeAsOriginal")->f, 0.5f);
    EXPECT_EQ(f->Last("TailColorBase")->i, 7);
    // The cut goes toward zero: -7.9 becomes -7, not -8.
    EXPECT_EQ(f->Last("GroupBaseColor")->i, -7);
    EXPECT_EQ(f->m_Life, 1200);
    const std::vector<std::string> order = {
        "Life", "LifeVariation", "EmitInterval", "Speed", "SpeedVariation", "Gravity", "Size", "SizeVariation",
        "InitSparkTailLength", "TailBaseLifePercent", "TailBaseLifeVar", "TailSpeedDifference",
        "TailSparksOffset", "TailColorBase", "TailColorVar", "DragForce", "DragForceVar", "TailDragForce",
        "MostBrightStartTime", "MostBrightEndTime", "TailBrightWeakTime", "TailFinalSizeAsOriginal",
        "RadianSpeed", "RadianSpeedVar", "GroupBaseColor", "GroupOffsetColor"};
    EXPECT_EQ(f->Names(), order);
    EXPECT_EQ(hostWindow.invalidations, 2);
    // The range follows the old value; the new one shows at the right end until the next Apply.
    EXPECT_EQ(dlg->GetDlgItem(1012)->pos, 1000);
}

TEST_F(MeteorDialogTest, TrackbarAndImmediateCheckBoxApplyEverySetting) {
    Meteor* f = Local<CParticleMeteorFactory>();
    f->m_AdditiveAlpha = 0;
    auto dlg = Open(f);
    dlg->TypeText(1039, "3");       // Size, typed only
    dlg->DragTrackbar(1019, 400);      // MostBrightStartTime 0 .. 100
    EXPECT_EQ(dlg->GetDlgItemText(1043), "40");
    // Position 400 of 1000 on 0 to 100 is 40. The same save also delivers the Size that had only
    // been typed.
    EXPECT_FLOAT_EQ(f->m_MostBrightStartTime, 40.0f);
    EXPECT_FLOAT_EQ(f->Last("Size")->f, 3.0f);
    // The record is emptied so that the next "Size" found can only have been sent by the click on
    // the check box.
    f->values.clear();
    dlg->TypeText(1039, "4");
    dlg->Click(1067);  // "Additive Alpha", immediate
    EXPECT_EQ(f->m_AdditiveAlpha, 1);
    EXPECT_FLOAT_EQ(f->Last("Size")->f, 4.0f);
}

TEST_F(MeteorDialogTest, MaxCountReachesTheBaseAndZOrderTheWorkingFieldOnly) {
    Meteor* f = Local<CParticleMeteorFactory>();
    f->m_ParticleMaxCount = 40;
    f->m_ParticleMaxCountSet = 80;
    auto dlg = Open(f);
    EXPECT_EQ(f->m_ParticleMaxCountSet, 40);  // the first load exchange copies too
    dlg->TypeText(1038, "5");
    dlg->TypeText(1061, "9");
    dlg->Click(IDC_OK);
    EXPECT_EQ(f->m_ParticleMaxCount, 5);
    EXPECT_EQ(f->m_ParticleMaxCountSet, 5);
    EXPECT_EQ(f->m_ZOrder, 9);
    // OK saves and hides the dialog but does not destroy its window.
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_TRUE(dlg->HasWindow());
}

TEST_F(MeteorDialogTest, AnEditThatIsNotANumberStopsTheExchangeWithAPrompt) {
    Meteor* f = Local<CParticleMeteorFactory>();
    auto dlg = Open(f);
    dlg->TypeText(1038, "many");
    // This number is valid, but its row comes after the count. The exchange stops at the count, so
    // 300 is not sent either.
    dlg->TypeText(1056, "300");
    dlg->Click(IDC_APPLY);
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0], "Please enter an integer.");
    EXPECT_TRUE(f->values.empty());
    dlg->TypeText(1038, "10");
    // The text is well formed, but 1e999 is far beyond the largest float or double, so it is
    // refused like a text that is no number.
    dlg->TypeText(1059, "1e999");  // LifeVariation, no float
    dlg->Click(IDC_APPLY);
    EXPECT_EQ(CapturedMessages().back(), "Please enter a number.");
    EXPECT_EQ(f->m_ParticleMaxCount, 10);  // rows before it keep what they read
    EXPECT_TRUE(f->values.empty());
    // In the saving direction a refused text makes UpdateData return false. The bad entry is still
    // in the edit, so this call fails on it again.
    EXPECT_FALSE(dlg->UpdateData(true));
}

TEST_F(MeteorDialogTest, LoadAndRemoveWorkOnTheImageListAndShowItsLines) {
    ServeImage(u"head.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"tail.png", 2, 2, 0xFF0000FFu);
    Meteor* f = Local<CParticleMeteorFactory>();
    // The last argument picks the list: 1 puts the image among the tail images shown in 1022, 0
    // among those shown in 1021.
    ASSERT_TRUE(f->AddImageEx(u"tail.png", u"", 0, 1));
    auto dlg = Open(f);
    EXPECT_EQ(dlg->GetDlgItem(1022)->items, std::vector<std::string>{"tail.png (NULL)"});
    // The list in 1021 is still empty, so it has no width to scroll over.
    EXPECT_EQ(dlg->GetDlgItem(1021)->horizontalExtent, 0);

    dlg->Click(1027);  // cancelled
    EXPECT_TRUE(f->commands.empty());
    chosen = "/media/clips/head.png";
    dlg->Click(1027);
    ASSERT_EQ(f->commands, std::vector<std::string>{"AddImageWExt"});
    EXPECT_EQ(f->commandTexts.back(), "head.png");
    EXPECT_EQ(dlg->GetDlgItem(1021)->items, std::vector<std::string>{"head.png (NULL)"});

    dlg->Click(1026);  // nothing selected: -1, ignored
    EXPECT_EQ(f->commandInts.back(), -1);
    EXPECT_EQ(dlg->GetDlgItem(1021)->items.size(), 1u);
    dlg->SelectListItem(1021, 0);
    dlg->Click(1026);
    EXPECT_EQ(f->commandInts.back(), 0);
    EXPECT_TRUE(dlg->GetDlgItem(1021)->items.empty());
    dlg->Click(1205);  // tail-image buttons do nothing
    dlg->Click(1030);
    // The three are the one load and the two removals, the one with -1 included. The cancelled
    // picker and the tail buttons have added nothing.
    EXPECT_EQ(f->commands.size(), 3u);
}

// A path is shown in at most 260 bytes of narrow text; the cut falls before
// a character that would not fit whole, so the line stays valid UTF-8.
TEST_F(MeteorDialogTest, ListLinesCutLongPathsAtWholeCharacters) {
    WString name;
    for (int k = 0; k < 87; ++k) name += u'\u4E2D';  // three bytes each
    name += u".png";
    ServeImage(name.c_str(), 2, 2, 0xFFFF0000u);
    Meteor* f = Local<CParticleMeteorFactory>();
    ASSERT_TRUE(f->AddImageEx(name.c_str(), u"", 0, 0));
    auto dlg = Open(f);
    std::string kept;
    // 86 characters take 258 bytes. The two left up to 260 cannot hold another three-byte one, so
    // the 87th is dropped along with the extension.
    for (int k = 0; k < 86; ++k) kept += "\xE4\xB8\xAD";
    // The " (NULL)" is appended after the cut and does not count toward the limit.
    EXPECT_EQ(dlg->GetDlgItem(1021)->items, std::vector<std::string>{kept + " (NULL)"});
}

TEST_F(MeteorDialogTest, ALoadExchangeShowsTheDialogsOwnCopiesOfMemberSettings) {
    ServeImage(u"head.png", 2, 2, 0xFFFF0000u);
    Meteor* f = Local<CParticleMeteorFactory>();
    f->m_Size = 2.0f;
    auto dlg = Open(f);
    float size = 6.0f;
    // This goes around the dialog: the factory now has Size 6, while the dialog's own copy is
    // still 2.
    f->SetValue("Size", &size);
    float z = 4;
    f->SetValue("Z-Order", &z);
    chosen = "head.png";
    // A successful Load ends in a load exchange, which refreshes the edits. Size comes from the
    // dialog's copy and shows 2; Z-Order is read from the factory again and shows 4.
    dlg->Click(1027);
    EXPECT_EQ(dlg->GetDlgItemText(1039), "2");
    EXPECT_EQ(dlg->GetDlgItemText(1061), "4");
    dlg->Click(IDC_APPLY);
    // Apply sends the dialog's copy, so the 2 replaces the 6 set in between.
    EXPECT_FLOAT_EQ(f->m_Size, 2.0f);
}

TEST_F(MeteorDialogTest, TheFactoryMakesItsDialogAndNoHostWindowMeansNoWindow) {
    Meteor* f = Local<CParticleMeteorFactory>();
    CDialog* made = f->CreatePropertyDialog(&hostWindow);
    ASSERT_NE(dynamic_cast<CDlgParticleMeteor*>(made), nullptr);
    EXPECT_TRUE(static_cast<CDlgParticleMeteor*>(made)->HasWindow());
    // The caller owns a dialog returned by CreatePropertyDialog and has to delete it.
    delete made;
    CDlgParticleMeteor orphan(nullptr, f, nullptr);
    EXPECT_FALSE(orphan.HasWindow());
    orphan.Click(IDC_APPLY);
    EXPECT_TRUE(f->values.empty());
    EXPECT_TRUE(f->ShowPropertyDialog(10, 20, &hostWindow));
}

}  // namespace

namespace {

TEST_F(MeteorDialogTest, KeyframeButtonsMakeOneEditorEachOverTheirTracks) {
    Meteor* f = Local<CParticleMeteorFactory>();
    auto dlg = Open(f);
    // Editors are made on the first click of their button; until then the slot is null.
    EXPECT_EQ(dlg->GetKeyframeEditor(0), nullptr);
    // The editor opens at the mouse position, so the cursor has to be placed before the click for
    // the 40 and 30 below to hold.
    SetCursorPos(40, 30);
    dlg->Click(1101);
    CDialogWindow* color = dlg->GetKeyframeEditor(0);
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(color->GetTitle(), "Color Keyframe");
    EXPECT_TRUE(color->IsShown());
    ZorRect r = {0, 0, 0, 0};
    color->GetWindowRect(&r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    color->ShowWindow(SW_HIDE);
    // The cursor moves away before the second click. The hidden editor is shown again, not made
    // anew, and its left edge stays at 40 where a fresh placement would give 0.
    SetCursorPos(0, 0);
    dlg->Click(1101);
    EXPECT_EQ(dlg->GetKeyframeEditor(0), color);
    EXPECT_TRUE(color->IsShown());
    color->GetWindowRect(&r);
    EXPECT_EQ(r.left, 40);
    dlg->Click(1102);
    ASSERT_NE(dlg->GetKeyframeEditor(1), nullptr);
    EXPECT_STREQ(dlg->GetKeyframeEditor(1)->GetTitle(), "Size Keyframe");
}

}  // namespace

namespace {

// Through the loaded module: the host's ShowPropertyDialog makes the kinds'
// dialogs, whose first load exchange repaints the host window.
TEST_F(MeteorDialogTest, TheLoadedModuleShowsEachParticleKindsDialog) {
    // Each type name also serves as the factory's name, which keeps the names distinct under the
    // one emitter.
    for (const char* type : {"Meteor", "Spiral", "Ball", "Spring", "Star", "Lightning", "Ripple", "Bubble", "Mask", "Rectangle"}) {
        IParticleFactory2* f = CreateAttachedFactory(emitter, type, type);
        ASSERT_NE(f, nullptr) << type;
        int before = hostWindow.invalidations;  // the fixture's window outlives the factories
        EXPECT_TRUE(Client(f)->ShowPropertyDialog(10, 20, &hostWindow)) << type;
        // The counter runs on through the loop, so the difference is compared. The ball's dialog
        // does not repaint on opening and gives 0, the other nine give 1.
        EXPECT_EQ(hostWindow.invalidations - before, std::string(type) == "Ball" ? 0 : 1) << type;
        EXPECT_EQ(CapturedMessages().size(), 0u) << type;
    }
}

}  // namespace
