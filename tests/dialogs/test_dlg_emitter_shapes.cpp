/*
 * Drives the sphere, cylinder, mask and back mask dialogs through their control ids and checks the
 * emitter fields that result. Sphere and cylinder saves go through the emitter's named values,
 * while the mask kinds store most settings straight into fields and notify the host once for them.
 * Trackbars have 1000 steps that each dialog maps onto the range of its setting, and typed text
 * may lie outside that range. A drag saves the whole dialog, whereas some check boxes wait for the
 * next save.
 */
#include <string>

#include "CDlgKeyframeFloat2.h"
#include "CDlgKeyframeFloat2Curve.h"
#include "DlgEmitterBackMask.h"
#include "DlgEmitterCylinder.h"
#include "DlgEmitterMask.h"
#include "DlgEmitterSphere.h"
#include "EmitterBackMask.h"
#include "EmitterCylinder.h"
#include "EmitterDialogFixture.h"
#include "EmitterMask.h"
#include "EmitterSphere.h"

TEST_F(EmitterDialogTest, SphereDialogTrackbarsReachTheirOwnSettings) {
    auto* e = NewEmitter<CEmitterSphere>();
    e->m_RenderStyleMode = 0;
    auto* d = Open<CDlgEmitterSphere>(e);
    EXPECT_EQ(d->GetTemplateId(), 122);
    EXPECT_STREQ(d->GetTitle(), "EmitterSphere Setting");
    EXPECT_FALSE(d->GetDlgItem(1107)->enabled);
    // Step 500 of 1000 on 0 .. 180 gives 90, step 250 gives 45, and the full 1000 on the last bar
    // gives 1.0.
    d->DragTrackbar(1008, 500);  // V random range, 0 .. 180
    d->DragTrackbar(1007, 250);  // H random range
    d->DragTrackbar(1128, 1000);
    EXPECT_FLOAT_EQ(e->m_VRandomRange, 90.0f);
    EXPECT_FLOAT_EQ(e->m_HRandomRange, 45.0f);
    EXPECT_FLOAT_EQ(e->m_VCenterRange, 1.0f);
    EXPECT_EQ(e->m_RenderStyleMode, 1);

    // Random centre has no entry; edge-only takes effect at once.
    d->Click(1184);
    EXPECT_EQ(e->m_RandomCenterPos, 0);
    d->TypeText(1119, "5.5");
    d->Click(1106);
    EXPECT_EQ(e->m_RandomCenterPos, 1);
    EXPECT_EQ(e->m_IsEdgeOnly, 0);
    EXPECT_EQ(e->m_VSegment, 5);
    // Three drags make six saves and the edge-only click the seventh; the random centre click adds
    // none.
    EXPECT_EQ(window.invalidations, 7);  // a drag sends two scroll messages, each a whole save
}

TEST_F(EmitterDialogTest, SphereAndCylinderShowTheSegmentSetting) {
    auto* s = NewEmitter<CEmitterSphere>();
    float seg = 4;
    s->SetValue("Segment", &seg);
    // The working count differs from the setting so that a dialog loading the wrong one would show
    // 40, and Apply would then store it.
    s->m_WorkingSegment = 40;
    auto* d = Open<CDlgEmitterSphere>(s);
    EXPECT_EQ(d->GetDlgItemText(1115), "4");
    d->Click(IDC_APPLY);
    EXPECT_EQ(s->m_Segment, 4);

    auto* c = NewEmitter<CEmitterCylinder>();
    c->SetValue("Segment", &seg);
    c->m_WorkingSegment = 40;
    auto* dc = Open<CDlgEmitterCylinder>(c);
    EXPECT_EQ(dc->GetDlgItemText(1115), "4");
}

