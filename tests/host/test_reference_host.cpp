/*
 * Drives a ReferenceHost directly and checks what an effect module would get back from it: frame
 * memory, times, random numbers, image handles and images, and who releases particles, factories
 * and emitters. Each test builds its own host, so settings made in one do not reach another. The
 * fake objects record what the host tells them and raise a counter on release, which is how
 * ownership becomes visible. One test calls the host from several threads while the main thread
 * keeps changing a served image, and checks that the totals still add up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "ImageFiles.h"
#include "ImageHolder.h"
#include "ReferenceHost.h"
#include "WideString.h"
#include "support/FakeObjects.h"
#include "support/TempFolder.h"

TEST(ReferenceHost, FramesInEveryFormatWithAWidePitch) {
    for (int format = 0; format < 4; ++format) {
        ReferenceHost host;
        // Five pixels take 20 bytes, so a pitch of 32 leaves 12 padding bytes after each row for
        // the overrun check below.
        ASSERT_TRUE(host.AllocateFrame(5, 3, 5 * 4 + 12, format));
        EXPECT_EQ(host.GetPixelFormat(), format);
        void* pixels = nullptr;
        u32 w = 0, h = 0, pitch = 0;
        host.GetFrameBuffer(&pixels, &w, &h, &pitch);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, 5u);
        EXPECT_EQ(h, 3u);
        EXPECT_EQ(pitch, 32u);
        host.GetFrameSize(&w, &h);
        EXPECT_EQ(w, 5u);
        EXPECT_EQ(h, 3u);

        host.ClearFrame(0x80402010u);
        // Reads through the pointer fetched before ClearFrame, so the clear has to fill that same
        // memory in place. Pixel 4 of row 1 starts at byte 32 + 16 = 48.
        const u8* row1 = static_cast<const u8*>(pixels) + pitch;
        EXPECT_EQ(row1[4 * 4 + 0], 0x10);  // B (or V): lowest byte first
        EXPECT_EQ(row1[4 * 4 + 3], 0x80);  // A
        EXPECT_EQ(host.Frame().Pixel(4, 2), 0x80402010u);
        EXPECT_TRUE(host.Frame().PaddingIntact());
        // Byte 32 + 20 = 52 is the first padding byte of row 1. The check relies on the padding
        // holding something other than 0 there.
        static_cast<u8*>(pixels)[pitch + 5 * 4] = 0;  // one byte past row 1
        EXPECT_FALSE(host.Frame().PaddingIntact());
    }
}

TEST(ReferenceHost, FrameRejectsBadShapes) {
    ReferenceHost host;
    // Eight pixels need 32 bytes a row, so 31 is one short.
    EXPECT_FALSE(host.AllocateFrame(8, 8, 8 * 4 - 1, 0));
    // Format 4 is one past the 0 to 3 accepted in the test above.
    EXPECT_FALSE(host.AllocateFrame(8, 8, 0, 4));
    EXPECT_FALSE(host.AllocateFrame(0, 8, 0, 0));
    // The outputs start with non-zero values, so finding null and 0 later proves the getter wrote
    // them even though no frame exists.
    void* pixels = reinterpret_cast<void*>(1);
    u32 w = 9, h = 9, pitch = 9;
    host.GetFrameBuffer(&pixels, &w, &h, &pitch);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w | h | pitch, 0u);
    host.GetFrameSize(&w, &h);  // no size set: 0 x 0
    EXPECT_EQ(w | h, 0u);
    ASSERT_TRUE(host.AllocateFrame(8, 8));
    // With no pitch given the rows are packed: 8 x 4 = 32.
    EXPECT_EQ(host.Frame().Pitch(), 32u);
    host.GetFrameBuffer(nullptr, nullptr, nullptr, nullptr);  // null outputs are ignored
}

// The values differ from one another, so a getter that answered from a neighbouring setting would
// be caught.
TEST(ReferenceHost, FiveDistinctTimeSources) {
    ReferenceHost host;
    host.SetFrameDurationMs(33);
    EXPECT_EQ(host.GetFrameDurationMs(), 33);
    // Setting the whole-millisecond duration is enough for the float getter to answer as well.
    EXPECT_EQ(host.GetFrameDurationF(), 33.0f);
    host.SetFrameDurationF(33.366f);
    host.SetEffectDurationMs(5000);
    host.SetTotalDurationMs(7000);
    host.SetTrackDurationMs(3000);
    host.SetCurrentTime(1234);
    // 33.366 cut to a whole number is also 33, so this holds whether or not the float setter
    // touches the whole-millisecond value.
    EXPECT_EQ(host.GetFrameDurationMs(), 33);
    EXPECT_EQ(host.GetFrameDurationF(), 33.366f);
    EXPECT_EQ(host.GetEffectDurationMs(), 5000);
    EXPECT_EQ(host.GetTotalDurationMs(), 7000);
    EXPECT_EQ(host.GetTrackDurationMs(), 3000);
    EXPECT_EQ(host.GetCurrentTime(), 1234);
}

// Two hosts with one seed must give one sequence. The second host switches between its two
// getters, so if each had a generator of its own, y would fall out of step with x.
TEST(ReferenceHost, SeededRandomIsRepeatableAndInRange) {
    ReferenceHost a, b;
    a.Random().Seed(1234);
    b.Random().Seed(1234);
    std::set<float> seen;
    for (int i = 0; i < 5000; ++i) {
        float x = a.GetRandomFloat();
        float y = i % 2 ? b.GetRandomFraction() : b.GetRandomFloat();  // one stream for both
        ASSERT_EQ(x, y);
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
        seen.insert(x);
    }
    // A few repeats among 5000 draws are tolerated; a stuck generator or one with a short cycle
    // would leave far fewer distinct values.
    EXPECT_GT(seen.size(), 4900u);
    EXPECT_EQ(a.Random().DrawCount(), 5000u);
    b.Random().Seed(99);
    // The first host goes on from draw 5001 of seed 1234. The other stood at the same place until
    // it was seeded anew, so equal values would mean the new seed had no effect.
    EXPECT_NE(a.GetRandomFloat(), b.GetRandomFloat());
}

TEST(ReferenceHost, ScriptedRandomRepeatsAndCounts) {
    ReferenceHost host;
    host.Random().Script({0.25f, 0.0f, 0.999f});
    EXPECT_EQ(host.GetRandomFloat(), 0.25f);
    EXPECT_EQ(host.GetRandomFraction(), 0.0f);
    EXPECT_EQ(host.GetRandomFloat(), 0.999f);
    // The script has three values, so the fourth draw starts again at the first. Both getters
    // advance the same position.
    EXPECT_EQ(host.GetRandomFloat(), 0.25f);
    EXPECT_EQ(host.Random().DrawCount(), 4u);
    host.Random().ResetDrawCount();
    EXPECT_EQ(host.Random().DrawCount(), 0u);
    // An empty script hands the draws back to the generator. Its value is not fixed here, so the
    // checks cover the range alone.
    host.Random().Script({});
    const float seeded = host.GetRandomFloat();
    EXPECT_GE(seeded, 0.0f);
    EXPECT_LT(seeded, 1.0f);
}

TEST(ReferenceHost, CountsNotifications) {
    ReferenceHost host;
    // Each call counts, even with a repeated argument: 1, 1 and 7 make three, and the last
    // argument seen is 7.
    host.NotifyChanged(1);
    host.NotifyChanged(1);
    host.NotifyChanged(7);
    EXPECT_EQ(host.NotifyCount(), 3);
    EXPECT_EQ(host.LastNotifyArgument(), 7);
    host.ResetNotifyCount();
    EXPECT_EQ(host.NotifyCount(), 0);
}

// The host takes over the particles and factories it is given, and tells a factory its number of
// live particles when that number changes. The fakes log those numbers in reportedCounts, so the
// vectors show both the values and how often the host called.
TEST(ReferenceHost, OwnsParticlesAndReportsLiveCounts) {
    int particleReleases = 0, factoryReleases = 0;
    ReferenceHost host;
    auto* f1 = new FakeParticleFactory(&factoryReleases);
    auto* f2 = new FakeParticleFactory(&factoryReleases);
    host.OwnFactory(f1);
    host.OwnFactory(f2);

    // The count is raised before AddParticle returns.
    auto* p1 = new FakeParticle(f1, &particleReleases);
    host.AddParticle(p1);
    EXPECT_EQ(f1->reportedCounts, (std::vector<int>{1}));
    auto* p2 = new FakeParticle(f1, &particleReleases);
    host.AddParticle(p2);
    host.AddParticle(new FakeParticle(f2, &particleReleases));
    // A null particle is ignored: no factory hears of it and the list stays at three.
    host.AddParticle(nullptr);
    EXPECT_EQ(f1->reportedCounts, (std::vector<int>{1, 2}));
    EXPECT_EQ(f2->reportedCounts, (std::vector<int>{1}));
    EXPECT_EQ(host.Particles().size(), 3u);

    p1->dead = true;
    // Setting the dead flag releases nothing by itself; this sweep does, and answers how many it
    // released. The first factory falls from 2 particles to 1 and is told so.
    EXPECT_EQ(host.RemoveDeadParticles(), 1);
    EXPECT_EQ(particleReleases, 1);
    EXPECT_EQ(f1->reportedCounts.back(), 1);
    EXPECT_EQ(f2->reportedCounts.size(), 1u);  // unchanged factories hear nothing
    EXPECT_EQ(host.LiveCount(f1), 1);
    // The third particle was never given a name, so it is taken from the list itself. What this
    // checks is that two particles remain and that p2 stands first.
    EXPECT_EQ(host.Particles(), (std::vector<IParticle*>{p2, host.Particles()[1]}));

    // The factories stay with the host and are told 0, which is why f2 can still take a new
    // particle below.
    host.ReleaseAllParticles();
    EXPECT_EQ(particleReleases, 3);
    EXPECT_EQ(f1->reportedCounts.back(), 0);
    EXPECT_EQ(f2->reportedCounts.back(), 0);
    EXPECT_TRUE(host.Particles().empty());

    host.AddParticle(new FakeParticle(f2, &particleReleases));
    host.ReleaseAll();  // particles go before their factories
    // The counters run on through the test: three earlier releases and this one make 4.
    EXPECT_EQ(particleReleases, 4);
    EXPECT_EQ(factoryReleases, 2);
    EXPECT_TRUE(host.Factories().empty());
}

TEST(ReferenceHost, ReleasingAFactoryReleasesItsParticlesAndDetachesIt) {
    int particleReleases = 0, factoryReleases = 0, emitterReleases = 0;
    {
        // The inner block ends the host's life before the last check, which expects the host's end
        // to have released the emitter.
        ReferenceHost host;
        auto* emitter = new FakeEmitter(&emitterReleases);
        host.OwnEmitter(emitter);
        auto* factory = new FakeParticleFactory(&factoryReleases);
        host.OwnFactory(factory);
        // Attaching links both sides: the emitter lists the factory and the factory points back to
        // the emitter.
        host.AttachParticleFactory(emitter, factory);
        EXPECT_EQ(emitter->attached, (std::vector<IParticleFactory2*>{factory}));
        EXPECT_EQ(factory->emitter, emitter);
        host.AttachParticleFactory(nullptr, factory);  // ignored
        // The count is of calls, so the ignored one with a null emitter is included.
        EXPECT_EQ(host.AttachCount(), 2);
        host.AddParticle(new FakeParticle(factory, &particleReleases));
        // The factory's particle goes with it, and the emitter, which lives on, loses its entry.
        // Otherwise the emitter would keep a pointer to a released factory.
        EXPECT_TRUE(host.ReleaseFactory(factory));
        EXPECT_EQ(particleReleases, 1);
        EXPECT_EQ(factoryReleases, 1);
        EXPECT_TRUE(emitter->attached.empty());
        EXPECT_FALSE(host.ReleaseFactory(factory));  // no longer owned
    }
    EXPECT_EQ(emitterReleases, 1);
}

namespace {
// Runs on for the whole process and is not reset. The test below expects exactly 1, so another
// test that used MakeFake would upset that count.
int gCreatorCalls = 0;
// Makes a factory when id, type and host are all non-null. A non-null result therefore proves that
// the host passed on both strings and a host pointer.
IParticleFactory2* MakeFake(const char* id, const char* type, IEffectHost* host) {
    ++gCreatorCalls;
    return id && type && host ? new FakeParticleFactory : nullptr;
}
}  // namespace

TEST(ReferenceHost, CreatesAndClonesFactoriesThroughCreators) {
    ReferenceHost host;
    // Starts as a non-null dummy pointer, so null afterwards proves that a failed creation clears
    // the output.
    IParticleFactory2* out = reinterpret_cast<IParticleFactory2*>(1);
    host.CreateParticleFactory("A", "Star", &out);  // no module, no creator
    EXPECT_EQ(out, nullptr);

    host.SetParticleCreator(&MakeFake);
    host.CreateParticleFactory("A", "Star", &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(gCreatorCalls, 1);
    // The new factory is in the host's owned list, so the test must not release it; the same goes
    // for the clone below.
    EXPECT_EQ(host.Factories(), (std::vector<IParticleFactory2*>{out}));

    IParticleFactory2* copy = nullptr;
    host.CloneParticleFactory(out, &copy);
    ASSERT_NE(copy, nullptr);
    // The clone is made by the source factory, whose own counter shows one call, and then joins
    // the host's list.
    EXPECT_EQ(static_cast<FakeParticleFactory*>(out)->clones, 1);
    EXPECT_EQ(host.Factories().size(), 2u);
    // The output still held the first clone, so null here shows that a null source clears it.
    host.CloneParticleFactory(nullptr, &copy);
    EXPECT_EQ(copy, nullptr);
    host.CreateParticleFactory("A", "Star", nullptr);  // null out: nothing made
    // Still 1: cloning did not go through the creator, and the null output stopped the last
    // request before the creator was reached.
    EXPECT_EQ(gCreatorCalls, 1);
}

// The first half reads a fresh host's defaults; the second half changes the settings and reads
// them back.
TEST(ReferenceHost, PlainValuesAndTheirDefaults) {
    ReferenceHost host;
    EXPECT_NE(host.GetMediaFolder(), nullptr);
    EXPECT_EQ(host.GetMediaFolder()[0], 0);
    EXPECT_EQ(host.GetQualityLevel(), 0);
    EXPECT_EQ(host.GetSimdLevel(), ReferenceHost::BestSimdLevel());
    // The expected level depends on the processor running the test, so a fixed number here would
    // fail on some machines.
    EXPECT_EQ(host.GetSimdLevel(), __builtin_cpu_supports("sse4.1") ? 6 : 0);
    EXPECT_FALSE(host.IsBackgroundInteractive());
    EXPECT_EQ(host.GetParticleLimit(), ReferenceHost::kDefaultParticleLimit);
    EXPECT_EQ(host.GetAspectFactor(0), 1.0f);
    // No factor is worked out from the size: 720 x 480 gives the default 1.0 here, and 1 x 1 gives
    // the stored 1.125 further down.
    EXPECT_EQ(host.GetFrameAspectFactor(720, 480, 1), 1.0f);
    EXPECT_EQ(host.GetEffectObject(), nullptr);
    int count = 5;
    EXPECT_FALSE(host.GetWorkerCount(&count));  // declines by default
    // A declined query leaves the caller's variable as it was.
    EXPECT_EQ(count, 5);
    int ax = 0, ay = 0;
    host.GetAspectRatio(&ax, &ay);
    EXPECT_EQ(ax, 1);
    EXPECT_EQ(ay, 1);
    float nearDepth = 9, farDepth = 9;
    host.GetDepthRange(&nearDepth, &farDepth);
    EXPECT_EQ(nearDepth, 0.0f);
    EXPECT_EQ(farDepth, 0.0f);
    void* bits = nullptr;
    EXPECT_EQ(host.GetHostBackImage(&bits, nullptr, nullptr, nullptr, nullptr), 0);

    host.SetMediaFolder(u"/media/");
    host.SetQualityLevel(3);
    host.SetSimdLevel(2);
    host.SetBackgroundInteractive(true);
    host.SetParticleLimit(500);
    host.SetAspectFactor(0.75f);
    host.SetFrameAspectFactor(1.125f);
    host.SetAspectRatio(16, 9);
    host.SetDepthRange(-10, 20);
    host.SetParallaxScale(2);
    // Setting 0 differs from setting nothing: the query was declined before and is accepted from
    // now on.
    host.SetWorkerCount(0);
    EXPECT_EQ(WString(host.GetMediaFolder()), WString(u"/media/"));
    EXPECT_EQ(host.GetQualityLevel(), 3);
    EXPECT_EQ(host.GetSimdLevel(), 2);
    EXPECT_TRUE(host.IsBackgroundInteractive());
    EXPECT_EQ(host.GetParticleLimit(), 500);
    EXPECT_EQ(host.GetAspectFactor(0), 0.75f);
    EXPECT_EQ(host.GetFrameAspectFactor(1, 1, 0), 1.125f);
    host.GetAspectRatio(&ax, &ay);
    // Packs both numbers into one check: 16 x 100 + 9 = 1609.
    EXPECT_EQ(ax * 100 + ay, 1609);
    host.GetDepthRange(&nearDepth, &farDepth);
    EXPECT_EQ(nearDepth, -10.0f);
    EXPECT_EQ(farDepth, 20.0f);
    float parallax = 3.5f;
    // Input and output are one variable, so the result has to be right in place: 3.5 x 2 = 7.
    host.DepthToParallax(parallax, &parallax);
    EXPECT_EQ(parallax, 7.0f);
    EXPECT_TRUE(host.GetWorkerCount(&count));  // accepts with a count below 1
    EXPECT_EQ(count, 0);
    // Passing null still leaves a folder string that can be read.
    host.SetMediaFolder(nullptr);
    EXPECT_NE(host.GetMediaFolder(), nullptr);

    u32 back[4] = {1, 2, 3, 4};
    // The host hands back this same address, as the check on bits shows, so the array has to
    // outlive its use as the back image.
    host.SetBackImage(back, 2, 2, 8, 1);
    u32 w = 0, h = 0, pitch = 0, alpha = 0;
    EXPECT_NE(host.GetHostBackImage(&bits, &w, &h, &pitch, &alpha), 0);
    EXPECT_EQ(bits, back);
    // One number covers the four outputs: 2 x 1000 + 2 x 100 + 8 x 10 + 1 = 2281.
    EXPECT_EQ(w * 1000 + h * 100 + pitch * 10 + alpha, 2281u);
    // Null pixels withdraw the image, whatever size comes with them.
    host.SetBackImage(nullptr, 2, 2, 8, 1);
    EXPECT_EQ(host.GetHostBackImage(&bits, &w, &h, &pitch, &alpha), 0);

    host.PrepareSampleUpdate();
    host.SetBlendHint(1);
    host.SetBlendStage(3);
    host.SetBlendStage(2);
    EXPECT_EQ(host.PrepareSampleUpdateCount(), 1);
    EXPECT_EQ(host.LastBlendHint(), 1);
    // Stages are logged in call order and not sorted or reduced to the last one.
    EXPECT_EQ(host.BlendStages(), (std::vector<int>{3, 2}));
}

TEST(ReferenceHost, ImageHandlesCountUses) {
    ReferenceHost host;
    ImageHandleRequest request = {};
    request.one = 1;
    request.frameIndex = 4;
    EXPECT_EQ(host.AcquireImageHandle(u"/img/star.png", &request), -1);  // not registered
    // The request is kept even though the lookup failed.
    EXPECT_EQ(host.LastHandleRequest().frameIndex, 4);
    const int handle = host.RegisterHandleImage(u"/img/star.png", 32, 16);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(host.AcquireImageHandle(u"/img/star.png", &request), handle);
    host.AddImageHandleRef(handle);
    // One use from the acquire and one added by hand; registering counted none.
    EXPECT_EQ(host.HandleUseCount(handle), 2);
    host.ReleaseImageHandle(handle);
    host.ReleaseImageHandle(handle);
    host.ReleaseImageHandle(handle);  // never below 0
    EXPECT_EQ(host.HandleUseCount(handle), 0);
    u32 w = 0, h = 0;
    // An image with no uses left stays registered, so its size can still be read.
    EXPECT_GE(host.GetHandleImage(handle, &w, &h), 0);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    EXPECT_LT(host.GetHandleImage(-1, &w, &h), 0);
    // One handle was registered, so the next number up is unknown, as is -1. The two calls below
    // must accept unknown handles without effect.
    EXPECT_LT(host.GetHandleImage(handle + 1, &w, &h), 0);
    host.ReleaseImageHandle(-1);
    host.AddImageHandleRef(99);
}

TEST(ReferenceHost, ImagesAreServedFromMemoryOnly) {
    ReferenceHost host;
    EXPECT_EQ(host.LoadImageFile(u"/no/such.png"), nullptr);
    EXPECT_EQ(host.LoadImageFileEx(u"/no/such.png", 3), nullptr);
    EXPECT_EQ(host.LoadMaskImageFile(u"/no/such.png"), nullptr);
    EXPECT_EQ(host.LoadImageFromResource("PNG", 101), nullptr);
    EXPECT_EQ(host.LoadImageFile(nullptr), nullptr);
    host.ReleaseImage(nullptr);
    host.ReleaseMaskImage(nullptr);
    // Releasing null is not counted, since no load stands against it.
    EXPECT_EQ(host.Images().ReleasedCount(), 0);

    // The host never looks inside a served image, so any address will do.
    alignas(8) char holderBytes[8];
    alignas(8) char maskBytes[8];
    auto* holder = reinterpret_cast<CImageHolder*>(holderBytes);
    auto* mask = reinterpret_cast<ZORImageUtility::CImageBase*>(maskBytes);
    host.Images().ServeImage(u"mem:star", holder);
    host.Images().ServeMaskImage(u"mem:mask", mask);
    host.Images().ServeResourceImage("PNG", 101, holder);
    EXPECT_EQ(host.LoadImageFile(u"mem:star"), holder);
    EXPECT_EQ(host.LoadImageFileEx(u"mem:star", 1), holder);
    EXPECT_EQ(host.LoadMaskImageFile(u"mem:mask"), mask);
    EXPECT_EQ(host.LoadImageFromResource("PNG", 101), holder);
    EXPECT_EQ(host.LoadImageFromResource("PNG", 102), nullptr);
    // Four of the five loads above succeeded; resource 102 was not served and adds nothing. The
    // holder was given out three times, so the count is of loads and not of distinct images.
    EXPECT_EQ(host.Images().OutstandingCount(), 4);
    host.ReleaseImage(holder);
    host.ReleaseMaskImage(mask);
    EXPECT_EQ(host.Images().OutstandingCount(), 2);
    // Serving null under a known name withdraws it, so the next load finds nothing.
    host.Images().ServeImage(u"mem:star", nullptr);
    EXPECT_EQ(host.LoadImageFile(u"mem:star"), nullptr);
}

// The operations IEffectHost.h lets the module call from its own threads,
// called from several at once while the host's thread serves and withdraws
// images: every load is answered and given back, every count adds up.
TEST(HostSync, ThreadSafeOperationsFromManyThreads) {
    TempFolder folder("zor_host_sync_");
    std::vector<u32> pixels(4, 0xFF102030u);
    const std::string file = (folder.Path() / "dot.png").string();
    ASSERT_TRUE(ImageFiles::WritePng(file, reinterpret_cast<u8*>(pixels.data()), 2, 2, 8));
    const WString filePath = Utf8ToWideString(file.c_str());
    ReferenceHost host;
    const int handle = host.RegisterHandleImage(u"h.png", 4, 4);
    // The threads ask 4 x 250 = 1000 times in all, which just fits. A question counted twice would
    // cancel the last ones and lower notCancelled.
    host.CancelDrawAfter(1000);
    // The threads receive this object's address, so it has to outlive them; they are joined before
    // it goes out of scope.
    CImageHolder served;
    constexpr int kThreads = 4, kRounds = 250;
    std::atomic<int> answered{0}, notCancelled{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                if (CImageHolder* image = host.LoadImageFile(filePath.c_str())) {
                    ++answered;
                    host.ReleaseImage(image);
                }
                // Null is a normal result here, as it depends on whether the main thread has just
                // served or withdrawn the name.
                if (CImageHolder* image = host.LoadImageFile(u"served.png")) {
                    ++answered;
                    host.ReleaseImage(image);
                }
                // Acquiring and adding make two uses and the release gives one back, so each round
                // leaves one. Releasing first could meet a count of 0, which does not go lower,
                // and the total would come out too high.
                host.AddImageHandleRef(host.AcquireImageHandle(u"h.png", nullptr));
                host.ReleaseImageHandle(handle);
                host.SetBlendStage(i);
                float r = 1, g = 1, b = 1;
                host.MapEffectColor(&r, &g, &b);
                notCancelled += host.IsDrawCancelled() == 0;
            }
        });
    // Even rounds withdraw the image and odd rounds serve it. The last round, 199, leaves it
    // served for threads that are still running.
    for (int i = 0; i < 200; ++i) host.Images().ServeImage(u"served.png", i % 2 ? &served : nullptr);
    for (std::thread& t : threads) t.join();
    // The file stays on disk, so its 1000 loads are certain; those of the served image come on top
    // in a number that varies from run to run.
    EXPECT_GE(answered.load(), kThreads * kRounds);
    EXPECT_EQ(host.Images().LoadedCount(), answered.load());
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
    EXPECT_EQ(host.HandleUseCount(handle), kThreads * kRounds);
    EXPECT_EQ(host.BlendStages().size(), size_t(kThreads * kRounds));
    EXPECT_EQ(host.MapEffectColorCount(), kThreads * kRounds);
    EXPECT_EQ(notCancelled.load(), 1000);
}

// The limit holds for particles the module adds without asking (children):
// past one more than a positive limit each is released at once; 0 and -1 hold none back.
TEST(ReferenceHost, ParticlesPastTheLimitAreReleased) {
    for (int limit : {3, 0, -1}) {
        ReferenceHost host;
        host.SetParticleLimit(limit);
        int releases = 0;
        // These particles have no factory, so the limit has to work without one to report to.
        for (int i = 0; i < 10; ++i) host.AddParticle(new FakeParticle(nullptr, &releases));
        // A limit of 3 keeps 3 + 1 = 4 of the ten and releases 6.
        const int kept = limit > 0 ? limit + 1 : 10;
        EXPECT_EQ(host.Particles().size(), size_t(kept)) << limit;
        // Read while the host is alive, so the counter holds just the particles it turned away.
        EXPECT_EQ(releases, 10 - kept) << limit;
    }
}
