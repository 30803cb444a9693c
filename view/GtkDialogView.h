// One dialog of the control model shown as a GTK window: one widget per
// control, placed where the model's layout puts it (a plain column when the
// template has no layout). Widgets carry the names "zor-ctl-ID" (statics
// without an id of their own "zor-static"), so that tests and tools find them.
//
// Both ways: a signal from a widget becomes the model's user action, and
// Refresh makes every widget, the title, the place and the visibility show
// the model again. Signals raised while Refresh sets widgets are ignored.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "DialogView.h"

class GtkDialogView final : public IDialogView {
public:
    GtkDialogView(IDialogModel* model, GtkWindow* owner);
    ~GtkDialogView() override;
    GtkDialogView(const GtkDialogView&) = delete;
    GtkDialogView& operator=(const GtkDialogView&) = delete;

    void Refresh() override;
    void Raise() override;
    void* NativeWindow() const override { return m_window; }

private:
    struct Widget {
        GtkWidget* widget = nullptr;  // the control's widget, placed in the client area
        GtkWidget* list = nullptr;    // list boxes: the GtkListBox inside the scrolled window
        GtkWidget* none = nullptr;    // first radio button of a group: the hidden "none checked" button
        std::vector<std::string> items;
        bool focused = false;
    };

    void Build();
    void ReleaseRadioGroups();
    void Place(size_t index, int x, int y, int width, int height);
    void Sync(size_t index);
    void SyncWindow();
    // The control behind a widget's signal, or null while syncing.
    const DialogControl* Source(GtkWidget* widget, size_t* index) const;

    static void OnClicked(GtkWidget* widget, gpointer self);
    static void OnToggled(GtkWidget* widget, gpointer self);
    static void OnEntryChanged(GtkWidget* widget, gpointer self);
    static void OnScaleChanged(GtkWidget* widget, gpointer self);
    static void OnRowSelected(GtkListBox* list, GtkListBoxRow* row, gpointer self);
    static void OnRowActivated(GtkListBox* list, GtkListBoxRow* row, gpointer self);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static void OnActiveChanged(GObject* window, GParamSpec* spec, gpointer self);
    static void OnWindowDestroyed(GtkWidget* widget, gpointer self);

    IDialogModel* m_model;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_fixed = nullptr;
    std::vector<Widget> m_widgets;  // one per model control, in the model's order
    int m_syncing = 0;
    bool m_mapped = false;
    bool m_placed = false;
    ZorRect m_place = {0, 0, 0, 0};
    std::string m_title;
};
