// The emitter dialogs as a host meets them: made by the loaded module's
// emitters, placed, titled and shown through ShowPropertyDialog.
#include <memory>

#include "DialogFixture.h"
#include "IEmitter.h"
#include "support/HostFixture.h"

namespace {

struct KindDialog {
    const char* type;
    const char* caption;
};

const KindDialog kKinds[] = {
    {"Point", "EmitterPoint Setting"},   {"Line", "EmitterLine Setting"},
    {"Rectangle", "EmitterRectangle Setting"}, {"Circle", "EmitterCircle Setting"},
    {"Sphere", "EmitterSphere Setting"}, {"Cylinder", "EmitterCylinder Setting"},
    {"Mask", "EmitterMask Setting"},     {"BackMask", "EmitterMask Setting"},
};

class EmitterDialogModuleTest : public HostFixture {};

}  // namespace

TEST_F(EmitterDialogModuleTest, EveryKindMakesItsHiddenDialog) {
    CountingHostWindow window;
    for (const KindDialog& k : kKinds) {
        SCOPED_TRACE(k.type);
        IEmitter2* e = CreateEmitter(k.type);
        ASSERT_NE(e, nullptr);
        std::unique_ptr<CDialog> d(e->CreatePropertyDialog(&window));
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->GetTitle(), k.caption);
        EXPECT_FALSE(d->IsShown());
        EXPECT_EQ(window.invalidations, 0);
    }
}

TEST_F(EmitterDialogModuleTest, ShowPropertyDialogShowsTheSameDialogEachTime) {
    CountingHostWindow window;
    IEmitter2* e = CreateEmitter("Sphere", u"Ball");
    ASSERT_NE(e, nullptr);
    auto* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->ShowPropertyDialog(30, 40, &window), 1);
    EXPECT_EQ(client->ShowPropertyDialog(0, 0, &window), 1);
    // The host releases the emitter, and the dialog with it, at the end.
}
