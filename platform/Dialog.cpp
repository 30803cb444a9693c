#include "Dialog.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "DialogView.h"
#include "Sinks.h"

void DialogControl::SetPos(int p) {
    if (p < rangeMin) p = rangeMin;
    if (p > rangeMax) p = rangeMax;
    pos = p;
}

void DialogControl::SetRange(int lo, int hi) {
    rangeMin = lo;
    rangeMax = hi < lo ? lo : hi;
    SetPos(pos);
}

int DialogTextWidth(const std::string& text) { return static_cast<int>(text.size()) * kDialogCharWidth; }

// ---------------------------------------------------------------------------
// Data exchange

void CDataExchange::Fail(int id, const char* prompt) {
    MessageBoxA(prompt);
    if (m_dialog) m_dialog->SetFocusTo(id);
    throw DataExchangeFailure();
}

DialogControl* CDataExchange::Control(int id) const { return m_dialog ? m_dialog->GetDlgItem(id) : nullptr; }

namespace {

const char* SkipSpaces(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, float& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        char buf[64];
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
        c->text.assign(buf, r.ptr);
        return;
    }
    const char* begin = c->text.data();
    const char* end = begin + c->text.size();
    const char* p = SkipSpaces(begin, end);
    float v = 0.0f;
    std::from_chars_result r = std::from_chars(p, end, v);
    if (p == end || r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) dx->Fail(id, "Please enter a number.");
    value = v;
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        c->text = std::to_string(value);
        return;
    }
    const char* begin = c->text.data();
    const char* end = begin + c->text.size();
    const char* p = SkipSpaces(begin, end);
    if (p < end && *p == '+') ++p;
    int v = 0;
    std::from_chars_result r = std::from_chars(p, end, v);
    if (p == end || r.ec != std::errc() || r.ptr != end) dx->Fail(id, "Please enter an integer.");
    value = v;
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->text;
    else
        c->text = value;
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    DialogControl* c = dx->Control(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate)
        value = c->checked;
    else
        c->checked = value ? 1 : 0;
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (!dx->m_dialog) return;
    std::vector<DialogControl*> group;
    bool found = false;
    for (int k = id;; ++k) {
        DialogControl* c = dx->m_dialog->GetDlgItem(k);
        if (!found) {
            if (!c || c->kind != ControlKind::RadioButton) return;
            found = true;
        } else if (!c || c->kind != ControlKind::RadioButton || c->group) {
            break;
        }
        group.push_back(c);
    }
    if (dx->m_bSaveAndValidate) {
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
    ~DialogViewLink() { delete m_view; }

    const std::vector<DialogControl>& Controls() const override { return m_dialog->m_controls; }
    std::string Title() const override { return m_dialog->GetTitle(); }
    ZorRect WindowRect() const override {
        ZorRect r = {0, 0, 0, 0};
        m_dialog->GetWindowRect(&r);
        return r;
    }
    bool Shown() const override { return m_dialog->IsShown(); }
    int ClientWidth() const override { return 0; }
    int ClientHeight() const override { return 0; }

    void TypeText(int id, const std::string& text) override { m_dialog->TypeText(id, text); }
    void Click(int id) override { m_dialog->Click(id); }
    void DragTrackbar(int id, int pos) override { m_dialog->DragTrackbar(id, pos); }
    void SelectListItem(int id, int index) override { m_dialog->SelectListItem(id, index); }
    void DoubleClickListItem(int id, int index) override { m_dialog->DoubleClickListItem(id, index); }
    void Activate(int state) override { m_dialog->Activate(state); }
    void Moved(int x, int y, int width, int height) override {
        if (m_dialog->m_hasWindow) m_dialog->CWnd::MoveWindow(x, y, width, height, FALSE);
    }
    void Closed() override { m_dialog->ShowWindow(SW_HIDE); }

    CDialogWindow* m_dialog;
    IDialogView* m_view = nullptr;
};

