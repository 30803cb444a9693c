/*
 * Lets the user edit a rectangle emitter's size, segments and edge-only flag along with the common
 * emitter settings. The constructor copies the emitter into fields and binds the trackbars to
 * them, ExchangeControls handles the remaining controls, and WriteObject sends the result back by
 * name. Unlike the circle, cylinder and sphere dialogs, it leaves out the Z position.
 */
#include "DlgEmitterRectangle.h"

#include "EmitterRectangle.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterRectangle)
namespace {
constexpr int kEdgeOnly = 1106, kSequential = 1107;
// A bar and its edit are bound to one field and must stay paired. The ids have other uses
// elsewhere: 1014 with 1048 is the X segment here but the X rotation in the cylinder dialog.
constexpr int kWidthBar = 1016, kWidthEdit = 1055, kHeightBar = 1011, kHeightEdit = 1058;
constexpr int kXSegmentBar = 1014, kXSegmentEdit = 1048, kYSegmentBar = 1007, kYSegmentEdit = 1051;
}  // namespace

CDlgEmitterRectangle::CDlgEmitterRectangle(CWnd* hostWindow, CEmitterRectangle* emitter, CWnd* parent)
    : CEmitterKindDialog(IDD, hostWindow, emitter, parent) {
    if (!emitter) return;
    m_rectangle = emitter;
    // Must follow the assignment of m_rectangle, which CopyMembers reads through.
    CopyMembers();

    AddProgressBindings();
    AddEmitBindings();
    AddAutoBinding(kWidthBar, kWidthEdit, &m_RectangleWidth);
    AddAutoBinding(kHeightBar, kHeightEdit, &m_RectangleHeight);
    AddAutoBinding(kXSegmentBar, kXSegmentEdit, &m_XSegment);
    AddAutoBinding(kYSegmentBar, kYSegmentEdit, &m_YSegment);
    AddFadeBindings();
    MapCommand(kEdgeOnly, &CDlgEmitterRectangle::OnBnClickedCheck);
    using K = ControlKind;
    EmitterTemplateLabels labels;
    // Goes with the false passed to ExchangePositionAndTimes. Changing one without the other would
    // make the template and the exchange disagree about the Z position.
    labels.withPosZ = false;
    // The labels are filled on every construction but read only when this static is first
    // initialised, so they must not vary from one emitter to another.
    static const EmitterTemplate tmpl(IDD, "EmitterRectangle Setting", labels,
                                                           {
                                                               {kEdgeOnly, K::CheckBox, "Edge Only", 0},
                                                               {kSequential, K::CheckBox, "Sequential (TODO)", CTL_DISABLED},
                                                               {kStaticId, K::Static, "Width", 0},
                                                               {kWidthBar, K::Trackbar, "", CTL_SAMEROW},
                                                               {kWidthEdit, K::Edit, "", CTL_SAMEROW},
                                                               {kStaticId, K::Static, "relative to width", CTL_SAMEROW},
                                                               {kStaticId, K::Static, "Height", 0},
                                                               {kHeightBar, K::Trackbar, "", CTL_SAMEROW},
                                                               {kHeightEdit, K::Edit, "", CTL_SAMEROW},
                                                               {kStaticId, K::Static, "relative to height", CTL_SAMEROW},
                                                               {kStaticId, K::Static, "X Segment", 0},
                                                               {kXSegmentBar, K::Trackbar, "", CTL_SAMEROW},
                                                               {kXSegmentEdit, K::Edit, "", CTL_SAMEROW},
                                                               {kStaticId, K::Static, "Y Segment", 0},
                                                               {kYSegmentBar, K::Trackbar, "", CTL_SAMEROW},
                                                               {kYSegmentEdit, K::Edit, "", CTL_SAMEROW},
                                                           });
    CreateFrom(tmpl.Get());
}

void CDlgEmitterRectangle::CopyMembers() {
    CopyCommonValues();
    const CEmitterRectangle& e = *m_rectangle;
    m_RectangleWidth = e.m_RectangleWidth;
    m_RectangleHeight = e.m_RectangleHeight;
    // Both segment settings become floats because the trackbars are bound to floats; WriteObject
    // sends them back as floats.
    m_XSegment = static_cast<float>(e.m_XSegment);
    m_YSegment = static_cast<float>(e.m_YSegment);
}

void CDlgEmitterRectangle::ExchangeControls(CDataExchange* dx) {
    ExchangePositionAndTimes(dx, false);
    // Bound to the emitter's own flag, so a save changes the emitter at this point and WriteObject
    // sends the value found there.
    DDX_Check(dx, kEdgeOnly, m_rectangle->m_IsEdgeOnly);
    DDX_Check(dx, EmitterCtl::Visible, m_Visible);
}

void CDlgEmitterRectangle::WriteObject() {
    SendFloat("EmitAngle", m_EmitAngle);
    SendFloat("EmitRange", m_EmitRange);
    // The constructor makes no AddZAngleBindings call and the template has no Z angle rows, so
    // these two inherited values are sent as the dialog holds them.
    SendFloat("EmitAngleZ", m_EmitAngleZ);
    SendFloat("EmitRangeZ", m_EmitRangeZ);
    SendFloat("RectangleWidth", m_RectangleWidth);
    SendFloat("RectangleHeight", m_RectangleHeight);
    SendInt("IsEdgeOnly", m_rectangle->m_IsEdgeOnly);
    SendFloat("XSegment", m_XSegment);
    SendFloat("YSegment", m_YSegment);
    SendProgressFadesAndVisible();
}
