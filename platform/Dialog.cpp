/*
 * Models a dialog as a vector of control records: lays them out, exchanges their values with
 * variables, turns user actions into handler calls and keeps an optional on-screen view current.
 * CreateIndirect fills the records from a template, lays them out and dispatches OnInitDialog,
 * which loads the values. A user action changes its record first and dispatches the handler after,
 * so the handler reads the new state. Changes made under nested ViewUpdate objects end in one
 * refresh. The view talks back through DialogViewLink; without a view the records work just the
 * same. File choosing, the cursor position and text formatting follow at the end.
 */
#include "Dialog.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "DialogView.h"
#include "Sinks.h"

// The lower limit is tested first; SetRange never leaves the maximum below the minimum, so the
// result lies within both.
void DialogControl::SetPos(int p) {
    if (p < rangeMin) p = rangeMin;
    if (p > rangeMax) p = rangeMax;
    pos = p;
}

// A reversed range shrinks to the single value lo. The limits must be stored before SetPos pulls
// the old position into them: at position 80, a new range of 0 to 50 leaves 50.
void DialogControl::SetRange(int lo, int hi) {
    rangeMin = lo;
    rangeMax = hi < lo ? lo : hi;
    SetPos(pos);
}

// The selection is an index into items, so it can't outlive them.
void DialogControl::ResetContent() {
    items.clear();
    selection = -1;
}

// The width of the longest line, not of the whole text: "ab\nabcd" measures 4 characters.
int DialogTextWidth(const std::string& text) {
    // Characters, not bytes: the continuation bytes of a UTF-8 sequence add
    // no width.
    size_t widest = 0, line = 0;
    for (char c : text) {
        if (c == '\n') {
            line = 0;
            continue;
        }
        // A continuation byte has the top bits 10. The two bytes C3 A9 of one accented letter thus
        // count once: C3 is counted and A9 is skipped.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) widest = std::max(widest, ++line);
    }
    return static_cast<int>(widest) * kDialogCharWidth;
}

// ---------------------------------------------------------------------------
// Layout

