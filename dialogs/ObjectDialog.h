// The frame every property dialog of an emitter or a particle factory stands
// on. A kind's dialog supplies its template, its bindings, its exchanges and
// the writes back to the object; the frame runs them in a fixed order:
//
//   load (UpdateData(false)): ReadObject, binder.UpdateControls,
//       ExchangeControls, then (particle dialogs) the host window repainted;
//   save (UpdateData(true)): ExchangeControls (fields bound directly change
//       here), binder.OnEditChanged, WriteObject, host window repainted.
//
// WriteObject hands values back in the kind's order, through SendFloat and
// SendInt (the object's SetValue, which notifies the host of each accepted
// change) or by storing into the object's fields followed by NotifyHost.
//
// Apply: automatic ranges from the values held, then the save exchange. OK:
// Apply, then hide (never destroy). Every trackbar movement runs the whole
// save exchange. Emitter dialogs reload their controls when activated.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Dialog.h"
#include "IEffectHost.h"
#include "KeyframeChannel.h"
#include "SliderEditBinder.h"

class CEmitter;
class CParticleFactory;

// The filter of every file button.
extern const char kImageFileFilter[];

template <class Object>
class CObjectDialog : public CDialogWindow {
public:
    // Closes the keyframe editors, then the dialog's own window.
    ~CObjectDialog() override;

    Object* GetObject() const { return m_object; }
    CWnd* GetHostWindow() const { return m_hostWindow; }
    // The editor made by keyframe button slot, or null before its first press.
    CDialogWindow* GetKeyframeEditor(size_t slot) const;

protected:
    // A particle dialog without a host window has no window either; the
    // caller checks HasObject before doing anything else in its constructor.
    CObjectDialog(int templateId, CWnd* hostWindow, Object* object, CWnd* parent);
    bool HasObject() const;
    // The last step of a kind's constructor: makes the hidden window.
    bool CreateFrom(const DialogTemplate* tmpl);

    // What a kind supplies.
    virtual void ReadObject() {}
    virtual void ExchangeControls(CDataExchange* dx) { (void)dx; }
    virtual void WriteObject() {}
    // The kind's own command map (file, keyframe and check buttons); false
    // passes the command on to Apply and OK.
    virtual bool HandleCommand(int id, int code) {
        (void)id, (void)code;
        return false;
    }

    // Writes back to the object.
    void SendFloat(const char* name, float value);
    void SendInt(const char* name, i32 value);
    IEffectHost* GetHost() const;
    void NotifyHost();
    // Repaints the host window (no erase) when there is one.
    void InvalidateHost();

    // Standard handlers.
    void OnBnClickedApply();
    void OnBnClickedOk();
    void OnBnClickedCheck();

    // A file button: runs the chooser; true with *name set to the file name
    // (or full path) when it ended with OK.
    bool ChooseFile(std::string* name, bool fullPath);
    // The name to SetData under command: narrow text, or for commands ending
    // in "WExt" the record {260 wide characters, i32 colorImageMode}.
    void SendFileName(const char* command, const std::string& name, i32 colorImageMode = 1);

    // A whole file button: the chooser; on OK the name (particle dialogs
    // skip an empty one), kept in *shownName when given, goes to command;
    // then the controls are reloaded.
    void RunFileButton(const char* command, bool fullPath, std::string* shownName = nullptr,
                       i32 colorImageMode = 1);
    // The image-list Remove button: the list's selection (-1 for none) as
    // an int to command, then the controls reloaded.
    void RemoveSelectedImage(int listId, const char* command = "RemoveImage");
    // A double click on the image list: a chosen, non-empty file name
    // replaces the selected image (removed, then added at the end).
    void ReplaceSelectedImage(int listId, const char* removeCommand = "RemoveImage",
                              const char* addCommand = "AddImage");

    // A keyframe button: makes the editor on the first press (placed at the
    // cursor, titled), then shows it, raises it and gives it the focus.
    template <class Editor, class Track>
    void OpenKeyframeEditor(size_t slot, Track* track, const char* title, std::vector<KeyframeChannel> channels);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) final;
    void OnCommand(int id, int code) final;
    void OnHScroll(int code, int pos, DialogControl* bar) override;
    void OnActivate(int state) override;

    std::vector<std::unique_ptr<CDialogWindow>> m_editors;
    CWnd* m_hostWindow = nullptr;
    Object* m_object = nullptr;
    CSliderEditBinder m_binder;
    // Particle dialogs repaint the host window after each load; the ball
    // dialog clears this.
    bool m_repaintAfterLoad;

private:
    void ShowEditor(CDialogWindow* editor);
    void PlaceEditor(CDialogWindow* editor, const char* title);
};

template <class Object>
template <class Editor, class Track>
void CObjectDialog<Object>::OpenKeyframeEditor(size_t slot, Track* track, const char* title,
                                               std::vector<KeyframeChannel> channels) {
    if (!m_object) return;
    if (m_editors.size() <= slot) m_editors.resize(slot + 1);
    if (!m_editors[slot]) {
        m_editors[slot].reset(new Editor(m_hostWindow, GetHost(), track, channels, nullptr));
        PlaceEditor(m_editors[slot].get(), title);
    }
    ShowEditor(m_editors[slot].get());
}

extern template class CObjectDialog<CEmitter>;
extern template class CObjectDialog<CParticleFactory>;

typedef CObjectDialog<CEmitter> CEmitterDialog;
typedef CObjectDialog<CParticleFactory> CParticleDialog;
