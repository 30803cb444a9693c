/*
 * Edits a CEmitterBackMask through a dialog of trackbars, check boxes and buttons. The constructor
 * copies the emitter's values into members, binds trackbar and edit pairs to variables, maps the
 * buttons and creates the window from a shared template. ExchangeControls moves the other values
 * between controls and members, and WriteObject puts the members back into the emitter and tells
 * the host. Some trackbars skip the members and are bound to the emitter's own fields.
 */
#include "DlgEmitterBackMask.h"

#include "CDlgKeyframeFloat2.h"

#include "EmitterBackMask.h"
#include "Numbers.h"
#include "WideString.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterBackMask)
namespace {
constexpr int kFile = 1076, kLoad = 1026, kPositionKeys = 1104;
constexpr int kGatherMode = 1221, kHasAlpha = 1236, kSequentialRatio = 1237, kDisturbMask = 1238,
              kRandomDirection = 1239;
// The offsets may be negative; their automatic range follows the magnitude.
constexpr int kSignedAutoRange = -2;
}  // namespace

CDlgEmitterBackMask::CDlgEmitterBackMask(CWnd* hostWindow, CEmitterBackMask* emitter, CWnd* parent)
    : CEmitterKindDialog(IDD, hostWindow, emitter, parent) {
    // Without an emitter the dialog stays unbound and CreateFrom is not reached. m_backMask must
    // be set before CopyMembers, which dereferences it.
    if (!emitter) return;
    m_backMask = emitter;
    CEmitterBackMask& e = *emitter;
    CopyMembers();
    // The path is copied here and not in CopyMembers, so calling that again leaves the shown path
    // alone.
    m_BackMaskFile = WideToUtf8String(e.m_BackMaskFile.c_str());

    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(1016, 1055, &m_RectangleWidth);
    AddAutoBinding(1011, 1058, &m_RectangleHeight);
    AddZAngleBindings();
    AddAutoBinding(1218, 1220, &m_MaskLineSegments);
    AddFadeBindings();
    AddAutoBinding(1222, 1223, &m_ParticleEnhanceGTime);
    // From here on, variables taken from e are the emitter's own fields, so neither CopyMembers
    // nor WriteObject handles them. The spreads have fixed limits of 2 and 0, unlike the automatic
    // ranges.
    AddBinding(1224, 1227, &e.m_XVaris, 2.0f, 0.0f);
    AddAutoBinding(1230, 1231, &e.m_XOffset, kSignedAutoRange);
    AddBinding(1225, 1228, &e.m_YVaris, 2.0f, 0.0f);
    AddAutoBinding(1232, 1233, &e.m_YOffset, kSignedAutoRange);
    AddBinding(1226, 1229, &e.m_ZVaris, 2.0f, 0.0f);
    AddAutoBinding(1234, 1235, &e.m_ZOffset, kSignedAutoRange);
    AddAutoBinding(1240, 1241, &e.m_SequentialRange);
    MapCommand(kLoad, &CDlgEmitterBackMask::OnBnClickedLoad);
    MapCommand(kPositionKeys, &CDlgEmitterBackMask::OnBnClickedPosition);
    MapCommand(kGatherMode, &CDlgEmitterBackMask::OnNoEffect);

    // Built once, at the first construction with an emitter, and shared by later dialogs, so
    // nothing in it may depend on a particular emitter.
    static const EmitterTemplate tmpl = [] {
        using K = ControlKind;
        std::vector<DialogControlTemplate> own = {
            {kStaticId, K::Static, "Back Image", 0},
            {kFile, K::Edit, "", CTL_SAMEROW},
            {kLoad, K::Button, "Load", CTL_SAMEROW},
            {kHasAlpha, K::CheckBox, "Contains alpha", 0},
            {kStaticId, K::GroupBox, "Gather Mode Setting", 0},
            {kGatherMode, K::CheckBox, "GatherMode", 0},
            {kSequentialRatio, K::CheckBox, "Sequential Ratio", CTL_SAMEROW},
            {kDisturbMask, K::CheckBox, "Disturb Mask Line", CTL_SAMEROW},
            {kRandomDirection, K::CheckBox, "Random Direction", CTL_SAMEROW},
            {kStaticId, K::GroupBox, "Life Keyframe", 0},
            {kPositionKeys, K::Button, "Position", 0},
        };
        struct Row {
            int id, bar, edit;
            const char* label;
        };
        // Each bar and edit pair must match a binding made above, such as 1016 and 1055 for the
        // width; a changed ID has to change in both places. The order here sets the order of the
        // rows and is free to differ from that of the bindings.
        static const Row rows[] = {
            {kStaticId, 1016, 1055, "Width"},
            {kStaticId, 1011, 1058, "Height"},
            {kStaticId, 1218, 1220, "Total Segments"},
            {kStaticId, 1222, 1223, "Pre Enhance Time"},
            {kStaticId, 1224, 1227, "H Varis Range"},
            {kStaticId, 1225, 1228, "V Varis Range"},
            {kStaticId, 1226, 1229, "D Varis Range"},
            {kStaticId, 1230, 1231, "H Offset"},
            {kStaticId, 1232, 1233, "V Offset"},
            {kStaticId, 1234, 1235, "D Offset"},
            {kStaticId, 1240, 1241, "Sequential Range"},
        };
        for (const Row& r : rows) {
            AppendTrackbarRow(&own, r.id, r.label, r.bar, r.edit);
        }
        AppendZAngleRows(&own);
        return EmitterTemplate(IDD, "EmitterMask Setting", EmitterTemplateLabels(), own);
    }();
    CreateFrom(tmpl.Get());
}

