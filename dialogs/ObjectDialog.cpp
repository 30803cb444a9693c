/*
 * Runs the exchange between an emitter or particle factory and its property dialog. Both
 * directions pass through DoDataExchange, which calls the kind's virtual steps around the slider
 * binder, and the button, trackbar and file handlers reach it through UpdateData. m_object is the
 * shared switch: it stays null when the constructor refuses its arguments, and the exchange, the
 * sends and window creation then do nothing.
 */
#include "ObjectDialog.h"

#include <cstring>

#include "Emitter.h"
#include "ParticleFactory.h"
#include "WideString.h"

// The extern declaration in the header gives this const array external linkage; without it the
// name would be private to this source file.
const char kImageFileFilter[] = "Graphics files (bmp, jpg, png)|*.bmp;*.jpg;*.png|All Files (*.*)|*.*||";

namespace {

// Overload resolution picks the answer from the pointer's type alone and the pointer is never
// read, so a null argument works, as in the constructor's initialiser.
constexpr bool IsParticle(const CParticleFactory*) { return true; }
constexpr bool IsParticle(const CEmitter*) { return false; }

// The record of the image commands ending in "WExt".
struct WidePathRecord {
    WCHAR path[260];
    i32 colorImageMode;
};

}  // namespace

template <class Object>
CObjectDialog<Object>::CObjectDialog(int templateId, CWnd* hostWindow, Object* object, CWnd* parent)
    : CDialogWindow(templateId, parent), m_repaintAfterLoad(IsParticle(static_cast<Object*>(nullptr))) {
    // Returning early leaves m_object null, which HasObject reports and CreateFrom turns into no
    // window. An emitter dialog may have a null host window; InvalidateHost then does nothing.
    if (!object) return;
    if (IsParticle(object) && !hostWindow) return;
    m_hostWindow = hostWindow;
    m_object = object;
    SetViewOwner(hostWindow);
}

template <class Object>
CObjectDialog<Object>::~CObjectDialog() {
    // Clearing the editors here closes them while the dialog's own window still exists; left to
    // member destruction they would go after it.
    m_editors.clear();
    DestroyWindow();
}

template <class Object>
bool CObjectDialog<Object>::HasObject() const {
    return m_object != nullptr;
}

template <class Object>
bool CObjectDialog<Object>::CreateFrom(const DialogTemplate* tmpl) {
    if (!m_object) return false;
    return CreateIndirect(tmpl, nullptr);
}

template <class Object>
CDialogWindow* CObjectDialog<Object>::GetKeyframeEditor(size_t slot) const {
    return slot < m_editors.size() ? m_editors[slot].get() : nullptr;
}

template <class Object>
void CObjectDialog<Object>::SendFloat(const char* name, float value) {
    if (m_object) m_object->SetValue(name, &value);
}

template <class Object>
void CObjectDialog<Object>::SendInt(const char* name, i32 value) {
    if (m_object) m_object->SetValue(name, &value);
}

template <class Object>
IEffectHost* CObjectDialog<Object>::GetHost() const {
    return m_object ? m_object->GetHost() : nullptr;
}

template <class Object>
void CObjectDialog<Object>::NotifyHost() {
    if (IEffectHost* host = GetHost()) host->NotifyChanged(1);
}

template <class Object>
void CObjectDialog<Object>::InvalidateHost() {
    if (m_hostWindow) m_hostWindow->Invalidate(FALSE);
}

template <class Object>
BOOL CObjectDialog<Object>::OnInitDialog() {
    m_binder.SetSteps(1000);
    CDialogWindow::OnInitDialog();
    return TRUE;
}

template <class Object>
void CObjectDialog<Object>::DoDataExchange(CDataExchange* dx) {
    if (!m_object) return;
    if (!dx->m_bSaveAndValidate) {
        ReadObject();
        m_binder.UpdateControls();
        ExchangeControls(dx);
        if (m_repaintAfterLoad) InvalidateHost();
        return;
    }
    ExchangeControls(dx);
    m_binder.OnEditChanged();
    WriteObject();
    InvalidateHost();
}

template <class Object>
void CObjectDialog<Object>::OnCommand(int id, int code) {
    if (HandleCommand(id, code)) return;
    if (code != BN_CLICKED) return;
    if (id == IDC_APPLY)
        OnBnClickedApply();
    else if (id == IDC_OK)
        OnBnClickedOk();
}

