// The bubble's preload thread in the host's own order of calls: the frame
// loop starts the preload before the first Update, and the frames still come
// from the preload thread, not from drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "FrameLoop.h"
#include "ImageHolder.h"
#include "ModuleLoader.h"
#include "ReferenceHost.h"
#include "special/ParticleBubble.h"
#include "support/TempFolder.h"
#include "WideString.h"

namespace {

// A host that notes which thread loads each image file. With the gate set,
// the first Update of a factory (its first question for the feature level)
// waits until the preload thread has begun, so that the thread looks for
// its cache slots before Update could have made them.
class ThreadNotingHost : public ReferenceHost {
public:
    int GetPreloadFrameLimit() override {
        if (std::this_thread::get_id() != main) preloadBegun = true;
        return ReferenceHost::GetPreloadFrameLimit();
    }
    float GetFeatureLevel() override {
        if (gate.exchange(false)) {
            for (int k = 0; k < 200 && !preloadBegun.load(); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ReferenceHost::GetFeatureLevel();
    }
    CImageHolder* LoadImageFile(const WCHAR* path) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            threads.push_back(std::this_thread::get_id());
        }
        return ReferenceHost::LoadImageFile(path);
    }
    int LoadsOn(std::thread::id id) {
        std::lock_guard<std::mutex> hold(lock);
        return int(std::count(threads.begin(), threads.end(), id));
    }
    int Loads() {
        std::lock_guard<std::mutex> hold(lock);
        return int(threads.size());
    }
    std::mutex lock;
    std::vector<std::thread::id> threads;
    std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> gate{false}, preloadBegun{false};
};

TEST(BubblePreloadTest, TheFrameLoopsOrderPreloadsOnThePreloadThread) {
    ModuleLoader module;
    ASSERT_TRUE(module.Load(DefaultModulePath())) << module.Error();
    ASSERT_TRUE(module.Register());
    TempFolder temp("bubble_preload_");
    std::vector<u32> pixels(16, 0xFFFF0000u);
    for (const char* name : {"fall_1.png", "fall_2.png", "fall_3.png"})
        ASSERT_TRUE(ImageFiles::WritePng((temp.Path() / name).string(), reinterpret_cast<u8*>(pixels.data()), 4, 4, 16));
    {
        ThreadNotingHost host;
        host.UseModule(module);
        ASSERT_TRUE(host.AllocateFrame(64, 48));
        host.Random().Script({0.5f});
        IEmitter2* emitter = host.CreateEmitter(u"Emitter", "Point");
        ASSERT_NE(emitter, nullptr);
        IParticleFactory2* factory = nullptr;
        host.CreateParticleFactory("Bubble", "Bubble", &factory);
        ASSERT_NE(factory, nullptr);
        host.AttachParticleFactory(emitter, factory);
        const std::string first = (temp.Path() / "fall_1.png").string();
        ASSERT_TRUE(factory->SetData("SetAnimationImage", const_cast<char*>(first.c_str())));

        FrameLoop loop(host);
        loop.SetRoute(FrameLoop::Route::Host);  // nothing drawn: no frame loaded on demand
        host.gate = true;
        loop.RunFrame(0);
        static_cast<CParticleBubbleFactory*>(factory)->Sequence().JoinPreload();
        EXPECT_EQ(host.Loads(), 3);
        EXPECT_EQ(host.LoadsOn(std::this_thread::get_id()), 0);
        loop.RunFrame(40);  // one thread per sequence: nothing loads again
        static_cast<CParticleBubbleFactory*>(factory)->Sequence().JoinPreload();
        EXPECT_EQ(host.Loads(), 3);
        host.ReleaseAll();
        EXPECT_EQ(host.Images().OutstandingCount(), 0);
    }
}

// A host that notes the order in which images come back to it.
class ReleaseNotingHost : public ReferenceHost {
public:
    void ReleaseImage(CImageHolder* image) override {
        released.push_back(image);
        ReferenceHost::ReleaseImage(image);
    }
    std::vector<CImageHolder*> released;
};

TEST(BubblePreloadTest, TheFactorysEndGivesBackImagesThenMaskImagesThenFrames) {
    TempFolder temp("bubble_end_");
    std::vector<u32> pixels(16, 0xFFFF0000u);
    for (const char* name : {"look.png", "shade.png", "fall_1.png"})
        ASSERT_TRUE(ImageFiles::WritePng((temp.Path() / name).string(), reinterpret_cast<u8*>(pixels.data()), 4, 4, 16));
    ReleaseNotingHost host;
    ASSERT_TRUE(host.AllocateFrame(64, 48));
    IParticleFactory2* factory = MakeParticleBubbleFactory("Bubble", &host);
    ASSERT_NE(factory, nullptr);
    CParticleBubbleFactory* bubble = static_cast<CParticleBubbleFactory*>(factory);
    WString look = Utf8ToWideString((temp.Path() / "look.png").string().c_str());
    WString shade = Utf8ToWideString((temp.Path() / "shade.png").string().c_str());
    const std::string first = (temp.Path() / "fall_1.png").string();
    ASSERT_TRUE(factory->SetData("AddImageW", const_cast<WCHAR*>(look.c_str())));
    ASSERT_TRUE(factory->SetData("AddMaskImagW", const_cast<WCHAR*>(shade.c_str())));
    ASSERT_TRUE(factory->SetData("SetAnimationImage", const_cast<char*>(first.c_str())));
    bubble->Sequence().RebuildFramesInUse();
    bool owned = true;
    CImageHolder* frame = bubble->Sequence().AcquireFrame(0, &owned);
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(owned);
    ASSERT_EQ(bubble->Images().Count(), 1);
    ASSERT_EQ(bubble->MaskImages().Count(), 1);
    const std::vector<CImageHolder*> expected = {bubble->Images().Entry(0).rgbImage,
                                                 bubble->MaskImages().Entry(0).rgbImage, frame};
    host.released.clear();
    factory->Release();
    EXPECT_EQ(host.released, expected);
    host.ReleaseAll();
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

}  // namespace
