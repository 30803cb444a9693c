/*
 * Turns a dialog model's controls into GTK widgets and keeps the two in step. Build creates the
 * widgets in the model's order and stores each one's index on it. A control's signal goes through
 * Source, which maps the widget back to its control, and the handler then calls the model. The
 * other way, Refresh compares widgets and window with the model and writes what differs. The
 * m_syncing count is above zero during those writes and turns the resulting signals away, so they
 * don't reach the model as user actions.
 */
#include "GtkDialogView.h"

#include <algorithm>
#include <cmath>

namespace {

// The plain column used when the template has no layout.
constexpr int kMargin = 8;
constexpr int kColumnWidth = 260;

// Pixel heights for the plain column only. Build adds a gap of 4 after each control, so a static
// at y 8 puts the next control at 8 + 20 + 4 = 32.
int ColumnHeight(ControlKind kind) {
    switch (kind) {
        case ControlKind::ListBox: return 110;
        case ControlKind::Trackbar: return 30;
        case ControlKind::Static:
        case ControlKind::GroupBox: return 20;
        default: return 28;
    }
}

const char kIndexKey[] = "zor-index";

// The index is stored one too high because g_object_get_data gives null for a widget without the
// key. Control 0 is stored as 1, and Source takes the one off again.
void SetIndex(GtkWidget* widget, size_t index) {
    g_object_set_data(G_OBJECT(widget), kIndexKey, GSIZE_TO_POINTER(index + 1));
}

void RemoveChild(GtkWidget* child, gpointer) { gtk_widget_destroy(child); }

// The layout measures text in a small fixed font (about 6 pixels a
// character, 14 a line) and sizes controls to it: the dialogs' widgets take
// that font and give up the theme's roomier paddings and minimum heights.
const char kCompactStyle[] =
    "window, label, entry, button, checkbutton, radiobutton, frame, list { font-size: 8pt; }"
    "entry { min-height: 0; padding: 0 3px; }"
    "button { min-height: 0; min-width: 0; padding: 0 4px; }"
    "checkbutton, radiobutton { min-height: 0; padding: 0; }"
    "check, radio { min-width: 10px; min-height: 10px; margin: 0 3px 0 0; }"
    "scale { min-height: 0; padding: 0 6px; }"
    "scale trough { min-height: 3px; }"
    "scale slider { min-width: 12px; min-height: 12px; margin: -6px; }"
    "list row { min-height: 0; padding: 0 2px; }";

// GTK applies a provider added to a style context to that widget alone, not to its children, so
// the window, the controls, the inner list and the list's rows each need their own call. The
// lambda runs once and its provider is kept for the life of the process.
void Compact(GtkWidget* widget) {
    static GtkCssProvider* style = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, kCompactStyle, -1, nullptr);
        return p;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// The model is held by a bare pointer that the signal handlers use, so it has to outlive the
// window. Whether the window appears right away is up to Refresh, which asks the model's Shown.
GtkDialogView::GtkDialogView(IDialogModel* model, GtkWindow* owner) : m_model(model) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_DIALOG);
    // A window that can't be resized takes its size from its content, here the size request Build
    // sets on m_fixed.
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    if (owner) gtk_window_set_transient_for(GTK_WINDOW(m_window), owner);
    Compact(m_window);
    m_fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(m_window), m_fixed);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkDialogView::OnDelete), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(&GtkDialogView::OnConfigure), this);
    g_signal_connect(m_window, "notify::is-active", G_CALLBACK(&GtkDialogView::OnActiveChanged), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(&GtkDialogView::OnWindowDestroyed), this);
    Build();
    Refresh();
}

// Raising m_syncing for good makes Source return null for signals the controls still emit while
// they are destroyed. The window's own handlers don't all go through Source, so they are
// disconnected by their data pointer. m_window is already null if GTK destroyed the window
// earlier.
GtkDialogView::~GtkDialogView() {
    ++m_syncing;
    ReleaseRadioGroups();
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
}

// Drops the reference Build took on each hidden button, once per group. Buttons of one group are
// neighbours in m_widgets, so comparing with the last one released is enough: for A, A, null, B, B
// it releases A once and B once. The cleared fields make a second call do nothing.
void GtkDialogView::ReleaseRadioGroups() {
    // Each group's hidden button is shared by the group's buttons.
    GtkWidget* none = nullptr;
    for (Widget& w : m_widgets) {
        if (w.none && w.none != none) {
            none = w.none;
            g_object_unref(none);
        }
        w.none = nullptr;
    }
}

