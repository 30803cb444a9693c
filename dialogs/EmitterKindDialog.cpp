/*
 * Builds the control list that the emitter dialogs share and moves values between those controls
 * and a CEmitter. Progress, fade, angle and visibility values are copied into members first;
 * trackbars and edits are bound to these copies, and the send and store steps write them back.
 * Position and times skip the copies and are exchanged directly with the emitter's fields. A
 * dialog must therefore refresh its copies before saving, or it would write old values over newer
 * ones.
 */
#include "EmitterKindDialog.h"

#include "CDlgKeyframeFloat2Curve.h"

using namespace EmitterCtl;

void AppendTrackbarRow(std::vector<DialogControlTemplate>* controls, int labelId, const char* label, int bar,
                       int edit) {
    controls->push_back({labelId, ControlKind::Static, label, 0});
    controls->push_back({bar, ControlKind::Trackbar, "", CTL_SAMEROW});
    controls->push_back({edit, ControlKind::Edit, "", CTL_SAMEROW});
}

// The ids 1014/1048 and 1007/1051 are repeated in AddZAngleBindings. A template with these rows
// needs those bindings, and both places must change together.
void AppendZAngleRows(std::vector<DialogControlTemplate>* controls) {
    AppendTrackbarRow(controls, 1152, "Emit AngleZ", 1014, 1048);
    AppendTrackbarRow(controls, 1153, "Emit RangeZ", 1007, 1051);
}

EmitterTemplate::EmitterTemplate(int id, const char* caption, const EmitterTemplateLabels& labels,
                                 std::vector<DialogControlTemplate> own) {
    using K = ControlKind;
    const int S = kStaticId;
    const u32 R = CTL_SAMEROW;
    std::vector<DialogControlTemplate>& c = m_controls;
    c = {{S, K::Static, "Position", 0}, {S, K::Static, "x", R}, {PosX, K::Edit, "", R},
         {S, K::Static, "y", R},        {PosY, K::Edit, "", R}};
    // Leaving out the z edit here means that ExchangePositionAndTimes has to be called with withZ
    // false for the same dialog.
    if (labels.withPosZ) {
        c.push_back({S, K::Static, "z", R});
        c.push_back({PosZ, K::Edit, "", R});
    }
    c.insert(c.end(), {{S, K::Static, "Begin Time", 0},
                       {BeginTime, K::Edit, "", R},
                       {S, K::Static, "ms", R},
                       {S, K::Static, "Duration", 0},
                       {Duration, K::Edit, "", R},
                       {S, K::Static, "ms", R}});
    AppendTrackbarRow(&c, S, "Begin\nProgress", BeginProgressBar, BeginProgressEdit);
    AppendTrackbarRow(&c, S, "End\nProgress", EndProgressBar, EndProgressEdit);
    AppendTrackbarRow(&c, S, labels.fadeIn, FadeInBar, FadeInEdit);
    AppendTrackbarRow(&c, S, "Fade out\nStart", FadeOutBar, FadeOutEdit);
    if (labels.emitHeading) c.push_back({S, K::Static, labels.emitHeading, 0});
    AppendTrackbarRow(&c, S, labels.emitAngle, EmitAngleBar, EmitAngleEdit);
    c.push_back({S, K::Static, "degree", R});
    AppendTrackbarRow(&c, S, labels.emitRange, EmitRangeBar, EmitRangeEdit);
    c.push_back({S, K::Static, "degree", R});
    c.push_back({Visible, K::CheckBox, " isVisible", 0});
    c.insert(c.end(), own.begin(), own.end());
    // Apply and OK close the window's last row.
    c.insert(c.end(), {{IDC_APPLY, K::Button, "Apply", 0}, {IDC_OK, K::Button, "OK", R}});
    // Must come last: the template keeps a pointer to the vector's elements, and a later push_back
    // could reallocate them and leave that pointer dangling.
    m_template = DialogTemplate{id, caption, c.data(), c.size()};
}

// Searches the entries in the order they were mapped, so if one id is mapped twice only the first
// handler runs. False tells the caller that the command was not handled here.
bool CEmitterKindDialog::HandleCommand(int id, int code) {
    if (code != BN_CLICKED) return false;
    for (const auto& entry : m_commands) {
        if (entry.first == id) {
            (this->*entry.second)();
            return true;
        }
    }
    return false;
}

