// Without a display, or without the view module, a dialog shown over a host
// window that claims a real window stays windowless and works as before;
// the module itself never needs GTK to load.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "Dialog.h"
#include "DialogView.h"
#include "IEmitter.h"
#include "IParticleFactory.h"
#include "support/HostFixture.h"

namespace {

const DialogControlTemplate kControls[] = {
    {1, ControlKind::CheckBox, "Tick", 0},
    {IDC_APPLY, ControlKind::Button, "Apply", 0},
};
const DialogTemplate kTemplate = {9, "Dialog", kControls, 2};

struct Clicked : CDialogWindow {
    Clicked() : CDialogWindow(9) { CreateIndirect(&kTemplate); }
    void OnCommand(int id, int) override { last = id; }
    int last = 0;
};

// A host window that says it is a real one; the pointer must never be used,
// since no view may come up in these tests.
struct ClaimedWindow : CWnd {
    ClaimedWindow() { SetNativeWindow(&fake); }
    int fake = 0;
};

// No display for the life of the object.
class NoDisplay {
public:
    NoDisplay() {
        Keep("DISPLAY", &display_);
        Keep("WAYLAND_DISPLAY", &wayland_);
    }
    ~NoDisplay() {
        Restore("DISPLAY", display_);
        Restore("WAYLAND_DISPLAY", wayland_);
    }

private:
    static void Keep(const char* name, std::unique_ptr<std::string>* kept) {
        if (const char* v = getenv(name)) kept->reset(new std::string(v));
        unsetenv(name);
    }
    static void Restore(const char* name, const std::unique_ptr<std::string>& kept) {
        if (kept) setenv(name, kept->c_str(), 1);
    }
    std::unique_ptr<std::string> display_, wayland_;
};

void ExpectWindowless(const char* viewModule) {
    NoDisplay none;
    SetDialogViewModulePath(viewModule);
    ClaimedWindow host;
    Clicked d;
    d.SetViewOwner(&host);
    EXPECT_EQ(d.ShowWindow(SW_SHOW), TRUE);
    EXPECT_TRUE(d.IsShown());
    EXPECT_FALSE(d.HasView());
    EXPECT_EQ(ActiveDialogView(), nullptr);
    d.Click(1);
    EXPECT_EQ(d.GetDlgItem(1)->checked, 1);
    EXPECT_EQ(d.last, 1);
    SetDialogViewModulePath(nullptr);
}

}  // namespace

TEST(DialogViewFallback, AMissingViewModuleLeavesTheDialogWindowless) {
    ExpectWindowless("/nonexistent/ZOR_ParticlePluginView.so");
}

TEST(DialogViewFallback, NoDisplayLeavesTheDialogWindowless) {
    ExpectWindowless(ZOR_BINARY_DIR "/ZOR_ParticlePluginView.so");
}

class ModuleWithoutDisplay : public HostFixture {};

TEST_F(ModuleWithoutDisplay, EveryDialogIsAnsweredWindowless) {
    NoDisplay none;
    ClaimedWindow window;
    for (const auto& kind : module.emitterTypes) {
        SCOPED_TRACE(kind.first);
        IEmitter2* e = CreateEmitter(kind.first.c_str());
        ASSERT_NE(e, nullptr);
        auto* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
        EXPECT_EQ(client->ShowPropertyDialog(10, 20, &window), 1);
        std::unique_ptr<CDialog> d(e->CreatePropertyDialog(&window));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ShowWindow(SW_SHOW), TRUE);
        EXPECT_TRUE(d->IsShown());
    }
    IEmitter2* source = CreateEmitter("Point");
    for (const auto& kind : module.particleTypes) {
        SCOPED_TRACE(kind.first);
        IParticleFactory2* f = CreateAttachedFactory(source, kind.first.c_str());
        ASSERT_NE(f, nullptr);
        auto* client = static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient"));
        EXPECT_EQ(client->ShowPropertyDialog(10, 20, &window), 1);
        std::unique_ptr<CDialog> d(f->CreatePropertyDialog(&window));
        if (!d) continue;  // a kind without a dialog of its own
        EXPECT_EQ(d->ShowWindow(SW_SHOW), TRUE);
        EXPECT_TRUE(d->IsShown());
    }
}
