// The fixture of the view tests: the loaded module as a host meets it, a
// real GTK host window to show the dialogs over, and helpers that find a
// dialog's widgets (named "zor-ctl-ID") and act on them as a user would,
// through GTK's own signals. Needs a display (the tests run under Xvfb).
#pragma once

#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "ZorWindow.h"

// The host's window: a GtkWindow behind a CWnd that counts repaints.
class GtkHostWindow : public CWnd {
public:
    GtkHostWindow() {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "host");
        gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
        gtk_widget_show_all(window);
        SetNativeWindow(window);
    }
    ~GtkHostWindow() override { gtk_widget_destroy(window); }
    void Invalidate(BOOL) override { ++invalidations; }

    GtkWidget* window;
    int invalidations = 0;
};

// Runs GTK's main loop until it has nothing left to do, and a little longer
// so that the X server's answers (map, configure, expose) come in.
inline void PumpEvents(int rounds = 20) {
    for (int k = 0; k < rounds; ++k) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        g_usleep(2000);
    }
}

inline std::set<GtkWidget*> Toplevels() {
    std::set<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data))) out.insert(GTK_WIDGET(w->data));
    g_list_free(all);
    return out;
}

// The visible top-level windows that are not in before.
inline std::vector<GtkWidget*> NewToplevels(const std::set<GtkWidget*>& before) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : Toplevels())
        if (!before.count(w)) out.push_back(w);
    return out;
}

inline void CollectNamed(GtkWidget* widget, const std::string& name, std::vector<GtkWidget*>* out) {
    if (name.empty() || name == gtk_widget_get_name(widget)) out->push_back(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) CollectNamed(GTK_WIDGET(c->data), name, out);
        g_list_free(children);
    }
}

inline GtkWidget* Control(GtkWidget* window, int id) {
    std::vector<GtkWidget*> found;
    CollectNamed(window, "zor-ctl-" + std::to_string(id), &found);
    return found.empty() ? nullptr : found[0];
}

// Every control widget of a dialog window, in the model's order.
inline std::vector<GtkWidget*> Controls(GtkWidget* window) {
    std::vector<GtkWidget*> all, out;
    CollectNamed(window, "", &all);
    for (GtkWidget* w : all) {
        std::string name = gtk_widget_get_name(w);
        if (name.rfind("zor-ctl-", 0) == 0 || name == "zor-static") out.push_back(w);
    }
    return out;
}

inline int ControlId(GtkWidget* widget) {
    std::string name = gtk_widget_get_name(widget);
    return name.rfind("zor-ctl-", 0) == 0 ? std::stoi(name.substr(8)) : 0;
}

// What a user does, through the widgets' own signals.
inline void TypeInto(GtkWidget* entry, const char* text) {
    gtk_editable_delete_text(GTK_EDITABLE(entry), 0, -1);
    gint at = 0;
    gtk_editable_insert_text(GTK_EDITABLE(entry), text, -1, &at);
}
inline void Press(GtkWidget* button) { gtk_button_clicked(GTK_BUTTON(button)); }
inline void MoveScale(GtkWidget* scale, double value) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(scale, "change-value", GTK_SCROLL_JUMP, value, &handled);
}
inline std::string EntryText(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }
inline int ListRows(GtkWidget* listControl) {
    std::vector<GtkWidget*> lists;
    CollectNamed(listControl, "zor-list", &lists);
    if (lists.empty()) return -1;
    GList* rows = gtk_container_get_children(GTK_CONTAINER(lists[0]));
    int n = static_cast<int>(g_list_length(rows));
    g_list_free(rows);
    return n;
}

class ViewFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        PumpEvents();
    }
    void TearDown() override {
        host.ReleaseAll();
        PumpEvents();
    }

    // Shows the dialog through ShowPropertyDialog and answers its new window.
    template <class Client>
    GtkWidget* Show(Client* client, int x = 40, int y = 60) {
        std::set<GtkWidget*> before = Toplevels();
        if (!client || client->ShowPropertyDialog(x, y, &hostWindow) != 1) return nullptr;
        PumpEvents();
        std::vector<GtkWidget*> shown = NewToplevels(before);
        return shown.size() == 1 ? shown[0] : nullptr;
    }

    GtkHostWindow hostWindow;
};