// Losing activation does not copy, so values being edited stay in the members when the user
// switches away. Coming back replaces them with the emitter's current ones.
void CEmitterKindDialog::OnActivate(int state) {
    if (m_object && (state == WA_ACTIVE || state == WA_CLICKACTIVE)) CopyMembers();
    CEmitterDialog::OnActivate(state);
}

// Reads through m_object without a null test; OnActivate makes that test before it calls
// CopyMembers.
void CEmitterKindDialog::CopyCommonValues() {
    const CEmitter& e = *m_object;
    m_BeginProgress = e.m_BeginProgress;
    m_EndProgress = e.m_EndProgress;
    m_FadeInEnd = e.m_FadeInEnd;
    m_FadeOutStart = e.m_FadeOutStart;
    m_EmitAngle = e.m_EmitAngle;
    m_EmitRange = e.m_EmitRange;
    m_EmitAngleZ = e.m_EmitAngleZ;
    m_EmitRangeZ = e.m_EmitRangeZ;
    m_Visible = e.m_Visible;
}

void CEmitterKindDialog::AddProgressBindings() {
    AddBinding(BeginProgressBar, BeginProgressEdit, &m_BeginProgress, 0.0f, 1.0f);
    AddBinding(EndProgressBar, EndProgressEdit, &m_EndProgress, 0.0f, 1.0f);
}

void CEmitterKindDialog::AddEmitBindings() {
    AddBinding(EmitAngleBar, EmitAngleEdit, &m_EmitAngle, 0.0f, 360.0f);
    AddBinding(EmitRangeBar, EmitRangeEdit, &m_EmitRange, 0.0f, 180.0f);
}

void CEmitterKindDialog::AddFadeBindings() {
    AddBinding(FadeInBar, FadeInEdit, &m_FadeInEnd, 0.0f, 1.0f);
    AddBinding(FadeOutBar, FadeOutEdit, &m_FadeOutStart, 0.0f, 1.0f);
}

void CEmitterKindDialog::AddZAngleBindings() {
    AddBinding(1014, 1048, &m_EmitAngleZ, 0.0f, 360.0f);
    AddBinding(1007, 1051, &m_EmitRangeZ, 0.0f, 180.0f);
}

// Assigns the fields directly, unlike the progress and fade values, which go out by name through
// SendFloat.
void CEmitterKindDialog::StoreEmitAngles() {
    CEmitter& e = *m_object;
    e.m_EmitAngle = m_EmitAngle;
    e.m_EmitRange = m_EmitRange;
    e.m_EmitAngleZ = m_EmitAngleZ;
    e.m_EmitRangeZ = m_EmitRangeZ;
}

// The direction is set by dx: saving parses the edit texts into the emitter's fields, and loading
// shows those fields in the edits.
void CEmitterKindDialog::ExchangePositionAndTimes(CDataExchange* dx, bool withZ) {
    CEmitter& e = *m_object;
    DDX_Text(dx, PosX, e.m_PosX);
    DDX_Text(dx, PosY, e.m_PosY);
    if (withZ) DDX_Text(dx, PosZ, e.m_PosZ);
    DDX_Text(dx, BeginTime, e.m_BeginTime);
    DDX_Text(dx, Duration, e.m_Duration);
}

void CEmitterKindDialog::SendProgressFadesAndVisible() {
    SendFloat("EndProgress", m_EndProgress);
    SendFloat("BeginProgress", m_BeginProgress);
    SendFloat("FadeInEnd", m_FadeInEnd);
    SendFloat("FadeOutStart", m_FadeOutStart);
    SendInt("Visible", m_Visible);
}

void CEmitterKindDialog::LoadImageFile(std::string* fileName) {
    std::string name;
    // A cancelled choice ends here, before the caller's string or the emitter has been touched.
    if (!ChooseFile(&name, false)) return;
    *fileName = name;
    SendFileName("LoadImage", name);
    UpdateData(false);
}

void CEmitterKindDialog::OpenPositionCurveEditor(CKeyframeTrackFloat2Curve* track) {
    OpenKeyframeEditor<CDlgKeyframeFloat2Curve>(0, track, "Position Keyframe Curve",
                                                {KeyframeChannel("X", false, 0.0f, 1.0f),
                                                 KeyframeChannel("Y", false, 0.0f, 1.0f)});
}