// Keeps m_widgets the same length and order as the model's controls, so one index serves both.
// m_fixed must be empty on entry. Entry text, check marks, trackbar ranges and list items are not
// set here but by the Sync that follows.
void GtkDialogView::Build() {
    const std::vector<DialogControl>& controls = m_model->Controls();
    m_widgets.assign(controls.size(), Widget());
    bool laidOut = false;
    // A single control with a width makes the whole template count as laid out; the column is used
    // only when none has one.
    for (const DialogControl& c : controls) laidOut = laidOut || c.width > 0;

    GtkWidget* none = nullptr;
    int columnY = kMargin;
    for (size_t k = 0; k < controls.size(); ++k) {
        const DialogControl& c = controls[k];
        Widget& w = m_widgets[k];
        const char* text = c.text.c_str();
        switch (c.kind) {
            case ControlKind::Static:
                w.widget = gtk_label_new(text);
                gtk_label_set_xalign(GTK_LABEL(w.widget), 0.0f);
                break;
            case ControlKind::GroupBox:
                w.widget = gtk_frame_new(text);
                break;
            case ControlKind::Edit:
                w.widget = gtk_entry_new();
                // A size request can only raise a widget's minimum, and an entry's default minimum
                // is wide. Asking for four characters lets Place make narrow fields.
                gtk_entry_set_width_chars(GTK_ENTRY(w.widget), 4);
                g_signal_connect(w.widget, "changed", G_CALLBACK(&GtkDialogView::OnEntryChanged), this);
                break;
            case ControlKind::Button:
                w.widget = gtk_button_new_with_label(text);
                g_signal_connect(w.widget, "clicked", G_CALLBACK(&GtkDialogView::OnClicked), this);
                break;
            case ControlKind::CheckBox:
                w.widget = gtk_check_button_new_with_label(text);
                g_signal_connect(w.widget, "toggled", G_CALLBACK(&GtkDialogView::OnToggled), this);
                break;
            case ControlKind::RadioButton:
                // A group has a hidden extra button, checked when the model
                // checks none of the group's own.
                if (c.group || !none) {
                    none = gtk_radio_button_new(nullptr);
                    // The hidden button never enters a container that would own it, so the view
                    // sinks its floating reference and holds it until ReleaseRadioGroups.
                    g_object_ref_sink(none);
                }
                // Every button of the group keeps this pointer, since Sync needs it for whichever
                // one loses its check.
                w.none = none;
                w.widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(none), text);
                g_signal_connect(w.widget, "toggled", G_CALLBACK(&GtkDialogView::OnToggled), this);
                break;
            case ControlKind::Trackbar: {
                // This range lasts only until the first Sync, which sets the model's own.
                GtkAdjustment* range = gtk_adjustment_new(0, 0, 100, 1, 10, 0);
                w.widget = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, range);
                gtk_scale_set_draw_value(GTK_SCALE(w.widget), FALSE);
                g_signal_connect(w.widget, "value-changed", G_CALLBACK(&GtkDialogView::OnScaleChanged), this);
                break;
            }
            case ControlKind::ListBox:
                w.widget = gtk_scrolled_window_new(nullptr, nullptr);
                gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w.widget), GTK_SHADOW_IN);
                w.list = gtk_list_box_new();
                gtk_list_box_set_selection_mode(GTK_LIST_BOX(w.list), GTK_SELECTION_SINGLE);
                // Activation by mouse then takes a double click, which OnRowActivated passes on as
                // DoubleClickListItem.
                gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(w.list), FALSE);
                gtk_container_add(GTK_CONTAINER(w.widget), w.list);
                gtk_widget_set_name(w.list, "zor-list");
                // Row signals come from the inner list, not from the scrolled window, so Source
                // has to find the index on the list as well.
                SetIndex(w.list, k);
                g_signal_connect(w.list, "row-selected", G_CALLBACK(&GtkDialogView::OnRowSelected), this);
                g_signal_connect(w.list, "row-activated", G_CALLBACK(&GtkDialogView::OnRowActivated), this);
                break;
        }
        // Another kind of control ends the run of radio buttons. Radio, radio, static, radio
        // without any group flag therefore makes two groups, each with its own hidden button.
        if (c.kind != ControlKind::RadioButton) none = nullptr;
        Compact(w.widget);
        if (w.list) Compact(w.list);
        SetIndex(w.widget, k);
        std::string name = c.id > 0 ? "zor-ctl-" + std::to_string(c.id) : std::string("zor-static");
        gtk_widget_set_name(w.widget, name.c_str());
        if (laidOut) {
            Place(k, c.x, c.y, c.width, c.height);
        } else {
            int h = ColumnHeight(c.kind);
            Place(k, kMargin, columnY, kColumnWidth, h);
            columnY += h + 4;
        }
    }
    int width = m_model->ClientWidth(), height = m_model->ClientHeight();
    // Without a client size from the model, the column gets 260 + 2 * 8 = 276 pixels of width. A
    // laid-out template reaches to its furthest control plus the margin: x 10 and width 100 need
    // 118.
    if (width <= 0 || height <= 0) {
        width = kColumnWidth + 2 * kMargin;
        height = columnY + kMargin;
        if (laidOut) {
            width = height = 0;
            for (const DialogControl& c : controls) {
                width = std::max(width, c.x + c.width + kMargin);
                height = std::max(height, c.y + c.height + kMargin);
            }
        }
    }
    gtk_widget_set_size_request(m_fixed, width, height);
    // Room for text that GTK's font draws a little wider than measured.
    gtk_widget_set_margin_end(m_fixed, kMargin / 2);
}

