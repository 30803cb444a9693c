// particle-edit [--screenshot FILE [--show-dialogs]] EFFECT.xml: tunes an
// effect document by hand. The window shows the effect's frame at the time
// the slider chooses, redrawn whenever a property dialog changes something,
// and lists the emitters with their factories; double-clicking one (or
// "Properties") opens its property dialog, "Save" writes the document back.
//
// --screenshot writes the window's pixels to FILE once the first frame is
// drawn, then quits (with --show-dialogs, after opening every object's
// dialog): a check that needs no one at the keyboard.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectSession.h"
#include "IEmitter.h"
#include "IParticleFactory.h"
#include "ZorWindow.h"

namespace {

// A larger document is shrunk to fit both limits, and a smaller one keeps its size. At 1600 x 900
// Build takes the least of 1, 0.5 and 0.67, so the preview is 800 x 450.
constexpr int kMaxPreviewWidth = 800;
constexpr int kMaxPreviewHeight = 600;

struct Editor;

// The host window the dialogs belong to: their repaints redraw the preview.
class PreviewWindow : public CWnd {
public:
    explicit PreviewWindow(Editor* editor) : editor_(editor) {}
    void Invalidate(BOOL erase) override;

private:
    Editor* editor_;
};

// One row of the list. FillObjects sets one pointer and leaves the other null, and OpenDialog acts
// on the one that is set.
struct ObjectRow {
    IEmitterClient* emitter = nullptr;
    IParticleFactoryClient* factory = nullptr;
};

// Must not be copied or moved: hostWindow and the GTK callbacks keep its address. main holds it on
// the stack until gtk_main has returned.
struct Editor {
    // Declared first: the dialogs the session's objects own point to it.
    PreviewWindow hostWindow{this};
    EffectSession session;
    GtkWidget* window = nullptr;
    GtkWidget* preview = nullptr;
    GtkWidget* time = nullptr;
    GtkWidget* timeLabel = nullptr;
    GtkWidget* objects = nullptr;
    GtkWidget* status = nullptr;
    // The picture at document size, RGB without alpha. RenderNow overwrites its pixels in place,
    // and main releases it.
    GdkPixbuf* frame = nullptr;
    double scale = 1.0;
    // Source id of the queued idle call, 0 when none is waiting. TakeScreenshot also reads it to
    // learn whether the picture is up to date.
    guint pendingRender = 0;
    bool dirty = false;
    // Entry k belongs to row k of the list box.
    std::vector<ObjectRow> rows;
    // The file to write, empty in normal use. TakeScreenshot reuses it for its outcome: cleared on
    // success, "failed" otherwise, which main turns into the exit code.
    std::string screenshot;
    bool showDialogs = false;

