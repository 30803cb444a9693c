// What particle-edit does, through GTK: an example effect opened in a
// session, one emitter's dialog shown over the editor's window and changed
// by hand, the preview told to repaint, and the tuned effect saved and read
// back.
#include <filesystem>

#include "EffectSession.h"
#include "IEmitter.h"
#include "ViewFixture.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

TEST(EffectEditing, AnExampleTunedInItsDialogIsSavedBack) {
    TempFolder folder("zor_edit_");
    ASSERT_FALSE(folder.Path().empty());
    for (const char* name : {"star.xml", "star.png"})
        fs::copy_file(fs::path(ZOR_SOURCE_DIR) / "examples" / name, folder.Path() / name);
    std::string effect = (folder.Path() / "star.xml").string();

    GtkHostWindow window;
    {
        EffectSession session;
        ASSERT_TRUE(session.Open(effect)) << session.Error();
        int changes = 0;
        session.OnChanged([&] { ++changes; });
        auto* emitter = static_cast<IEmitterClient*>(session.Emitters()[0]->GetInterface("IEmitterClient"));
        std::set<GtkWidget*> before = Toplevels();
        ASSERT_EQ(emitter->ShowPropertyDialog(20, 20, &window), 1);
        PumpEvents();
        std::vector<GtkWidget*> shown = NewToplevels(before);
        ASSERT_EQ(shown.size(), 1u);
        TypeInto(Control(shown[0], 1053), "0.375");
        Press(Control(shown[0], 1064));
        EXPECT_GT(window.invalidations, 0);
        EXPECT_GT(changes, 0);
        std::string error;
        ASSERT_TRUE(session.Save(&error)) << error;
        session.Host().ReleaseAll();
        PumpEvents(5);
    }
    EffectSession again;
    ASSERT_TRUE(again.Open(effect)) << again.Error();
    float x = 0;
    again.Emitters()[0]->GetValue("PosX", &x, sizeof x);
    EXPECT_EQ(x, 0.375f);
}