TEST_F(EmitterDialogTest, CylinderDialogSpaceScopeAndParticlesPerFrame) {
    auto* e = NewEmitter<CEmitterCylinder>();
    auto* d = Open<CDlgEmitterCylinder>(e);
    EXPECT_EQ(d->GetTemplateId(), 123);
    EXPECT_TRUE(d->GetDlgItem(1107)->enabled);
    d->Click(1207);
    d->TypeText(1051, "7.9");
    d->TypeText(1214, "-0.25");
    d->Click(IDC_APPLY);
    EXPECT_EQ(e->m_RandomSpace, 1);
    EXPECT_EQ(e->m_ParticlesPerFrame, 7);
    EXPECT_FLOAT_EQ(e->m_XCenter, -0.25f);
    EXPECT_EQ(d->GetDlgItemText(1214), "-0.25");
    // The trackbar follows the typed 7.9, which is step 79 on 0 .. 100, although the stored count
    // is truncated to 7, which would be step 70.
    EXPECT_EQ(d->GetDlgItem(1007)->pos, 79);
    // The drag reads the trackbars' rotation ranges.
    d->DragTrackbar(1016, 500);
    EXPECT_FLOAT_EQ(e->m_RotateZAngle, 180.0f);
}

TEST_F(EmitterDialogTest, MaskDialogStoresFieldsAndNotifiesOnce) {
    auto* e = NewEmitter<CEmitterMask>();
    e->m_RenderStyleMode = 0;
    auto* d = Open<CDlgEmitterMask>(e);
    EXPECT_EQ(d->GetTemplateId(), 108);
    EXPECT_STREQ(d->GetTitle(), "EmitterMask Setting");
    d->TypeText(1055, "0.75");
    d->TypeText(1048, "45");
    // Typing into the file box is deliberately without effect on the emitter, even when Apply
    // follows.
    d->TypeText(1075, "/elsewhere/typed.png");
    d->Click(IDC_APPLY);
    EXPECT_FLOAT_EQ(e->m_RectangleWidth, 0.75f);
    EXPECT_FLOAT_EQ(e->m_EmitAngleZ, 45.0f);
    EXPECT_TRUE(e->m_MaskFile.empty());  // only the load button changes the file
    EXPECT_EQ(host.NotifyCount(), 6);    // five SetValue calls and one for the direct stores
    EXPECT_EQ(e->m_RenderStyleMode, 1);
    EXPECT_EQ(window.invalidations, 1);
}

TEST_F(EmitterDialogTest, LoadButtonsSendTheFileNameWithoutItsFolder) {
    auto* m = NewEmitter<CEmitterMask>();
    auto* d = Open<CDlgEmitterMask>(m);
    {
        // An empty choice stands for a cancelled file dialog: the question is asked once, and both
        // the field and the box stay empty.
        FileChoice cancel("");
        d->Click(1025);
        EXPECT_EQ(cancel.asked, 1);
        EXPECT_EQ(cancel.request.flags, 0x8800u);
    }
    EXPECT_TRUE(m->m_MaskFile.empty());
    EXPECT_EQ(d->GetDlgItemText(1075), "");
    {
        FileChoice choice("/media/masks/wipe.png");
        d->Click(1025);
    }
    // The file is set by the button itself, without an Apply, and only the last part of the path
    // is kept.
    EXPECT_EQ(m->m_MaskFile, u"wipe.png");
    EXPECT_EQ(d->GetDlgItemText(1075), "wipe.png");

    auto* b = NewEmitter<CEmitterBackMask>();
    auto* db = Open<CDlgEmitterBackMask>(b);
    FileChoice choice("/media/back.jpg");
    db->Click(1026);
    EXPECT_EQ(b->m_BackMaskFile, u"back.jpg");
    EXPECT_EQ(db->GetDlgItemText(1076), "back.jpg");
}

