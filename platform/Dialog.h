// An in-memory dialog layer: templates as data, controls that keep their
// state in memory, data exchange between controls and members, and the
// user actions (type, click, drag, choose) that a window system would turn
// into messages. The module's property dialogs and keyframe editors stand
// on it; tests drive them through the same user actions.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"
#include "ZorWindow.h"

// Button ids shared by every object dialog and keyframe editor.
constexpr int IDC_APPLY = 1064;
constexpr int IDC_OK = 1063;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Horizontal scroll codes.
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_ENDSCROLL = 8;

// Notification codes of commands.
constexpr int BN_CLICKED = 0;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;

// Activation states.
constexpr int WA_INACTIVE = 0;
constexpr int WA_ACTIVE = 1;
constexpr int WA_CLICKACTIVE = 2;

enum class ControlKind { Static, Edit, Button, CheckBox, RadioButton, Trackbar, ListBox, GroupBox };

// Control style flags of a template.
constexpr u32 CTL_DISABLED = 1;
// The first radio button of a group (the group runs to the next radio button
// carrying this flag or to the next control that is not a radio button).
constexpr u32 CTL_GROUP = 2;
// The control continues the row of the control before it (see LayoutDialog).
constexpr u32 CTL_SAMEROW = 4;

// The id of static texts that nothing refers to.
constexpr int kStaticId = -1;

struct DialogControlTemplate {
    int id;
    ControlKind kind;
    const char* caption;
    u32 flags;
};

// Constant data: a dialog's template is a static aggregate of its own file.
struct DialogTemplate {
    int id;
    const char* caption;
    const DialogControlTemplate* controls;
    size_t controlCount;
};

// One control's state.
struct DialogControl {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    bool group = false;
    bool enabled = true;
    bool focused = false;
    std::string text;  // caption or edit text
    int checked = 0;   // check and radio buttons
    // Trackbar.
    int rangeMin = 0;
    int rangeMax = 100;
    int pos = 0;
    // List box.
    std::vector<std::string> items;
    int selection = -1;
    int horizontalExtent = 0;
    // Where the control stands, in pixels from the client area's top left;
    // set by LayoutDialog when the window is made.
    int x = 0, y = 0, width = 0, height = 0;
    bool sameRow = false;  // template flag CTL_SAMEROW

    // Trackbar position kept within the range.
    void SetPos(int p);
    void SetRange(int lo, int hi);
    // Empties a list box; an emptied list has no selection.
    void ResetContent();
};

// Text metrics of the dialogs' one fixed font.
constexpr int kDialogCharWidth = 6;
constexpr int kDialogLineHeight = 14;
// The width of the widest line in characters (UTF-8; '\n' separates lines).
int DialogTextWidth(const std::string& text);

// The one layout rule of every template. Controls form rows: each control
// opens a row unless it carries CTL_SAMEROW, and a row's controls stand left
// to right at their natural sizes (from kind and caption). A static that
// opens a row holding more controls is the row's label: every label takes
// the widest label's width, so the controls after them line up. A group box
// frames the one row that follows it. Rows stack top to bottom; a row (with
// its group box) that would reach below kDialogMaxColumnHeight starts a new
// column to the right, and a heading (a static alone on its row) moves with
// the row below it. Answers the client area's size.
constexpr int kDialogMaxColumnHeight = 640;
void LayoutDialog(std::vector<DialogControl>& controls, int* clientWidth, int* clientHeight);

class CDialogWindow;
class DialogViewLink;

// A dialog's data exchange in one direction. A failed field shows the
// standard prompt, focuses its control and ends the exchange under way (the
// exchange unwinds to the UpdateData or user action that started it).
class CDataExchange {
public:
    CDataExchange(CDialogWindow* dialog, bool save) : m_dialog(dialog), m_bSaveAndValidate(save) {}
    CDialogWindow* m_dialog;
    bool m_bSaveAndValidate;
    // Never returns: shows prompt, focuses control id and unwinds.
    [[noreturn]] void Fail(int id, const char* prompt);
    DialogControl* Control(int id) const;
};

// Thrown by CDataExchange::Fail and caught by UpdateData and the user-action
// entry points; it never leaves a dialog.
struct DataExchangeFailure {};

// Edit boxes with floats show the shortest text that reads back as the same
// float (C locale). They take one finite number with an optional sign and
// blanks around it; anything else fails with "Please enter a number.".
void DDX_Text(CDataExchange* dx, int id, float& value);
// Whole decimal numbers within 32 bits, optional sign and blanks around;
// else "Please enter an integer.".
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// id is the first radio button of its group; value is the index of the
// checked button, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);

// The runtime-class record of a dynamic dialog class.
struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
};

#define ZOR_DECLARE_DYNAMIC(cls)           \
public:                                    \
    static const CRuntimeClass class##cls; \
    const CRuntimeClass* GetRuntimeClass() const override;

