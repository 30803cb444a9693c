/*
 * Presents a sphere emitter's horizontal and vertical spread, segments and centre range as
 * trackbars. Values go from the emitter into the dialog's fields in CopyMembers, are changed there
 * through the bound controls, and return by name in WriteObject. The window comes from a template
 * built once from a row table, whose id pairs must match the bindings in the constructor.
 */
#include "DlgEmitterSphere.h"

#include "EmitterSphere.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterSphere)
namespace {
constexpr int kEdgeOnly = 1106, kSequential = 1107, kRandomCenter = 1184;
}  // namespace

CDlgEmitterSphere::CDlgEmitterSphere(CWnd* hostWindow, CEmitterSphere* emitter, CWnd* parent)
    : CEmitterKindDialog(IDD, hostWindow, emitter, parent) {
    if (!emitter) return;
    m_sphere = emitter;
    CopyMembers();

    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(1116, 1117, &m_Radius);
    AddAutoBinding(1114, 1115, &m_Segment);
    AddAutoBinding(1118, 1119, &m_VSegment);
    // The start angle is given a full turn, 0 to 360, while the emit range and both random ranges
    // end at 180. The four centre values further down run from 0 to 1.
    AddBinding(1212, 1121, &m_VStargAngle, 0.0f, 360.0f);
    AddBinding(1213, 1122, &m_VEmitRange, 0.0f, 180.0f);
    AddBinding(1008, 1052, &m_VRandomRange, 0.0f, 180.0f);
    AddBinding(1007, 1051, &m_HRandomRange, 0.0f, 180.0f);
    // Bar 1120 pairs with edit 1123 here but with 1121 in the cylinder dialog, where 1121 is not
    // the start angle's edit, so pairs cannot be copied between the two.
    AddBinding(1120, 1123, &m_HCenterStartPos, 0.0f, 1.0f);
    AddBinding(1124, 1125, &m_HCenterRange, 0.0f, 1.0f);
    AddBinding(1126, 1127, &m_VCenterStartPos, 0.0f, 1.0f);
    AddBinding(1128, 1129, &m_VCenterRange, 0.0f, 1.0f);
    AddFadeBindings();
    MapCommand(kEdgeOnly, &CDlgEmitterSphere::OnBnClickedCheck);

    static const EmitterTemplate tmpl = [] {
        using K = ControlKind;
        std::vector<DialogControlTemplate> own = {
            {kEdgeOnly, K::CheckBox, "Edge Only", 0},
            {kSequential, K::CheckBox, "Sequential (TODO)", CTL_DISABLED},
            {kRandomCenter, K::CheckBox, "Random Center Position", 0},
            {kStaticId, K::Static, "Total", 0},
            {kStaticId, K::Static, "Per Segment", 0},
        };
        struct Row {
            int bar, edit;
            const char* label;
        };
        static const Row rows[] = {
            {1116, 1117, "Radius"},           {1114, 1115, "H Segment"},          {1118, 1119, "V Segment"},
            {1212, 1121, "V Start Angle"},    {1213, 1122, "V Emit Range"},       {1007, 1051, "H Random Range "},
            {1008, 1052, "V Random Range "},  {1120, 1123, "H Start \nPosition "}, {1124, 1125, "H Scope"},
            {1126, 1127, "V Start \nPosition"}, {1128, 1129, "V Scope"},
        };
        for (const Row& r : rows) {
            // The heading is tied to the bar id, not to a position in the table. The first seven
            // rows pass by; 1120 is the eighth and gets "Center Range" above it, and 1124, 1126
            // and 1128 follow under it. Moving the 1120 row moves the heading too.
            if (r.bar == 1120) own.push_back({kStaticId, K::Static, "Center Range", 0});
            AppendTrackbarRow(&own, kStaticId, r.label, r.bar, r.edit);
        }
        // The emit labels gain an H so that they can be told from the V rows in the table.
        EmitterTemplateLabels labels;
        labels.emitAngle = "H Emit Angle";
        labels.emitRange = "H Emit Range";
        labels.fadeIn = "Fade in\nStart";
        return EmitterTemplate(IDD, "EmitterSphere Setting", labels, own);
    }();
    CreateFrom(tmpl.Get());
}

void CDlgEmitterSphere::CopyMembers() {
    CopyCommonValues();
    const CEmitterSphere& e = *m_sphere;
    m_RandomCenterPos = e.m_RandomCenterPos;
    m_Radius = e.m_Radius;
    m_Segment = static_cast<float>(e.m_Segment);
    m_VSegment = static_cast<float>(e.m_VSegment);
    m_VStargAngle = e.m_VStargAngle;
    m_VEmitRange = e.m_VEmitRange;
    m_HRandomRange = e.m_HRandomRange;
    m_VRandomRange = e.m_VRandomRange;
    m_HCenterStartPos = e.m_HCenterStartPos;
    m_HCenterRange = e.m_HCenterRange;
    m_VCenterStartPos = e.m_VCenterStartPos;
    m_VCenterRange = e.m_VCenterRange;
}

void CDlgEmitterSphere::ExchangeControls(CDataExchange* dx) {
    ExchangePositionAndTimes(dx, true);
    // No dialog field stands between the box and the emitter for this flag, unlike the random
    // centre flag below, which is held in m_RandomCenterPos until WriteObject sends it.
    DDX_Check(dx, kEdgeOnly, m_sphere->m_IsEdgeOnly);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
    DDX_Check(dx, kRandomCenter, m_RandomCenterPos);
}

void CDlgEmitterSphere::WriteObject() {
    SendFloat("EmitAngle", m_EmitAngle);
    SendFloat("EmitRange", m_EmitRange);
    SendFloat("Radius", m_Radius);
    SendInt("IsEdgeOnly", m_sphere->m_IsEdgeOnly);
    SendFloat("Segment", m_Segment);
    SendInt("RandomCenterPos", m_RandomCenterPos);
    SendFloat("HRandomRange", m_HRandomRange);
    SendFloat("VSegment", m_VSegment);
    SendFloat("VEmitRange", m_VEmitRange);
    // The key repeats the field's spelling. It is a plain string that the compiler does not check,
    // so it must not be respelled on its own.
    SendFloat("VStargAngle", m_VStargAngle);
    SendFloat("VRandomRange", m_VRandomRange);
    SendFloat("HCenterStartPos", m_HCenterStartPos);
    SendFloat("HCenterRange", m_HCenterRange);
    SendFloat("VCenterStartPos", m_VCenterStartPos);
    SendFloat("VCenterRange", m_VCenterRange);
    SendProgressFadesAndVisible();
}
