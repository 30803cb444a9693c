// The view module's entry point and the GTK forms of the platform's modal
// pieces: the open-file chooser, the message box and the cursor.
#include <gtk/gtk.h>

#include <string>

#include "GtkDialogView.h"

namespace {

// The owner must be null or a live GObject, since GTK_IS_WINDOW reads its type; one that is no
// window gives a dialog without an owner. The caller owns the returned view.
IDialogView* CreateView(IDialogModel* model, void* owner) {
    if (!model) return nullptr;
    GtkWindow* window = owner && GTK_IS_WINDOW(owner) ? GTK_WINDOW(owner) : nullptr;
    return new GtkDialogView(model, window);
}

// Strips spaces only, not tabs. For " *.b ", a is 1 and b is 3, which gives the three characters
// "*.b"; text of nothing but spaces gives an empty string.
std::string Trimmed(const std::string& text) {
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// "Name|*.a;*.b|Name|*.*||": one GTK filter per name and pattern list.
void AddFilters(GtkFileChooser* chooser, const std::string& filter) {
    size_t at = 0;
    while (at < filter.size()) {
        size_t bar = filter.find('|', at);
        // An empty name ends the list. In "Name|*.a;*.b||" the first pair ends at the bar at 12,
        // and the next search finds a bar right at 13.
        if (bar == std::string::npos || bar == at) break;
        std::string name = filter.substr(at, bar - at);
        size_t end = filter.find('|', bar + 1);
        if (end == std::string::npos) end = filter.size();
        std::string patterns = filter.substr(bar + 1, end - bar - 1);
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, name.c_str());
        size_t p = 0;
        // p may equal the size, as after a trailing semicolon; substr then gives an empty pattern,
        // which is skipped.
        while (p <= patterns.size()) {
            size_t semi = patterns.find(';', p);
            if (semi == std::string::npos) semi = patterns.size();
            std::string pattern = Trimmed(patterns.substr(p, semi - p));
            if (!pattern.empty()) gtk_file_filter_add_pattern(f, pattern.c_str());
            p = semi + 1;
        }
        gtk_file_chooser_add_filter(chooser, f);
        at = end + 1;
    }
}

// Blocks until the user answers. *path is written only together with IDOK, and an accepted choice
// for which GTK has no local file name counts as cancelled.
int ChooseFile(const FileDialogRequest& request, void* parent, std::string* path) {
    GtkWindow* owner = parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.open ? "Open" : "Save", owner, request.open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Cancel", GTK_RESPONSE_CANCEL, request.open ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    AddFilters(GTK_FILE_CHOOSER(dialog), request.filter);
    if (!request.open) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    int answer = IDCANCEL;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            if (path) *path = name;
            g_free(name);
            answer = IDOK;
        }
    }
    gtk_widget_destroy(dialog);
    return answer;
}

void MessageBox(const char* text) {
    // The box belongs to whichever of this process's windows is active, or to none. g_list_free
    // releases the list, not the windows in it.
    GtkWindow* owner = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_window_is_active(GTK_WINDOW(w->data))) owner = GTK_WINDOW(w->data);
    g_list_free(windows);
    // The text goes through "%s" so that a percent sign in it isn't read as a format.
    GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK, "%s", text);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

GdkDevice* Pointer() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Without a pointer device *x and *y stay as they were, so the caller should set them beforehand.
void GetCursor(int* x, int* y) {
    if (GdkDevice* pointer = Pointer()) gdk_device_get_position(pointer, nullptr, x, y);
}

void SetCursor(int x, int y) {
    if (GdkDevice* pointer = Pointer()) gdk_device_warp(pointer, gdk_screen_get_default(), x, y);
}

// Filled by position, so the order has to follow the fields of DialogViewApi.
const DialogViewApi kApi = {kDialogViewVersion, &CreateView, &ChooseFile, &MessageBox, &GetCursor, &SetCursor};

}  // namespace

// The version must match exactly, as the caller reads the table by its own layout. Repeated calls
// are fine: once a display is open, they just return the same static table.
extern "C" __attribute__((visibility("default"))) const DialogViewApi* ZorDialogViewOpen(int version) {
    if (version != kDialogViewVersion) return nullptr;
    if (!gdk_display_get_default()) {
        // Not a GTK host yet: open the display ourselves, leaving the
        // process locale as the host set it.
        gtk_disable_setlocale();
        if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    }
    return &kApi;
}