// Every dynamic dialog class has CDialog as its base.
#define ZOR_IMPLEMENT_DYNAMIC(cls)                                              \
    const CRuntimeClass cls::class##cls = {#cls, &CDialogWindow::classCDialog}; \
    const CRuntimeClass* cls::GetRuntimeClass() const { return &cls::class##cls; }

class CDialogWindow : public CDialog {
public:
    static const CRuntimeClass classCDialog;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCDialog; }

    explicit CDialogWindow(int templateId, CWnd* parent = nullptr);
    ~CDialogWindow() override;

    // Makes the window (hidden) from tmpl and runs OnInitDialog. False, and no
    // window, for a null template or when a window already exists.
    bool CreateIndirect(const DialogTemplate* tmpl, CWnd* parent = nullptr);
    void DestroyWindow();
    bool HasWindow() const { return m_hasWindow; }
    int GetTemplateId() const { return m_templateId; }
    // The client area that the layout gave the window (0 without a window).
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    // The controls in template order.
    const std::vector<DialogControl>& GetControls() const { return m_controls; }

    // Window operations do nothing without a window.
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) override;
    BOOL SetWindowTextA(const char* text) override;
    BOOL ShowWindow(int command) override;
    BOOL BringWindowToTop() override;

    // The host window this dialog is shown for. When it carries a native
    // window, the first show puts the dialog on screen (DialogView.h); the
    // view then follows every change of the model until the window goes.
    void SetViewOwner(CWnd* owner) { m_viewOwner = owner; }
    // True while a view shows this dialog on screen.
    bool HasView() const;
    // The view's top-level window (a GtkWindow*), or null.
    void* GetViewWindow() const;
    const std::vector<DialogControl>& Controls() const { return m_controls; }
    // Taking the focus activates the dialog (OnActivate with WA_ACTIVE), as
    // a window system does when a shown window is given the focus; a view
    // comes to the top.
    CWnd* SetFocus() override;

    DialogControl* GetDlgItem(int id);
    const DialogControl* GetDlgItem(int id) const;
    // Sets a control's caption or edit text.
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    // Gives the keyboard focus to control id (none for an unknown id).
    void SetFocusTo(int id);

    // FALSE loads the controls, TRUE saves them; false when a field failed.
    bool UpdateData(bool save = true);

    // User actions. Each runs like a message from the window system: a field
    // that fails ends it, with the prompt shown.
    void TypeText(int editId, const std::string& text);
    // Buttons are pressed, check boxes toggled, radio buttons checked (their
    // group cleared); a disabled control or an unknown id does nothing.
    void Click(int id);
    // Moves the trackbar to pos (kept within its range) with code
    // SB_THUMBTRACK, then ends the drag with SB_ENDSCROLL.
    void DragTrackbar(int id, int pos);
    // One horizontal-scroll message as a trackbar sends it.
    void ScrollTrackbar(int id, int code, int pos);
    void SelectListItem(int id, int index);
    void DoubleClickListItem(int id, int index);
    void Activate(int state);

protected:
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
    // Runs the first load exchange.
    virtual BOOL OnInitDialog();
    virtual void OnCommand(int id, int code) { (void)id, (void)code; }
    virtual void OnHScroll(int code, int pos, DialogControl* bar) { (void)code, (void)pos, (void)bar; }
    virtual void OnActivate(int state) { (void)state; }

    // Runs a handler as the message loop would: a failed exchange inside ends
    // the handler and nothing else.
    template <class F>
    void Dispatch(F&& f) {
        ViewUpdate update(this);
        try {
            f();
        } catch (const DataExchangeFailure&) {
        }
    }

    // Refreshes the view once the outermost change of the model has ended.
    class ViewUpdate {
    public:
        explicit ViewUpdate(CDialogWindow* dialog);
        ~ViewUpdate();
        ViewUpdate(const ViewUpdate&) = delete;
        ViewUpdate& operator=(const ViewUpdate&) = delete;

    private:
        CDialogWindow* m_dialog;
    };

    int m_templateId;
    CWnd* m_parent;

private:
    friend class DialogViewLink;
    void OpenView();
    void CloseView();

    bool m_hasWindow = false;
    int m_clientWidth = 0, m_clientHeight = 0;
    std::vector<DialogControl> m_controls;
    CWnd* m_viewOwner = nullptr;
    std::unique_ptr<DialogViewLink> m_view;
    int m_viewUpdates = 0;
};

// A command map entry: id, notification code and handler of class T.
template <class T>
struct CommandEntry {
    int id;
    int code;
    void (T::*handler)();
};

// Calls the first entry matching id and code; false when none does.
template <class T, size_t N>
bool DispatchCommand(T* self, const CommandEntry<T> (&map)[N], int id, int code) {
    for (const CommandEntry<T>& e : map) {
        if (e.id == id && e.code == code) {
            (self->*e.handler)();
            return true;
        }
    }
    return false;
}

// The open-file chooser. With no responder set it ends with IDCANCEL.
constexpr u32 OFN_PATHMUSTEXIST = 0x800;
constexpr u32 OFN_NOREADONLYRETURN = 0x8000;

struct FileDialogRequest {
    bool open;
    u32 flags;
    std::string filter;
    CWnd* parent;
};
// Answers IDOK with *path set to the chosen full path, or IDCANCEL.
typedef int (*FileDialogResponder)(const FileDialogRequest& request, std::string* path, void* context);
void SetFileDialogResponder(FileDialogResponder responder, void* context);

class CFileDialog {
public:
    CFileDialog(bool open, u32 flags, const char* filter, CWnd* parent);
    int DoModal();
    std::string GetPathName() const { return m_path; }
    // The chosen path without its folder. The chooser answers Linux paths,
    // where only '/' separates folders ('\' may stand in a name).
    std::string GetFileName() const;

private:
    FileDialogRequest m_request;
    std::string m_path;
};

// printf-style text in the C locale whatever the process locale is.
std::string FormatDialogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The cursor's screen position (settable by tests).
void GetCursorPos(int* x, int* y);
void SetCursorPos(int x, int y);