namespace {

constexpr int kMargin = 8;       // around the client area and inside group boxes
constexpr int kGap = 6;          // between the controls of a row
constexpr int kRowGap = 4;       // between rows
constexpr int kColumnGap = 16;   // between columns
constexpr int kGroupHeader = 16; // a group box's caption line

// A newline at the very end counts as one more, empty line.
int LineCount(const std::string& text) {
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A control's size from its kind and caption.
void NaturalSize(const DialogControl& c, int* w, int* h) {
    int text = DialogTextWidth(c.text);
    switch (c.kind) {
        case ControlKind::Static:
            *w = std::max(text, kDialogCharWidth);
            *h = std::max(20, LineCount(c.text) * kDialogLineHeight + 4);
            break;
        case ControlKind::Edit: *w = 64, *h = 20; break;
        case ControlKind::Trackbar: *w = 160, *h = 24; break;
        case ControlKind::Button: *w = std::max(64, text + 20), *h = 24; break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: *w = text + 24, *h = 20; break;
        case ControlKind::ListBox: *w = 260, *h = 84; break;
        case ControlKind::GroupBox: *w = text + 2 * kMargin, *h = kGroupHeader; break;
    }
}

// The range leaves out the framing box, whose index is in group. A box standing alone is the
// reverse: it is the row's one control and group stays -1.
struct Row {
    size_t first, end;  // controls [first, end)
    int group = -1;     // the group box framing the row
    bool labelled = false;
    int width = 0, height = 0;  // of the controls
    int total = 0;              // the height taken, with the group box
};

}  // namespace

// Works in passes, because each needs the sizes settled by the one before: controls into rows, the
// shared label width, row sizes, then rows into columns. Sizes and positions are written into the
// controls; their order is kept, since rows refer to them by index.
void LayoutDialog(std::vector<DialogControl>& controls, int* clientWidth, int* clientHeight) {
    // Rows; a group box frames the next row, or stands alone when no row
    // follows it.
    std::vector<Row> rows;
    // Index of a group box still waiting for the row it will frame, or -1.
    int pendingGroup = -1;
    auto flushGroup = [&]() {
        if (pendingGroup < 0) return;
        Row alone;
        alone.first = static_cast<size_t>(pendingGroup), alone.end = alone.first + 1;
        rows.push_back(alone);
        pendingGroup = -1;
    };
    for (size_t k = 0; k < controls.size(); ++k) {
        DialogControl& c = controls[k];
        NaturalSize(c, &c.width, &c.height);
        if (c.kind == ControlKind::GroupBox) {
            // Two group boxes in succession: the earlier one gets no row to frame and becomes a
            // row of its own.
            flushGroup();
            pendingGroup = static_cast<int>(k);
            continue;
        }
        // A waiting group box forces a new row even for a control marked sameRow, as the box must
        // frame a row that starts after it.
        if (c.sameRow && !rows.empty() && rows.back().end == k && pendingGroup < 0) {
            rows.back().end = k + 1;
            continue;
        }
        Row r;
        r.first = k, r.end = k + 1, r.group = pendingGroup;
        pendingGroup = -1;
        rows.push_back(r);
    }
    flushGroup();
    int labelWidth = 0;
    for (Row& r : rows) {
        const DialogControl& first = controls[r.first];
        // A static followed by something on its row is a label. All labels take the widest one's
        // width, so the controls after them line up: labels of 40 and 72 both become 72.
        r.labelled = first.kind == ControlKind::Static && r.end - r.first > 1;
        if (r.labelled) labelWidth = std::max(labelWidth, first.width);
    }
    for (Row& r : rows) {
        for (size_t k = r.first; k < r.end; ++k) {
            DialogControl& c = controls[k];
            if (k == r.first && r.labelled) c.width = labelWidth;
            // The gap goes between controls, not before the first: a label of 72 and an edit of 64
            // make 72 + 6 + 64 = 142.
            r.width += (k > r.first ? kGap : 0) + c.width;
            r.height = std::max(r.height, c.height);
        }
        // A framed row of height 24 takes 16 for the caption, 24 for the controls and 8 below
        // them, 48 in all.
        r.total = r.group >= 0 ? kGroupHeader + r.height + kMargin : r.height;
    }
    // A heading (a static alone on its row) stays in the column of the row below it.
    auto isHeading = [&](const Row& r) {
        return r.group < 0 && r.end - r.first == 1 && controls[r.first].kind == ControlKind::Static;
    };
    // Rows into columns.
    int columnX = kMargin, y = kMargin, columnWidth = 0, bottom = kMargin;
    std::vector<size_t> columnGroups;  // group boxes of the column under way
    // Boxes in one column share its width, which is known only once its last row is placed. So
    // this must run before columnWidth is reset, and once more after the last row.
    auto closeColumn = [&]() {
        for (size_t g : columnGroups) controls[g].width = columnWidth;
        columnGroups.clear();
    };
    for (size_t n = 0; n < rows.size(); ++n) {
        const Row& r = rows[n];
        const bool framed = r.group >= 0;
        const int inset = framed ? kMargin : 0;
        const int height = r.height, total = r.total;
        int width = r.width;
        const int header = framed ? kGroupHeader : 0;
        int needed = total;
        // A heading asks for room for the next row too, so the two move to a new column together:
        // a heading of 20 above a row of 48 needs 20 + 4 + 48 = 72.
        if (isHeading(r) && n + 1 < rows.size()) needed += kRowGap + rows[n + 1].total;
        // The first row of a column is placed whatever its height; otherwise a row taller than the
        // limit would open a new column without ever filling one.
        if (y > kMargin && y + needed > kDialogMaxColumnHeight) {
            closeColumn();
            columnX += columnWidth + kColumnGap;
            y = kMargin, columnWidth = 0;
        }
        int x = columnX + inset;
        for (size_t k = r.first; k < r.end; ++k) {
            DialogControl& c = controls[k];
            c.x = x;
            // Centres a lower control in its row: an edit of 20 in a row of 24 sits 2 down.
            c.y = y + header + (height - c.height) / 2;
            x += c.width + kGap;
        }
        width += 2 * inset;
        if (framed) {
            DialogControl& g = controls[static_cast<size_t>(r.group)];
            g.x = columnX, g.y = y, g.height = total;
            // The box still has its natural width here, so a long caption can widen the column
            // beyond the framed controls.
            width = std::max(width, g.width);
            columnGroups.push_back(static_cast<size_t>(r.group));
        }
        columnWidth = std::max(columnWidth, width);
        y += total + kRowGap;
        // y already includes the gap to a next row, which is taken off again. The maximum keeps
        // the deepest column, not the last one.
        bottom = std::max(bottom, y - kRowGap);
    }
    closeColumn();
    // The outputs may be null. With no controls at all, both come to 16, the two margins.
    if (clientWidth) *clientWidth = columnX + columnWidth + kMargin;
    if (clientHeight) *clientHeight = bottom + kMargin;
}

// ---------------------------------------------------------------------------
// Data exchange

void CDataExchange::Fail(int id, const char* prompt) {
    MessageBoxA(prompt);
    if (m_dialog) m_dialog->SetFocusTo(id);
    // The throw leaves DoDataExchange at once and UpdateData turns it into false. Fields exchanged
    // earlier keep their new values; later ones aren't reached.
    throw DataExchangeFailure();
}

// The exchange functions return on null without touching their variable, so an id absent from the
// dialog is skipped without an error.
DialogControl* CDataExchange::Control(int id) const { return m_dialog ? m_dialog->GetDlgItem(id) : nullptr; }

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The number in text without the blanks around it and without a leading
// '+' (from_chars takes '-' only): [*begin, *end), *negative for a '-'.
// False when nothing but blanks and a sign is left.
bool NumberSpan(const std::string& text, const char** begin, const char** end, bool* negative) {
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e && IsBlank(*p)) ++p;
    while (e > p && IsBlank(e[-1])) --e;
    *negative = false;
    // The sign is cut off and reported apart, so callers parse the bare digits and negate
    // afterwards: "-12" becomes "12" with negative set.
    if (p < e && (*p == '+' || *p == '-')) *negative = *p++ == '-';
    // A second sign is not one number.
    if (p == e || *p == '+' || *p == '-') return false;
    *begin = p, *end = e;
    return true;
}

}  // namespace

