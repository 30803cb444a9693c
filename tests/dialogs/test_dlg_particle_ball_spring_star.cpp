/*
 * Drives the ball, spring and star property dialogs with simulated clicks, typed text and list
 * double clicks, and checks what reaches the recording wrappers around their factories. Each test
 * makes its factories with Local and sets their members or images before it creates the dialog,
 * because the opening exchange reads them. It then compares three things: the factory's fields,
 * the recorded values and commands, and the state of the controls. The path a file picker returns
 * is taken from the fixture's chosen, so it has to be set before the click that opens the picker.
 */
#include <memory>

#include "DlgParticleBall.h"
#include "DlgParticleSpring.h"
#include "DlgParticleStar.h"
#include "dialogs/ParticleDialogFixture.h"
#include "sprite/ParticleBall.h"
#include "sprite/ParticleSpring.h"
#include "sprite/ParticleStar.h"

namespace {

using BallF = Recording<CParticleBallFactory>;
using SpringF = Recording<CParticleSpringFactory>;
using StarF = Recording<CParticleStarFactory>;

class BallSpringStarDialogTest : public ParticleDialogFixture {};

TEST_F(BallSpringStarDialogTest, BallChecksWaitForApplyWhileTheSpringsApplyAtOnce) {
    BallF* ball = Local<CParticleBallFactory>("Ball");
    SpringF* spring = Local<CParticleSpringFactory>("Spring");
    // Both flags start at 0, so the same click on 1067 can be told apart: the spring's flag is 1
    // straight away, the ball's stays 0 until IDC_APPLY.
    ball->m_AdditiveAlpha = 0;
    spring->m_AdditiveAlpha = 0;
    CDlgParticleBall ballDlg(&hostWindow, ball, nullptr);
    EXPECT_EQ(hostWindow.invalidations, 0);  // the ball repaints after saving only
    // Both dialogs share one host window and one counter. The 1 belongs to the spring alone, which
    // holds only while the ball dialog is opened first and checked before this line.
    CDlgParticleSpring springDlg(&hostWindow, spring, nullptr);
    EXPECT_EQ(hostWindow.invalidations, 1);
    EXPECT_STREQ(springDlg.GetTitle(), "");
    ballDlg.Click(1067);
    springDlg.Click(1067);
    EXPECT_EQ(ball->m_AdditiveAlpha, 0);
    EXPECT_EQ(spring->m_AdditiveAlpha, 1);
    ballDlg.Click(IDC_APPLY);
    EXPECT_EQ(ball->m_AdditiveAlpha, 1);
}

TEST_F(BallSpringStarDialogTest, BallEdgeTypeOutOfRangeChecksNothingAndIsSentBackUnchanged) {
    BallF* f = Local<CParticleBallFactory>();
    f->m_EdgeType = 2;
    CDlgParticleBall dlg(&hostWindow, f, nullptr);
    EXPECT_EQ(dlg.GetDlgItem(1149)->checked, 0);
    EXPECT_EQ(dlg.GetDlgItem(1150)->checked, 0);
    ASSERT_NE(f->Last("EdgeType"), nullptr);  // the load exchange sends it too
    EXPECT_EQ(f->Last("EdgeType")->i, 2);
    // With neither button checked the save has no new choice to take, so the stored 2 goes out
    // again instead of turning into 0.
    dlg.Click(IDC_APPLY);
    EXPECT_EQ(f->Last("EdgeType")->i, 2);
    dlg.Click(1150);  // takes effect at the next Apply
    EXPECT_EQ(f->Last("EdgeType")->i, 2);
    dlg.Click(IDC_APPLY);
    EXPECT_EQ(f->Last("EdgeType")->i, 1);
}

TEST_F(BallSpringStarDialogTest, StarStretchModeOutOfRangeOpensOnCropAndThenSendsTwo) {
    StarF* f = Local<CParticleStarFactory>();
    f->m_FullFrameStrechMode = 5;
    CDlgParticleStar dlg(&hostWindow, f, nullptr);
    // The opening exchange sends the stored 5 before the fallback counts, although button 1135 is
    // already checked when the constructor returns.
    EXPECT_EQ(f->Last("FullFrameStrechMode")->i, 5);
    EXPECT_EQ(dlg.GetDlgItem(1133)->checked, 0);
    EXPECT_EQ(dlg.GetDlgItem(1135)->checked, 1);
    // A second load exchange is enough to replace the 5: the checked 1135 now counts as mode 2,
    // with no click and no Apply in between.
    dlg.UpdateData(false);
    EXPECT_EQ(f->Last("FullFrameStrechMode")->i, 2);
    dlg.Click(1133);
    dlg.Click(IDC_OK);
    EXPECT_EQ(f->m_FullFrameStrechMode, 0);
}

TEST_F(BallSpringStarDialogTest, StarDoubleClickReplacesTheChosenImageAndMovesItLast) {
    const WCHAR* names[] = {u"1.png", u"2.png", u"3.png", u"4.png", u"5.png", u"6.png"};
    // All six names are served, not only the five added below, because the double click brings in
    // the sixth.
    for (const WCHAR* p : names) ServeImage(p, 2, 2, 0xFFFFFFFFu);
    StarF* f = Local<CParticleStarFactory>();
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(f->AddImage(names[k], nullptr, 0));
    CDlgParticleStar dlg(&hostWindow, f, nullptr);
    chosen = "/stars/6.png";
    // Rows count from 0, so row 2 is "3.png". The new image is appended after the old one is
    // removed, which gives 1, 2, 4, 5, 6 and not 1, 2, 6, 4, 5. The last recorded int is the
    // removed row.
    dlg.DoubleClickListItem(1021, 2);
    const std::vector<std::string> lines = {"1.png (NULL)", "2.png (NULL)", "4.png (NULL)", "5.png (NULL)",
                                            "6.png (NULL)"};
    EXPECT_EQ(dlg.GetDlgItem(1021)->items, lines);
    EXPECT_EQ(f->commandInts.back(), 2);
}

TEST_F(BallSpringStarDialogTest, BallAddSendsNarrowTextAndStarAddTheWideRecord) {
    // The images are served under bare names because both dialogs drop the folder: "/img/ball.png"
    // is sent as "ball.png".
    for (const WCHAR* p : {u"ball.png", u"star.png"}) ServeImage(p, 2, 2, 0xFFFFFFFFu);
    BallF* ball = Local<CParticleBallFactory>("Ball");
    StarF* star = Local<CParticleStarFactory>("Star");
    CDlgParticleBall ballDlg(&hostWindow, ball, nullptr);
    CDlgParticleStar starDlg(&hostWindow, star, nullptr);
    chosen = "/img/ball.png";
    ballDlg.Click(1025);
    chosen = "/img/star.png";
    starDlg.Click(1025);
    // The recorder shows both texts as narrow strings, so the command name is what tells the two
    // routes apart.
    EXPECT_EQ(ball->commands, std::vector<std::string>{"AddImage"});
    EXPECT_EQ(ball->commandTexts.back(), "ball.png");
    EXPECT_EQ(star->commands, std::vector<std::string>{"AddImageWExt"});
    EXPECT_EQ(star->commandTexts.back(), "star.png");
    EXPECT_EQ(ballDlg.GetDlgItem(1021)->items, std::vector<std::string>{"ball.png (NULL)"});
    EXPECT_EQ(starDlg.GetDlgItem(1021)->items, std::vector<std::string>{"star.png (NULL)"});
}

TEST_F(BallSpringStarDialogTest, FactoriesMakeTheirDialogsAndAngleKeyframesOpenTheirEditors) {
    BallF* ball = Local<CParticleBallFactory>("Ball");
    SpringF* spring = Local<CParticleSpringFactory>("Spring");
    StarF* star = Local<CParticleStarFactory>("Star");
    std::unique_ptr<CDialog> b(ball->CreatePropertyDialog(&hostWindow));
    std::unique_ptr<CDialog> s(spring->CreatePropertyDialog(&hostWindow));
    std::unique_ptr<CDialog> t(star->CreatePropertyDialog(&hostWindow));
    ASSERT_NE(dynamic_cast<CDlgParticleBall*>(b.get()), nullptr);
    ASSERT_NE(dynamic_cast<CDlgParticleSpring*>(s.get()), nullptr);
    auto* starDlg = dynamic_cast<CDlgParticleStar*>(t.get());
    ASSERT_NE(starDlg, nullptr);
    static_cast<CDlgParticleBall*>(b.get())->Click(1108);
    // A slot stays null until its button has been clicked, hence the check before the title is
    // read. Slots are numbered per dialog: the ball's angle editor is 0, the star's position
    // editor is 3.
    ASSERT_NE(static_cast<CDlgParticleBall*>(b.get())->GetKeyframeEditor(0), nullptr);
    EXPECT_STREQ(static_cast<CDlgParticleBall*>(b.get())->GetKeyframeEditor(0)->GetTitle(), "Angle Keyframe");
    starDlg->Click(1104);
    ASSERT_NE(starDlg->GetKeyframeEditor(3), nullptr);
    EXPECT_STREQ(starDlg->GetKeyframeEditor(3)->GetTitle(), "Position Keyframe");
    // Star "FadeTime" goes out as a float; the factory keeps whole milliseconds.
    starDlg->TypeText(1045, "250.7");
    starDlg->Click(IDC_APPLY);
    EXPECT_EQ(star->m_FadeTime, 250);
}

}  // namespace