    // Several changes before the main loop is idle cost one render: the first sets the id and the
    // rest find it set.
    void QueueRender() {
        if (!pendingRender) pendingRender = g_idle_add(&Editor::RenderNow, this);
    }
    static gboolean RenderNow(gpointer self);
    void UpdateTitle();
};

void PreviewWindow::Invalidate(BOOL) { editor_->QueueRender(); }

int ChosenTime(Editor* e) {
    return e->session.FrameTime(static_cast<int>(gtk_range_get_value(GTK_RANGE(e->time))));
}

gboolean Editor::RenderNow(gpointer self) {
    Editor* e = static_cast<Editor*>(self);
    // Cleared before rendering, so that a change reported during the render queues another one.
    // The id is dead in any case once this returns G_SOURCE_REMOVE.
    e->pendingRender = 0;
    int t = ChosenTime(e);
    std::vector<u8> bgra = e->session.RenderAt(t);
    const EffectDocument& doc = e->session.Document();
    guchar* dst = gdk_pixbuf_get_pixels(e->frame);
    int stride = gdk_pixbuf_get_rowstride(e->frame);
    for (u32 y = 0; y < doc.height; ++y) {
        const u8* src = &bgra[static_cast<size_t>(y) * doc.width * 4];
        // Source rows are packed at 4 bytes a pixel, but pixbuf rows may be padded: 101 pixels
        // take 303 bytes and may have a stride of 304. Stepping by three times the width would
        // then skew the picture.
        guchar* row = dst + static_cast<size_t>(y) * stride;
        for (u32 x = 0; x < doc.width; ++x) {
            // B, G, R, A becomes R, G, B; the alpha is dropped because the pixbuf has none.
            row[3 * x] = src[4 * x + 2];
            row[3 * x + 1] = src[4 * x + 1];
            row[3 * x + 2] = src[4 * x];
        }
    }
    char label[64];
    std::snprintf(label, sizeof label, "%d ms", t);
    gtk_label_set_text(GTK_LABEL(e->timeLabel), label);
    gtk_widget_queue_draw(e->preview);
    return G_SOURCE_REMOVE;
}

// Needs the window to exist, so Build creates that first. The star marks changes not yet saved.
void Editor::UpdateTitle() {
    std::string title = (dirty ? "*" : "") + session.Path() + " - particle-edit";
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

gboolean DrawPreview(GtkWidget*, cairo_t* cr, gpointer self) {
    Editor* e = static_cast<Editor*>(self);
    // The scale has to be in force when the source is set, since cairo ties a pattern's position
    // to the matrix of that moment.
    cairo_scale(cr, e->scale, e->scale);
    gdk_cairo_set_source_pixbuf(cr, e->frame, 0, 0);
    // The filter belongs to the source pattern, so it is set after the pixbuf has become the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    return TRUE;
}

void TimeChanged(GtkRange*, gpointer self) { static_cast<Editor*>(self)->QueueRender(); }

// The selected row's dialog, placed to the right of the editor's window.
void OpenDialog(Editor* e, GtkListBoxRow* row) {
    // "Properties" passes null when no row is selected.
    if (!row) return;
    int index = gtk_list_box_row_get_index(row);
    if (index < 0 || static_cast<size_t>(index) >= e->rows.size()) return;
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(GTK_WINDOW(e->window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(e->window), &w, &h);
    const ObjectRow& r = e->rows[static_cast<size_t>(index)];
    // The dialog opens 8 pixels to the right: a window at x 100 with width 900 puts it at 1008.
    // hostWindow goes along so that a repaint the dialog asks of it reaches QueueRender.
    if (r.emitter) r.emitter->ShowPropertyDialog(x + w + 8, y, &e->hostWindow);
    if (r.factory) r.factory->ShowPropertyDialog(x + w + 8, y, &e->hostWindow);
}

void RowActivated(GtkListBox*, GtkListBoxRow* row, gpointer self) { OpenDialog(static_cast<Editor*>(self), row); }

void PropertiesClicked(GtkButton*, gpointer self) {
    Editor* e = static_cast<Editor*>(self);
    OpenDialog(e, gtk_list_box_get_selected_row(GTK_LIST_BOX(e->objects)));
}

void ShowMessage(Editor* e, GtkMessageType type, const std::string& text) {
    // The text is an argument to "%s", so a percent sign in a path or an error is shown as it
    // stands.
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(e->window), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    // Runs a nested main loop until the box is answered, so a queued render can still happen
    // behind it.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

// A failure leaves dirty set and returns false, which lets CloseRequested keep the window open
// with the changes still in it.
bool Save(Editor* e) {
    std::string error;
    if (!e->session.Save(&error)) {
        gtk_label_set_text(GTK_LABEL(e->status), error.c_str());
        ShowMessage(e, GTK_MESSAGE_ERROR, error);
        return false;
    }
    e->dirty = false;
    e->UpdateTitle();
    gtk_label_set_text(GTK_LABEL(e->status), ("Saved " + e->session.Path()).c_str());
    return true;
}

void SaveClicked(GtkButton*, gpointer self) { Save(static_cast<Editor*>(self)); }

// Closing with changes not saved asks first.
gboolean CloseRequested(GtkWidget*, GdkEvent*, gpointer self) {
    Editor* e = static_cast<Editor*>(self);
    // For delete-event, FALSE lets GTK destroy the window, which ends gtk_main through the
    // "destroy" handler; TRUE keeps the window open.
    if (!e->dirty) return FALSE;
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(e->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "Save the changes to %s?", e->session.Path().c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(box), "Close _without saving", GTK_RESPONSE_NO, "_Cancel", GTK_RESPONSE_CANCEL,
                           "_Save", GTK_RESPONSE_YES, nullptr);
    int answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (answer == GTK_RESPONSE_YES) return Save(e) ? FALSE : TRUE;
    // Dismissing the box with Escape gives neither YES nor NO, and so counts as Cancel.
    return answer == GTK_RESPONSE_NO ? FALSE : TRUE;
}

// Position -1 appends the label just as push_back appends the entry, which keeps list index and
// rows index equal. A row added any other way would make OpenDialog show the wrong object.
void AddRow(Editor* e, const std::string& text, ObjectRow row) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_list_box_insert(GTK_LIST_BOX(e->objects), label, -1);
    e->rows.push_back(row);
}

// An emitter's row is followed by those of its factories: an emitter with two factories and then
// one with none fill rows 0 to 3, the second emitter being row 3.
void FillObjects(Editor* e) {
    for (IEmitter2* emitter : e->session.Emitters()) {
        auto* client = static_cast<IEmitterClient*>(emitter->GetInterface("IEmitterClient"));
        // An emitter without the client interface gets no row, and neither do its factories.
        if (!client) continue;
        AddRow(e, std::string(client->GetName()) + " (" + client->GetTypeName() + ")", {client, nullptr});
        int count = client->GetParticleFactoryCount();
        for (int k = 0; k < count; ++k) {
            // Starts as null so that a call that hands back nothing is noticed and its index
            // skipped.
            IParticleFactoryClient* factory = nullptr;
            client->GetParticleFactoryClient(k, &factory);
            if (!factory) continue;
            AddRow(e, std::string("    ") + factory->GetName() + " (" + factory->GetTypeName() + ")",
                   {nullptr, factory});
        }
    }
}

// Expects an opened session, whose document gives the sizes. The order matters: the window comes
// before the title, and the list box before FillObjects.
void Build(Editor* e) {
    const EffectDocument& doc = e->session.Document();
    e->scale = std::min({1.0, double(kMaxPreviewWidth) / doc.width, double(kMaxPreviewHeight) / doc.height});
    e->frame = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(doc.width), static_cast<int>(doc.height));
    // The memory of a new pixbuf is not cleared; this makes it black until the first render.
    gdk_pixbuf_fill(e->frame, 0);

    e->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    e->hostWindow.SetNativeWindow(e->window);
    e->UpdateTitle();
    GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(columns), 8);
    gtk_container_add(GTK_CONTAINER(e->window), columns);

    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(columns), left, FALSE, FALSE, 0);
    e->preview = gtk_drawing_area_new();
    gtk_widget_set_size_request(e->preview, static_cast<int>(doc.width * e->scale), static_cast<int>(doc.height * e->scale));
    g_signal_connect(e->preview, "draw", G_CALLBACK(&DrawPreview), e);
    gtk_box_pack_start(GTK_BOX(left), e->preview, FALSE, FALSE, 0);
    GtkWidget* timeRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(timeRow), gtk_label_new("Time"), FALSE, FALSE, 0);
    // The start of the last frame: 10 frames of 40 ms give 360. A single frame gives 0, but the
    // scale needs a maximum above its minimum, so it then gets 1.
    int last = (doc.FrameCount() - 1) * doc.frameLengthMs;
    e->time = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, last > 0 ? last : 1, doc.frameLengthMs);
    gtk_scale_set_draw_value(GTK_SCALE(e->time), FALSE);
    gtk_widget_set_name(e->time, "time");
    g_signal_connect(e->time, "value-changed", G_CALLBACK(&TimeChanged), e);
    gtk_box_pack_start(GTK_BOX(timeRow), e->time, TRUE, TRUE, 0);
    e->timeLabel = gtk_label_new("0 ms");
    gtk_label_set_width_chars(GTK_LABEL(e->timeLabel), 9);
    gtk_box_pack_start(GTK_BOX(timeRow), e->timeLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), timeRow, FALSE, FALSE, 0);
    e->status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(e->status), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(e->status), TRUE);
    gtk_box_pack_start(GTK_BOX(left), e->status, FALSE, FALSE, 0);

    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(columns), right, TRUE, TRUE, 0);
    GtkWidget* heading = gtk_label_new("Emitters and their particles");
    gtk_label_set_xalign(GTK_LABEL(heading), 0.0f);
    gtk_box_pack_start(GTK_BOX(right), heading, FALSE, FALSE, 0);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scroller, 240, 200);
    e->objects = gtk_list_box_new();
    // With single-click activation off, one click selects a row for "Properties" and a double
    // click sends row-activated.
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(e->objects), FALSE);
    g_signal_connect(e->objects, "row-activated", G_CALLBACK(&RowActivated), e);
    gtk_container_add(GTK_CONTAINER(scroller), e->objects);
    gtk_box_pack_start(GTK_BOX(right), scroller, TRUE, TRUE, 0);
    FillObjects(e);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* properties = gtk_button_new_with_mnemonic("_Properties");
    g_signal_connect(properties, "clicked", G_CALLBACK(&PropertiesClicked), e);
    GtkWidget* save = gtk_button_new_with_mnemonic("_Save");
    g_signal_connect(save, "clicked", G_CALLBACK(&SaveClicked), e);
    gtk_box_pack_start(GTK_BOX(buttons), properties, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(buttons), save, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), buttons, FALSE, FALSE, 0);

    g_signal_connect(e->window, "delete-event", G_CALLBACK(&CloseRequested), e);
    g_signal_connect(e->window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    // The first change since the last save puts the star in the title; later ones skip that, but
    // still ask for a render.
    e->session.OnChanged([e] {
        if (!e->dirty) {
            e->dirty = true;
            e->UpdateTitle();
        }
        e->QueueRender();
    });
}