TEST_F(EmitterDialogTest, BackMaskVarisRunsFromTwoDownToZero) {
    auto* e = NewEmitter<CEmitterBackMask>();
    e->m_XVaris = 0.5f;
    auto* d = Open<CDlgEmitterBackMask>(e);
    EXPECT_EQ(d->GetTemplateId(), 124);
    EXPECT_STREQ(d->GetTitle(), "EmitterMask Setting");
    // The scale is reversed, value = 2 - 2 * step / 1000: 0.5 stands at step 750, step 0 means 2.0
    // and step 250 means 1.5.
    EXPECT_EQ(d->GetDlgItem(1224)->pos, 750);
    d->DragTrackbar(1224, 0);
    EXPECT_FLOAT_EQ(e->m_XVaris, 2.0f);
    d->DragTrackbar(1225, 250);
    EXPECT_FLOAT_EQ(e->m_YVaris, 1.5f);
}

TEST_F(EmitterDialogTest, BackMaskNegativeOffsetKeepsItsTypedValue) {
    auto* e = NewEmitter<CEmitterBackMask>();
    auto* d = Open<CDlgEmitterBackMask>(e);
    d->TypeText(1231, "-0.3");
    d->Click(IDC_APPLY);
    EXPECT_FLOAT_EQ(e->m_XOffset, -0.3f);
    // The trackbar cannot show a negative offset and rests at 0. The second Apply proves that the
    // save reads the text box, since reading the bar would turn -0.3 into 0.
    d->Click(IDC_APPLY);
    EXPECT_EQ(d->GetDlgItemText(1231), "-0.3");
    EXPECT_FLOAT_EQ(e->m_XOffset, -0.3f);
    EXPECT_EQ(d->GetDlgItem(1230)->pos, 0);
}

TEST_F(EmitterDialogTest, BackMaskGatherModeAndTruncatedCounts) {
    auto* e = NewEmitter<CEmitterBackMask>();
    e->m_ParticleDisplayMode = 2;
    auto* d = Open<CDlgEmitterBackMask>(e);
    // The box is checked for mode 1 only, so mode 2 shows as unchecked.
    EXPECT_EQ(d->GetDlgItem(1221)->checked, 0);
    d->TypeText(1220, "12.9");
    d->TypeText(1223, "300.5");
    d->Click(1236);
    d->Click(1221);  // no effect until the save
    EXPECT_EQ(e->m_ParticleDisplayMode, 2);
    // This second click unchecks the box again. A save writes 1 for checked and 0 for unchecked,
    // so the earlier 2 becomes 0.
    d->Click(1221);
    d->Click(IDC_APPLY);
    EXPECT_EQ(e->m_ParticleDisplayMode, 0);
    EXPECT_EQ(e->m_MaskLineSegments, 12);
    EXPECT_EQ(e->m_ParticleEnhanceGTime, 300);
    EXPECT_EQ(e->m_MaskHasAlpha, 1);
    // Five named values and one notification for the direct stores; the clicks before the Apply
    // sent nothing.
    EXPECT_EQ(host.NotifyCount(), 6);
    d->Click(1221);
    d->Click(IDC_OK);
    EXPECT_EQ(e->m_ParticleDisplayMode, 1);
}

TEST_F(EmitterDialogTest, MaskAndBackMaskPositionButtonsOpenTheirTracksEditors) {
    auto* m = NewEmitter<CEmitterMask>();
    auto* d = Open<CDlgEmitterMask>(m);
    d->Click(1104);
    auto* curve = dynamic_cast<CDlgKeyframeFloat2Curve*>(d->GetKeyframeEditor(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetTrack(), &m->m_PositionTrack);
    EXPECT_STREQ(curve->GetTitle(), "Position Keyframe Curve");

    auto* b = NewEmitter<CEmitterBackMask>();
    auto* db = Open<CDlgEmitterBackMask>(b);
    // The same button id opens a different editor here: the mask has a curve editor on its
    // position track, the back mask a two-value editor on its path track. A wrong editor type
    // would make the cast return null.
    db->Click(1104);
    auto* two = dynamic_cast<CDlgKeyframeFloat2*>(db->GetKeyframeEditor(0));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetTrack(), &b->m_PathTrack);
    EXPECT_STREQ(two->GetTitle(), "Position Keyframe2");
    EXPECT_TRUE(two->IsShown());
}
