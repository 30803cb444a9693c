// The bubble's property dialog driven as a user would: typing, ticking,
// choosing files and pressing the buttons, with what reaches the factory.
#include <filesystem>
#include <fstream>
#include <memory>

#include "CDlgKeyframeFloat.h"
#include "CDlgKeyframeFloat4.h"
#include "DlgParticleBubble.h"
#include "dialogs/ParticleDialogFixture.h"
#include "special/ParticleBubble.h"
#include "support/TempFolder.h"

namespace {

using Bubble = Recording<CParticleBubbleFactory>;

class BubbleDialogTest : public ParticleDialogFixture {
protected:
    // Opens the dialog through the factory instead of the constructor, so the callers also cover
    // which class the factory makes. The caller owns the result. EXPECT_NE is used because gtest's
    // ASSERT macros need a function returning void; a wrong class is reported here and comes back
    // as null.
    std::unique_ptr<CDlgParticleBubble> Open(Bubble* f) {
        std::unique_ptr<CDlgParticleBubble> d(dynamic_cast<CDlgParticleBubble*>(f->CreatePropertyDialog(&hostWindow)));
        EXPECT_NE(d, nullptr);
        return d;
    }
};

TEST_F(BubbleDialogTest, OpensWithTheFactorysValuesAndAppliesThemInTableOrder) {
    Bubble* f = Local<CParticleBubbleFactory>();
    // 1234567 has seven digits but lies below 2^24 = 16777216, so a float holds it exactly. A text
    // form of six significant digits would show 1.23457e+06, and the next Apply would then change
    // the value.
    f->m_Life = 1234567;
    f->m_WavePeriod = 400;
    f->m_Asymmetric = 30;
    f->m_AnimationDuration = 900;
    auto dlg = Open(f);
    EXPECT_EQ(dlg->GetTemplateId(), 101);
    EXPECT_STREQ(dlg->GetTitle(), "");
    EXPECT_EQ(dlg->GetDlgItemText(1056), "1234567");
    EXPECT_EQ(dlg->GetDlgItemText(1049), "400");
    EXPECT_EQ(dlg->GetDlgItemText(1132), "900");
    // The trackbar has 1000 steps over its range, so 30 out of 100 gives 30 / 100 * 1000 = 300.
    EXPECT_EQ(dlg->GetDlgItem(1033)->pos, 300);  // "Asymmetric" 0 to 100
    EXPECT_EQ(dlg->GetDlgItemText(1131), "(None)");
    EXPECT_EQ(dlg->GetDlgItemText(1156), "0");

    f->values.clear();  // the opening exchange sent the radio groups' modes
    dlg->TypeText(1049, "250.7");  // the factory keeps whole milliseconds
    // Blanks around the number and a leading plus sign are accepted; the field ends up as 1500.
    dlg->TypeText(1132, " +1500 ");
    dlg->Click(IDC_APPLY);
    // The two radio groups come first, then the value rows. "AnimationDuration" is absent although
    // its field changes below: it reaches the factory without being recorded as a named value.
    EXPECT_EQ(f->Names(),
              (std::vector<std::string>{"EdgeType", "AnimationTailStillType", "Life", "LifeVariation", "EmitInterval",
                                        "WavePeriod", "WavePeriodVariation", "Speed", "SpeedVariation",
                                        "Acceleration", "AccelerationVariation", "Gravity", "Size", "SizeVariation",
                                        "Asymmetric", "RadianSpeed", "RadianSpeedVar", "Bounce", "BounceR",
                                        "BounceL", "FadeInEnd", "FadeOutStart"}));
    // The record keeps what the dialog sent, 250.7, while the field holds what the factory made of
    // it, 250.
    EXPECT_FLOAT_EQ(f->Last("WavePeriod")->f, 250.7f);
    EXPECT_EQ(f->m_WavePeriod, 250);
    EXPECT_EQ(f->m_AnimationDuration, 1500);
    // An unrelated Apply hands Life back unrounded.
    EXPECT_EQ(f->Last("Life")->f, 1234567.0f);
    EXPECT_EQ(f->m_Life, 1234567);
}

TEST_F(BubbleDialogTest, MaxCountReachesBaseAndWorkingValue) {
    Bubble* f = Local<CParticleBubbleFactory>();
    // The two counts start apart on purpose. With equal values nobody could see that opening alone
    // copies 10 over the 20, before anything is typed or applied.
    f->m_ParticleMaxCount = 10;
    f->m_ParticleMaxCountSet = 20;
    auto dlg = Open(f);
    EXPECT_EQ(f->m_ParticleMaxCountSet, 10);  // the first load exchange copies too
    dlg->TypeText(1038, "3");
    dlg->Click(IDC_APPLY);
    EXPECT_EQ(f->m_ParticleMaxCount, 3);
    EXPECT_EQ(f->m_ParticleMaxCountSet, 3);
}

TEST_F(BubbleDialogTest, TailAndEdgeRadiosShowTheModeAndSendItAtEveryExchange) {
    Bubble* f = Local<CParticleBubbleFactory>();
    f->m_AnimationTailStillType = 1;
    f->m_EdgeType = 1;
    auto dlg = Open(f);
    // Buttons 1151, 1152 and 1153 stand for modes 0, 1 and 2, so mode 1 checks the middle one.
    EXPECT_EQ(dlg->GetDlgItem(1152)->checked, 1);  // "First Frame"
    EXPECT_EQ(dlg->GetDlgItem(1150)->checked, 1);  // "Vertical"
    // A sum of 0 over the three remaining buttons shows that neither group has a second one
    // checked.
    EXPECT_EQ(dlg->GetDlgItem(1151)->checked + dlg->GetDlgItem(1153)->checked + dlg->GetDlgItem(1149)->checked, 0);
    EXPECT_EQ(f->Last("AnimationTailStillType")->i, 1);  // the first load sends it already
    dlg->Click(1153);  // "Black": no entry of its own
    EXPECT_EQ(f->m_AnimationTailStillType, 1);
    dlg->Click(IDC_APPLY);
    EXPECT_EQ(f->Last("AnimationTailStillType")->i, 2);
    EXPECT_EQ(f->m_AnimationTailStillType, 2);
    // The edge group was not touched, yet it goes out with the same Apply and keeps its 1.
    EXPECT_EQ(f->Last("EdgeType")->i, 1);

    Bubble* g = Local<CParticleBubbleFactory>("Other");
    // 7 matches none of the three buttons. None is checked, and each save hands the 7 back until a
    // button is clicked; the click on 1151 below then turns it into 0.
    g->m_AnimationTailStillType = 7;
    auto other = Open(g);
    for (int id : {1151, 1152, 1153}) EXPECT_EQ(other->GetDlgItem(id)->checked, 0) << id;
    other->Click(IDC_APPLY);
    EXPECT_EQ(g->Last("AnimationTailStillType")->i, 7);
    other->Click(1151);
    other->DragTrackbar(1012, 10);  // any trackbar runs the whole save
    EXPECT_EQ(g->Last("AnimationTailStillType")->i, 0);
}

TEST_F(BubbleDialogTest, ImmediateCheckBoxesApplyOnTheirClickTheOthersWait) {
    Bubble* f = Local<CParticleBubbleFactory>();
    // The starting values are set because a click only toggles: the two waiting flags go from 0 to
    // 1, and the loop flag from 1 to 0.
    f->m_InteractiveWithBG = 0;
    f->m_ReflectionBack = 0;
    f->m_AnimationLoop = 1;
    auto dlg = Open(f);
    dlg->Click(1142);  // "InteractiveBG"
    dlg->Click(1167);  // "Reflection Back"
    EXPECT_EQ(f->m_InteractiveWithBG, 0);
    EXPECT_EQ(f->m_ReflectionBack, 0);
    dlg->Click(1143);  // "Animation Loop", immediate: the whole save runs
    EXPECT_EQ(f->m_AnimationLoop, 0);
    EXPECT_EQ(f->m_InteractiveWithBG, 1);
    EXPECT_EQ(f->m_ReflectionBack, 1);
}

TEST_F(BubbleDialogTest, AddSendsTheFullPathADoubleClickOnlyTheName) {
    // The image is served under both spellings because Add sends the chosen path as it is, while
    // the double click cuts it down to "a.png".
    ServeImage(u"/pics/a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    Bubble* f = Local<CParticleBubbleFactory>();
    auto dlg = Open(f);
    chosen = "/pics/a.png";
    dlg->Click(1025);
    EXPECT_EQ(f->commands, (std::vector<std::string>{"AddImageWExt"}));
    EXPECT_EQ(f->commandTexts.back(), "/pics/a.png");
    EXPECT_EQ(f->commandModes.back(), 1);
    ASSERT_EQ(dlg->GetDlgItem(1021)->items, (std::vector<std::string>{"/pics/a.png (NULL)"}));
    // A list box scrolls sideways only over its horizontal extent, so filling the list has to set
    // one for long paths to be readable.
    EXPECT_GT(dlg->GetDlgItem(1021)->horizontalExtent, 0);

    dlg->DoubleClickListItem(1021, 0);
    // Replacing is two commands: the row is removed first, then the new name is added. The last
    // recorded int, 0, is the row that was removed.
    EXPECT_EQ(f->commands, (std::vector<std::string>{"AddImageWExt", "RemoveImage", "AddImage"}));
    EXPECT_EQ(f->commandInts.back(), 0);
    EXPECT_EQ(f->commandTexts.back(), "a.png");
    EXPECT_EQ(dlg->GetDlgItem(1021)->items, (std::vector<std::string>{"a.png (NULL)"}));

    // Remove: the refilled list has no selection, so nothing is removed.
    dlg->Click(1026);
    // The command still goes out, with -1 as the row, and the factory leaves its one image alone.
    // A row therefore has to be selected again after each refill before Remove has an effect.
    EXPECT_EQ(f->commandInts.back(), -1);
    EXPECT_EQ(dlg->GetDlgItem(1021)->items.size(), 1u);
    dlg->SelectListItem(1021, 0);
    dlg->Click(1026);
    EXPECT_TRUE(dlg->GetDlgItem(1021)->items.empty());

    // Cancel sends nothing; the "Input Mask" controls do nothing.
    size_t sent = f->commands.size();
    // An empty path is how the fixture plays a cancelled file picker.
    chosen.clear();
    dlg->Click(1025);
    dlg->Click(1165);
    dlg->Click(1166);
    EXPECT_EQ(f->commands.size(), sent);
    EXPECT_TRUE(dlg->GetDlgItem(1164)->items.empty());
}

TEST_F(BubbleDialogTest, LoadSendsTheSequencesNameAndShowsItsFrameCount) {
    TempFolder temp("bubble_dlg_");
    for (const char* name : {"fall_1.png", "fall_2.png", "fall_3.png"}) {
        // The files have to exist because the sequence is looked up in the media folder. Their
        // pixels come from ServeImage under the full path, so one byte per file is enough.
        std::ofstream((temp.Path() / name).string()).put('x');
        ServeImage(Utf8ToWideString((temp.Path() / name).string().c_str()).c_str(), 4, 4, 0xFFFF0000u);
    }
    host.SetMediaFolder(Utf8ToWideString((temp.Path().string() + "/").c_str()).c_str());
    Bubble* f = Local<CParticleBubbleFactory>();
    auto dlg = Open(f);
    // The baseline is taken after opening, since the opening exchange repaints the host by itself.
    int repaints = hostWindow.invalidations;
    // The chosen folder differs from the media folder. Only "fall_1.png" is sent, and the factory
    // finds all three frames from that name in the media folder.
    chosen = "/elsewhere/fall_1.png";
    dlg->Click(1130);
    EXPECT_EQ(f->commands, (std::vector<std::string>{"SetAnimationImage"}));
    EXPECT_EQ(f->commandTexts.back(), "fall_1.png");
    EXPECT_EQ(f->Sequence().Names().size(), 3u);
    EXPECT_EQ(dlg->GetDlgItemText(1131), "fall_1.png");
    EXPECT_EQ(dlg->GetDlgItemText(1156), std::to_string(f->GetImageEntryCount()));
    EXPECT_GT(hostWindow.invalidations, repaints);
}

TEST_F(BubbleDialogTest, KeyframeButtonsOpenTheirEditorsOnTheFactorysTracks) {
    Bubble* f = Local<CParticleBubbleFactory>();
    auto dlg = Open(f);
    // The four buttons fill slots 0 to 3 in this order: color, size, speed, angle. Color needs the
    // four-component editor, the others the single-float one.
    dlg->Click(1101);
    dlg->Click(1102);
    dlg->Click(1103);
    dlg->Click(1108);
    auto* color = dynamic_cast<CDlgKeyframeFloat4*>(dlg->GetKeyframeEditor(0));
    auto* size = dynamic_cast<CDlgKeyframeFloat*>(dlg->GetKeyframeEditor(1));
    auto* speed = dynamic_cast<CDlgKeyframeFloat*>(dlg->GetKeyframeEditor(2));
    auto* angle = dynamic_cast<CDlgKeyframeFloat*>(dlg->GetKeyframeEditor(3));
    ASSERT_TRUE(color && size && speed && angle);
    // The addresses are compared, so the editors work on the factory's own tracks and not on
    // copies. A key edit lands in the factory without an Apply in the property dialog.
    EXPECT_EQ(color->GetTrack(), &f->m_ColorTrack);
    EXPECT_EQ(size->GetTrack(), &f->m_SizeScaleTrack);
    EXPECT_EQ(speed->GetTrack(), &f->m_SpeedScaleTrack);
    EXPECT_EQ(angle->GetTrack(), &f->m_AngleTrack);
    EXPECT_STREQ(speed->GetTitle(), "Speed Keyframe");
    EXPECT_STREQ(angle->GetTitle(), "Angle Keyframe");
    EXPECT_EQ(angle->GetDlgItemText(1088), "Angle");
    // "Angle" runs from -3.14 to 3.14: the middle of its trackbar is 0.
    angle->TypeText(1096, "0.5");
    // 1096 gives the key's place on the track and 1080 its value. The value starts at 1 so that
    // the 0 expected at the end can only come from the drag rewriting the key just added.
    angle->TypeText(1080, "1");
    angle->Click(1025);
    angle->DragTrackbar(1084, 500);
    // The lookup needs a key at exactly 0.5f, which a binary float holds without rounding. The
    // tolerance is for the value: -3.14 + 0.5 * 6.28 may miss 0 by a rounding error.
    EXPECT_NEAR(f->m_AngleTrack.keys.at(0.5f), 0.0f, 1e-6f);
}

TEST_F(BubbleDialogTest, WithoutAHostWindowThereIsNoWindow) {
    Bubble* f = Local<CParticleBubbleFactory>();
    CDlgParticleBubble orphan(nullptr, f, nullptr);
    EXPECT_FALSE(orphan.HasWindow());
    // The click has no window to act on, so no exchange runs and nothing is recorded.
    orphan.Click(IDC_APPLY);
    EXPECT_TRUE(f->values.empty());
    // The same factory can still show a dialog once it is given a host window, and neither attempt
    // has put up a message.
    EXPECT_TRUE(f->ShowPropertyDialog(10, 20, &hostWindow));
    EXPECT_TRUE(CapturedMessages().empty());
}

}  // namespace
