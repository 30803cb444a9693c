// The property dialogs and keyframe editors as real windows: shown through
// the loaded module's ShowPropertyDialog over a GTK host window, driven by
// GTK's own signals, and looked at pixel by pixel.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "IEmitter.h"
#include "IParticleFactory.h"
#include "ViewFixture.h"
#include "ImageHolder.h"
#include "XmlDom.h"

namespace {

// Emitter dialog controls every kind has.
constexpr int kPosXEdit = 1053;
constexpr int kEmitAngleBar = 1013;
constexpr int kVisibleCheck = 1143;
constexpr int kApply = 1064;
constexpr int kOk = 1063;
// Particle dialog controls every kind but the bubble has.
constexpr int kLifeEdit = 1056;
constexpr int kLifeVariationBar = 1024;
// Keyframe editor controls.
constexpr int kKeyTimeEdit = 1096;
constexpr int kKeyValueEdit = 1080;
constexpr int kKeyValueBar = 1084;
constexpr int kKeyAdd = 1025;
constexpr int kKeyList = 1101;

const char* const kEmitterTypes[] = {"Point", "Line", "Rectangle", "Circle", "Sphere", "Cylinder", "Mask", "BackMask"};

float EmitterFloat(IEmitter2* e, const char* name) {
    float v = 0;
    e->GetValue(name, &v, sizeof v);
    return v;
}

std::string SavedSettings(IParticleFactory2* f) {
    XmlDomDocument doc;
    IXMLDOMElement* root = nullptr;
    if (doc.CreateElement(u"Particle", &root) != S_OK) return std::string();
    doc.AppendChild(root, nullptr);
    f->SaveSettings(root);
    root->Release();
    std::string xml;
    doc.SaveXmlUtf8(&xml);
    return xml;
}

// The enabled check boxes of a window (radio buttons are check buttons too).
std::vector<GtkWidget*> CheckBoxes(GtkWidget* window) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : Controls(window))
        if (GTK_IS_CHECK_BUTTON(w) && !GTK_IS_RADIO_BUTTON(w) && gtk_widget_get_sensitive(w)) out.push_back(w);
    return out;
}

// While it lives, every GTK message box is read and answered with OK, and
// every file chooser is cancelled (or answered with file, when set).
class MessageBoxes {
public:
    MessageBoxes() { source_ = g_timeout_add(20, &Answer, this); }
    ~MessageBoxes() { g_source_remove(source_); }
    std::vector<std::string> texts;
    int choosers = 0;
    std::string file;
    int waits = 0;

private:
    static gboolean Answer(gpointer self) {
        MessageBoxes* boxes = static_cast<MessageBoxes*>(self);
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w; w = w->next) {
            if (!gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data)) {
                // The chooser reads its folder in the background: the file
                // is chosen once it shows as the selection.
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(w->data);
                gchar* selected = gtk_file_chooser_get_filename(chooser);
                bool chosen = selected && boxes->file == selected;
                g_free(selected);
                if (!boxes->file.empty() && !chosen && ++boxes->waits < 100) {
                    gtk_file_chooser_set_filename(chooser, boxes->file.c_str());
                    continue;
                }
                ++boxes->choosers;
                boxes->waits = 0;
                gtk_dialog_response(GTK_DIALOG(w->data), chosen ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
                continue;
            }
            if (!GTK_IS_MESSAGE_DIALOG(w->data)) continue;
            gchar* text = nullptr;
            g_object_get(w->data, "text", &text, nullptr);
            boxes->texts.push_back(text ? text : "");
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
        }
        g_list_free(all);
        return G_SOURCE_CONTINUE;
    }
    guint source_;
};