template <class Object>
void CObjectDialog<Object>::OnBnClickedApply() {
    m_binder.UpdateAutoRanges();
    UpdateData(true);
}

template <class Object>
void CObjectDialog<Object>::OnBnClickedOk() {
    OnBnClickedApply();
    ShowWindow(SW_HIDE);
}

template <class Object>
void CObjectDialog<Object>::OnBnClickedCheck() {
    UpdateData(true);
}

template <class Object>
void CObjectDialog<Object>::OnHScroll(int code, int pos, DialogControl* bar) {
    (void)code, (void)pos;
    if (bar) m_binder.OnSliderMoved(bar->id);
    UpdateData(true);
}

template <class Object>
void CObjectDialog<Object>::OnActivate(int state) {
    if (IsParticle(m_object)) return;
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) UpdateData(false);
}

template <class Object>
bool CObjectDialog<Object>::ChooseFile(std::string* name, bool fullPath) {
    CFileDialog chooser(true, OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN, kImageFileFilter, this);
    if (chooser.DoModal() != IDOK) return false;
    if (name) *name = fullPath ? chooser.GetPathName() : chooser.GetFileName();
    return true;
}

template <class Object>
void CObjectDialog<Object>::SendFileName(const char* command, const std::string& name, i32 colorImageMode) {
    if (!m_object || !command) return;
    size_t n = std::strlen(command);
    // The length test keeps the suffix pointer inside the string: for "AddImageWExt", 12
    // characters, the comparison starts at offset 8. Any other command takes the narrow form
    // below, which drops colorImageMode.
    if (n >= 4 && std::strcmp(command + n - 4, "WExt") == 0) {
        WidePathRecord record = {};
        Utf8ToWide(name.c_str(), record.path, 260);
        record.colorImageMode = colorImageMode;
        m_object->SetData(command, &record);
        return;
    }
    // The copy gives SetData writable, null-terminated text even for an empty name. It dies with
    // this call, so the object must not keep the pointer.
    std::string text = name;
    m_object->SetData(command, &text[0]);
}

template <class Object>
void CObjectDialog<Object>::RunFileButton(const char* command, bool fullPath, std::string* shownName,
                                          i32 colorImageMode) {
    std::string name;
    if (!ChooseFile(&name, fullPath)) return;
    if (name.empty() && IsParticle(m_object)) return;
    if (shownName) *shownName = name;
    SendFileName(command, name, colorImageMode);
    UpdateData(false);
}

namespace {

i32 ListSelection(CDialogWindow* dialog, int listId) {
    const DialogControl* list = dialog->GetDlgItem(listId);
    return list ? list->selection : -1;
}

}  // namespace

template <class Object>
void CObjectDialog<Object>::RemoveSelectedImage(int listId, const char* command) {
    if (!m_object) return;
    i32 index = ListSelection(this, listId);
    m_object->SetData(command, &index);
    UpdateData(false);
}

template <class Object>
void CObjectDialog<Object>::ReplaceSelectedImage(int listId, const char* removeCommand, const char* addCommand) {
    if (!m_object) return;
    std::string name;
    // The chooser runs before anything is removed, so Cancel or an empty name leaves the list as
    // it was.
    if (!ChooseFile(&name, false) || name.empty()) return;
    i32 index = ListSelection(this, listId);
    m_object->SetData(removeCommand, &index);
    SendFileName(addCommand, name);
    UpdateData(false);
}

template <class Object>
void CObjectDialog<Object>::PlaceEditor(CDialogWindow* editor, const char* title) {
    editor->SetWindowTextA(title);
    int x = 0, y = 0;
    GetCursorPos(&x, &y);
    ZorRect r = {0, 0, 0, 0};
    editor->GetWindowRect(&r);
    // The window moves to the cursor but keeps its size: edges at 100 and 420 give a width of 320.
    // Only the first press comes here, so a reopened editor is not moved again.
    editor->MoveWindow(x, y, r.right - r.left, r.bottom - r.top, TRUE);
}

template <class Object>
void CObjectDialog<Object>::ShowEditor(CDialogWindow* editor) {
    editor->ShowWindow(SW_SHOW);
    editor->BringWindowToTop();
    editor->SetFocus();
}

// The member functions are defined in this source file, so these lines supply the code behind the
// header's extern templates. Another Object type would need its own line here and an IsParticle
// overload.
template class CObjectDialog<CEmitter>;
template class CObjectDialog<CParticleFactory>;
