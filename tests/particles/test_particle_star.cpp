// The star kind: its values and their frame conversions, Init's random
// draws, the twinkle cycle through the images, following the emitter, Move,
// life and timeline tracks, the single static particle, settings, copies and
// file lists; through the host where the host sees it, on the objects
// themselves for the particle's inner state.
#include <cmath>
#include <string>
#include <vector>

#include "FrameLoop.h"
#include "ReferenceHost.h"
#include "particles/SpriteFixture.h"
#include "sprite/ParticleStar.h"

namespace {

// An emitter whose current position the star can follow.
class MovingEmitter : public PlacedEmitter {
public:
    // Differs from the 0.1, 0.2 start that the attached-star test gives the emitter, so a followed
    // position cannot be mistaken for the one Init took.
    float currentX = 0.25f, currentY = 0.75f;
    // Each answer can be refused separately, which lets a test offer half a position and see that
    // the star takes neither coordinate.
    bool answersX = true, answersY = true;
    std::vector<std::string> asked;
    // The name is recorded before the answer is decided, so refused questions show up in `asked`
    // too. The target is untyped, hence the copy of four raw bytes; a refused or unknown name
    // leaves it untouched and returns 0.
    BOOL GetValue(const char* name, void* out, int) override {
        asked.push_back(name);
        if (answersX && std::strcmp(name, "CurrentPosX") == 0) {
            std::memcpy(out, &currentX, 4);
            return 1;
        }
        if (answersY && std::strcmp(name, "CurrentPosY") == 0) {
            std::memcpy(out, &currentY, 4);
            return 1;
        }
        return 0;
    }
};

// The factory and particles as objects of the test, on a host of its own.
class StarObjectTest : public ::testing::Test {
protected:
    // The script is set before the factory exists, so stars made by tests that set no script of
    // their own start from known numbers.
    void SetUp() override {
        host.Random().Script({0.5f});
        factory.reset(new CParticleStarFactory("Star", &host));
        factory->SetEmitter(&emitter);
    }
    void TearDown() override {
        host.ReleaseAllParticles();  // they refer to the factory
        factory.reset();
    }

    // The ASSERT sits in a void helper: a refused name is reported as a failure, but only the
    // helper returns and the test body runs on.
    void Set(const char* name, float v) { ASSERT_TRUE(factory->SetValue(name, &v)) << name; }
    // SetValue receives a bare address and no type, so the caller decides what the four bytes
    // mean. Switches must go through this helper, since a float 1.0 would arrive as its bit
    // pattern and not as 1.
    void SetSwitch(const char* name, i32 v) { ASSERT_TRUE(factory->SetValue(name, &v)) << name; }
    float Get(const char* name) {
        // An unlikely start value makes a getter that accepts the name but writes nothing fail the
        // comparison that follows.
        float v = -12345.0f;
        EXPECT_TRUE(factory->GetValue(name, &v)) << name;
        return v;
    }
    // Serves and adds the first `count` images. The count must not exceed 3, the length of the
    // path, pixel and holder arrays.
    void ServeImages(int count) {
        static const WCHAR* const paths[] = {u"a.png", u"b.png", u"c.png"};
        for (int k = 0; k < count; ++k) {
            // The shift moves the full byte by one colour per image: 0xFF0000FF, 0xFF00FF00,
            // 0xFFFF0000, four pixels each. The vector is filled before Attach because filling it
            // may move its storage, and Attach is given the address.
            pixels[k].assign(4, 0xFF000000u | (0xFFu << (8 * k)));
            holders[k].Attach(pixels[k].data(), 2, 2, 8, 0);
            host.Images().ServeImage(paths[k], &holders[k]);
            ASSERT_TRUE(factory->AddImage(paths[k], u"", 0));
        }
    }
    // Builds the star directly instead of through the host, so the test owns it. A local pointer
    // ends with the test body, before TearDown destroys the factory the star was made from. Init
    // copies the factory's settings, so values meant for the star's start have to be set before
    // this call.
    std::unique_ptr<CParticleStar> NewStar() {
        std::unique_ptr<CParticleStar> p(new CParticleStar(factory.get()));
        p->Init(0, 0);
        return p;
    }

