/*
 * Checks the mask and rectangle property dialogs, which show their images as paths in static text.
 * A Load button sends the bare file name to the factory as a command, and the static is then
 * refreshed with the name. Table rows, radio choices and the mask's check box wait for Apply. The
 * rectangle's Is3D box sends nothing itself and only sets the mode of the next Load.
 */
#include <memory>

#include "DlgParticleMask.h"
#include "DlgParticleRectangle.h"
#include "dialogs/ParticleDialogFixture.h"
#include "special/ParticleMask.h"
#include "special/ParticleRectangle.h"

namespace {

using MaskF = Recording<CParticleMaskFactory>;
using RectangleF = Recording<CParticleRectangleFactory>;

class MaskRectangleDialogTest : public ParticleDialogFixture {};

TEST_F(MaskRectangleDialogTest, MaskStaticsShowTheFactorysPathsAndLoadSendsNarrowNames) {
    ServeImage(u"colour.png", 4, 4, 0xFFFF0000u);
    ServeImage(u"mask.png", 4, 4, 0xFFFFFFFFu);
    MaskF* f = Local<CParticleMaskFactory>();
    CDlgParticleMask dlg(&hostWindow, f, nullptr);
    EXPECT_STREQ(dlg.GetTitle(), "ParticleMask Setting");
    EXPECT_EQ(dlg.GetDlgItemText(1120), "(None)");
    EXPECT_EQ(dlg.GetDlgItemText(1121), "(None)");
    // The folder is dropped before sending, which is why the images are served under bare names.
    // The path is read at the click, so it has to be changed between the two Loads.
    chosen = "/masks/colour.png";
    dlg.Click(1027);
    chosen = "/masks/mask.png";
    dlg.Click(1029);
    EXPECT_EQ(f->commands, (std::vector<std::string>{"SetColorImage", "SetMaskImage"}));
    EXPECT_EQ(f->commandTexts, (std::vector<std::string>{"colour.png", "mask.png"}));
    EXPECT_EQ(dlg.GetDlgItemText(1120), "colour.png");
    EXPECT_EQ(dlg.GetDlgItemText(1121), "mask.png");
}

TEST_F(MaskRectangleDialogTest, LongImagePathsShowWholeCharactersWithinTheStaticsByteLimit) {
    // "/" and 100 euro signs of 3 bytes each: byte 260 ends inside the 87th sign.
    WString path = u"/";
    for (int k = 0; k < 100; ++k) path += u'\u20AC';
    path += u".png";
    ServeImage(path.c_str(), 4, 4, 0xFFFF0000u);
    MaskF* f = Local<CParticleMaskFactory>();
    ASSERT_TRUE(f->SetData("SetColorImageW", &path[0]));
    // The factory must hold the whole path first; only then does a shortened text prove that the
    // cut is made by the dialog.
    ASSERT_EQ(f->ColorImagePath(), path);
    CDlgParticleMask dlg(&hostWindow, f, nullptr);
    // The slash and 86 whole signs take 1 + 86 * 3 = 259 bytes. The 87th would need bytes 260 to
    // 262 and go past the limit of 260, so it is left out entirely.
    EXPECT_EQ(dlg.GetDlgItemText(1120), WideToUtf8String(path.c_str()).substr(0, 1 + 86 * 3));
}

TEST_F(MaskRectangleDialogTest, MaxCountReachesTheWorkingValueOnlyAndMembersGoOutInTableOrder) {
    MaskF* f = Local<CParticleMaskFactory>();
    // Both counts start at 10, so a save that also wrote the second one would show up there as 3.
    f->m_ParticleMaxCount = 10;
    f->m_ParticleMaxCountSet = 10;
    f->m_GetColorFromEmitter = 0;
    CDlgParticleMask dlg(&hostWindow, f, nullptr);
    dlg.TypeText(1038, "3");
    dlg.Click(1075);  // "Get color from emitter": waits for Apply
    EXPECT_EQ(f->m_GetColorFromEmitter, 0);
    dlg.TypeText(1045, "40");
    dlg.Click(IDC_APPLY);
    EXPECT_EQ(f->m_ParticleMaxCount, 3);
    EXPECT_EQ(f->m_ParticleMaxCountSet, 10);
    EXPECT_EQ(f->m_GetColorFromEmitter, 1);
    EXPECT_FLOAT_EQ(f->m_FadeTime, 40.0f);
    // The count and the check box have changed the factory as well, but they are not sent as named
    // values and so are missing from this list.
    EXPECT_EQ(f->Names(), (std::vector<std::string>{"Size", "SizeVariation", "Angle", "AngleVariation", "Life",
                                                    "LifeVariation", "EmitInterval", "FadeTime",
                                                    "FadeTimeVariation", "RadianSpeed", "RadianSpeedVar"}));
}

TEST_F(MaskRectangleDialogTest, RectangleStretchModeStartsClearAndIsKeptUntilClicked) {
    RectangleF* f = Local<CParticleRectangleFactory>();
    f->m_FullFrameStrechMode = 1;
    CDlgParticleRectangle dlg(&hostWindow, f, nullptr);
    // Mode 1 is stored, yet no button is checked. A clear group means keep what the factory has,
    // so the Apply below sends 1 again; 1135 then stands for 2.
    for (int id : {1133, 1134, 1135}) EXPECT_EQ(dlg.GetDlgItem(id)->checked, 0) << id;
    dlg.Click(IDC_APPLY);
    EXPECT_EQ(f->Last("FullFrameStrechMode")->i, 1);
    dlg.Click(1135);
    dlg.Click(IDC_APPLY);
    EXPECT_EQ(f->Last("FullFrameStrechMode")->i, 2);
    EXPECT_EQ(f->m_FullFrameStrechMode, 2);
}

TEST_F(MaskRectangleDialogTest, RectangleLoadTakesItsImageModeFromIs3D) {
    ServeImage(u"quad.png", 4, 4, 0xFF00FF00u);
    RectangleF* f = Local<CParticleRectangleFactory>();
    CDlgParticleRectangle dlg(&hostWindow, f, nullptr);
    chosen = "/quads/quad.png";
    dlg.Click(1027);
    // The count is taken after the first Load, so only the click on the check box lies between the
    // two readings.
    size_t sent = f->values.size();
    dlg.Click(1143);  // "Is3D": never sent by itself
    EXPECT_EQ(f->values.size(), sent);
    // The same file is loaded twice, so the mode is what separates the two commands: 0 with the
    // box clear, 1 once it is checked.
    dlg.Click(1027);
    EXPECT_EQ(f->commands, (std::vector<std::string>{"SetColorImageWExt", "SetColorImageWExt"}));
    EXPECT_EQ(f->commandModes, (std::vector<i32>{0, 1}));
    EXPECT_EQ(f->commandTexts.back(), "quad.png");
    EXPECT_EQ(dlg.GetDlgItemText(1120), "quad.png");
}

TEST_F(MaskRectangleDialogTest, FactoriesMakeTheirDialogsAndKeyframeButtonsEditTheTracks) {
    MaskF* mask = Local<CParticleMaskFactory>("Mask");
    RectangleF* rect = Local<CParticleRectangleFactory>("Rect");
    std::unique_ptr<CDialog> m(mask->CreatePropertyDialog(&hostWindow));
    std::unique_ptr<CDialog> r(rect->CreatePropertyDialog(&hostWindow));
    auto* maskDlg = dynamic_cast<CDlgParticleMask*>(m.get());
    auto* rectDlg = dynamic_cast<CDlgParticleRectangle*>(r.get());
    // These two stop the test on a wrong class, since everything below uses the cast pointers
    // directly.
    ASSERT_NE(maskDlg, nullptr);
    ASSERT_NE(rectDlg, nullptr);
    rectDlg->Click(1097);
    ASSERT_NE(rectDlg->GetKeyframeEditor(1), nullptr);
    EXPECT_STREQ(rectDlg->GetKeyframeEditor(1)->GetTitle(), "Position Keyframe");
    maskDlg->Click(1108);
    // Slot numbers belong to each dialog: slot 1 is the angle editor here but the position editor
    // in the rectangle's dialog.
    ASSERT_NE(maskDlg->GetKeyframeEditor(1), nullptr);
    EXPECT_STREQ(maskDlg->GetKeyframeEditor(1)->GetTitle(), "Angle Keyframe");
}

}  // namespace
