/*
 * Checks the lightning and ripple property dialogs against recording factories. Typed text,
 * trackbar drags, check boxes and chosen files go in; factory fields, recorded values and list
 * lines are read back. A save sends the whole table of rows, so a single drag or Apply also
 * delivers edits that were still waiting in other controls. The two dialogs differ in how far the
 * maximum count travels, and lightning keeps two image lists, each with buttons of its own.
 */
#include <memory>

#include "DlgParticleLightning.h"
#include "DlgParticleRipple.h"
#include "dialogs/ParticleDialogFixture.h"
#include "special/ParticleLightning.h"
#include "special/ParticleRipple.h"

namespace {

using Lightning = Recording<CParticleLightningFactory>;
using Ripple = Recording<CParticleRippleFactory>;

class LightningRippleDialogTest : public ParticleDialogFixture {};

TEST_F(LightningRippleDialogTest, LightningTrackbarAppliesEveryRowAndCountsAreTruncated) {
    Lightning* f = Local<CParticleLightningFactory>();
    f->m_FixedDest = 0;
    CDlgParticleLightning dlg(&hostWindow, f, nullptr);
    EXPECT_STREQ(dlg.GetTitle(), "ParticleLightning Setting");
    // These three rows are sent as ints, cut toward zero: 6.7 becomes 6, 3.99 becomes 3, and -0.5
    // becomes 0, where rounding down would give -1.
    dlg.TypeText(1042, "6.7");  // "Detail Levels  "
    dlg.TypeText(1058, "3.99");  // "Shinning Times "
    dlg.TypeText(1066, "-0.5");  // "Max Last Time Duration "
    dlg.Click(1224);                // "Fix Destination": waits
    EXPECT_EQ(f->m_FixedDest, 0);
    // Up to here neither opening, typing nor the check box has sent anything, so the counts below
    // belong to the drag alone.
    EXPECT_TRUE(f->values.empty());
    dlg.DragTrackbar(1022, 400);    // "Branch Variation" 0 .. 100
    // Position 400 of 1000 on a range of 0 to 100 is 40.
    EXPECT_FLOAT_EQ(f->m_BranchRatioVar, 40.0f);
    EXPECT_EQ(f->Last("DetailLevels")->i, 6);
    EXPECT_EQ(f->Last("ShinningTimes")->i, 3);
    EXPECT_EQ(f->Last("MaxLastTimeDuration")->i, 0);
    EXPECT_EQ(f->m_FixedDest, 1);
    EXPECT_EQ(f->values.size(), 2 * 34u);  // the drag and its end each apply every row
    // The first and the last name pin both ends of the table without listing all 34 rows.
    EXPECT_EQ(f->values.front().name, "Life");
    EXPECT_EQ(f->values.back().name, "MaxLastTimeDurationVar");
}

TEST_F(LightningRippleDialogTest, LightningGlowListHasItsOwnLoadAndRemove) {
    for (const WCHAR* p : {u"bolt.png", u"glow.png"}) ServeImage(p, 2, 2, 0xFFFFFFFFu);
    Lightning* f = Local<CParticleLightningFactory>();
    CDlgParticleLightning dlg(&hostWindow, f, nullptr);
    // The glow image is loaded before the main one, so the order of the recorded commands shows
    // which button sent which.
    chosen = "/fx/glow.png";
    dlg.Click(1033);
    chosen = "/fx/bolt.png";
    dlg.Click(1027);
    EXPECT_EQ(f->commands, (std::vector<std::string>{"AddImageGlowWExt", "AddImageWExt"}));
    EXPECT_EQ(dlg.GetDlgItem(1057)->items, std::vector<std::string>{"glow.png (NULL)"});
    EXPECT_EQ(dlg.GetDlgItem(1021)->items, std::vector<std::string>{"bolt.png (NULL)"});
    dlg.SelectListItem(1057, 0);
    // Both lists have a row 0 at this point. That "bolt.png" survives shows the button removes
    // from the glow list only.
    dlg.Click(1054);
    EXPECT_EQ(f->commands.back(), "RemoveGlowImage");
    EXPECT_EQ(f->commandInts.back(), 0);
    EXPECT_TRUE(dlg.GetDlgItem(1057)->items.empty());
    EXPECT_EQ(dlg.GetDlgItem(1021)->items, std::vector<std::string>{"bolt.png (NULL)"});
    dlg.Click(1025);  // "Add": nothing
    // Three commands in all: two loads and one removal.
    EXPECT_EQ(f->commands.size(), 3u);
}

TEST_F(LightningRippleDialogTest, MaxCountReachesTheBaseInLightningButNotInRipple) {
    Lightning* bolt = Local<CParticleLightningFactory>("Bolt");
    Ripple* ripple = Local<CParticleRippleFactory>("Ripple");
    // The casts give both list elements the same pointer type, which a braced list in a range for
    // needs in order to deduce one.
    for (CParticleFactory* f : {static_cast<CParticleFactory*>(bolt), static_cast<CParticleFactory*>(ripple)}) {
        // Both counts start equal, so the difference at the end comes from Apply: lightning writes
        // the 5 to both fields, ripple leaves m_ParticleMaxCountSet at 20.
        f->m_ParticleMaxCount = 20;
        f->m_ParticleMaxCountSet = 20;
    }
    CDlgParticleLightning boltDlg(&hostWindow, bolt, nullptr);
    CDlgParticleRipple rippleDlg(&hostWindow, ripple, nullptr);
    boltDlg.TypeText(1038, "5");
    rippleDlg.TypeText(1038, "5");
    boltDlg.Click(IDC_APPLY);
    rippleDlg.Click(IDC_APPLY);
    EXPECT_EQ(bolt->m_ParticleMaxCount, 5);
    EXPECT_EQ(bolt->m_ParticleMaxCountSet, 5);
    EXPECT_EQ(ripple->m_ParticleMaxCount, 5);
    EXPECT_EQ(ripple->m_ParticleMaxCountSet, 20);
}

TEST_F(LightningRippleDialogTest, RippleShowsAndSendsItsWaveSettings) {
    Ripple* f = Local<CParticleRippleFactory>();
    f->m_Radius = 0.05f;
    f->m_PhaseSpeed = 250;
    auto dlg = std::make_unique<CDlgParticleRipple>(&hostWindow, f, nullptr);
    EXPECT_STREQ(dlg->GetTitle(), "ParticleRipple Setting");
    EXPECT_EQ(dlg->GetDlgItemText(1117), "0.05");
    // With 1000 steps per trackbar, 0.05 / 0.1 * 1000 gives 500; on the second one a step is worth
    // 1, so 250 stays 250.
    EXPECT_EQ(dlg->GetDlgItem(1168)->pos, 500);   // 0 .. 0.1
    EXPECT_EQ(dlg->GetDlgItem(1179)->pos, 250);   // 0 .. 1000
    EXPECT_EQ(hostWindow.invalidations, 1);
    dlg->TypeText(1173, "12.5");
    dlg->Click(IDC_OK);
    EXPECT_FLOAT_EQ(f->m_Amplitude, 12.5f);
    // Only the amplitude was typed, yet every row goes out, and just once: opening has sent none
    // of them.
    EXPECT_EQ(f->Names(), (std::vector<std::string>{"Life", "LifeVariation", "EmitInterval", "Radius", "WaveLength",
                                                    "Amplitude", "Phase", "RadiusSpeed", "WaveLengthSpeed",
                                                    "AmplitudeSpeed", "PhaseSpeed"}));
    EXPECT_FALSE(dlg->IsShown());
    // One repaint came from opening, the second from the save behind IDC_OK.
    EXPECT_EQ(hostWindow.invalidations, 2);
    std::unique_ptr<CDialog> made(f->CreatePropertyDialog(&hostWindow));
    EXPECT_NE(dynamic_cast<CDlgParticleRipple*>(made.get()), nullptr);
    std::unique_ptr<CDialog> bolt(Local<CParticleLightningFactory>("Bolt")->CreatePropertyDialog(&hostWindow));
    EXPECT_NE(dynamic_cast<CDlgParticleLightning*>(bolt.get()), nullptr);
}

}  // namespace