void CDlgEmitterBackMask::CopyMembers() {
    CopyCommonValues();
    const CEmitterBackMask& e = *m_backMask;
    m_RectangleWidth = e.m_RectangleWidth;
    m_RectangleHeight = e.m_RectangleHeight;
    m_MaskHasAlpha = e.m_MaskHasAlpha;
    // Whole numbers in the emitter, held as floats here for the trackbar bindings; WriteObject
    // turns them back with FloatToInt.
    m_MaskLineSegments = static_cast<float>(e.m_MaskLineSegments);
    // Only mode 1 shows as checked. Any other mode shows as unchecked and is stored as 0 by the
    // next WriteObject.
    m_GatherMode = e.m_ParticleDisplayMode == 1 ? 1 : 0;
    m_ParticleEnhanceGTime = static_cast<float>(e.m_ParticleEnhanceGTime);
    m_SequentialRatio = e.m_SequentialRatio;
    m_DisturbMask = e.m_DisturbMask;
    m_RandomDirection = e.m_RandomDirection;
}

// DDX calls work in both directions, as dx says, so this one list both fills the controls and
// reads them. The values bound to trackbars in the constructor are not listed.
void CDlgEmitterBackMask::ExchangeControls(CDataExchange* dx) {
    DDX_Text(dx, kFile, m_BackMaskFile);
    ExchangePositionAndTimes(dx, true);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
    DDX_Check(dx, kGatherMode, m_GatherMode);
    DDX_Check(dx, kHasAlpha, m_MaskHasAlpha);
    DDX_Check(dx, kSequentialRatio, m_SequentialRatio);
    DDX_Check(dx, kDisturbMask, m_DisturbMask);
    DDX_Check(dx, kRandomDirection, m_RandomDirection);
}

void CDlgEmitterBackMask::WriteObject() {
    CEmitterBackMask& e = *m_backMask;
    StoreEmitAngles();
    e.m_RectangleWidth = m_RectangleWidth;
    e.m_RectangleHeight = m_RectangleHeight;
    e.m_MaskHasAlpha = m_MaskHasAlpha;
    e.m_SequentialRatio = m_SequentialRatio;
    e.m_RandomDirection = m_RandomDirection;
    e.m_DisturbMask = m_DisturbMask;
    e.m_MaskLineSegments = FloatToInt(m_MaskLineSegments);
    e.m_ParticleEnhanceGTime = FloatToInt(m_ParticleEnhanceGTime);
    // The members stored above must be in the emitter before NotifyHost, so that the host finds
    // the new values.
    SendProgressFadesAndVisible();
    NotifyHost();
    // Last, after the host was told.
    e.m_ParticleDisplayMode = m_GatherMode ? 1 : 0;
}

void CDlgEmitterBackMask::OnBnClickedPosition() {
    // Passes the emitter's own track, not a copy, so WriteObject has no part in these keys. The
    // two entries match the editor's two channels.
    OpenKeyframeEditor<CDlgKeyframeFloat2>(0, &m_backMask->m_PathTrack, "Position Keyframe2",
                                           {KeyframeChannel("X", false, 0.0f, 1.0f),
                                            KeyframeChannel("Y", false, 0.0f, 1.0f)});
}