// Runs in the direction m_bSaveAndValidate gives: false writes the value into the control, true
// parses the control's text. The variable is assigned after all checks, so a rejected text leaves
// it as it was.
void DDX_Text(CDataExchange* dx, int id, float& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        // Shortest round trip: an unrelated save never changes the value.
        char buf[64];
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
        // to_chars writes no terminating zero; r.ptr marks the end of the text.
        c->text.assign(buf, r.ptr);
        return;
    }
    const char *p = nullptr, *end = nullptr;
    bool negative = false;
    float v = 0.0f;
    bool ok = NumberSpan(c->text, &p, &end, &negative);
    if (ok) {
        std::from_chars_result r = std::from_chars(p, end, v);
        // Parsing must use up the whole span, which rejects "12px", and isfinite rejects "inf" and
        // "nan", which from_chars accepts.
        ok = r.ec == std::errc() && r.ptr == end && std::isfinite(v);
    }
    if (!ok) dx->Fail(id, "Please enter a number.");
    value = negative ? -v : v;
}

// Same two directions as the float form. Parsing goes through long long so that the range test
// sees the true value instead of an overflowed int.
void DDX_Text(CDataExchange* dx, int id, int& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        c->text = std::to_string(value);
        return;
    }
    const char *p = nullptr, *end = nullptr;
    bool negative = false;
    long long v = 0;
    bool ok = NumberSpan(c->text, &p, &end, &negative);
    if (ok) {
        std::from_chars_result r = std::from_chars(p, end, v);
        // Negating comes before the range test: the digits of "-2147483648" are above INT32_MAX,
        // but the negated value is just within INT32_MIN.
        if (negative) v = -v;
        ok = r.ec == std::errc() && r.ptr == end && v >= INT32_MIN && v <= INT32_MAX;
    }
    if (!ok) dx->Fail(id, "Please enter an integer.");
    value = static_cast<int>(v);
}

// Any text is accepted, so this form never fails the exchange.
void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->text;
    else
        c->text = value;
}