CDialogWindow::ViewUpdate::ViewUpdate(CDialogWindow* dialog) : m_dialog(dialog) { ++m_dialog->m_viewUpdates; }

CDialogWindow::ViewUpdate::~ViewUpdate() {
    if (--m_dialog->m_viewUpdates == 0 && m_dialog->m_view && m_dialog->m_view->m_view)
        m_dialog->m_view->m_view->Refresh();
}

void CDialogWindow::OpenView() {
    if (m_view || !m_hasWindow || !m_viewOwner || !m_viewOwner->GetNativeWindow()) return;
    const DialogViewApi* api = LoadDialogView();
    if (!api) return;
    std::unique_ptr<DialogViewLink> link(new DialogViewLink(this));
    link->m_view = api->createView(link.get(), m_viewOwner->GetNativeWindow());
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
        c.text = t.caption ? t.caption : "";
        c.enabled = (t.flags & CTL_DISABLED) == 0;
        c.group = (t.flags & CTL_GROUP) != 0;
        m_controls.push_back(c);
    }
    m_hasWindow = true;
    shown_ = false;
    CWnd::SetWindowTextA(tmpl->caption);
    Dispatch([this] { OnInitDialog(); });
    return true;
}

void CDialogWindow::DestroyWindow() {
    CloseView();
    m_hasWindow = false;
    shown_ = false;
    m_controls.clear();
}

BOOL CDialogWindow::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (!m_hasWindow) return FALSE;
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
    if (m_view && IsShown()) m_view->m_view->Raise();
    return nullptr;
}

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

void CDialogWindow::TypeText(int editId, const std::string& text) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(editId);
    if (c && c->enabled && c->kind == ControlKind::Edit) c->text = text;
}

void CDialogWindow::Click(int id) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled) return;
    if (c->kind == ControlKind::CheckBox) {
        c->checked = c->checked ? 0 : 1;
    } else if (c->kind == ControlKind::RadioButton) {
        // Clear the rest of the group: back to its first button, then on.
        size_t at = static_cast<size_t>(c - m_controls.data());
        size_t first = at;
        while (first > 0 && !m_controls[first].group && m_controls[first - 1].kind == ControlKind::RadioButton) --first;
        for (size_t k = first; k < m_controls.size() && m_controls[k].kind == ControlKind::RadioButton; ++k) {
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

void CDialogWindow::DragTrackbar(int id, int pos) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled || c->kind != ControlKind::Trackbar) return;
    c->SetPos(pos);
    ScrollTrackbar(id, SB_THUMBTRACK, c->pos);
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
    c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
    Dispatch([this, id] { OnCommand(id, LBN_SELCHANGE); });
}

void CDialogWindow::DoubleClickListItem(int id, int index) {
    ViewUpdate update(this);
    DialogControl* c = GetDlgItem(id);
    if (!c || !c->enabled || c->kind != ControlKind::ListBox) return;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return;
    c->selection = index;
    Dispatch([this, id] {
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

FileResponder& Responder() {
    static FileResponder r = {nullptr, nullptr};
    return r;
}

int g_cursorX = 0;
int g_cursorY = 0;

}  // namespace

void SetFileDialogResponder(FileDialogResponder responder, void* context) { Responder() = {responder, context}; }

CFileDialog::CFileDialog(bool open, u32 flags, const char* filter, CWnd* parent)
    : m_request{open, flags, filter ? filter : "", parent} {}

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
        CDialogWindow* dialog = dynamic_cast<CDialogWindow*>(m_request.parent);
        answer = view->chooseFile(m_request, dialog ? dialog->GetViewWindow() : nullptr, &path);
    }
    if (answer != IDOK) return answer;
    m_path = path;
    return IDOK;
}

std::string CFileDialog::GetFileName() const {
    size_t slash = m_path.find_last_of("/\\");
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

void GetCursorPos(int* x, int* y) {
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
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (previous) uselocale(previous);
    if (n < 0) return std::string();
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}
