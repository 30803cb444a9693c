// The seam between the dialogs' control model and a view that shows them on
// screen. The model stays the one source of truth: a view reads the controls
// through IDialogModel, sends what the user does back through the same user
// actions the tests call, and follows the model whenever it is told to
// Refresh. The GTK view lives in a companion module (ZOR_ParticlePluginView.so
// beside the plug-in), loaded on the first dialog shown over a real host
// window, so that the plug-in itself never needs a display.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"

class IDialogModel {
public:
    virtual const std::vector<DialogControl>& Controls() const = 0;
    virtual std::string Title() const = 0;
    virtual ZorRect WindowRect() const = 0;
    virtual bool Shown() const = 0;
    // The client area's size as laid out; 0 when the template has no layout.
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;

    // What the user did, as CDialogWindow's user actions.
    virtual void TypeText(int id, const std::string& text) = 0;
    virtual void Click(int id) = 0;
    virtual void DragTrackbar(int id, int pos) = 0;
    virtual void SelectListItem(int id, int index) = 0;
    virtual void DoubleClickListItem(int id, int index) = 0;
    virtual void Activate(int state) = 0;
    // The window was moved or sized on screen (the model only records it).
    virtual void Moved(int x, int y, int width, int height) = 0;
    // The window's close button: the dialog is hidden, not destroyed.
    virtual void Closed() = 0;

protected:
    ~IDialogModel() {}
};

class IDialogView {
public:
    virtual ~IDialogView() {}
    // The model changed: widgets, title, place and visibility follow it.
    virtual void Refresh() = 0;
    // To the top of the window order, with the keyboard focus.
    virtual void Raise() = 0;
    // The view's own top-level window (a GtkWindow*).
    virtual void* NativeWindow() const = 0;
};

constexpr int kDialogViewVersion = 1;

// What the view module offers. Every function runs on GTK's main thread.
struct DialogViewApi {
    int version;
    // A view over model, transient for owner (a GtkWindow*); null on failure.
    IDialogView* (*createView)(IDialogModel* model, void* owner);
    // The open-file chooser over parent (a GtkWindow* or null): IDOK with
    // *path set, or IDCANCEL.
    int (*chooseFile)(const FileDialogRequest& request, void* parent, std::string* path);
    void (*messageBox)(const char* text);
    void (*getCursorPos)(int* x, int* y);
    void (*setCursorPos)(int x, int y);
};

// The view module's one entry point, "ZorDialogViewOpen": null when the
// version differs or no display can be opened.
typedef const DialogViewApi* (*ZorDialogViewOpenFn)(int version);
constexpr const char kDialogViewModuleName[] = "ZOR_ParticlePluginView.so";

// Loads the view module at the first call (from the folder of the file that
// holds this code) and answers its functions, or null when the module or a
// display is missing; the answer is kept either way.
const DialogViewApi* LoadDialogView();
// The view once loaded; null before LoadDialogView succeeded.
const DialogViewApi* ActiveDialogView();
// Tests: the view module to load in place of the one beside this code, and
// whether to try again (null restores the default).
void SetDialogViewModulePath(const char* path);
