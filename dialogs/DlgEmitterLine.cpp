/*
 * Adds an editable point list to the point dialog. The buttons gather the x and y edits, the
 * selected row or both, send one command to the emitter through SetData, and reload with
 * UpdateData(false). ReadObject rebuilds the list from the emitter's points, so the rows are just
 * a text view of them.
 */
#include "DlgEmitterLine.h"

#include "EmitterLine.h"


ZOR_IMPLEMENT_DIALOG_DYNAMIC(CDlgEmitterLine)
namespace {
constexpr int kPointList = 1044, kPointX = 1042, kPointY = 1040;
constexpr int kAdd = 1025, kModify = 1027, kRemove = 1026;
}  // namespace

// The protected point constructor sets up the shared controls but creates no window; virtual calls
// made inside it would not yet reach this class's overrides. Its false argument leaves out the
// PositionZ command and must agree with OwnControls(false) below.
CDlgEmitterLine::CDlgEmitterLine(CWnd* hostWindow, CShapeEmitter* emitter, CWnd* parent)
    : CDlgEmitterPoint(IDD, hostWindow, emitter, parent, false) {
    if (!emitter) return;
    MapCommand(kAdd, &CDlgEmitterLine::OnBnClickedAddPoint);
    MapCommand(kModify, &CDlgEmitterLine::OnBnClickedModifyPoint);
    MapCommand(kRemove, &CDlgEmitterLine::OnBnClickedRemovePoint);
    static const EmitterTemplate tmpl = [] {
        using K = ControlKind;
        std::vector<DialogControlTemplate> own = OwnControls(false);
        own.insert(own.end(), {
                                  {kStaticId, K::Static, "Point List", 0},
                                  {kPointList, K::ListBox, "", CTL_SAMEROW},
                                  {kStaticId, K::Static, "x", 0},
                                  {kPointX, K::Edit, "", CTL_SAMEROW},
                                  {kStaticId, K::Static, "y", CTL_SAMEROW},
                                  {kPointY, K::Edit, "", CTL_SAMEROW},
                                  {kAdd, K::Button, "Add", 0},
                                  {kModify, K::Button, "Modify", CTL_SAMEROW},
                                  {kRemove, K::Button, "Remove", CTL_SAMEROW},
                              });
        return EmitterTemplate(IDD, "EmitterLine Setting", EmitterTemplateLabels(), own);
    }();
    CreateFrom(tmpl.Get());
}

void CDlgEmitterLine::ReadObject() {
    CDlgEmitterPoint::ReadObject();
    DialogControl* list = GetDlgItem(kPointList);
    if (!list) return;
    // Emptied first, or each reload would add the same points again.
    list->ResetContent();
    // The dialog is only made by a line emitter; another kind lists nothing.
    auto* line = dynamic_cast<CEmitterLine*>(m_object);
    if (!line) return;
    // Rows keep the order of m_Points, so a row number can serve as the point index in Modify and
    // Remove. A point at 1.5 and -2 reads (1.50, -2.00).
    for (const CEmitterLine::Point& p : line->m_Points) {
        list->items.push_back(
            FormatDialogText("(%4.2f, %4.2f)", static_cast<double>(p.x), static_cast<double>(p.y)));
    }
}

void CDlgEmitterLine::ExchangeControls(CDataExchange* dx) {
    CDlgEmitterPoint::ExchangeControls(dx);
    DDX_Text(dx, kPointX, m_PointX);
    DDX_Text(dx, kPointY, m_PointY);
}

void CDlgEmitterLine::ReadPointEdits(float* x, float* y) {
    // A failed edit ends the command here, before anything is sent.
    CDataExchange dx(this, true);
    DDX_Text(&dx, kPointX, *x);
    DDX_Text(&dx, kPointY, *y);
}

void CDlgEmitterLine::OnBnClickedAddPoint() {
    float xy[2] = {0, 0};
    ReadPointEdits(&xy[0], &xy[1]);
    // The payload's type depends on the command name: two floats here, a LinePointData for
    // ModifyPoint and an int for RemovePoint.
    m_object->SetData("AddPoint", xy);
    UpdateData(false);
}

void CDlgEmitterLine::OnBnClickedModifyPoint() {
    DialogControl* list = GetDlgItem(kPointList);
    // The index is -1 when the list control is not found. The zeros stand in until ReadPointEdits
    // fills x and y.
    LinePointData data = {list ? list->selection : -1, 0, 0};
    ReadPointEdits(&data.x, &data.y);
    m_object->SetData("ModifyPoint", &data);
    UpdateData(false);
}

void CDlgEmitterLine::OnBnClickedRemovePoint() {
    DialogControl* list = GetDlgItem(kPointList);
    int index = list ? list->selection : -1;
    m_object->SetData("RemovePoint", &index);
    UpdateData(false);
}
