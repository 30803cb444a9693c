/*
 * Connects a cylinder emitter to a dialog with trackbars for its size, spread, rotation, speed and
 * centre. The constructor copies the emitter into fields, binds trackbar and edit pairs to them,
 * then creates the window from a shared template. Check boxes pass through ExchangeControls, and
 * WriteObject sends the values back by name. A trackbar setting therefore appears in the bindings,
 * the row table, CopyMembers and WriteObject, and the four must agree.
 */
#include "DlgEmitterCylinder.h"

#include "EmitterCylinder.h"
#include "Numbers.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterCylinder)
namespace {
constexpr int kEdgeOnly = 1106, kSequential = 1107, kRandomCenter = 1184, kRandomSpace = 1207;
}  // namespace

CDlgEmitterCylinder::CDlgEmitterCylinder(CWnd* hostWindow, CEmitterCylinder* emitter, CWnd* parent)
    : CEmitterKindDialog(IDD, hostWindow, emitter, parent) {
    if (!emitter) return;
    m_cylinder = emitter;
    // Needs m_cylinder to be set first, because CopyMembers reads through it. It runs before the
    // bindings so that the fields already hold the emitter's values when their addresses are
    // handed over.
    CopyMembers();

    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(1116, 1117, &m_Radius);
    AddAutoBinding(1114, 1115, &m_Segment);
    AddBinding(1007, 1051, &m_ParticlesPerFrame, 0.0f, 100.0f);
    // Control ids are reused between dialogs: 1118 and 1119 are the Y range here but the V segment
    // in the sphere dialog. A pair must match its row in the table below, or a label would stand
    // beside the wrong value.
    AddBinding(1118, 1119, &m_SpaceYRange, 0.0f, 1.0f);
    AddBinding(1120, 1121, &m_SpaceXRange, 0.0f, 1.0f);
    AddBinding(1122, 1123, &m_SpaceZRange, 0.0f, 1.0f);
    AddBinding(1014, 1048, &m_RotateXAngle, 0.0f, 360.0f);
    AddBinding(1015, 1049, &m_RotateYAngle, 0.0f, 360.0f);
    AddBinding(1016, 1052, &m_RotateZAngle, 0.0f, 360.0f);
    AddAutoBinding(1017, 1054, &m_VerticalSpeed);
    AddAutoBinding(1018, 1214, &m_XCenter);
    AddAutoBinding(1019, 1215, &m_YCenter);
    AddAutoBinding(1020, 1216, &m_ZCenter);
    AddFadeBindings();
    MapCommand(kEdgeOnly, &CDlgEmitterCylinder::OnBnClickedCheck);

    static const EmitterTemplate tmpl = [] {
        using K = ControlKind;
        std::vector<DialogControlTemplate> own = {
            {kEdgeOnly, K::CheckBox, "Edge Only", 0},
            {kSequential, K::CheckBox, "Sequential ", 0},
            {kRandomCenter, K::CheckBox, "Random Position", 0},
            {kRandomSpace, K::CheckBox, "Space Scope in Edge", 0},
        };
        struct Row {
            int bar, edit;
            const char* label;
            const char* heading;  // a static above the row
        };
        static const Row rows[] = {
            {1116, 1117, "Radius", nullptr},
            {1114, 1115, "Segment", nullptr},
            {1007, 1051, "Particles/Frame", nullptr},
            {1118, 1119, "Y Range", nullptr},
            {1120, 1121, "X Range", nullptr},
            {1122, 1123, "Z Range", nullptr},
            {1014, 1048, "X ", "Rotate Angle :"},
            {1015, 1049, "Y ", nullptr},
            {1016, 1052, "Z ", nullptr},
            {1017, 1054, "V Speed ", "Vertical Speed(Parallel with center axis)"},
            {1018, 1214, "Center X", "Cylinder Center :"},
            {1019, 1215, "Center Y", nullptr},
            {1020, 1216, "Center Z", nullptr},
        };
        // A heading is added before its own row and so covers the rows after it until the next
        // heading. "Rotate Angle :" goes in ahead of bar 1014; 1015 and 1016 have a null heading
        // and simply follow under it.
        for (const Row& r : rows) {
            if (r.heading) own.push_back({kStaticId, K::Static, r.heading, 0});
            AppendTrackbarRow(&own, kStaticId, r.label, r.bar, r.edit);
        }
        EmitterTemplateLabels labels;
        labels.emitHeading = "XZ Plane";
        return EmitterTemplate(IDD, "EmitterCylinder Setting", labels, own);
    }();
    CreateFrom(tmpl.Get());
}

void CDlgEmitterCylinder::CopyMembers() {
    CopyCommonValues();
    const CEmitterCylinder& e = *m_cylinder;
    m_RandomCenterPos = e.m_RandomCenterPos;
    m_RandomSpace = e.m_RandomSpace;
    m_Radius = e.m_Radius;
    m_Segment = static_cast<float>(e.m_Segment);
    m_ParticlesPerFrame = static_cast<float>(e.m_ParticlesPerFrame);
    m_SpaceXRange = e.m_SpaceXRange;
    m_SpaceYRange = e.m_SpaceYRange;
    m_SpaceZRange = e.m_SpaceZRange;
    m_VerticalSpeed = e.m_VerticalSpeed;
    m_RotateXAngle = e.m_RotateXAngle;
    m_RotateYAngle = e.m_RotateYAngle;
    m_RotateZAngle = e.m_RotateZAngle;
    m_XCenter = e.m_XCenter;
    m_YCenter = e.m_YCenter;
    m_ZCenter = e.m_ZCenter;
}

void CDlgEmitterCylinder::ExchangeControls(CDataExchange* dx) {
    ExchangePositionAndTimes(dx, true);
    // The check box works on the emitter's own field, so saving changes the emitter here.
    // WriteObject then reads the flag from the emitter, not from a dialog field.
    DDX_Check(dx, kEdgeOnly, m_cylinder->m_IsEdgeOnly);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
    DDX_Check(dx, kRandomCenter, m_RandomCenterPos);
    DDX_Check(dx, kRandomSpace, m_RandomSpace);
}

void CDlgEmitterCylinder::WriteObject() {
    SendFloat("EmitAngle", m_EmitAngle);
    SendFloat("EmitRange", m_EmitRange);
    SendFloat("Radius", m_Radius);
    SendInt("IsEdgeOnly", m_cylinder->m_IsEdgeOnly);
    SendFloat("Segment", m_Segment);
    SendProgressFadesAndVisible();
    SendInt("RandomCenterPos", m_RandomCenterPos);
    SendInt("RandomSpace", m_RandomSpace);
    // Turned back into an integer for SendInt. Segment was cast to float in CopyMembers as well,
    // but it is sent as a float.
    SendInt("ParticlesPerFrame", FloatToInt(m_ParticlesPerFrame));
    SendFloat("SpaceXRange", m_SpaceXRange);
    SendFloat("SpaceYRange", m_SpaceYRange);
    SendFloat("SpaceZRange", m_SpaceZRange);
    SendFloat("VerticalSpeed", m_VerticalSpeed);
    SendFloat("RotateXAngle", m_RotateXAngle);
    SendFloat("RotateYAngle", m_RotateYAngle);
    SendFloat("RotateZAngle", m_RotateZAngle);
    SendFloat("XCenter", m_XCenter);
    SendFloat("YCenter", m_YCenter);
    SendFloat("ZCenter", m_ZCenter);
}
