/*
 * Edits a mask emitter by assigning to its fields, where the circle dialog sends its values by
 * name. The constructor loads the dialog's fields and binds controls to them, and WriteObject
 * stores the angles and size before telling the host.
 */
#include "DlgEmitterMask.h"

#include "EmitterMask.h"
#include "WideString.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterMask)
namespace {
constexpr int kFile = 1075, kLoad = 1025, kPositionKeys = 1104;
}  // namespace

CDlgEmitterMask::CDlgEmitterMask(CWnd* hostWindow, CEmitterMask* emitter, CWnd* parent)
    : CEmitterKindDialog(IDD, hostWindow, emitter, parent) {
    if (!emitter) return;
    m_mask = emitter;
    CopyMembers();
    // The emitter keeps the path as wide text, the dialog as UTF-8. It is read here and not in
    // CopyMembers, so calling CopyMembers again leaves m_MaskFile as it is.
    m_MaskFile = WideToUtf8String(emitter->m_MaskFile.c_str());

    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(1016, 1055, &m_RectangleWidth);
    AddAutoBinding(1011, 1058, &m_RectangleHeight);
    AddZAngleBindings();
    AddFadeBindings();
    MapCommand(kLoad, &CDlgEmitterMask::OnBnClickedLoad);
    MapCommand(kPositionKeys, &CDlgEmitterMask::OnBnClickedPosition);
    using K = ControlKind;
    static const EmitterTemplate tmpl(IDD, "EmitterMask Setting", EmitterTemplateLabels(), [] {
        std::vector<DialogControlTemplate> own = {
            {kStaticId, K::Static, "Mask Image", 0},
            {kFile, K::Edit, "", CTL_SAMEROW},
            {kLoad, K::Button, "Load", CTL_SAMEROW},
            {kStaticId, K::Static, "Width", 0},
            {1016, K::Trackbar, "", CTL_SAMEROW},
            {1055, K::Edit, "", CTL_SAMEROW},
            {kStaticId, K::Static, "Height", 0},
            {1011, K::Trackbar, "", CTL_SAMEROW},
            {1058, K::Edit, "", CTL_SAMEROW},
            {kStaticId, K::GroupBox, "Life Keyframe", 0},
            {kPositionKeys, K::Button, "Position", 0},
        };
        // These rows go with the AddZAngleBindings call above; keep or drop the two together.
        AppendZAngleRows(&own);
        return own;
    }());
    CreateFrom(tmpl.Get());
}

void CDlgEmitterMask::CopyMembers() {
    CopyCommonValues();
    const CEmitterMask& e = *m_mask;
    m_RectangleWidth = e.m_RectangleWidth;
    m_RectangleHeight = e.m_RectangleHeight;
}

void CDlgEmitterMask::ExchangeControls(CDataExchange* dx) {
    DDX_Text(dx, kFile, m_MaskFile);
    ExchangePositionAndTimes(dx, true);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
}

void CDlgEmitterMask::WriteObject() {
    CEmitterMask& e = *m_mask;
    StoreEmitAngles();
    e.m_RectangleWidth = m_RectangleWidth;
    e.m_RectangleHeight = m_RectangleHeight;
    SendProgressFadesAndVisible();
    // Plain assignments tell the host nothing, so this call has to follow them.
    NotifyHost();
}

// The editor gets the address of the emitter's own track, not of a copy held by the dialog.
void CDlgEmitterMask::OnBnClickedPosition() { OpenPositionCurveEditor(&m_mask->m_PositionTrack); }