    // The order of the members matters: they are destroyed from last to first, so the factory goes
    // before the holders, the holders before their pixels, and the host last.
    ReferenceHost host;
    MovingEmitter emitter;
    std::vector<u32> pixels[3];
    CImageHolder holders[3];
    std::unique_ptr<CParticleStarFactory> factory;
};

// Times are cut to whole milliseconds and then to whole frames. A fade of 99.9 becomes 99 ms and
// 99 / 40 = 2 frames; one of 10 ms becomes 0 frames, which means no fade. A bright span above zero
// is raised to at least one frame, so 10 ms gives 1, while 0.5 is cut to 0 ms and stays 0.
// Negative times count as 0.
TEST_F(StarObjectTest, TimesBecomeFramesWhenSet) {
    // 40 ms frames.
    struct {
        const char* name;
        float value;
        i32 ms, frames;
        float answer;
    } cases[] = {
        {"FadeTime", 1000, 1000, 25, 1000}, {"FadeTime", 10, 10, 0, 10},       {"FadeTime", 99.9f, 99, 2, 99},
        {"BrightTime", 1000, 1000, 25, 1000}, {"BrightTime", 10, 10, 1, 10},  {"BrightTime", 0.5f, 0, 0, 0},
        {"BrightTime", -80, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Set(c.name, c.value);
        bool fade = std::strcmp(c.name, "FadeTime") == 0;
        EXPECT_EQ(fade ? factory->m_FadeTime : factory->m_BrightTime, c.ms) << c.name << " " << c.value;
        EXPECT_EQ(fade ? factory->m_FadeFrames : factory->m_BrightFrames, c.frames) << c.name << " " << c.value;
        EXPECT_FLOAT_EQ(Get(c.name), c.answer) << c.name << " " << c.value;
    }
    // The speed is kept per frame as well, 3 x 0.04 s = 0.12, yet reading it back gives the value
    // per second.
    Set("RadianSpeed", 3);
    EXPECT_FLOAT_EQ(factory->m_RadianSpeedPerFrame, 0.12f);
    EXPECT_FLOAT_EQ(Get("RadianSpeed"), 3);
    // The frames are worked out with the frame length of that moment; a host
    // without one leaves no fade and the shortest bright span.
    host.SetFrameDurationMs(0);
    // The times are set again because changing the host's frame length does not by itself stand
    // for a new conversion; the setter does the division.
    Set("FadeTime", 1000);
    Set("BrightTime", 1000);
    EXPECT_EQ(factory->m_FadeFrames, 0);
    EXPECT_EQ(factory->m_BrightFrames, 1);
}

// The draws go to size, life, fade, bright span, angle, turning speed and image, in that order.
// Seven different numbers make a swapped pair show in the results. With a variation of 100 a draw
// r scales its value by 1 + r: a life of 5000 with r = 0.2 gives 6000.
TEST_F(StarObjectTest, InitDrawsItsRandomNumbersInOrder) {
    ServeImages(3);
    for (const char* name : {"SizeVariation", "LifeVariation", "FadeTimeVariation", "BrightTimeVariation",
                             "AngleVariation", "RadianSpeedVar"})
        Set(name, 100);
    Set("Angle", 0.2f);
    Set("RadianSpeed", 1);  // 0.04 per frame
    SetSwitch("RandomImage", 1);
    emitter.x = 0.3f;
    emitter.y = 0.6f;
    emitter.z = 0.1f;
    host.Random().Script({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
    // Reset just before the star is made, so the count covers Init alone.
    host.Random().ResetDrawCount();
    auto p = NewStar();
    EXPECT_EQ(host.Random().DrawCount(), 7u);
    EXPECT_FLOAT_EQ(p->m_Size, 1.1f * 15.0f * 0.01f);
    EXPECT_FLOAT_EQ(p->m_BaseSize, p->m_Size);
    EXPECT_EQ(p->m_Life, 6000);
    // 1.3 x 25 is 32.5, and the fraction is dropped.
    EXPECT_EQ(p->m_FadeFrames, 32);  // 1.3 x 25
    EXPECT_EQ(p->m_FadeCounter, 32);
    EXPECT_EQ(p->m_BrightFrames, 35);  // 1.4 x 25
    EXPECT_EQ(p->m_BrightCounter, 35);
    // The drawn span is kept apart from the working one, so that a brightness track can scale from
    // it again and again without the scales piling up.
    EXPECT_EQ(p->m_BaseBrightFrames, 35);
    EXPECT_FLOAT_EQ(p->m_Angle, 1.5f * 0.2f);
    EXPECT_FLOAT_EQ(p->m_RadianSpeed, 1.6f * 0.04f);
    EXPECT_EQ(p->m_ImagePick, 22936);  // 0.7 x 32767
    EXPECT_EQ(p->m_TwinkleState, CParticleStar::kFadeIn);
    EXPECT_FLOAT_EQ(p->m_StartX, 0.3f);
    EXPECT_FLOAT_EQ(p->m_StartY, 0.6f);
    EXPECT_FLOAT_EQ(p->m_StartZ, 0.1f);

    // Without RandomImage the pick is 0 and one draw fewer is made.
    SetSwitch("RandomImage", 0);
    // The image pick is the last draw, so leaving it out does not shift the numbers the other six
    // values receive.
    host.Random().ResetDrawCount();
    auto q = NewStar();
    EXPECT_EQ(host.Random().DrawCount(), 6u);
    EXPECT_EQ(q->m_ImagePick, 0);
}

// The counter runs down from the length of the current span. While fading in the factor is (25 -
// counter) / 25, so after 10 updates it is 10 / 25 = 0.4; while fading out it is counter / 25.
TEST_F(StarObjectTest, TwinkleCycleStepByStep) {
    ServeImages(3);
    auto p = NewStar();  // 25 fade frames and 25 bright frames
    for (int k = 0; k < 10; ++k) p->Update();
    EXPECT_EQ(p->m_FadeCounter, 15);
    EXPECT_FLOAT_EQ(p->TwinkleFactor(), 0.4f);
    for (int k = 10; k < 25; ++k) p->Update();
    EXPECT_EQ(p->m_TwinkleState, CParticleStar::kBright);
    EXPECT_FLOAT_EQ(p->TwinkleFactor(), 1.0f);
    for (int k = 25; k < 50; ++k) p->Update();
    // The state changes on the update that uses up the bright span, with the fade-out counter
    // still full. The factor therefore stays at 1 here and first drops on the update after.
    EXPECT_EQ(p->m_TwinkleState, CParticleStar::kFadeOut);
    EXPECT_FLOAT_EQ(p->TwinkleFactor(), 1.0f);
    p->Update();
    EXPECT_FLOAT_EQ(p->TwinkleFactor(), 24.0f / 25.0f);
    for (int k = 51; k < 75; ++k) p->Update();
    // One cycle of 2F + B updates: fading in again with the next image.
    EXPECT_EQ(p->m_TwinkleState, CParticleStar::kFadeIn);
    EXPECT_EQ(p->m_FadeCounter, 25);
    EXPECT_EQ(p->m_ImagePick, 1);
    EXPECT_FLOAT_EQ(p->TwinkleFactor(), 0.0f);
    // Two more cycles of 75 updates take the pick from 1 to 3. It counts on without being wrapped;
    // the remainder by the number of images, 3 mod 3 = 0, selects the entry.
    for (int k = 0; k < 150; ++k) p->Update();
    EXPECT_EQ(p->m_ImagePick, 3);  // entry 0 again
}

// No images are added here, so this also shows that the pick advances with an empty list. With one
// frame for each span, 40 / 40 gives the regular 2 + 1 = 3 updates; with no fade, the two empty
// fades still take one update each, so 2 bright frames make 4.
TEST_F(StarObjectTest, TwinkleWithoutFadeOrBrightSpans) {
    struct {
        float fadeTime, brightTime;
        int cycle;  // updates until the next image, 0: never
    } cases[] = {
        {0, 80, 4},        // B + 2 updates, always at full brightness
        {80, 0, 0},        // bright for good after the first fade-in
        {0, 0, 0},         // no twinkle at all
        {40, 40, 3},
    };
    for (const auto& c : cases) {
        Set("FadeTime", c.fadeTime);
        Set("BrightTime", c.brightTime);
        auto p = NewStar();
        int changedAt = 0;
        // Twelve updates are three times the longest cycle in the table, enough to tell a star
        // that never changes. The loop stops at the first change, and 0 stands for none seen.
        for (int k = 1; k <= 12 && !changedAt; ++k) {
            p->Update();
            if (c.fadeTime == 0) {
                EXPECT_FLOAT_EQ(p->TwinkleFactor(), 1.0f);
            }
            if (p->m_ImagePick != 0) changedAt = k;
        }
        EXPECT_EQ(changedAt, c.cycle) << c.fadeTime << " / " << c.brightTime;
    }
}

TEST_F(StarObjectTest, RandomImageDrawsAFreshPickEachCycle) {
    Set("FadeTime", 40);
    Set("BrightTime", 40);
    SetSwitch("RandomImage", 1);
    // The first pick is forced to 0 and the script changed afterwards, so 8191 can only come from
    // a draw made during the cycle. Counting on from the old pick would give 1.
    host.Random().Script({0.0f});
    auto p = NewStar();
    EXPECT_EQ(p->m_ImagePick, 0);
    host.Random().Script({0.25f});
    host.Random().ResetDrawCount();
    // One frame each for fading in, shining and fading out: three updates complete exactly one
    // cycle.
    for (int k = 0; k < 3; ++k) p->Update();
    EXPECT_EQ(host.Random().DrawCount(), 1u);
    EXPECT_EQ(p->m_ImagePick, 8191);  // 0.25 x 32767
}

TEST_F(StarObjectTest, AttachedStarFollowsTheEmittersCurrentPosition) {
    emitter.x = 0.1f;
    emitter.y = 0.2f;
    auto p = NewStar();
    p->Update();
    EXPECT_FLOAT_EQ(p->m_X, 0.1f);  // not attached
    // Switched on after the star was made: the living star obeys it at its next Update.
    SetSwitch("AttachedEmitter", 1);
    p->Update();
    EXPECT_FLOAT_EQ(p->m_X, 0.25f);
    EXPECT_FLOAT_EQ(p->m_Y, 0.75f);
    // Following replaces only the current position; the start taken by Init stays.
    EXPECT_FLOAT_EQ(p->m_StartX, 0.1f);
    // Both coordinates or neither; both are asked for, X first, whatever X answers.
    emitter.currentX = 0.5f;
    emitter.answersY = false;
    p->Update();
    EXPECT_FLOAT_EQ(p->m_X, 0.25f);
    emitter.answersX = false;
    emitter.answersY = true;
    emitter.currentY = 0.9f;
    // Cleared so that the list holds the questions of the next Update alone.
    emitter.asked.clear();
    p->Update();
    EXPECT_FLOAT_EQ(p->m_Y, 0.75f);
    EXPECT_EQ(emitter.asked, (std::vector<std::string>{"CurrentPosX", "CurrentPosY"}));
}

// The elapsed time does not enter the turn: 0, 40 and 400 ms each add 0.04, and even a Move of 0
// turns the star. The spring's Move, by contrast, turns in proportion to the time.
TEST_F(StarObjectTest, MoveTurnsByOneStepWhateverTheTime) {
    Set("RadianSpeed", 1);
    auto p = NewStar();
    for (int elapsed : {0, 40, 400}) p->Move(elapsed);
    EXPECT_FLOAT_EQ(p->m_Angle, 3 * 0.04f);
    EXPECT_FLOAT_EQ(p->m_X, 0.5f);
    p->Update();
    EXPECT_FLOAT_EQ(p->m_Angle, 4 * 0.04f);
}

// Each track has a single key at time 0, so its value holds from the start. The offset is added to
// the start position, 0.4 + 0.1 and 0.5 - 0.2; the scales multiply the star's own values; the
// angle replaces the old one outright.
TEST_F(StarObjectTest, LifeTracksSetTheirFields) {
    Set("Life", 1000);
    Set("RadianSpeed", 1);
    IParticleFactoryClient* client = factory.get();
    float offset[2] = {0.1f, -0.2f};
    float two = 2.0f, half = 0.5f, angle = 1.25f;
    // 300 is 0x12C, so the byte kept is 0x2C, or 44; it is neither capped at 255 nor refused.
    float color[4] = {255, 128, 0, 300};  // 300 keeps its low byte
    ASSERT_TRUE(client->AddKey("LK-Position", 0.0f, offset));
    ASSERT_TRUE(client->AddKey("LK-BrightTimeScale", 0.0f, &half));
    ASSERT_TRUE(client->AddKey("LK-RadianScale", 0.0f, &two));
    ASSERT_TRUE(client->AddKey("LK-Angle", 0.0f, &angle));
    ASSERT_TRUE(client->AddKey("LK-SizeScale", 0.0f, &two));
    ASSERT_TRUE(client->AddKey("LK-Color", 0.0f, color));
    EXPECT_TRUE(factory->IsKeyframeEnabled());
    emitter.x = 0.4f;
    auto p = NewStar();  // keyframes on: Init applies the tracks
    EXPECT_FLOAT_EQ(p->m_X, 0.5f);
    EXPECT_FLOAT_EQ(p->m_Y, 0.3f);
    EXPECT_EQ(p->m_BrightFrames, 12);  // 0.5 x 25
    EXPECT_EQ(p->m_BaseBrightFrames, 25);
    EXPECT_FLOAT_EQ(p->m_RadianSpeed, 0.08f);
    EXPECT_FLOAT_EQ(p->m_Angle, 1.25f);
    EXPECT_FLOAT_EQ(p->m_Size, 0.3f);
    EXPECT_EQ(p->m_Color[1], 128);
    EXPECT_EQ(p->m_Color[3], 300 & 0xFF);
    // A life of 0 leaves the fields alone.
    Set("Life", 0);
    auto q = NewStar();
    // Overwritten by hand after Init, so a track that still applied would be seen putting its own
    // position back.
    q->m_X = 0.9f;
    q->ApplyLifeTracks();
    EXPECT_FLOAT_EQ(q->m_X, 0.9f);
}

// The answer is yes only while nothing can make the picture differ over time or between stars: no
// turning, no variation of size or angle, a count of one, and no keys in the tracks that would
// change these.
TEST_F(StarObjectTest, SingleStaticParticle) {
    EXPECT_TRUE(factory->IsSingleStaticParticle());
    struct {
        const char* name;
        float value;
    } values[] = {{"RadianSpeed", 1}, {"SizeVariation", 5}, {"AngleVariation", 5}, {"ParticleMaxCount", 2}};
    for (const auto& v : values) {
        // The old value is put back after each check, so each setting is shown to be enough by
        // itself.
        float old = Get(v.name);
        Set(v.name, v.value);
        EXPECT_FALSE(factory->IsSingleStaticParticle()) << v.name;
        Set(v.name, old);
    }
    EXPECT_TRUE(factory->IsSingleStaticParticle());
    float one = 1;
    for (const char* track : {"LK-SizeScale", "TK-SizeScale", "LK-Angle", "LK-RadianScale", "LK-RadianVariationScale",
                              "TK-MaxCountScale", "TK-SizeVariationScale"}) {
        ASSERT_TRUE(factory->AddKey(track, 0.5f, &one));
        EXPECT_FALSE(factory->IsSingleStaticParticle()) << track;
        // Clearing gives each track its own trial. What counts is whether a track has keys, not
        // the keyframe switch, which AddKey has turned on and which is still on when the last
        // check below expects a static star.
        factory->ClearKeys(track);
    }
    // Tracks outside the list keep it static.
    ASSERT_TRUE(factory->AddKey("LK-BrightTimeScale", 0.5f, &one));
    EXPECT_TRUE(factory->IsSingleStaticParticle());
}

TEST_F(StarObjectTest, TimelineTracksScaleWorkingValues) {
    Set("RadianSpeedVar", 10);
    Set("Size", 20);
    float two = 2.0f, three = 3.0f;
    // Despite its LK prefix this track is applied by the factory's Update, to the factory's
    // variation: 10 x 2 = 20.
    factory->AddKey("LK-RadianVariationScale", 0.0f, &two);
    factory->AddKey("TK-SizeScale", 0.0f, &three);
    factory->Update(0);
    EXPECT_FLOAT_EQ(Get("RadianSpeedVar"), 20);
    EXPECT_FLOAT_EQ(Get("Size"), 60);
    // The scale goes into the working size, 20 x 3 = 60, while the size as set is kept beside it.
    // Scaling from that base keeps repeated updates from multiplying the result.
    EXPECT_FLOAT_EQ(factory->m_SizeSet, 20);
    // Without an effect duration the tracks stay off.
    Set("Size", 20);
    host.SetEffectDurationMs(0);
    factory->Update(0);
    EXPECT_FLOAT_EQ(Get("Size"), 20);
}

// The key is made of the path and the three numbers of the request, and it is what the caller
// hands back to release the image. A null entry yields null.
TEST_F(StarObjectTest, CloneHasAnEmptyCacheOfItsOwn) {
    ServeImages(1);
    std::string key;
    CImageHolder* scaled = factory->GetScaledImage(&factory->Images().Entry(0), 8, 6, 255, &key);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(key, "a.png_8_6_255");
    EXPECT_EQ(factory->GetScaledImage(nullptr, 8, 6, 255, &key), nullptr);
    // Releasing gives back the use but leaves the scaled image in the cache, which is why the
    // source still counts one entry below.
    factory->ReleaseScaledImage("a.png_8_6_255");
    std::unique_ptr<IParticleFactory2> copyOwner(factory->Clone());
    CParticleStarFactory* copy = static_cast<CParticleStarFactory*>(copyOwner.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Cache().EntryCount(), 0u);
    EXPECT_EQ(factory->Cache().EntryCount(), 1u);
    EXPECT_EQ(copy->GetImageCount(), 1);
    // The unique_ptr only guards the early return of the ASSERT. On the normal path it gives up
    // the object first, so that Release alone ends it and it is not destroyed twice.
    copyOwner.release()->Release();
}

// A path names one file, not the view loaded from it nor the format its
// image was last switched to: the keys keep those apart, and keep the plain
// view in B,G,R,A under the path and size alone.
TEST_F(StarObjectTest, KeysTellViewsAndFormatsApart) {
    ServeImages(1);
    ASSERT_TRUE(factory->AddImage(u"a.png", u"", 1));  // the same file through the host's other view
    std::string plain, other, ayuv;
    ASSERT_NE(factory->GetScaledImage(&factory->Images().Entry(0), 8, 6, 255, &plain), nullptr);
    ASSERT_NE(factory->GetScaledImage(&factory->Images().Entry(1), 8, 6, 255, &other), nullptr);
    EXPECT_EQ(plain, "a.png_8_6_255");
    EXPECT_NE(other, plain);
    // The format is changed in place on the loaded image, so the same entry and size now have to
    // lead to a different key; otherwise the cache would answer with the pixels scaled from the
    // old format.
    factory->Images().Entry(0).rgbImage->SetFormat(1);
    CImageHolder* converted = factory->GetScaledImage(&factory->Images().Entry(0), 8, 6, 255, &ayuv);
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(ayuv, plain);
    EXPECT_NE(ayuv, other);
    EXPECT_EQ(converted->GetFormat(), 1);
    for (const std::string* key : {&plain, &other, &ayuv}) factory->ReleaseScaledImage(*key);
    // All three stay cached after their release, the one made before the format change included.
    EXPECT_EQ(factory->Cache().EntryCount(), 3u);
}

// Resource images have no path to build a key from. Both are 2 x 2, of the same type and asked for
// at the same size, so only the id can keep them apart.
TEST_F(StarObjectTest, ResourceImagesAreKeyedByTypeAndId) {
    std::vector<u32> a(4, 0xFFFF0000u), b(4, 0xFF00FF00u);
    CImageHolder ha, hb;
    ha.Attach(a.data(), 2, 2, 8, 0);
    hb.Attach(b.data(), 2, 2, 8, 0);
    host.Images().ServeResourceImage("PNG", 1, &ha);
    host.Images().ServeResourceImage("PNG", 2, &hb);
    ASSERT_TRUE(factory->AddImageFromResource("PNG", 1));
    ASSERT_TRUE(factory->AddImageFromResource("PNG", 2));
    EXPECT_FALSE(factory->AddImageFromResource("", 3));  // an empty type adds nothing
    std::string k1, k2;
    CImageHolder* s1 = factory->GetScaledImage(&factory->Images().Entry(0), 4, 4, 255, &k1);
    CImageHolder* s2 = factory->GetScaledImage(&factory->Images().Entry(1), 4, 4, 255, &k2);
    EXPECT_NE(k1, k2);
    EXPECT_NE(s1, s2);
    factory->ReleaseScaledImage(k1);
    factory->ReleaseScaledImage(k2);
}

// ---- Through the host, with the module loaded.

class StarTest : public SpriteFixture {
protected:
    // The kind is fixed; a test that needs a second factory passes another id.
    IParticleFactory2* Star(const char* id = "Star") { return CreateAttachedFactory(emitter, "Star", id); }
};

TEST_F(StarTest, DefaultsThroughTheCreator) {
    // Reset before the creation, because the defaults are set while the factory is being made and
    // each one notifies.
    host.ResetNotifyCount();
    IParticleFactory2* f = Star();
    ASSERT_NE(f, nullptr);
    // Five base defaults, fifteen of the star's and "ParticleMaxCount" 1.
    EXPECT_EQ(host.NotifyCount(), 21);
    EXPECT_STREQ(f->GetTypeName(), "Star");
    // Floats and switches are checked in separate tables because GetValue writes through an
    // untyped pointer, and the variable has to match what is written.
    struct {
        const char* name;
        float value;
    } floats[] = {{"Angle", 0},          {"AngleVariation", 0},      {"Size", 15},        {"SizeVariation", 0},
                  {"FadeTime", 1000},    {"FadeTimeVariation", 0},   {"BrightTime", 1000}, {"BrightTimeVariation", 0},
                  {"RadianSpeed", 0},    {"RadianSpeedVar", 0},      {"ParticleMaxCount", 1}};
    for (const auto& d : floats) EXPECT_FLOAT_EQ(GetFloat(f, d.name), d.value) << d.name;
    struct {
        const char* name;
        i32 value;
    } switches[] = {{"AlignedCenter", 1}, {"AttachedEmitter", 0}, {"RandomImage", 0},
                    {"FullFrame", 0},     {"FullFrameStrechMode", 0}, {"CountDown", 0}};
    for (const auto& d : switches) {
        i32 v = -1;
        ASSERT_TRUE(f->GetValue(d.name, &v)) << d.name;
        EXPECT_EQ(v, d.value) << d.name;
    }
    int dummy = 0;
    EXPECT_FALSE(f->GetValue("DynamicImage", &dummy));
    EXPECT_FALSE(f->SetValue("AdditiveAlpha", &dummy));
    EXPECT_FALSE(f->SetValue(nullptr, &dummy));
    EXPECT_FALSE(f->SetValue("Size", nullptr));
    EXPECT_FALSE(f->IsAdditiveAlpha());
    delete f->CreatePropertyDialog(nullptr);  // windowless without a host window
    // Every accepted name notifies, "DynamicImage" with a slot outside 1..10 too.
    int notes = host.NotifyCount();
    DynamicImageData outside = {0, 0, nullptr, 4, 4, 16};
    EXPECT_TRUE(f->SetValue("DynamicImage", &outside));
    SetInt(f, "CountDown", 1);
    EXPECT_EQ(host.NotifyCount(), notes + 2);
}

TEST_F(StarTest, ImageCommandsAndOptionValues) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    ServeImage(u"b.png", 2, 2, 0xFF00FF00u);
    IParticleFactory2* f = Star();
    int notes = host.NotifyCount();
    EXPECT_TRUE(AddImage(f, "a.png"));
    EXPECT_TRUE(AddImage(f, "missing.png"));  // answers 1, adds nothing
    // The command gets only an address, so the layout is the contract: a path buffer of full
    // length, then the mode. A shorter buffer would move the mode to another place.
    struct {
        WCHAR path[ZOR_MAX_PATH];
        u32 mode;
    } ext = {{u'b', u'.', u'p', u'n', u'g', 0}, 3};
    EXPECT_TRUE(f->SetData("AddImageWExt", &ext));
    // An index past the end is accepted and still notifies, but removes nothing: the four commands
    // give four notifications and both images remain.
    i32 outside = 7;
    EXPECT_TRUE(f->SetData("RemoveImage", &outside));
    EXPECT_EQ(host.NotifyCount(), notes + 4);
    IParticleFactoryClient* client = Client(f);
    ASSERT_EQ(client->GetImageCount(), 2);
    EXPECT_EQ(client->GetOptionValue(0), 0);
    EXPECT_EQ(client->GetOptionValue(1), 3);
    // An index out of range answers 0, the same as an image added with option 0, so the answer
    // alone does not tell whether the image exists.
    EXPECT_EQ(client->GetOptionValue(2), 0);
    EXPECT_EQ(client->GetOptionValue(-1), 0);
    // With no buffer, the call only reports the number of files.
    u32 count = 0;
    f->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 2u);
}

TEST_F(StarTest, SettingsRoundTrip) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Star();
    const char* floats[] = {"Angle", "AngleVariation", "Size", "SizeVariation", "FadeTimeVariation",
                            "BrightTimeVariation", "RadianSpeed", "RadianSpeedVar"};
    float v = 1.25f;
    // The values climb from 1.75 to 5.25 in steps of 0.5, so two attributes swapped in saving or
    // loading would differ. They are exact in binary and in six decimals, so the text loses
    // nothing.
    for (const char* name : floats) SetFloat(f, name, v += 0.5f);
    SetFloat(f, "FadeTime", 440);
    SetFloat(f, "BrightTime", 120);
    const char* switches[] = {"FullFrame", "AlignedCenter", "AttachedEmitter", "RandomImage", "FullFrameStrechMode",
                              "CountDown"};
    i32 s = 0;
    // The values run 0, 1, 2, 0, 1, 2; the 2 shows that a switch is kept as the number given and
    // not reduced to 0 or 1.
    for (const char* name : switches) SetInt(f, name, s++ % 3);
    ASSERT_TRUE(AddImage(f, "a.png"));
    float color[4] = {10, 20, 30, 40};
    float two = 2.0f, offset[2] = {0.1f, 0.2f};
    Client(f)->AddKey("LK-Color", 0.5f, color);
    Client(f)->AddKey("LK-Position", 0.25f, offset);
    Client(f)->AddKey("LK-BrightTimeScale", 0.75f, &two);
    std::string first = SavedSettings(f);
    // The attributes in their written order.
    const char* order[] = {"Angle=", "AngleVariation=", "Size=", "SizeVariation=", "FullFrame=", "FadeTime=",
                           "FadeTimeVariation=", "BrightTime=", "BrightTimeVariation=", "RadianSpeed=",
                           "RadianSpeedVar=", "AlignedCenter=", "AttachedEmitter=", "RandomImage=",
                           "FullFrameStrechMode=", "CountDown="};
    size_t at = first.find("<ParticleAttribExt");
    ASSERT_NE(at, std::string::npos);
    // Each search starts where the last name was found, so a name written too early is not found
    // again. The leading space ties the match to the start of an attribute name.
    for (const char* name : order) {
        size_t next = first.find(std::string(" ") + name, at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
    EXPECT_NE(first.find("FadeTime=\"440\""), std::string::npos);
    EXPECT_LT(first.find("<LK-Color"), first.find("<LK-Position"));
    EXPECT_LT(first.find("<LK-Position"), first.find("<LK-BrightTimeScale"));

    IParticleFactory2* g = Star("Loaded");
    size_t stages = host.BlendStages().size();
    LoadSettingsText(g, first);
    for (const char* name : floats) EXPECT_FLOAT_EQ(GetFloat(g, name), GetFloat(f, name)) << name;
    EXPECT_FLOAT_EQ(GetFloat(g, "FadeTime"), 440);
    for (const char* name : switches) {
        // Different start values, so that two getters that both wrote nothing would not compare
        // equal.
        i32 a = -1, b = -2;
        f->GetValue(name, &a);
        g->GetValue(name, &b);
        EXPECT_EQ(a, b) << name;
    }
    EXPECT_EQ(Client(g)->GetImageCount(), 1);
    EXPECT_EQ(Client(g)->GetKeyCount("LK-Position"), 1);
    EXPECT_TRUE(g->IsKeyframeEnabled());
    // Exactly two calls, 3 then 2, come from loading the colour key; the star has no additive
    // switch that could add its own.
    ASSERT_EQ(host.BlendStages().size(), stages + 2);
    EXPECT_EQ(host.BlendStages()[stages], 3);
    EXPECT_EQ(host.BlendStages()[stages + 1], 2);
    // Saving the loaded factory must give the same text, which also covers what is not compared
    // one by one above, such as key times and colours.
    EXPECT_EQ(SavedSettings(g), first);
}

TEST_F(StarTest, MissingAttributesLoadAsZero) {
    IParticleFactory2* f = Star();
    LoadSettingsText(f, "<Particle><ParticleAttribExt FadeTime=\"40.9\"/>"
                        "<LK-RadianVariationScale Time=\"0.5\" Value=\"2\"/></Particle>");
    // Loading does not keep the creator's defaults for absent attributes: the size goes from 15 to
    // 0 and the bright time from 1000 to 0.
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 0);
    EXPECT_FLOAT_EQ(GetFloat(f, "BrightTime"), 0);
    EXPECT_FLOAT_EQ(GetFloat(f, "FadeTime"), 40);  // read as a float, kept in whole milliseconds
    i32 aligned = -1;
    ASSERT_TRUE(f->GetValue("AlignedCenter", &aligned));
    EXPECT_EQ(aligned, 0);
    // Keys in any track switch the keyframes on.
    EXPECT_EQ(Client(f)->GetKeyCount("LK-RadianVariationScale"), 1);
    EXPECT_TRUE(f->IsKeyframeEnabled());

    IParticleFactory2* g = Star("Bare");
    // Even without the attribute element the values are cleared, the fade time included, and no
    // keys means no keyframes.
    LoadSettingsText(g, "<Particle/>");
    EXPECT_FLOAT_EQ(GetFloat(g, "FadeTime"), 0);
    EXPECT_FALSE(g->IsKeyframeEnabled());
}

TEST_F(StarTest, SavedSizeIsTheBaseValue) {
    IParticleFactory2* f = Star();
    SetFloat(f, "Size", 10);
    float three = 3.0f;
    // Update scales the working size to 30, but the save must write the 10 that was set; otherwise
    // each save and load would multiply the size by 3 again.
    Client(f)->AddKey("TK-SizeScale", 0.0f, &three);
    f->Update(0);
    EXPECT_FLOAT_EQ(GetFloat(f, "Size"), 30);
    std::string text = SavedSettings(f);
    EXPECT_NE(text.find(" Size=\"10.000000\""), std::string::npos) << text;
}

TEST_F(StarTest, ClonesReloadTheirImagesAndDrawAlone) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IParticleFactory2* f = Star();
    ASSERT_TRUE(AddImage(f, "a.png"));
    // Without a fade-in the star is at full brightness at once, so it can be rendered below
    // without a single Update.
    SetFloat(f, "FadeTime", 0);
    int loaded = host.Images().LoadedCount();
    IParticleFactory2* copy = f->Clone();
    ASSERT_NE(copy, nullptr);
    host.OwnFactory(copy);
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 1);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_FLOAT_EQ(GetFloat(copy, "FadeTime"), 0);
    // The source goes before the copy draws, so what appears must come from the image the copy
    // loaded for itself.
    host.ReleaseFactory(f);
    copy->SetEmitter(emitter);
    IParticle* p = Emit(copy);
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    EXPECT_GT(CountNot(0), 0);
    IParticle* twin = p->Clone();
    ASSERT_NE(twin, nullptr);
    twin->Release();
    host.ReleaseAll();
    // Counted after the factory, its copy, the star and its twin are all gone: an image held by
    // one of them too long would show here.
    EXPECT_EQ(host.Images().OutstandingCount(), 0);
}