// Every button that opens a keyframe editor: pressed one by one, each new
// window that shows a key list is an editor.
std::vector<GtkWidget*> OpenEveryEditor(GtkWidget* dialog, size_t limit = 100) {
    std::vector<GtkWidget*> editors;
    for (GtkWidget* w : Controls(dialog)) {
        int id = ControlId(w);
        if (!GTK_IS_BUTTON(w) || GTK_IS_TOGGLE_BUTTON(w) || id == kApply || id == kOk || !gtk_widget_get_sensitive(w))
            continue;
        std::set<GtkWidget*> before = Toplevels();
        Press(w);
        PumpEvents(5);
        for (GtkWidget* shown : NewToplevels(before))
            if (Control(shown, kKeyList) && Control(shown, kKeyAdd)) editors.push_back(shown);
        if (editors.size() >= limit) break;
    }
    return editors;
}

// ---------------------------------------------------------------------------
// Pixels

struct Shot {
    GdkPixbuf* pixels = nullptr;
    ~Shot() {
        if (pixels) g_object_unref(pixels);
    }
    int Width() const { return gdk_pixbuf_get_width(pixels); }
    int Height() const { return gdk_pixbuf_get_height(pixels); }
    const guchar* At(int x, int y) const {
        return gdk_pixbuf_get_pixels(pixels) + y * gdk_pixbuf_get_rowstride(pixels) +
               x * gdk_pixbuf_get_n_channels(pixels);
    }
    // Pixels in the rectangle that differ clearly from colour ref.
    int Ink(int x0, int y0, int w, int h, const guchar* ref) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(Height(), y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(Width(), x0 + w); ++x) {
                const guchar* p = At(x, y);
                if (std::abs(p[0] - ref[0]) + std::abs(p[1] - ref[1]) + std::abs(p[2] - ref[2]) > 90) ++n;
            }
        return n;
    }
};

// The window's pixels, saved as build/view-shots/NAME.png.
gboolean NoteDrawn(GtkWidget*, cairo_t*, gpointer drawn) {
    *static_cast<bool*>(drawn) = true;
    return FALSE;
}

void TakeShot(GtkWidget* window, const std::string& name, Shot* shot) {
    // Waits until GTK has drawn the window once more, then for the X server.
    bool drawn = false;
    gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(&NoteDrawn), &drawn);
    gtk_widget_queue_draw(window);
    for (int k = 0; k < 500 && !drawn; ++k) PumpEvents(1);
    g_signal_handler_disconnect(window, handler);
    gdk_display_sync(gdk_display_get_default());
    PumpEvents(30);
    GdkWindow* gdk = gtk_widget_get_window(window);
    ASSERT_NE(gdk, nullptr);
    shot->pixels = gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
    ASSERT_NE(shot->pixels, nullptr);
    std::string folder = std::string(ZOR_BINARY_DIR) + "/view-shots";
    mkdir(folder.c_str(), 0777);
    gdk_pixbuf_save(shot->pixels, (folder + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
}

// Labels with text and the trackbars carry ink where GTK placed them.
void ExpectDrawn(GtkWidget* window, const Shot& shot) {
    const guchar* background = shot.At(1, 1);
    std::vector<GtkWidget*> all;
    CollectNamed(window, "", &all);
    int labels = 0, scales = 0;
    for (GtkWidget* w : all) {
        bool label = GTK_IS_LABEL(w) && std::strlen(gtk_label_get_text(GTK_LABEL(w))) > 0;
        bool scale = GTK_IS_SCALE(w);
        if ((!label && !scale) || !gtk_widget_is_drawable(w)) continue;
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, window, 0, 0, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        int ink = shot.Ink(x, y, a.width, a.height, background);
        SCOPED_TRACE(label ? gtk_label_get_text(GTK_LABEL(w)) : "scale");
        EXPECT_GT(ink, 10);
        (label ? labels : scales) += ink > 10;
    }
    EXPECT_GT(labels, 0);
    EXPECT_GT(scales, 0);
}

// The window's shot, saved as NAME.png, shows its labels and trackbars.
void ShotIsDrawn(GtkWidget* window, const char* name) {
    SCOPED_TRACE(name);
    Shot shot;
    TakeShot(window, name, &shot);
    if (shot.pixels) ExpectDrawn(window, shot);
}

class DialogViewTest : public ViewFixture {
protected:
    MessageBoxes modals;
};

}  // namespace