// The widget is put in place before its size is checked, so a control without a size still
// appears, as large as GTK makes it.
void GtkDialogView::Place(size_t index, int x, int y, int width, int height) {
    GtkWidget* widget = m_widgets[index].widget;
    gtk_fixed_put(GTK_FIXED(m_fixed), widget, x, y);
    if (width <= 0 || height <= 0) return;
    // Captions keep at least the width their text takes in GTK's font, so
    // that none is cut where the layout's estimate falls a little short.
    ControlKind kind = m_model->Controls()[index].kind;
    bool caption = kind == ControlKind::Static || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
    // With -1 the width is left to GTK. For the other kinds width and height are minimums, so a
    // widget that needs more room still takes it.
    gtk_widget_set_size_request(widget, caption ? -1 : width, height);
}

// On null, *index is left as it was. The returned pointer points into the model's vector and is
// good only until that vector changes.
const DialogControl* GtkDialogView::Source(GtkWidget* widget, size_t* index) const {
    if (m_syncing) return nullptr;
    size_t k = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), kIndexKey));
    const std::vector<DialogControl>& controls = m_model->Controls();
    // Zero means the widget carries no index. The upper bound covers a model that now has fewer
    // controls than the widgets were built for.
    if (k == 0 || k > controls.size()) return nullptr;
    *index = k - 1;
    return &controls[k - 1];
}

// m_syncing is a count rather than a flag, so a Refresh that runs inside another doesn't let
// signals through when the inner one ends.
void GtkDialogView::Refresh() {
    if (!m_window) return;
    if (m_model->Controls().size() != m_widgets.size()) {
        // The model's window was made again: build the widgets anew.
        ++m_syncing;
        gtk_container_foreach(GTK_CONTAINER(m_fixed), &RemoveChild, nullptr);
        // This has to come before Build, which resets m_widgets and with it the only record of the
        // old hidden buttons.
        ReleaseRadioGroups();
        Build();
        --m_syncing;
        // New widgets start hidden, and SyncWindow calls show_all only on a window that isn't
        // visible, so a window already on screen needs its new content shown here.
        if (m_mapped) gtk_widget_show_all(m_fixed);
    }
    ++m_syncing;
    for (size_t k = 0; k < m_widgets.size(); ++k) Sync(k);
    SyncWindow();
    --m_syncing;
}