// Loading turns any value other than 0 into 1; saving copies the control's state as it stands.
void DDX_Check(CDataExchange* dx, int id, int& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->checked;
    else
        c->checked = value ? 1 : 0;
}

// The variable holds a position in the group, not a control id. The group starts at id and runs
// through consecutive ids until one is missing, is no radio button or starts a group of its own.
// With buttons 10, 11 and 12 and button 11 checked, the value is 1.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (!dx->m_dialog) return;
    std::vector<DialogControl*> group;
    bool found = false;
    for (int k = id;; ++k) {
        DialogControl* c = dx->m_dialog->GetDlgItem(k);
        if (!found) {
            // The first button is accepted with or without the group flag; the flag ends the group
            // only from the second one on.
            if (!c || c->kind != ControlKind::RadioButton) return;
            found = true;
        } else if (!c || c->kind != ControlKind::RadioButton || c->group) {
            break;
        }
        group.push_back(c);
    }
    if (dx->m_bSaveAndValidate) {
        // Stays -1 when no button is checked. In the other direction, -1 or another value outside
        // the group clears all its buttons.
        value = -1;
        for (size_t k = 0; k < group.size(); ++k)
            if (group[k]->checked) {
                value = static_cast<int>(k);
                break;
            }
    } else {
        for (size_t k = 0; k < group.size(); ++k) group[k]->checked = static_cast<int>(k) == value ? 1 : 0;
    }
}

// Loading goes through SetPos, so a value outside the range is clamped in the control: 150 in a
// range of 0 to 100 is saved back as 100. The range has to be set before the value is loaded.
void DDX_Slider(CDataExchange* dx, int id, int& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->pos;
    else
        c->SetPos(value);
}

// ---------------------------------------------------------------------------
// The view's side of a dialog: what it reads and the user actions it sends.

class DialogViewLink final : public IDialogModel {
public:
    explicit DialogViewLink(CDialogWindow* dialog) : m_dialog(dialog) {}
    // The link owns the view but not the dialog, so resetting the dialog's m_view ends both link
    // and view.
    ~DialogViewLink() { delete m_view; }

    const std::vector<DialogControl>& Controls() const override { return m_dialog->m_controls; }
    std::string Title() const override { return m_dialog->GetTitle(); }
    ZorRect WindowRect() const override {
        ZorRect r = {0, 0, 0, 0};
        m_dialog->GetWindowRect(&r);
        return r;
    }
    bool Shown() const override { return m_dialog->IsShown(); }
    int ClientWidth() const override { return m_dialog->GetClientWidth(); }
    int ClientHeight() const override { return m_dialog->GetClientHeight(); }

    void TypeText(int id, const std::string& text) override { m_dialog->TypeText(id, text); }
    void Click(int id) override { m_dialog->Click(id); }
    void DragTrackbar(int id, int pos) override { m_dialog->DragTrackbar(id, pos); }
    void SelectListItem(int id, int index) override { m_dialog->SelectListItem(id, index); }
    void DoubleClickListItem(int id, int index) override { m_dialog->DoubleClickListItem(id, index); }
    void Activate(int state) override { m_dialog->Activate(state); }
    void Moved(int x, int y, int width, int height) override {
        // Calls the base class directly. The view already shows this move, and the dialog's own
        // MoveWindow would refresh it in return.
        if (m_dialog->m_hasWindow) m_dialog->CWnd::MoveWindow(x, y, width, height, FALSE);
    }
    // Closing hides the dialog and keeps its controls and their values; DestroyWindow is what
    // clears them.
    void Closed() override { m_dialog->ShowWindow(SW_HIDE); }

    CDialogWindow* m_dialog;
    IDialogView* m_view = nullptr;
};

// Counts the updates under way. When Click's handler calls SetDlgItemText, the count goes 1, 2, 1,
// 0 and the view is refreshed at 0 only.
CDialogWindow::ViewUpdate::ViewUpdate(CDialogWindow* dialog) : m_dialog(dialog) { ++m_dialog->m_viewUpdates; }