TEST_F(DialogViewTest, EveryEmitterDialogIsARealWindowThatEditsItsEmitter) {
    for (const char* type : kEmitterTypes) {
        SCOPED_TRACE(type);
        IEmitter2* e = CreateEmitter(type, u"Fountain");
        ASSERT_NE(e, nullptr);
        auto* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
        GtkWidget* dialog = Show(client, 50, 70);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "/Fountain Setting");
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(hostWindow.window));
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(dialog), &x, &y);
        EXPECT_EQ(x, 50);
        EXPECT_EQ(y, 70);

        // Typed text reaches the emitter at Apply.
        GtkWidget* posX = Control(dialog, kPosXEdit);
        ASSERT_NE(posX, nullptr);
        TypeInto(posX, "0.25");
        EXPECT_NE(EmitterFloat(e, "PosX"), 0.25f);
        int repaints = hostWindow.invalidations;
        Press(Control(dialog, kApply));
        EXPECT_EQ(EmitterFloat(e, "PosX"), 0.25f);
        EXPECT_GT(hostWindow.invalidations, repaints);

        // A trackbar moved runs the save direction at once, and its edit box
        // shows the new value.
        GtkWidget* angle = Control(dialog, kEmitAngleBar);
        ASSERT_NE(angle, nullptr);
        ASSERT_TRUE(GTK_IS_SCALE(angle));
        float before = EmitterFloat(e, "EmitAngle");
        MoveScale(angle, 500);
        EXPECT_EQ(gtk_range_get_value(GTK_RANGE(angle)), 500);
        EXPECT_NE(EmitterFloat(e, "EmitAngle"), before);

        // A check box takes effect at OK, which hides the window.
        GtkWidget* visible = Control(dialog, kVisibleCheck);
        ASSERT_NE(visible, nullptr);
        i32 shownBefore = 0;
        e->GetValue("Visible", &shownBefore, sizeof shownBefore);
        Press(visible);
        Press(Control(dialog, kOk));
        PumpEvents(5);
        i32 shownAfter = 0;
        e->GetValue("Visible", &shownAfter, sizeof shownAfter);
        EXPECT_NE(shownAfter, shownBefore);
        EXPECT_FALSE(gtk_widget_get_visible(dialog));

        // Shown again: the same window, showing what the emitter holds.
        EXPECT_EQ(client->ShowPropertyDialog(0, 0, &hostWindow), 1);
        PumpEvents(5);
        EXPECT_TRUE(gtk_widget_get_visible(dialog));
        EXPECT_EQ(std::stof(EntryText(posX)), 0.25f);
    }
}

TEST_F(DialogViewTest, EveryParticleDialogIsARealWindowThatEditsItsFactory) {
    IEmitter2* e = CreateEmitter("Point", u"Source");
    ASSERT_NE(e, nullptr);
    int dialogs = 0;
    for (const auto& kind : module.particleTypes) {
        SCOPED_TRACE(kind.first);
        IParticleFactory2* f = CreateAttachedFactory(e, kind.first.c_str(), "Sparks");
        ASSERT_NE(f, nullptr);
        auto* client = static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient"));
        ASSERT_NE(client, nullptr);
        GtkWidget* dialog = Show(client, 30, 30);
        ASSERT_NE(dialog, nullptr);
        ++dialogs;
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(hostWindow.window));

        GtkWidget* life = Control(dialog, kLifeEdit);
        ASSERT_NE(life, nullptr);
        TypeInto(life, "1234");
        Press(Control(dialog, kApply));
        float lifeNow = 0;
        f->GetValue("Life", &lifeNow);
        EXPECT_EQ(lifeNow, 1234.0f);

        GtkWidget* variation = Control(dialog, kLifeVariationBar);
        ASSERT_NE(variation, nullptr);
        std::string saved = SavedSettings(f);
        MoveScale(variation, 400);
        EXPECT_NE(SavedSettings(f), saved);

        // A radio button that is not checked, pressed: the widgets show the
        // model again after every action, so it stays checked only if the
        // model checked it (and Apply reads it back from the model).
        for (GtkWidget* w : Controls(dialog)) {
            if (!GTK_IS_RADIO_BUTTON(w) || gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) continue;
            Press(w);
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) << ControlId(w);
            Press(Control(dialog, kApply));
            EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w))) << ControlId(w);
            break;
        }

        std::vector<GtkWidget*> checks = CheckBoxes(dialog);
        if (!checks.empty()) {
            saved = SavedSettings(f);
            Press(checks[0]);
            Press(Control(dialog, kOk));
            EXPECT_NE(SavedSettings(f), saved) << gtk_button_get_label(GTK_BUTTON(checks[0]));
        } else {
            Press(Control(dialog, kOk));
        }
        PumpEvents(5);
        EXPECT_FALSE(gtk_widget_get_visible(dialog));
    }
    EXPECT_EQ(dialogs, static_cast<int>(module.particleTypes.size()));
}