// Each value is compared before it is written, so an entry whose text already matches keeps its
// cursor and selection.
void GtkDialogView::Sync(size_t index) {
    const DialogControl& c = m_model->Controls()[index];
    Widget& w = m_widgets[index];
    GtkWidget* widget = w.widget;
    if (gtk_widget_get_sensitive(widget) != c.enabled) gtk_widget_set_sensitive(widget, c.enabled);
    switch (c.kind) {
        case ControlKind::Static:
            if (c.text != gtk_label_get_text(GTK_LABEL(widget))) gtk_label_set_text(GTK_LABEL(widget), c.text.c_str());
            break;
        case ControlKind::GroupBox: {
            // GTK gives null for a frame without a label, and a std::string must not be compared
            // with null; it counts as empty text.
            const char* shown = gtk_frame_get_label(GTK_FRAME(widget));
            if (c.text != (shown ? shown : "")) gtk_frame_set_label(GTK_FRAME(widget), c.text.c_str());
            break;
        }
        case ControlKind::Edit:
            if (c.text != gtk_entry_get_text(GTK_ENTRY(widget))) gtk_entry_set_text(GTK_ENTRY(widget), c.text.c_str());
            break;
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            const char* shown = gtk_button_get_label(GTK_BUTTON(widget));
            if (c.text != (shown ? shown : "")) gtk_button_set_label(GTK_BUTTON(widget), c.text.c_str());
            if (c.kind == ControlKind::Button) break;
            bool active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) != FALSE;
            if (c.kind == ControlKind::CheckBox) {
                if (active != (c.checked != 0)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), c.checked != 0);
            } else if (c.checked && !active) {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
            } else if (!c.checked && active) {
                // GTK keeps one button of a group active, so a check is removed by activating the
                // hidden one. If A is shown checked but the model has B, A's turn activates the
                // hidden button and B's turn then takes the check from it.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.none), TRUE);
            }
            break;
        }
        case ControlKind::Trackbar: {
            GtkRange* range = GTK_RANGE(widget);
            GtkAdjustment* a = gtk_range_get_adjustment(range);
            // GTK wants a range of some length; the model keeps the position
            // within its own range whatever the scale allows.
            double lo = c.rangeMin, hi = c.rangeMax > c.rangeMin ? c.rangeMax : c.rangeMin + 1;
            // An empty model range of 5 to 5 becomes 5 to 6. The range goes first because GTK
            // clamps a value to the current one: position 150 would stop at 100 under the range
            // Build sets.
            if (gtk_adjustment_get_lower(a) != lo || gtk_adjustment_get_upper(a) != hi) gtk_range_set_range(range, lo, hi);
            if (gtk_range_get_value(range) != c.pos) gtk_range_set_value(range, c.pos);
            break;
        }
        case ControlKind::ListBox: {
            GtkListBox* list = GTK_LIST_BOX(w.list);
            // w.items is the list as last shown, and any difference rebuilds all rows. Destroying
            // rows loses the selection, so that is set afterwards.
            if (w.items != c.items) {
                gtk_container_foreach(GTK_CONTAINER(list), &RemoveChild, nullptr);
                for (const std::string& item : c.items) {
                    GtkWidget* label = gtk_label_new(item.c_str());
                    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
                    gtk_list_box_insert(list, label, -1);
                    // The list box wraps the label in a row of its own, so the label's parent is
                    // the row that needs the compact style.
                    Compact(gtk_widget_get_parent(label));
                    gtk_widget_show(label);
                }
                gtk_widget_show_all(GTK_WIDGET(list));
                w.items = c.items;
            }
            // An index past the end also gives null, and selecting null clears the selection.
            GtkListBoxRow* row = c.selection >= 0 ? gtk_list_box_get_row_at_index(list, c.selection) : nullptr;
            if (gtk_list_box_get_selected_row(list) != row) gtk_list_box_select_row(list, row);
            break;
        }
    }
    // Focus is taken only when the model's flag turns on, not at each refresh, so a user who has
    // moved on isn't pulled back. w.focused holds the model's last value, not GTK's, and starts
    // false again after a rebuild.
    if (c.focused && !w.focused && gtk_widget_get_can_focus(c.kind == ControlKind::ListBox ? w.list : widget))
        gtk_widget_grab_focus(c.kind == ControlKind::ListBox ? w.list : widget);
    w.focused = c.focused;
}

// Title and position are set before the window is shown, so that it doesn't first appear
// elsewhere.
void GtkDialogView::SyncWindow() {
    if (!m_window) return;
    std::string title = m_model->Title();
    if (title != m_title) {
        gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
        m_title = title;
    }
    ZorRect r = m_model->WindowRect();
    // m_placed forces the first move even to 0, 0, which m_place starts with. Later only a changed
    // left or top moves the window; the size is not pushed from here.
    if (!m_placed || r.left != m_place.left || r.top != m_place.top) {
        gtk_window_move(GTK_WINDOW(m_window), r.left, r.top);
        m_place = r;
        m_placed = true;
    }
    bool shown = m_model->Shown();
    if (shown && !gtk_widget_get_visible(m_window)) {
        gtk_widget_show_all(m_window);
        // Stays true when the window is hidden later: it records that the window has been shown
        // once, which OnConfigure waits for before it reports moves.
        m_mapped = true;
    } else if (!shown && gtk_widget_get_visible(m_window)) {
        gtk_widget_hide(m_window);
    }
}