CDialogWindow::ViewUpdate::~ViewUpdate() {
    // The view is tested at the end of the update, since it may have been opened or closed in the
    // meantime.
    if (--m_dialog->m_viewUpdates == 0 && m_dialog->m_view && m_dialog->m_view->m_view)
        m_dialog->m_view->m_view->Refresh();
}

// Does nothing when a view is open already, and gives up quietly when there is no window, no owner
// with a native window or no view library. The dialog then goes on without a view.
void CDialogWindow::OpenView() {
    if (m_view || !m_hasWindow || !m_viewOwner || !m_viewOwner->GetNativeWindow()) return;
    const DialogViewApi* api = LoadDialogView();
    if (!api) return;
    std::unique_ptr<DialogViewLink> link(new DialogViewLink(this));
    // The view gets the link's address, which stays the same when ownership moves to m_view below.
    link->m_view = api->createView(link.get(), m_viewOwner->GetNativeWindow());
    // Stored only with a view in it, so a non-null m_view means a non-null inner view, which
    // GetViewWindow and Raise rely on. After a failure the link is dropped and the next show tries
    // again.
    if (link->m_view) m_view = std::move(link);
}

void CDialogWindow::CloseView() { m_view.reset(); }

bool CDialogWindow::HasView() const { return m_view != nullptr; }

void* CDialogWindow::GetViewWindow() const { return m_view ? m_view->m_view->NativeWindow() : nullptr; }

// ---------------------------------------------------------------------------
// Dialog window

const CRuntimeClass CDialogWindow::classCDialog = {"CDialog", nullptr};

CDialogWindow::CDialogWindow(int templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialogWindow::~CDialogWindow() { DestroyWindow(); }

// Refuses a dialog that already has a window; DestroyWindow must come first. The new dialog starts
// hidden, and a view is opened by ShowWindow, not here.
bool CDialogWindow::CreateIndirect(const DialogTemplate* tmpl, CWnd* parent) {
    if (!tmpl || m_hasWindow) return false;
    m_parent = parent;
    m_controls.clear();
    m_controls.reserve(tmpl->controlCount);
    for (size_t k = 0; k < tmpl->controlCount; ++k) {
        const DialogControlTemplate& t = tmpl->controls[k];
        DialogControl c;
        c.id = t.id;
        c.kind = t.kind;
        // A caption may be null in the template and counts as empty text.
        c.text = t.caption ? t.caption : "";
        c.enabled = (t.flags & CTL_DISABLED) == 0;
        c.group = (t.flags & CTL_GROUP) != 0;
        c.sameRow = (t.flags & CTL_SAMEROW) != 0;
        m_controls.push_back(c);
    }
    LayoutDialog(m_controls, &m_clientWidth, &m_clientHeight);
    // Must be set before OnInitDialog runs, because UpdateData returns false without a window and
    // the controls would stay unfilled.
    m_hasWindow = true;
    shown_ = false;
    // The window's size is its client area's until someone moves it.
    rect_ = {0, 0, m_clientWidth, m_clientHeight};
    CWnd::SetWindowTextA(tmpl->caption);
    Dispatch([this] { OnInitDialog(); });
    return true;
}

// The view goes first, since it reads the controls through the link by reference. Repeated calls
// do no harm, and the destructor makes one as well.
void CDialogWindow::DestroyWindow() {
    CloseView();
    m_hasWindow = false;
    shown_ = false;
    m_clientWidth = m_clientHeight = 0;
    m_controls.clear();
}

BOOL CDialogWindow::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (!m_hasWindow) return FALSE;
    // Destroyed after the base call has returned, so the refresh shows the new place. The other
    // methods declare theirs first for the same reason.
    ViewUpdate update(this);
    return CWnd::MoveWindow(x, y, width, height, repaint);
}

BOOL CDialogWindow::SetWindowTextA(const char* text) {
    if (!m_hasWindow) return FALSE;
    ViewUpdate update(this);
    return CWnd::SetWindowTextA(text);
}

BOOL CDialogWindow::ShowWindow(int command) {
    if (!m_hasWindow) return FALSE;
    // Opened before the update starts, so the refresh at its end reaches a new view too. Hiding
    // never creates one.
    if (command != SW_HIDE) OpenView();
    ViewUpdate update(this);
    return CWnd::ShowWindow(command);
}

