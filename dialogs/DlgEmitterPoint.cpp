/*
 * Moves a shape emitter's settings between its named values and the dialog's fields. ReadObject
 * fetches them with GetValue, ExchangeControls passes position, times and check boxes between
 * fields and controls, and WriteObject sends the fields back. The position tracks are edited in
 * separate editors opened by buttons. Construction is split in two so that a derived dialog can
 * reuse the setup and create the window from its own template.
 */
#include "DlgEmitterPoint.h"

#include "CDlgKeyframeFloat.h"

ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterPoint)

namespace {
constexpr int kSequential = 1107, kPositionKeys = 1104, kPositionZKeys = 1155;
constexpr int kSegmentBar = 1114, kSegmentEdit = 1115;
}  // namespace

// The line dialog starts from these rows and appends its point list. positionZButton must match
// the flag given to the protected constructor: one adds the button, the other maps its command.
std::vector<DialogControlTemplate> CDlgEmitterPoint::OwnControls(bool positionZButton) {
    using K = ControlKind;
    std::vector<DialogControlTemplate> c = {
        {kSequential, K::CheckBox, "Sequential", 0},
        {kStaticId, K::Static, "Segment", 0},
        {kSegmentBar, K::Trackbar, "", CTL_SAMEROW},
        {kSegmentEdit, K::Edit, "", CTL_SAMEROW},
    };
    AppendZAngleRows(&c);
    c.push_back({kStaticId, K::GroupBox, "Life Keyframe", 0});
    c.push_back({kPositionKeys, K::Button, "Position", 0});
    if (positionZButton) c.push_back({kPositionZKeys, K::Button, "PositionZ", CTL_SAMEROW});
    return c;
}

// Delegates the setup to the protected constructor and then creates the window. The line dialog
// calls the protected one directly, so this template is not used for it.
CDlgEmitterPoint::CDlgEmitterPoint(CWnd* hostWindow, CShapeEmitter* emitter, CWnd* parent)
    : CDlgEmitterPoint(IDD, hostWindow, emitter, parent, true) {
    static const EmitterTemplate tmpl(IDD, "EmitterPoint Setting", EmitterTemplateLabels(), OwnControls(true));
    CreateFrom(tmpl.Get());
}

CDlgEmitterPoint::CDlgEmitterPoint(int templateId, CWnd* hostWindow, CShapeEmitter* emitter, CWnd* parent,
                                   bool positionZButton)
    : CEmitterKindDialog(templateId, hostWindow, emitter, parent) {
    if (!emitter) return;
    m_shape = emitter;
    // Fills inherited values only. Position, times, the sequential flag and the segment belong to
    // this class and stay 0 until ReadObject runs.
    CopyCommonValues();
    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(kSegmentBar, kSegmentEdit, &m_Segment);
    AddZAngleBindings();
    AddFadeBindings();
    MapCommand(kSequential, &CDlgEmitterPoint::OnBnClickedCheck);
    MapCommand(kPositionKeys, &CDlgEmitterPoint::OnBnClickedPosition);
    if (positionZButton) MapCommand(kPositionZKeys, &CDlgEmitterPoint::OnBnClickedPositionZ);
}

// The names must match those in WriteObject letter for letter, since the compiler cannot check
// strings. Inherited values such as the emit angles, first filled at construction, are overwritten
// here.
void CDlgEmitterPoint::ReadObject() {
    CEmitter& e = *m_object;
    e.GetValue("PosX", &m_PosX, 0);
    e.GetValue("PosY", &m_PosY, 0);
    e.GetValue("PosZ", &m_PosZ, 0);
    e.GetValue("BeginTime", &m_BeginTime, 0);
    e.GetValue("Duration", &m_Duration, 0);
    e.GetValue("IsSequential", &m_IsSequential, 0);
    e.GetValue("EmitAngle", &m_EmitAngle, 0);
    e.GetValue("EmitRange", &m_EmitRange, 0);
    e.GetValue("EmitAngleZ", &m_EmitAngleZ, 0);
    e.GetValue("EmitRangeZ", &m_EmitRangeZ, 0);
    e.GetValue("Segment", &m_Segment, 0);
    e.GetValue("EndProgress", &m_EndProgress, 0);
    e.GetValue("BeginProgress", &m_BeginProgress, 0);
    e.GetValue("FadeInEnd", &m_FadeInEnd, 0);
    e.GetValue("FadeOutStart", &m_FadeOutStart, 0);
    e.GetValue("Visible", &m_Visible, 0);
}

void CDlgEmitterPoint::ExchangeControls(CDataExchange* dx) {
    DDX_Text(dx, EmitterCtl::PosX, m_PosX);
    DDX_Text(dx, EmitterCtl::PosY, m_PosY);
    DDX_Text(dx, EmitterCtl::PosZ, m_PosZ);
    DDX_Text(dx, EmitterCtl::BeginTime, m_BeginTime);
    DDX_Text(dx, EmitterCtl::Duration, m_Duration);
    DDX_Check(dx, kSequential, m_IsSequential);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
}

void CDlgEmitterPoint::WriteObject() {
    SendFloat("PosX", m_PosX);
    SendFloat("PosY", m_PosY);
    SendFloat("PosZ", m_PosZ);
    SendFloat("BeginTime", m_BeginTime);
    SendFloat("Duration", m_Duration);
    SendInt("IsSequential", m_IsSequential);
    SendFloat("EmitAngle", m_EmitAngle);
    SendFloat("EmitRange", m_EmitRange);
    SendFloat("EmitAngleZ", m_EmitAngleZ);
    SendFloat("EmitRangeZ", m_EmitRangeZ);
    SendFloat("Segment", m_Segment);
    SendProgressFadesAndVisible();
}

void CDlgEmitterPoint::OnBnClickedPosition() { OpenPositionCurveEditor(&m_shape->m_PositionTrack); }

// Opens the Z track alone, as a curve with a single channel. The Position button edits a different
// track, m_PositionTrack.
void CDlgEmitterPoint::OnBnClickedPositionZ() {
    OpenKeyframeEditor<CDlgKeyframeFloat>(1, &m_shape->m_PositionZTrack, "Position Keyframe Curve",
                                          {KeyframeChannel("Z", false, -1.0f, 1.0f)});
}
