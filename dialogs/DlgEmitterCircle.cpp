/*
 * Shows a circle emitter's settings in a dialog and sends the edited values back to it by name.
 * The constructor copies the emitter into the dialog's fields and binds trackbars and edits to
 * those fields, and WriteObject sends them on. The edge-only flag has no field here: it is
 * exchanged with the emitter directly.
 */
#include "DlgEmitterCircle.h"

#include "EmitterCircle.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterCircle)
namespace {
constexpr int kEdgeOnly = 1106, kSequential = 1107, kRandomPosition = 1184;
constexpr int kRadiusBar = 1116, kRadiusEdit = 1117, kSegmentBar = 1114, kSegmentEdit = 1115;
}  // namespace

CDlgEmitterCircle::CDlgEmitterCircle(CWnd* hostWindow, CEmitterCircle* emitter, CWnd* parent)
    : CEmitterKindDialog(IDD, hostWindow, emitter, parent) {
    // With a null emitter the constructor stops here: m_circle stays null, nothing is bound and
    // CreateFrom is not reached.
    if (!emitter) return;
    m_circle = emitter;
    CopyMembers();

    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(kRadiusBar, kRadiusEdit, &m_Radius);
    AddAutoBinding(kSegmentBar, kSegmentEdit, &m_Segment);
    AddZAngleBindings();
    AddFadeBindings();
    MapCommand(kEdgeOnly, &CDlgEmitterCircle::OnBnClickedCheck);
    using K = ControlKind;
    // Built by the first construction that gets this far and reused by later dialogs, so it must
    // hold nothing taken from one particular emitter.
    static const EmitterTemplate tmpl(IDD, "EmitterCircle Setting", EmitterTemplateLabels(), [] {
        std::vector<DialogControlTemplate> own = {
            {kEdgeOnly, K::CheckBox, "Edge Only (TODO)", CTL_DISABLED},
            {kSequential, K::CheckBox, "Sequential (TODO)", CTL_DISABLED},
            {kRandomPosition, K::CheckBox, "Random Position", 0},
            {kStaticId, K::Static, "Radius", 0},
            {kRadiusBar, K::Trackbar, "", CTL_SAMEROW},
            {kRadiusEdit, K::Edit, "", CTL_SAMEROW},
            {kStaticId, K::Static, "Segment", 0},
            {kSegmentBar, K::Trackbar, "", CTL_SAMEROW},
            {kSegmentEdit, K::Edit, "", CTL_SAMEROW},
        };
        AppendZAngleRows(&own);
        return own;
    }());
    CreateFrom(tmpl.Get());
}

void CDlgEmitterCircle::CopyMembers() {
    CopyCommonValues();
    const CEmitterCircle& e = *m_circle;
    m_Radius = e.m_Radius;
    // The cast is needed because the trackbar is bound to a float; WriteObject sends the value as
    // a float too.
    m_Segment = static_cast<float>(e.m_Segment);
}

void CDlgEmitterCircle::ExchangeControls(CDataExchange* dx) {
    ExchangePositionAndTimes(dx, true);
    DDX_Check(dx, kEdgeOnly, m_circle->m_IsEdgeOnly);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
}

void CDlgEmitterCircle::WriteObject() {
    SendFloat("EmitAngle", m_EmitAngle);
    SendFloat("EmitRange", m_EmitRange);
    SendFloat("EmitAngleZ", m_EmitAngleZ);
    SendFloat("EmitRangeZ", m_EmitRangeZ);
    SendFloat("Radius", m_Radius);
    SendInt("IsEdgeOnly", m_circle->m_IsEdgeOnly);
    SendFloat("Segment", m_Segment);
    SendProgressFadesAndVisible();
}