BOOL CDialogWindow::BringWindowToTop() {
    if (!m_hasWindow) return FALSE;
    if (m_view) m_view->m_view->Raise();
    return TRUE;
}

CWnd* CDialogWindow::SetFocus() {
    // Raising needs a shown view, but the activation below is sent either way. The result is null,
    // not the window that had the focus before.
    if (m_view && IsShown()) m_view->m_view->Raise();
    Activate(WA_ACTIVE);
    return nullptr;
}

// Returns the first control with this id. The pointer goes into m_controls and is good until
// CreateIndirect or DestroyWindow changes that vector.
DialogControl* CDialogWindow::GetDlgItem(int id) {
    for (DialogControl& c : m_controls)
        if (c.id == id) return &c;
    return nullptr;
}

const DialogControl* CDialogWindow::GetDlgItem(int id) const {
    for (const DialogControl& c : m_controls)
        if (c.id == id) return &c;
    return nullptr;
}

void CDialogWindow::SetFocusTo(int id) {
    ViewUpdate update(this);
    // One pass sets the new focus and clears the old, so an unknown id leaves no control focused.
    for (DialogControl& c : m_controls) c.focused = c.id == id;
}

void CDialogWindow::SetDlgItemText(int id, const std::string& text) {
    ViewUpdate update(this);
    if (DialogControl* c = GetDlgItem(id)) c->text = text;
}

std::string CDialogWindow::GetDlgItemText(int id) const {
    const DialogControl* c = GetDlgItem(id);
    return c ? c->text : std::string();
}

// With save false the variables go into the controls, with save true the controls into the
// variables. False means no window or a field that failed; other exceptions pass through.
bool CDialogWindow::UpdateData(bool save) {
    if (!m_hasWindow) return false;
    ViewUpdate update(this);
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        return false;
    }
    return true;
}

BOOL CDialogWindow::OnInitDialog() {
    UpdateData(false);
    return TRUE;
}

// Changes the text without calling a handler. The new text reaches the variables at the next
// UpdateData(true).
void CDialogWindow::TypeText(int editId, const std::string& text) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(editId);
    if (c && c->enabled && c->kind == ControlKind::Edit) c->text = text;
}

// Check boxes and radio buttons change state before the handler runs; a push button has no state
// to change. Disabled controls and other kinds send nothing.
void CDialogWindow::Click(int id) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled) return;
    if (c->kind == ControlKind::CheckBox) {
        c->checked = c->checked ? 0 : 1;
    } else if (c->kind == ControlKind::RadioButton) {
        // Clear the rest of the group: back to its first button, then on.
        size_t at = static_cast<size_t>(c - m_controls.data());
        // Walks back to the button that starts the group. With radio buttons at 3, 4, 5 and 6, and
        // the group flag on 3 and 6, a click on 5 goes back to 3, clears 3 to 5 and stops at 6.
        size_t first = at;
        while (first > 0 && !m_controls[first].group && m_controls[first - 1].kind == ControlKind::RadioButton) --first;
        for (size_t k = first; k < m_controls.size() && m_controls[k].kind == ControlKind::RadioButton; ++k) {
            // The first button usually carries the flag itself, so it is exempt from the test.
            if (k > first && m_controls[k].group) break;
            m_controls[k].checked = 0;
        }
        c = &m_controls[at];
        c->checked = 1;
    } else if (c->kind != ControlKind::Button) {
        return;
    }
    Dispatch([this, id] { OnCommand(id, BN_CLICKED); });
}

// Stands for a whole drag and sends two notices: the clamped position as SB_THUMBTRACK, then
// SB_ENDSCROLL with 0. In a range of 0 to 100, a drag to 130 reports 100.
void CDialogWindow::DragTrackbar(int id, int pos) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled || c->kind != ControlKind::Trackbar) return;
    c->SetPos(pos);
    ScrollTrackbar(id, SB_THUMBTRACK, c->pos);
    // The control is looked up again by id inside, as the first handler may have cleared the
    // controls and left c dangling.
    ScrollTrackbar(id, SB_ENDSCROLL, 0);
}