TEST_F(DialogViewTest, EveryKeyframeEditorIsARealWindowThatEditsItsTrack) {
    IEmitter2* source = CreateEmitter("Point", u"Source");
    ASSERT_NE(source, nullptr);
    std::vector<std::pair<std::string, GtkWidget*>> dialogs;
    for (const char* type : kEmitterTypes) {
        IEmitter2* e = CreateEmitter(type, u"Keyed");
        auto* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
        dialogs.push_back({type, Show(client)});
    }
    for (const auto& kind : module.particleTypes) {
        IParticleFactory2* f = CreateAttachedFactory(source, kind.first.c_str(), "Keyed");
        auto* client = static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient"));
        GtkWidget* dialog = Show(client);
        if (dialog) dialogs.push_back({kind.first, dialog});
    }
    int editors = 0;
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.first);
        ASSERT_NE(d.second, nullptr);
        for (GtkWidget* editor : OpenEveryEditor(d.second)) {
            ++editors;
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(editor)), GTK_WINDOW(hostWindow.window));
            EXPECT_FALSE(gtk_widget_get_sensitive(Control(editor, 1105)));  // "Repeat (TODO)"
            GtkWidget* list = Control(editor, kKeyList);
            int rows = ListRows(list);
            TypeInto(Control(editor, kKeyTimeEdit), "0.5");
            TypeInto(Control(editor, kKeyValueEdit), "0.75");
            int notified = host.NotifyCount();
            Press(Control(editor, kKeyAdd));
            EXPECT_EQ(ListRows(list), rows + 1);
            EXPECT_GT(host.NotifyCount(), notified);

            // Dragging the channel's trackbar changes the selected key: the
            // edit box follows and the host hears of it.
            GtkWidget* bar = Control(editor, kKeyValueBar);
            std::string text = EntryText(Control(editor, kKeyValueEdit));
            notified = host.NotifyCount();
            MoveScale(bar, 100);
            EXPECT_NE(EntryText(Control(editor, kKeyValueEdit)), text);
            EXPECT_GT(host.NotifyCount(), notified);

            Press(Control(editor, kApply));
            Press(Control(editor, kOk));
            PumpEvents(5);
            EXPECT_FALSE(gtk_widget_get_visible(editor));
        }
    }
    // The emitter dialogs' position editors, and the particle dialogs'
    // colour, size, angle and position editors.
    EXPECT_GE(editors, 8 + 9);
}

TEST_F(DialogViewTest, OneDialogOfEachKindIsDrawnWithItsLabelsAndControls) {
    IEmitter2* e = CreateEmitter("Circle", u"Ring");
    auto* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
    GtkWidget* emitterDialog = Show(client, 10, 10);
    ASSERT_NE(emitterDialog, nullptr);
    ShotIsDrawn(emitterDialog, "emitter_circle");

    IParticleFactory2* f = CreateAttachedFactory(e, "Star", "Twinkle");
    auto* factoryClient = static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient"));
    GtkWidget* particleDialog = Show(factoryClient, 10, 10);
    ASSERT_NE(particleDialog, nullptr);
    ShotIsDrawn(particleDialog, "particle_star");

    // Editors open at the cursor.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gdk_device_warp(pointer, gdk_screen_get_default(), 300, 20);
    PumpEvents(5);
    std::vector<GtkWidget*> editors = OpenEveryEditor(particleDialog, 1);
    ASSERT_FALSE(editors.empty());
    int ex = 0, ey = 0;
    gtk_window_get_position(GTK_WINDOW(editors[0]), &ex, &ey);
    EXPECT_EQ(ex, 300);
    EXPECT_EQ(ey, 20);
    ShotIsDrawn(editors[0], "keyframe_editor");
}