// gtk_window_present would also show a hidden window, so the model's Shown is asked first.
void GtkDialogView::Raise() {
    if (m_window && m_model->Shown()) gtk_window_present(GTK_WINDOW(m_window));
}

void GtkDialogView::OnClicked(GtkWidget* widget, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    size_t k = 0;
    if (const DialogControl* c = view->Source(widget, &k)) view->m_model->Click(c->id);
}

void GtkDialogView::OnToggled(GtkWidget* widget, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    size_t k = 0;
    const DialogControl* c = view->Source(widget, &k);
    if (!c) return;
    // A radio button that lost its check is the other half of a click on
    // another button of its group.
    if (c->kind == ControlKind::RadioButton && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget))) return;
    // c points into the model's vector, so the id is copied out and c isn't used once the model
    // has been called.
    int id = c->id;
    view->m_model->Click(id);
    // The model may refuse (a disabled control): the widget shows it again.
}

// Runs at each edit, not when typing ends, so the model also gets unfinished text such as "0." on
// the way to "0.375".
void GtkDialogView::OnEntryChanged(GtkWidget* widget, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    size_t k = 0;
    if (const DialogControl* c = view->Source(widget, &k))
        view->m_model->TypeText(c->id, gtk_entry_get_text(GTK_ENTRY(widget)));
}

// The scale works in doubles and the model in whole positions: 41.6 is passed on as 42.
void GtkDialogView::OnScaleChanged(GtkWidget* widget, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    size_t k = 0;
    if (const DialogControl* c = view->Source(widget, &k))
        view->m_model->DragTrackbar(c->id, static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(widget)))));
}

// The row is null when the selection was cleared; -1 tells the model so, as Sync reads a negative
// selection as none.
void GtkDialogView::OnRowSelected(GtkListBox* list, GtkListBoxRow* row, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    size_t k = 0;
    if (const DialogControl* c = view->Source(GTK_WIDGET(list), &k))
        view->m_model->SelectListItem(c->id, row ? gtk_list_box_row_get_index(row) : -1);
}

void GtkDialogView::OnRowActivated(GtkListBox* list, GtkListBoxRow* row, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    size_t k = 0;
    if (const DialogControl* c = view->Source(GTK_WIDGET(list), &k))
        view->m_model->DoubleClickListItem(c->id, row ? gtk_list_box_row_get_index(row) : -1);
}

// Closing only tells the model. The window disappears when a later SyncWindow finds Shown false.
gboolean GtkDialogView::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    if (!view->m_syncing) view->m_model->Closed();
    return TRUE;  // hidden by the model, never destroyed by GTK
}

gboolean GtkDialogView::OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    if (view->m_syncing || !view->m_mapped || !gtk_widget_get_visible(widget)) return FALSE;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    // Recorded before the model is told, so a Refresh during Moved finds the place already known
    // and doesn't move the window again. A 276 by 200 window dragged to 120, 80 gives {120, 80,
    // 396, 280}.
    view->m_place = {x, y, x + event->width, y + event->height};
    view->m_placed = true;
    view->m_model->Moved(x, y, event->width, event->height);
    return FALSE;
}

void GtkDialogView::OnActiveChanged(GObject* window, GParamSpec*, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    if (view->m_syncing) return;
    view->m_model->Activate(gtk_window_is_active(GTK_WINDOW(window)) ? WA_ACTIVE : WA_INACTIVE);
}

// Reached when something other than the destructor destroys the window. The null m_window makes
// Refresh, SyncWindow and Raise return early, which matters because m_widgets still holds pointers
// to the destroyed widgets.
void GtkDialogView::OnWindowDestroyed(GtkWidget*, gpointer self) {
    GtkDialogView* view = static_cast<GtkDialogView*>(self);
    view->m_window = nullptr;
    view->m_fixed = nullptr;
}