void CDialogWindow::ScrollTrackbar(int id, int code, int pos) {
    DialogControl* c = GetDlgItem(id);
    if (!c || c->kind != ControlKind::Trackbar) return;
    Dispatch([this, code, pos, id] { OnHScroll(code, pos, GetDlgItem(id)); });
}

void CDialogWindow::SelectListItem(int id, int index) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled || c->kind != ControlKind::ListBox) return;
    // An index outside the list clears the selection, and the handler is told of that as well.
    c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
    Dispatch([this, id] { OnCommand(id, LBN_SELCHANGE); });
}

void CDialogWindow::DoubleClickListItem(int id, int index) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled || c->kind != ControlKind::ListBox) return;
    // Unlike a single selection, a double click outside the items changes nothing and sends
    // nothing.
    if (index < 0 || index >= static_cast<int>(c->items.size())) return;
    c->selection = index;
    Dispatch([this, id] {
        // The selection notice comes first, so the double-click handler can rely on work done for
        // the new selection.
        OnCommand(id, LBN_SELCHANGE);
        OnCommand(id, LBN_DBLCLK);
    });
}

void CDialogWindow::Activate(int state) {
    if (!m_hasWindow) return;
    Dispatch([this, state] { OnActivate(state); });
}

// ---------------------------------------------------------------------------
// File chooser and cursor

namespace {

struct FileResponder {
    FileDialogResponder responder;
    void* context;
};

// One responder shared by all file dialogs; as a local static it is set up at first use.
FileResponder& Responder() {
    static FileResponder r = {nullptr, nullptr};
    return r;
}

// The last position given to SetCursorPos, reported by GetCursorPos while no view is active.
int g_cursorX = 0;
int g_cursorY = 0;

}  // namespace

void SetFileDialogResponder(FileDialogResponder responder, void* context) { Responder() = {responder, context}; }

CFileDialog::CFileDialog(bool open, u32 flags, const char* filter, CWnd* parent)
    : m_request{open, flags, filter ? filter : "", parent} {}

// A responder, when set, answers in place of the view's chooser; with neither, the result is
// IDCANCEL. The path is cleared first, so after anything but IDOK it is empty rather than left
// from an earlier run.
int CFileDialog::DoModal() {
    m_path.clear();
    FileResponder r = Responder();
    const DialogViewApi* view = ActiveDialogView();
    if (!r.responder && !view) return IDCANCEL;
    std::string path;
    int answer = IDCANCEL;
    if (r.responder) {
        answer = r.responder(m_request, &path, r.context);
    } else {
        // The cast gives null for no parent or one that is no CDialogWindow, and the chooser then
        // gets no owner window.
        CDialogWindow* dialog = dynamic_cast<CDialogWindow*>(m_request.parent);
        answer = view->chooseFile(m_request, dialog ? dialog->GetViewWindow() : nullptr, &path);
    }
    if (answer != IDOK) return answer;
    m_path = path;
    return IDOK;
}

// "/a/b.png" gives "b.png", a path without a slash is returned whole, and one that ends in a slash
// gives an empty name.
std::string CFileDialog::GetFileName() const {
    size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void GetCursorPos(int* x, int* y) {
    // Loaded before the view is asked, so these values stand when there is none. Either output
    // pointer may be null.
    int cx = g_cursorX, cy = g_cursorY;
    if (const DialogViewApi* view = ActiveDialogView()) view->getCursorPos(&cx, &cy);
    if (x) *x = cx;
    if (y) *y = cy;
}

void SetCursorPos(int x, int y) {
    g_cursorX = x;
    g_cursorY = y;
    if (const DialogViewApi* view = ActiveDialogView()) view->setCursorPos(x, y);
}

std::string FormatDialogText(const char* format, ...) {
    // Created once and kept for later calls. With the "C" locale the decimal separator is a point
    // whatever the user's locale, and uselocale switches the calling thread only.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Put back before any return, so the thread doesn't go on in the "C" locale.
    if (previous) uselocale(previous);
    if (n < 0) return std::string();
    // vsnprintf returns the length the full text would have, not what it wrote: for 600 the result
    // is cut to the 511 characters that fit before the terminating zero.
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}
