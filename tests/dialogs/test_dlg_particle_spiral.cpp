/*
 * Drives a spiral particle dialog over a recording factory and checks what reaches the factory and
 * what the controls show. A test fills the factory's members first and opens the dialog
 * afterwards, because opening loads the controls from them. It then types, clicks, drags or picks
 * list lines by control id and compares the recorded values and commands with members, lines and
 * trackbar positions. A change made straight on the factory shows only after the dialog is loaded
 * again.
 */
#include <memory>

#include "DlgParticleSpiral.h"
#include "dialogs/ParticleDialogFixture.h"
#include "sprite/ParticleSpiral.h"

namespace {

using Spiral = Recording<CParticleSpiralFactory>;

class SpiralDialogTest : public ParticleDialogFixture {
protected:
    // The caller owns the dialog. f is only borrowed and has to outlive it.
    std::unique_ptr<CDlgParticleSpiral> Open(Spiral* f) {
        return std::make_unique<CDlgParticleSpiral>(&hostWindow, f, nullptr);
    }
};

// -7.9 must arrive as -7: rounding down or to the nearest would give -8. 7.9 rules out rounding to
// the nearest as well, and 128 goes out unchanged.
TEST_F(SpiralDialogTest, ColorAdjustValueIsSentTruncatedTowardZero) {
    Spiral* f = Local<CParticleSpiralFactory>();
    auto dlg = Open(f);
    EXPECT_STREQ(dlg->GetTitle(), "ParticleSpiral Setting");
    const struct {
        const char* typed;
        i32 sent;
    } cases[] = {{"7.9", 7}, {"-7.9", -7}, {"128", 128}};
    for (const auto& c : cases) {
        dlg->TypeText(1080, c.typed);
        dlg->Click(IDC_APPLY);
        EXPECT_EQ(f->Last("AdjustColorValue")->i, c.sent) << c.typed;
        EXPECT_EQ(f->m_AdjustColorValue, c.sent) << c.typed;
    }
}

TEST_F(SpiralDialogTest, FixedRangesPlaceTheirTrackbars) {
    Spiral* f = Local<CParticleSpiralFactory>();
    f->m_RadianSpeed = 2.5f;
    f->m_AdjustColorValue = -64;
    f->m_FadeInEnd = 0.3f;
    auto dlg = Open(f);
    // A position is (value - low) / (high - low) * 1000: 2.5 gives 7.5 / 10, so 750, and -64 gives
    // 64 / 256, so 250.
    EXPECT_EQ(dlg->GetDlgItem(1014)->pos, 750);  // -5 .. 5
    EXPECT_EQ(dlg->GetDlgItem(1121)->pos, 250);  // -128 .. 128
    EXPECT_EQ(dlg->GetDlgItem(1148)->pos, 300);  // 0 .. 1
    dlg->DragTrackbar(1014, 1000);
    EXPECT_EQ(dlg->GetDlgItemText(1065), "5");
    EXPECT_FLOAT_EQ(f->Last("RadianSpeed")->f, 5.0f);
}

TEST_F(SpiralDialogTest, CheckBoxesWithoutAnImmediateEntryWaitForTheNextApply) {
    Spiral* f = Local<CParticleSpiralFactory>();
    f->m_GetImageFromEmitter = 0;
    f->m_RadianSpeedRandomInverse = 0;
    auto dlg = Open(f);
    dlg->Click(1222);  // "BackFromEmitter"
    // The click on 1222 sends nothing by itself. The click on 1068 applies the whole dialog, so
    // the waiting box goes out with it.
    EXPECT_EQ(f->m_GetImageFromEmitter, 0);
    EXPECT_TRUE(f->values.empty());
    dlg->Click(1068);  // "Reverse", immediate
    EXPECT_EQ(f->m_RadianSpeedRandomInverse, 1);
    EXPECT_EQ(f->m_GetImageFromEmitter, 1);
    EXPECT_FALSE(f->values.empty());
}

TEST_F(SpiralDialogTest, ImageListLinesExtentAndDoubleClickReplacement) {
    for (const WCHAR* p : {u"a.png", u"b.png", u"c.png"}) ServeImage(p, 2, 2, 0xFFFF0000u);
    Spiral* f = Local<CParticleSpiralFactory>();
    ASSERT_TRUE(f->AddImage(u"a.png", nullptr, 0));
    ASSERT_TRUE(f->AddImage(u"b.png", u"c.png", 0));
    auto dlg = Open(f);
    const std::vector<std::string> lines = {"a.png (NULL)", "b.png (c.png)"};
    EXPECT_EQ(dlg->GetDlgItem(1021)->items, lines);
    EXPECT_GT(dlg->GetDlgItem(1021)->horizontalExtent, 0);

    dlg->SelectListItem(1021, 0);
    dlg->DoubleClickListItem(1021, 0);  // cancelled
    EXPECT_TRUE(f->commands.empty());
    chosen = "/pics/c.png";
    dlg->DoubleClickListItem(1021, 0);
    EXPECT_EQ(f->commands, (std::vector<std::string>{"RemoveImage", "AddImage"}));
    EXPECT_EQ(f->commandInts.back(), 0);
    EXPECT_EQ(f->commandTexts.back(), "c.png");
    EXPECT_EQ(dlg->GetDlgItem(1021)->items, (std::vector<std::string>{"b.png (c.png)", "c.png (NULL)"}));

    chosen = "/pics/a.png";
    dlg->Click(1025);  // "Add": AddImageWExt with the name without folder
    EXPECT_EQ(f->commands.back(), "AddImageWExt");
    EXPECT_EQ(f->commandTexts.back(), "a.png");
    EXPECT_EQ(dlg->GetDlgItem(1021)->items.size(), 3u);
}

// The extent is the widest line's width in characters, whatever the bytes
// of their narrow text: "\u00e4\u00f6.png (NULL)" is 13 characters in 15 bytes.
TEST_F(SpiralDialogTest, ListExtentMeasuresCharactersNotBytes) {
    ServeImage(u"\u00e4\u00f6.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"ab.png", 2, 2, 0xFFFF0000u);
    Spiral* f = Local<CParticleSpiralFactory>();
    ASSERT_TRUE(f->AddImage(u"\u00e4\u00f6.png", nullptr, 0));
    auto dlg = Open(f);
    ASSERT_EQ(dlg->GetDlgItem(1021)->items, (std::vector<std::string>{"\u00e4\u00f6.png (NULL)"}));
    // The 13 characters get one character width more, hence 14. Counting bytes would give 16.
    EXPECT_EQ(dlg->GetDlgItem(1021)->horizontalExtent, 14 * kDialogCharWidth);
    // An ASCII line of the same length reaches the same extent.
    i32 first = 0;
    // This remove goes past the dialog, so the list keeps its old line until UpdateData(false)
    // loads it again.
    f->SetData("RemoveImage", &first);
    ASSERT_TRUE(f->AddImage(u"ab.png", nullptr, 0));
    dlg->UpdateData(false);
    EXPECT_EQ(dlg->GetDlgItem(1021)->horizontalExtent, 14 * kDialogCharWidth);
}

TEST_F(SpiralDialogTest, ARefilledListHasNoSelectionSoASecondRemoveRemovesNothing) {
    for (const WCHAR* p : {u"a.png", u"b.png", u"c.png"}) ServeImage(p, 2, 2, 0xFFFF0000u);
    Spiral* f = Local<CParticleSpiralFactory>();
    for (const WCHAR* p : {u"a.png", u"b.png", u"c.png"}) ASSERT_TRUE(f->AddImage(p, nullptr, 0));
    auto dlg = Open(f);
    dlg->SelectListItem(1021, 1);
    dlg->Click(1026);
    EXPECT_EQ(dlg->GetDlgItem(1021)->items, (std::vector<std::string>{"a.png (NULL)", "c.png (NULL)"}));
    EXPECT_EQ(dlg->GetDlgItem(1021)->selection, -1);
    // The user selected nothing since: -1, and the factory keeps "c.png".
    dlg->Click(1026);
    // The second click still sends a command; its -1 is what leaves both images in place.
    EXPECT_EQ(f->commandInts, (std::vector<i32>{1, -1}));
    EXPECT_EQ(dlg->GetDlgItem(1021)->items.size(), 2u);
}

TEST_F(SpiralDialogTest, OpeningCopiesTheWorkingMaxCountIntoTheBase) {
    Spiral* f = Local<CParticleSpiralFactory>();
    f->m_ParticleMaxCount = 12;
    f->m_ParticleMaxCountSet = 30;
    auto dlg = Open(f);
    EXPECT_EQ(f->m_ParticleMaxCountSet, 12);
    // The temporary unique_ptr owns the dialog and frees it at the end of this statement, so the
    // cast result may be compared here but not kept.
    EXPECT_NE(dynamic_cast<CDlgParticleSpiral*>(std::unique_ptr<CDialog>(f->CreatePropertyDialog(&hostWindow)).get()),
              nullptr);
}

}  // namespace
