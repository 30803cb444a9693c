// The order in which each emitter dialog's save hands its values to the
// emitter's SetValue. The order matters: "BeginTime" and "Duration" before
// the progress values is what leaves every applied emitter in progress mode,
// and the direct stores of the mask kinds sit between named writes.
#include <string>
#include <vector>

#include "DlgEmitterBackMask.h"
#include "DlgEmitterCircle.h"
#include "DlgEmitterCylinder.h"
#include "DlgEmitterLine.h"
#include "DlgEmitterMask.h"
#include "DlgEmitterPoint.h"
#include "DlgEmitterRectangle.h"
#include "DlgEmitterSphere.h"
#include "EmitterBackMask.h"
#include "EmitterCircle.h"
#include "EmitterCylinder.h"
#include "EmitterDialogFixture.h"
#include "EmitterLine.h"
#include "EmitterMask.h"
#include "EmitterPoint.h"
#include "EmitterRectangle.h"
#include "EmitterSphere.h"
#include "dialogs/ParticleDialogFixture.h"

namespace {

using Names = std::vector<std::string>;

const Names kProgressTail = {"EndProgress", "BeginProgress", "FadeInEnd", "FadeOutStart", "Visible"};

Names Then(Names head, const Names& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class EmitterSaveOrderTest : public EmitterDialogTest {
protected:
    // The names that one Apply of the kind's dialog sends, in order; the
    // emitter, in time mode before, is in progress mode after.
    template <class Emitter, class Dialog>
    Names Applied() {
        auto* e = new Recording<Emitter>(u"E", &host);
        host.OwnEmitter(e);
        Dialog* d = Open<Dialog>(e);
        if (!d) return {};
        e->values.clear();
        e->m_RenderStyleMode = 0;
        d->Click(IDC_APPLY);
        EXPECT_EQ(e->m_RenderStyleMode, 1) << d->GetRuntimeClass()->m_lpszClassName;
        return e->Names();
    }
};

}  // namespace

TEST_F(EmitterSaveOrderTest, EachDialogWritesInItsOwnOrder) {
    const Names pointAndLine = Then({"PosX", "PosY", "PosZ", "BeginTime", "Duration", "IsSequential", "EmitAngle",
                                     "EmitRange", "EmitAngleZ", "EmitRangeZ", "Segment"},
                                    kProgressTail);
    EXPECT_EQ((Applied<CEmitterPoint, CDlgEmitterPoint>()), pointAndLine);
    EXPECT_EQ((Applied<CEmitterLine, CDlgEmitterLine>()), pointAndLine);
    EXPECT_EQ((Applied<CEmitterRectangle, CDlgEmitterRectangle>()),
              Then({"EmitAngle", "EmitRange", "EmitAngleZ", "EmitRangeZ", "RectangleWidth", "RectangleHeight",
                    "IsEdgeOnly", "XSegment", "YSegment"},
                   kProgressTail));
    EXPECT_EQ((Applied<CEmitterCircle, CDlgEmitterCircle>()),
              Then({"EmitAngle", "EmitRange", "EmitAngleZ", "EmitRangeZ", "Radius", "IsEdgeOnly", "Segment"},
                   kProgressTail));
    EXPECT_EQ((Applied<CEmitterSphere, CDlgEmitterSphere>()),
              Then({"EmitAngle", "EmitRange", "Radius", "IsEdgeOnly", "Segment", "RandomCenterPos", "HRandomRange",
                    "VSegment", "VEmitRange", "VStargAngle", "VRandomRange", "HCenterStartPos", "HCenterRange",
                    "VCenterStartPos", "VCenterRange"},
                   kProgressTail));
    EXPECT_EQ((Applied<CEmitterCylinder, CDlgEmitterCylinder>()),
              Then(Then({"EmitAngle", "EmitRange", "Radius", "IsEdgeOnly", "Segment"}, kProgressTail),
                   {"RandomCenterPos", "RandomSpace", "ParticlesPerFrame", "SpaceXRange", "SpaceYRange", "SpaceZRange",
                    "VerticalSpeed", "RotateXAngle", "RotateYAngle", "RotateZAngle", "XCenter", "YCenter", "ZCenter"}));
    // The mask kinds store everything else straight into the fields.
    EXPECT_EQ((Applied<CEmitterMask, CDlgEmitterMask>()), kProgressTail);
    EXPECT_EQ((Applied<CEmitterBackMask, CDlgEmitterBackMask>()), kProgressTail);
}
