// Minimal window types through which the module's objects place and show
// their property dialogs. A host passes its own CWnd (or null); the module's
// dialogs derive from CDialog. Without a windowing system behind them these
// keep their state in memory, which is all the module relies on.
//
// Real windows: a GTK 3 host that wants the dialogs on screen calls
// SetNativeWindow with its own top-level GtkWindow* on the CWnd it passes to
// ShowPropertyDialog. The dialogs (and the keyframe editors they open) then
// appear as GTK windows transient for it, made by the companion module
// ZOR_ParticlePluginView.so found beside ZOR_ParticlePlugin.so. GTK must be
// initialised, and every dialog call made on GTK's main thread. Without the
// companion module or a display the dialogs stay windowless.
#pragma once

#include <cstring>

#include "ZorTypes.h"

struct ZorRect {
    i32 left, top, right, bottom;
};

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

class CWnd {
public:
    virtual ~CWnd() {}

    virtual BOOL GetWindowRect(ZorRect* rect) const {
        if (!rect) return FALSE;
        *rect = rect_;
        return TRUE;
    }
    virtual BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        (void)repaint;
        rect_ = {x, y, x + width, y + height};
        return TRUE;
    }
    virtual BOOL SetWindowTextA(const char* text) {
        std::strncpy(title_, text ? text : "", sizeof(title_) - 1);
        title_[sizeof(title_) - 1] = 0;
        return TRUE;
    }
    virtual BOOL ShowWindow(int command) {
        shown_ = command != SW_HIDE;
        return TRUE;
    }
    virtual BOOL BringWindowToTop() { return TRUE; }
    virtual CWnd* SetFocus() { return nullptr; }
    virtual void Invalidate(BOOL erase = TRUE) { (void)erase; }

    const char* GetTitle() const { return title_; }
    bool IsShown() const { return shown_; }

    // The host's GtkWindow* behind this window, or null (no real window).
    void SetNativeWindow(void* gtkWindow) { native_ = gtkWindow; }
    void* GetNativeWindow() const { return native_; }

protected:
    ZorRect rect_ = {0, 0, 0, 0};
    char title_[256] = {0};
    bool shown_ = false;
    void* native_ = nullptr;
};

class CDialog : public CWnd {
public:
    ~CDialog() override {}
};