TEST_F(StarTest, LineEmitterGivesNoCurrentPositionToFollow) {
    IEmitter2* line = CreateEmitter("Line");
    ASSERT_NE(line, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(line, "Star");
    SetInt(f, "AttachedEmitter", 1);
    IParticle* p = Emit(f);
    DrawRecord before = Describe(p);
    for (int k = 0; k < 3; ++k) p->Update();
    DrawRecord after = Describe(p);
    EXPECT_FLOAT_EQ(after.x, before.x);
    EXPECT_FLOAT_EQ(after.y, before.y);
}

TEST_F(StarTest, OneStarThroughTheFrameLoop) {
    ServeImage(u"a.png", 2, 2, 0xFFFF0000u);
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(point, "Star");
    ASSERT_TRUE(AddImage(f, "a.png"));
    // The later checks need the fade-in to be over: six frames at 0 to 200 ms outlast it, leaving
    // the emitter's own fade as the only dimming.
    SetFloat(f, "FadeTime", 80);  // two frames of fade-in
    SetFloat(f, "Life", 0);
    FrameLoop loop(host);
    for (int frame = 0; frame < 6; ++frame) {
        host.ClearFrame(0xFF000000u);
        loop.RunFrame(frame * 40);
    }
    // "ParticleMaxCount" 1: one star, past its fade-in, shining at its
    // centre with the emitter's fade.
    EXPECT_EQ(host.LiveCount(f), 1);
    ASSERT_EQ(host.Particles().size(), 1u);
    float opacity = Describe(host.Particles()[0]).opacity;
    ASSERT_GT(opacity, 0.0f);
    u32 centre = Rgb(kFrameWidth / 2, kFrameHeight / 2);
    // Pure red drawn over black leaves 255 x opacity in the red byte; the tolerance of 2 allows
    // for rounding in scaling and blending.
    EXPECT_NEAR(double(centre >> 16), 255.0 * opacity, 2.0);
    EXPECT_EQ(centre & 0xFFFFu, 0u);
    // The host's route describes the same single sprite.
    loop.SetRoute(FrameLoop::Route::Host);
    // Continues at 240 ms, one frame after the last at 200, so the emitter's fade goes on rising
    // and the opacity can be compared with the earlier one.
    loop.RunFrame(240);
    ASSERT_EQ(loop.DrawRecords().size(), 1u);
    EXPECT_FLOAT_EQ(loop.DrawRecords()[0].x, 0.5f);
    EXPECT_GT(loop.DrawRecords()[0].opacity, opacity);  // the emitter is still fading in
}

}  // namespace