// Timer callback, called again after each interval until it returns G_SOURCE_REMOVE. With
// --show-dialogs one pass opens the dialogs and a later one takes the picture, so the main loop
// can run in between.
gboolean TakeScreenshot(gpointer self) {
    Editor* e = static_cast<Editor*>(self);
    // A render still waiting would leave an outdated or black preview in the picture.
    if (e->pendingRender) return G_SOURCE_CONTINUE;
    if (e->showDialogs) {
        // Cleared so that the next pass goes on to the capture instead of opening the dialogs
        // again.
        e->showDialogs = false;
        for (int k = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(e->objects), k); ++k)
            OpenDialog(e, row);
        return G_SOURCE_CONTINUE;
    }
    GdkWindow* window = gtk_widget_get_window(e->window);
    GdkPixbuf* shot = window ? gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                          gdk_window_get_height(window))
                             : nullptr;
    GError* error = nullptr;
    // Without a picture the save is not tried, error stays null and the message gives no reason
    // after the file name.
    if (!shot || !gdk_pixbuf_save(shot, e->screenshot.c_str(), "png", &error, nullptr)) {
        std::fprintf(stderr, "particle-edit: cannot write %s%s%s\n", e->screenshot.c_str(), error ? ": " : "",
                     error ? error->message : "");
        if (error) g_error_free(error);
        e->screenshot = "failed";
    } else {
        e->screenshot.clear();
    }
    if (shot) g_object_unref(shot);
    e->dirty = false;
    // Destroying the window directly sends no delete-event, so CloseRequested does not ask, and
    // the "destroy" handler ends gtk_main.
    gtk_widget_destroy(e->window);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot, effect;
    bool showDialogs = false;
    // An unknown option, a second document or a final --screenshot without FILE lands in the last
    // branch. That empties effect, so the usage text is printed and the exit code is 2.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--screenshot") == 0 && k + 1 < argc) {
            screenshot = argv[++k];
        } else if (std::strcmp(argv[k], "--show-dialogs") == 0) {
            showDialogs = true;
        } else if (effect.empty() && argv[k][0] != '-') {
            effect = argv[k];
        } else {
            effect.clear();
            break;
        }
    }
    if (effect.empty()) {
        std::fprintf(stderr, "usage: particle-edit [--screenshot FILE [--show-dialogs]] EFFECT.xml\n");
        return 2;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "particle-edit: cannot open the display\n");
        return 1;
    }
    Editor editor;
    if (!editor.session.Open(effect)) {
        std::fprintf(stderr, "particle-edit: %s\n", editor.session.Error().c_str());
        return 1;
    }
    editor.screenshot = screenshot;
    editor.showDialogs = showDialogs;
    Build(&editor);
    gtk_widget_show_all(editor.window);
    // Sets pendingRender before the timer below exists, so TakeScreenshot cannot capture ahead of
    // the first render.
    editor.QueueRender();
    if (!screenshot.empty()) g_timeout_add(500, &TakeScreenshot, &editor);
    gtk_main();
    bool failed = editor.screenshot == "failed";
    if (editor.frame) g_object_unref(editor.frame);
    return failed ? 1 : 0;
}