TEST_F(DialogViewTest, ModelChangesShowInTheWidgets) {
    IEmitter2* e = CreateEmitter("Point", u"Spot");
    auto* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
    GtkWidget* dialog = Show(client);
    ASSERT_NE(dialog, nullptr);

    // A text that is no number: GTK's own message box says so (answered
    // here), and the focus goes to the edit box.
    GtkWidget* posX = Control(dialog, kPosXEdit);
    TypeInto(posX, "abc");
    modals.texts.clear();
    Press(Control(dialog, kApply));
    ASSERT_EQ(modals.texts.size(), 1u);
    EXPECT_EQ(modals.texts[0], "Please enter a number.");
    EXPECT_TRUE(gtk_widget_is_focus(posX));

    // Renamed, the emitter's dialog is retitled at the next show.
    client->SetName("Renamed");
    EXPECT_EQ(client->ShowPropertyDialog(0, 0, &hostWindow), 1);
    PumpEvents(5);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "/Renamed Setting");

    // The close button hides the window; the next show brings it back.
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
    gtk_main_do_event(close);
    gdk_event_free(close);
    PumpEvents(5);
    EXPECT_FALSE(gtk_widget_get_visible(dialog));
    EXPECT_EQ(client->ShowPropertyDialog(0, 0, &hostWindow), 1);
    PumpEvents(5);
    EXPECT_TRUE(gtk_widget_get_visible(dialog));

    // A key added in an editor is the selected line of the GTK list too.
    std::vector<GtkWidget*> editors = OpenEveryEditor(dialog);
    ASSERT_FALSE(editors.empty());
    GtkWidget* editor = editors[0];
    TypeInto(Control(editor, kKeyTimeEdit), "0.2");
    Press(Control(editor, kKeyAdd));
    TypeInto(Control(editor, kKeyTimeEdit), "0.1");
    Press(Control(editor, kKeyAdd));
    std::vector<GtkWidget*> lists;
    CollectNamed(Control(editor, kKeyList), "zor-list", &lists);
    ASSERT_EQ(lists.size(), 1u);
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(lists[0]));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(gtk_list_box_row_get_index(row), 0);

    // Deleting the owner closes the dialog and its editors.
    host.ReleaseAll();
    PumpEvents(5);
    EXPECT_TRUE(NewToplevels({hostWindow.window}).empty());
}

TEST_F(DialogViewTest, FileButtonsAskThroughGtksChooser) {
    // What the factory loads under the chosen file's name.
    std::vector<u32> pixels(4, 0xFFFFFFFFu);
    CImageHolder image;
    image.Attach(pixels.data(), 2, 2, 8, 0);
    host.Images().ServeImage(u"star.png", &image);
    IEmitter2* e = CreateEmitter("Point", u"Spot");
    IParticleFactory2* f = CreateAttachedFactory(e, "Star", "Twinkle");
    auto* client = static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient"));
    GtkWidget* dialog = Show(client);
    ASSERT_NE(dialog, nullptr);
    GtkWidget* list = Control(dialog, 1021);
    int rows = ListRows(list);

    modals.file = ZOR_SOURCE_DIR "/examples/star.png";
    Press(Control(dialog, 1025));
    EXPECT_EQ(modals.choosers, 1);
    EXPECT_EQ(ListRows(list), rows + 1);

    // Cancelled: nothing changes.
    modals.file.clear();
    Press(Control(dialog, 1025));
    EXPECT_EQ(modals.choosers, 2);
    EXPECT_EQ(ListRows(list), rows + 1);
    host.ReleaseAll();
}
