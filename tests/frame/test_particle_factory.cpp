/*
 * Drives particle factories through the host's calls: settings, emission rate, particle making,
 * key tracks, dialogs and cloning. Settings come first, because writing EmitInterval derives the
 * frames per emission and particles per emission that Update then works from. A positive interval
 * gives emission mode, tied to frame numbers; an interval of 0 gives fill mode, which tops the
 * live count up to ParticleMaxCount. ParticleMaxCount, the host's limit and the module's cap bound
 * the number made. The test host supplies the clock, frame length and limit, and its notification
 * count shows which calls changed something.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Sinks.h"
#include "WideString.h"
#include "support/KindFixture.h"

class FactoryTest : public KindFixture {};

TEST_F(FactoryTest, NewFactoryHasBaseDefaultsAndNotifiedFiveTimes) {
    CBareFactory f("Id", &host);
    EXPECT_EQ(host.NotifyCount(), 5);
    EXPECT_EQ(GetF(&f, "Life"), 5000.0f);
    EXPECT_EQ(GetF(&f, "LifeVariation"), 50.0f);
    EXPECT_EQ(GetF(&f, "EmitInterval"), 100.0f);
    EXPECT_EQ(GetF(&f, "ParticleMaxCount"), -1.0f);
    EXPECT_EQ(GetF(&f, "Z-Order"), 0.0f);
    EXPECT_EQ(GetF(&f, "Density"), 1.0f);
    i32 v = -1;
    EXPECT_TRUE(f.GetValue("EmitIntervalVariation", &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(f.GetValue("DensityMode", &v));
    EXPECT_EQ(v, 0);
    // 100 ms against 40 ms frames.
    EXPECT_EQ(f.m_FramesPerEmission, 2);
    EXPECT_EQ(f.m_ParticlesPerEmission, 1);
    EXPECT_EQ(f.GetParticleCount(), 0);
    EXPECT_FALSE(f.IsAdditiveAlpha());
    EXPECT_TRUE(f.IsSizeTrackSimple());
    EXPECT_TRUE(f.QueryCapabilityB());
    EXPECT_FALSE(f.HasChildParticles());
    EXPECT_FALSE(f.IsReflectionBack());
    EXPECT_EQ(f.GetImageEntryName(nullptr, 0, 0), E_FAIL);
    u32 memory = 7;
    EXPECT_EQ(f.EstimateMemory(&memory), S_OK);
    EXPECT_EQ(memory, 0u);
    u32 count = 9;
    f.GetFileList(nullptr, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(f.GetTypeName(), "Bare");
    EXPECT_EQ(WString(f.GetTypeNameW()), u"Bare");
}

// Settings are truncated toward zero, so 1234.9 becomes 1234 and -2.5 becomes -2. Life and
// ParticleMaxCount read back the value that was set, while LifeVariation reads back the working
// copy, so a change there does show in GetValue.
TEST_F(FactoryTest, SetValueKeepsBaseAndWorkingCopies) {
    CTestFactory* f = NewFactory();
    host.ResetNotifyCount();
    SetF(f, "Life", 1234.9f);
    EXPECT_EQ(f->m_Life, 1234);
    EXPECT_EQ(f->m_LifeSet, 1234);
    f->m_Life = 10;  // a "TK-" track rewrites the working copy only
    EXPECT_EQ(GetF(f, "Life"), 1234.0f);
    SetF(f, "LifeVariation", 20.0f);
    f->m_LifeVariation = 7.0f;
    EXPECT_EQ(GetF(f, "LifeVariation"), 7.0f);  // the working copy
    SetF(f, "ParticleMaxCount", 12.7f);
    f->m_ParticleMaxCount = 3;
    EXPECT_EQ(GetF(f, "ParticleMaxCount"), 12.0f);
    SetF(f, "Z-Order", -2.5f);
    EXPECT_EQ(f->m_ZOrder, -2);
    EXPECT_EQ(host.NotifyCount(), 4);

    float v = 0;
    EXPECT_FALSE(f->SetValue("Unknown", &v));
    EXPECT_FALSE(f->SetValue(nullptr, &v));
    EXPECT_FALSE(f->SetValue("Life", nullptr));
    EXPECT_FALSE(f->GetValue("Unknown", &v));
    EXPECT_FALSE(f->GetValue("Life", nullptr));
    // Unknown names and null arguments fail without a notification, so the count stays at the four
    // accepted writes.
    EXPECT_EQ(host.NotifyCount(), 4);

    // The kind's own rows.
    SetF(f, "Speed", 75.0f);
    EXPECT_EQ(GetF(f, "Speed"), 75.0f);
    // 75 per second over a 40 ms frame is 75 x 0.04 = 3.
    EXPECT_FLOAT_EQ(f->m_SpeedPerFrame, 3.0f);
    float one = 1.0f;
    // AlignedCenter is kept as 32 raw bits with no conversion, so the float 1.0 comes back as the
    // same bit pattern and not as the integer 1.
    EXPECT_TRUE(f->SetValue("AlignedCenter", &one));
    i32 bits = 0, raw = 0;
    std::memcpy(&bits, &one, 4);
    EXPECT_TRUE(f->GetValue("AlignedCenter", &raw));
    EXPECT_EQ(raw, bits);
    SetF(f, "HoldTime", 130.0f);
    EXPECT_EQ(f->m_HoldMs, 130);
    // 130 / 40 = 3.25, cut to 3 whole frames, while the milliseconds are kept for reading back.
    EXPECT_EQ(f->m_HoldFrames, 3);
    EXPECT_EQ(GetF(f, "HoldTime"), 130.0f);
}

TEST_F(FactoryTest, EmissionRate) {
    struct Case {
        float interval;
        i32 variation;
        float density;
        i32 mode;
        int frame;
        int effective, frames, particles;
    };
    // DensityMode 0 adds variation x density (100 + 100 x 0.5 = 150), mode 1 adds variation /
    // density (100 + 100 / 0.5 = 300) and mode 2 adds nothing. An interval of at least one frame
    // gives interval / frame frames and one particle, so 300 / 40 is 7; a shorter one gives one
    // frame and frame / interval particles, so 40 / 10 is 4. An interval of zero or less gives 0
    // and 0.
    const Case cases[] = {
        {100, 0, 1.0f, 0, 40, 100, 2, 1},
        {10, 0, 1.0f, 0, 40, 10, 1, 4},
        {0, 0, 1.0f, 0, 40, 0, 0, 0},
        {-5, 0, 1.0f, 0, 40, -5, 0, 0},
        {100, 100, 0.5f, 0, 40, 150, 3, 1},
        {100, 100, 0.5f, 1, 40, 300, 7, 1},
        {100, 100, 0.5f, 2, 40, 100, 2, 1},
        {40, 0, 1.0f, 0, 40, 40, 1, 1},
        // Density 0 in mode 1 saturates instead of dividing into undefined behaviour.
        {100, 100, 0.0f, 1, 40, INT32_MAX, INT32_MAX / 40, 1},
        {100, -100, 0.0f, 1, 40, 100 + INT32_MIN, 0, 0},
        // No usable frame length: an emission mode that makes nothing.
        {100, 0, 1.0f, 0, 0, 100, 1, 0},
        {100, 0, 1.0f, 0, -40, 100, 1, 0},
    };
    for (const Case& c : cases) {
        host.SetFrameDurationMs(c.frame);
        CTestFactory* f = NewFactory();
        SetF(f, "Density", c.density);
        SetI(f, "DensityMode", c.mode);
        SetI(f, "EmitIntervalVariation", c.variation);
        // EmitInterval goes last, so the rate checked below is derived with density, mode and
        // variation in place.
        SetF(f, "EmitInterval", c.interval);
        EXPECT_EQ(f->GetEffectiveEmitInterval(), c.effective) << c.interval << " " << c.variation;
        EXPECT_EQ(f->m_FramesPerEmission, c.frames) << c.interval << " " << c.variation << " " << c.frame;
        EXPECT_EQ(f->m_ParticlesPerEmission, c.particles) << c.interval << " " << c.variation;
    }
    host.SetFrameDurationMs(40);
    CTestFactory* f = NewFactory();
    f->SetEmitRateFromInterval(15);
    EXPECT_EQ(f->m_FramesPerEmission, 1);
    EXPECT_EQ(f->m_ParticlesPerEmission, 2);
}

TEST_F(FactoryTest, EmissionModeEmitsOnMultiplesOfFramesPerEmission) {
    CTestEmitter* e = NewEmitter();
    CTestFactory* f = NewAttached(e);  // 100 ms: every second frame
    SetF(f, "ParticleMaxCount", 100);
    struct Case {
        int time;
        int made;
    };
    // The frame number is time / 40 cut toward zero, and emission needs a multiple of 2: 160 is
    // frame 4 and emits, 120 is frame 3 and does not. Negative times follow the same rule, so -80
    // is frame -2 and emits.
    for (Case c : {Case{0, 1}, {40, 0}, {80, 1}, {120, 0}, {160, 1}, {-80, 1}, {-120, 0}, {79, 0}}) {
        const int before = f->created;
        f->Update(c.time);
        EXPECT_EQ(f->created - before, c.made) << c.time;
    }
    EXPECT_EQ(f->beforeEmitCalls.size(), 4u);  // frames 0, 2, 4 and -2; 79 ms is frame 1
}

TEST_F(FactoryTest, EmissionLimits) {
    struct Case {
        float interval;
        float maxCount;
        int hostLimit;
        int live;
        int made;
    };
    // An interval of 10 ms asks for 4 particles per emission on a 40 ms frame. Emission mode stops
    // when the live count is above the host's limit, checked before each particle: from 0 live
    // with a limit of 2, counts 0, 1 and 2 pass and 3 stops, which makes 3. Fill mode already
    // stops at equality.
    const Case cases[] = {
        {10, 10, -1, 10, 0},   // ParticleMaxCount reached
        {10, 10, -1, 8, 2},    // up to ParticleMaxCount (4 per emission)
        {10, -1, 5, 5, 1},     // emission mode lets one through at the host's limit
        {10, -1, 5, 6, 0},
        {10, -1, 2, 0, 3},     // ... and reaches one past it within one emission
        {10, -1, 0, 100, 4},   // a host limit of 0 is no limit in emission mode
        {0, 20, 5, 5, 0},      // fill mode stops at the host's limit
        {0, 20, 0, 0, 0},      // ... and at a limit of 0
        {0, 20, -1, 0, 20},
        {0, 20, -1, 15, 5},
        {0, -1, -1, 0, 0},     // fill mode without a maximum makes nothing
    };
    for (const Case& c : cases) {
        CTestEmitter* e = NewEmitter();
        CTestFactory* f = NewAttached(e);
        SetF(f, "EmitInterval", c.interval);
        SetF(f, "ParticleMaxCount", c.maxCount);
        host.SetParticleLimit(c.hostLimit);
        // These are added straight to the host, so they raise the live count but not created.
        for (int i = 0; i < c.live; ++i) host.AddParticle(new CTestParticle(f));
        ASSERT_EQ(f->GetParticleCount(), c.live);
        f->Update(0);
        EXPECT_EQ(f->created, c.made) << c.interval << " " << c.maxCount << " " << c.hostLimit << " " << c.live;
        host.ReleaseAll();
    }
}

TEST_F(FactoryTest, FillModeMakesIndicesFromZeroInOneUpdate) {
    CTestEmitter* e = NewEmitter();
    CTestFactory* f = NewAttached(e);
    SetF(f, "EmitInterval", 0);
    SetF(f, "ParticleMaxCount", 20);
    f->Update(4000);
    ASSERT_EQ(host.Particles().size(), 20u);
    for (int i = 0; i < 20; ++i) {
        auto* p = static_cast<CTestParticle*>(host.Particles()[size_t(i)]);
        EXPECT_EQ(p->initIndex, i);
        EXPECT_EQ(p->initTime, 4000);
    }
    EXPECT_EQ(f->GetParticleCount(), 20);
    // Fill mode does not make the before-emit call, and the second Update finds 20 live and adds
    // none.
    EXPECT_TRUE(f->beforeEmitCalls.empty());
    f->Update(4040);
    EXPECT_EQ(host.Particles().size(), 20u);
}

TEST_F(FactoryTest, FillModeIsBounded) {
    // A host whose live count never reaches the factory: one particle, then stop.
    CTestFactory* f = NewFactory();
    // The live count stays put, so a loop that waits for it to reach 20 would not end; the factory
    // stops when a new particle does not raise the count.
    f->ignoreCounts = true;
    SetF(f, "EmitInterval", 0);
    SetF(f, "ParticleMaxCount", 20);
    f->Update(0);
    EXPECT_EQ(f->created, 1);
    // A factory that cannot make a particle stops at once.
    CTestFactory* g = NewFactory();
    g->failCreate = true;
    SetF(g, "EmitInterval", 0);
    SetF(g, "ParticleMaxCount", 20);
    g->Update(0);
    EXPECT_EQ(host.LiveCount(g), 0);
    // Emission mode stops too.
    CTestFactory* h = NewFactory();
    h->failCreate = true;
    SetF(h, "EmitInterval", 10);
    SetF(h, "ParticleMaxCount", 20);
    h->Update(0);
    EXPECT_EQ(host.LiveCount(h), 0);
}

// Counts that come from numbers stop at the host's limit, or without one at
// the module's own cap: in fill mode at once, in emission mode (EmitInterval
// 1 on a long frame) within a few frames, and never more than the cap in one
// call.
TEST_F(FactoryTest, CountsFromNumbersAreBounded) {
    struct Case {
        float interval;
        int frameMs;
        int hostLimit;
        int updates;
        size_t live;
    };
    // In the emission rows, 100000 / 1 asks for 100000 particles per emission. A host limit of 0
    // stops fill mode completely but leaves emission mode to the module's cap.
    const Case cases[] = {
        {0, 40, -1, 1, size_t(kDefaultParticleCap)},
        {0, 40, 0, 1, 0},
        {0, 40, 300, 1, 300},
        {0, 40, kDefaultParticleCap + 500, 1, size_t(kDefaultParticleCap) + 500},
        {1, 100000, -1, 3, size_t(kDefaultParticleCap)},
        {1, 100000, 0, 3, size_t(kDefaultParticleCap)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " " << c.frameMs << " " << c.hostLimit);
        host.SetFrameDurationMs(c.frameMs);
        host.SetParticleLimit(c.hostLimit);
        CTestEmitter* e = NewEmitter();
        CTestFactory* f = NewAttached(e);
        SetF(f, "Life", 0);  // never dies
        SetF(f, "EmitInterval", c.interval);
        // The literal rounds to 2147483648 as a float, one above the i32 maximum, so this also
        // covers a setting that does not fit an i32.
        SetF(f, "ParticleMaxCount", c.interval == 0 ? 2147483647.0f : -1.0f);
        for (int u = 0; u < c.updates; ++u) f->Update(u * c.frameMs);
        EXPECT_EQ(host.Particles().size(), c.live);
        host.ReleaseAll();
    }
    // A host that never reports its count gets at most the cap in one call.
    host.SetParticleLimit(-1);
    CTestFactory* f = NewFactory();
    // The frame is still 100000 ms from the last case, and with the live count out of play the cap
    // for one call is what bounds the number.
    f->ignoreCounts = true;
    SetF(f, "EmitInterval", 1);
    f->Update(0);
    EXPECT_LE(f->created, kDefaultParticleCap);
    // An emitter with more points than the cap: the kind prepares for the cap.
    host.SetParticleLimit(50);
    CTestEmitter* e = NewEmitter();
    e->pointCount = 2147483647;
    CTestFactory* g = NewAttached(e);
    SetF(g, "EmitInterval", 100);
    g->Update(0);
    ASSERT_EQ(g->beforeEmitCalls.size(), 1u);
    // The before-emit call gets the point count, cut here from 2147483647 to the host's limit of
    // 50.
    EXPECT_EQ(g->beforeEmitCalls[0], 50);
}

// A frame length of 0, below 0 or NaN gives no frame number: emission makes
// nothing, while fill mode, which counts no frames, still fills.
TEST_F(FactoryTest, BadFrameLengthStopsOnlyEmission) {
    for (float length : {0.0f, -40.0f, NAN}) {
        CTestFactory* f = NewFactory();
        SetF(f, "EmitInterval", 10);
        SetF(f, "ParticleMaxCount", 20);
        // The bad length is set after the interval: in the first pass the rate was derived from 40
        // ms, so Update meets the bad length with a rate of 4 particles in hand.
        host.SetFrameDurationF(length);
        f->Update(0);
        EXPECT_EQ(f->created, 0) << length;
        EXPECT_TRUE(f->beforeEmitCalls.empty());
        SetF(f, "EmitInterval", 0);
        f->Update(0);
        EXPECT_EQ(f->created, 20) << length;
    }
}

TEST_F(FactoryTest, EmitPointsSpreadTheIndices) {
    CTestEmitter* e = NewEmitter();
    e->pointCount = 3;
    CTestFactory* f = NewAttached(e);
    SetF(f, "EmitInterval", 80);  // 2 frames per emission
    // Overrides the single particle that an interval of 80 gives. It must follow the EmitInterval
    // write, which derives this field anew.
    f->m_ParticlesPerEmission = 2;
    SetF(f, "ParticleMaxCount", 100);
    f->Update(240);  // frame 6
    // Frame 6 with 2 frames per emission is emission 3, which is the first index; with three
    // points the second particle gets 4. The before-emit call gets the point count, not the
    // particle count.
    ASSERT_EQ(f->beforeEmitCalls, (std::vector<int>{3}));
    ASSERT_EQ(host.Particles().size(), 2u);
    EXPECT_EQ(static_cast<CTestParticle*>(host.Particles()[0])->initIndex, 3);
    EXPECT_EQ(static_cast<CTestParticle*>(host.Particles()[1])->initIndex, 4);

    // One point: every particle of an emission gets the same index.
    e->pointCount = 1;
    f->Update(320);
    ASSERT_EQ(host.Particles().size(), 4u);
    EXPECT_EQ(static_cast<CTestParticle*>(host.Particles()[2])->initIndex, 4);
    EXPECT_EQ(static_cast<CTestParticle*>(host.Particles()[3])->initIndex, 4);
    EXPECT_EQ(f->beforeEmitCalls.back(), 1);
}

TEST_F(FactoryTest, EmitterWithItsOwnCountDecidesWithoutAMaximum) {
    CTestEmitter* e = NewEmitter();
    e->ownCount = true;
    e->particlesPerFrame = 5;
    CTestFactory* f = NewAttached(e);  // ParticleMaxCount -1
    // With ParticleMaxCount at -1 the emitter's 5 per frame replaces the factory's own 1 per
    // emission; once a maximum is set, the factory's number counts again.
    f->Update(0);
    EXPECT_EQ(f->created, 5);
    SetF(f, "ParticleMaxCount", 100);
    f->Update(80);
    EXPECT_EQ(f->created, 6);  // ParticlesPerEmission again
}

TEST_F(FactoryTest, ScaleLifeStaticInfoAndEstimate) {
    CTestFactory* f = NewFactory();
    u32 out = 0;
    // Life becomes 0.5 x 5000 = 2500, and the answer adds the full 50 percent variation: 2500 x
    // 1.5 = 3750. The factors 2.0 and NaN below are ignored and leave Life at 2500.
    EXPECT_EQ(f->ScaleLife(0.5f, &out), 3750u);
    EXPECT_EQ(out, 3750u);
    EXPECT_EQ(f->m_Life, 2500);
    EXPECT_EQ(f->ScaleLife(2.0f, &out), 3750u);
    EXPECT_EQ(f->m_Life, 2500);
    EXPECT_EQ(f->ScaleLife(NAN, nullptr), 3750u);
    EXPECT_EQ(f->m_Life, 2500);
    // The factor 1 + LifeVariation / 100 is a double (1.0 is a double):
    // 1.00499999988 x 1000 truncates to 1004, where float arithmetic rounds
    // the product up to 1005.
    SetF(f, "Life", 1000);
    SetF(f, "LifeVariation", 0.5f);
    EXPECT_EQ(f->ScaleLife(1.0f, &out), 1004u);

    u32 info[5] = {7, 7, 7, 7, 7};
    // For a maximum of -1 or 3 the answer is 1 and the buffer stays untouched; with a maximum of 1
    // it is 0 and the five words are written.
    EXPECT_EQ(f->GetStaticParticleInfo(info), 1);  // ParticleMaxCount -1
    SetF(f, "ParticleMaxCount", 3);
    EXPECT_EQ(f->GetStaticParticleInfo(info), 1);
    EXPECT_EQ(info[0], 7u);
    SetF(f, "ParticleMaxCount", 1);
    // The words leave in another order than the struct's: the last two floats, the first two, then
    // the leading integer.
    f->m_StaticInfo = {0xABCD, 10.0f, 20.0f, 30.0f, 40.0f};
    EXPECT_EQ(f->GetStaticParticleInfo(info), 0);
    float fl[4];
    std::memcpy(fl, info, sizeof fl);
    EXPECT_EQ(fl[0], 30.0f);
    EXPECT_EQ(fl[1], 40.0f);
    EXPECT_EQ(fl[2], 10.0f);
    EXPECT_EQ(fl[3], 20.0f);
    EXPECT_EQ(info[4], 0xABCDu);

    // Life 5000, variation 50: g = 1.4 x 5000 = 7000; 7000 / 40 / 100 + 1 = 2.75 -> 2.
    CTestFactory* g = NewFactory();
    host.SetParticleLimit(-1);
    EXPECT_EQ(g->EstimateParticleCount(), 2);
    host.SetParticleLimit(30);
    EXPECT_EQ(g->EstimateParticleCount(), 30);  // ParticleMaxCount -1 takes the host's limit
    SetF(g, "EmitInterval", 10);               // 4 per frame: 4 x 7000 / 40 + 1 = 701
    SetF(g, "ParticleMaxCount", 500);
    EXPECT_EQ(g->EstimateParticleCount(), 500);
    SetF(g, "ParticleMaxCount", 1000);
    EXPECT_EQ(g->EstimateParticleCount(), 701);
    CTestEmitter* e = NewEmitter();
    e->pointCount = 3;
    e->AttachParticleFactory(g);
    // The point count multiplies the finished estimate, so 2103 may exceed ParticleMaxCount, which
    // is 1000 here.
    EXPECT_EQ(g->EstimateParticleCount(), 3 * 701);
}

TEST_F(FactoryTest, NamesInterfacesAndEmitterLinks) {
    CTestFactory* f = NewFactory("Sparks");
    EXPECT_EQ(f->GetInterface("IParticleFactory"), static_cast<IParticleFactory2*>(f));
    // GetInterface answers an untyped pointer, so it has to be cast to the very interface that was
    // asked for; the factory's bases need not share one address.
    auto* client = static_cast<IParticleFactoryClient*>(f->GetInterface("IParticleFactoryClient"));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetInterface("IParticleFactory"), static_cast<IParticleFactory2*>(f));
    EXPECT_EQ(f->GetInterface("IEmitter"), nullptr);
    EXPECT_EQ(f->GetInterface(nullptr), nullptr);
    EXPECT_EQ(client->GetInterface(nullptr), nullptr);

    EXPECT_EQ(WString(client->GetNameW()), u"Sparks");
    client->SetNameW(u"Fl\u00e4mmchen");
    EXPECT_STREQ(f->GetName(), "Fl\xc3\xa4mmchen");
    f->SetName(std::string(300, 'a').c_str());
    // Both setters cut a name to 259 characters, and a name set through one is read through the
    // other in its own encoding.
    EXPECT_EQ(WideLength(client->GetNameW()), 259u);
    client->SetNameW(WString(300, u'b').c_str());
    EXPECT_EQ(std::strlen(f->GetName()), 259u);

    // Without an emitter.
    IEmitter2* emitter = reinterpret_cast<IEmitter2*>(1);
    f->GetEmitter(&emitter);
    EXPECT_EQ(emitter, nullptr);
    IEmitterClient* emitterClient = reinterpret_cast<IEmitterClient*>(1);
    client->GetEmitterClient(&emitterClient);
    EXPECT_EQ(emitterClient, nullptr);
    EXPECT_EQ(client->GetFadeFactor(), 1.0f);

    CTestEmitter* e = NewEmitter();
    f->SetEmitter(e);
    f->SetEmitter(nullptr);  // ignored
    f->GetEmitter(&emitter);
    EXPECT_EQ(emitter, static_cast<IEmitter2*>(e));
    client->GetEmitterClient(&emitterClient);
    EXPECT_EQ(emitterClient, static_cast<IEmitterClient*>(e));
    // Fade in ends at 0.2 of the 10 s effect, so 1000 ms of 2000 ms gives 0.5.
    e->m_FadeInEnd = 0.2f;
    host.SetCurrentTime(1000);
    EXPECT_FLOAT_EQ(client->GetFadeFactor(), 0.5f);
}

TEST_F(FactoryTest, EnableKeyframeCommand) {
    CTestFactory* f = NewFactory();
    host.ResetNotifyCount();
    u8 on = 1;
    EXPECT_TRUE(f->SetData("EnableKeyframe", &on));
    EXPECT_EQ(f->IsKeyframeEnabled(), 1);
    // The byte is stored as given, not reduced to 0 or 1. SetData notifies the host on success;
    // SetKeyframeEnabled sets the same state without a notification.
    u8 big = 200;
    EXPECT_TRUE(f->SetData("EnableKeyframe", &big));
    EXPECT_EQ(f->IsKeyframeEnabled(), 200);
    EXPECT_EQ(host.NotifyCount(), 2);
    EXPECT_FALSE(f->SetData("Other", &on));
    EXPECT_FALSE(f->SetData(nullptr, &on));
    EXPECT_FALSE(f->SetData("EnableKeyframe", nullptr));
    f->SetKeyframeEnabled(0);
    EXPECT_EQ(f->IsKeyframeEnabled(), 0);
    EXPECT_EQ(host.NotifyCount(), 2);
}

TEST_F(FactoryTest, ShowPropertyDialogTitlesWithAndWithoutEmitter) {
    // Counts how often a dialog is created and keeps the last one in reach, so the test can tell
    // reuse from a new dialog.
    struct DialogFactory : CTestFactory {
        using CTestFactory::CTestFactory;
        CDialog* CreatePropertyDialog(CWnd*) override {
            ++made;
            dialog = new CDialog();
            dialog->MoveWindow(0, 0, 50, 40);
            return dialog;
        }
        CDialog* dialog = nullptr;
        int made = 0;
    };
    auto* f = new DialogFactory("Sparks", &host);
    host.OwnFactory(f);
    IParticleFactoryClient* client = f;
    EXPECT_EQ(client->ShowPropertyDialog(5, 6, nullptr), 1);
    ASSERT_NE(f->dialog, nullptr);
    EXPECT_STREQ(f->dialog->GetTitle(), "/Sparks Setting");
    ZorRect r;
    f->dialog->GetWindowRect(&r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 55);

    CTestEmitter* e = NewEmitter(u"Sky");
    e->AttachParticleFactory(f);
    // Showing again builds the title anew from the current names but keeps the dialog and its
    // position, so left stays 5 although 0 is passed.
    client->ShowPropertyDialog(0, 0, nullptr);
    EXPECT_STREQ(f->dialog->GetTitle(), "/Sky/Sparks Setting");
    e->SetName("Ground");
    client->ShowPropertyDialog(0, 0, nullptr);
    EXPECT_STREQ(f->dialog->GetTitle(), "/Ground/Sparks Setting");
    EXPECT_EQ(f->made, 1);
    f->dialog->GetWindowRect(&r);
    EXPECT_EQ(r.left, 5);

    // Has to exist before the call, so that the message is captured; a kind without a dialog
    // reports that as text and still answers 1.
    MessageCapture messages;
    CTestFactory* plain = NewFactory();
    EXPECT_EQ(plain->ShowPropertyDialog(0, 0, nullptr), 1);
    EXPECT_EQ(messages.Text(), "No property setting dialog for this particle.");
}

TEST_F(FactoryTest, CloneCopiesSettingsWithoutDialogOrLiveCount) {
    CTestFactory* f = NewFactory("Sparks");
    f->makeDialog = true;
    // The original holds a dialog when it is copied, so a clone that took the pointer along would
    // share that window.
    f->ShowPropertyDialog(0, 0, nullptr);
    SetF(f, "Life", 777);
    SetF(f, "Speed", 100);
    float color[4] = {1, 2, 3, 4};
    f->AddKey("LK-Color", 0.25f, color);
    f->SetParticleCount(9);
    IParticleFactory2* copy = nullptr;
    host.CloneParticleFactory(f, &copy);
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<CTestFactory*>(copy);
    EXPECT_EQ(c->m_LifeSet, 777);
    EXPECT_EQ(c->m_Speed, 100.0f);
    EXPECT_EQ(c->GetParticleCount(), 0);
    EXPECT_EQ(c->GetKeyCount("LK-Color"), 1);
    // The track's owner must be the clone; a plain copy of the pointer would still name the
    // original factory.
    EXPECT_EQ(c->m_ColorTrack.GetOwnerFactory(), static_cast<IParticleFactory2*>(c));
    EXPECT_STREQ(c->GetName(), "Sparks");
}

TEST_F(FactoryTest, KeyOperationsOverTheKindsTrackTable) {
    CTestFactory* f = NewFactory();
    IParticleFactoryClient* client = f;
    host.ResetNotifyCount();
    float color[4] = {255, 0, 0, 255};
    float color2[4] = {0, 0, 255, 255};
    EXPECT_TRUE(client->AddKey("LK-Color", 0.0f, color));
    EXPECT_TRUE(client->AddKey("LK-Color", 1.0f, color2));
    float out[4] = {0, 0, 0, 0};
    EXPECT_TRUE(client->EvaluateTrack("LK-Color", 0.5f, out));
    EXPECT_EQ(out[0], 127.5f);
    EXPECT_EQ(out[2], 127.5f);
    EXPECT_EQ(client->GetKeyCount("LK-Color"), 2);
    float t = 0;
    EXPECT_TRUE(client->GetKeyByIndex("LK-Color", 1, &t, out));
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(out[2], 255.0f);
    EXPECT_FALSE(client->GetKeyByIndex("LK-Color", 2, &t, out));
    EXPECT_FALSE(client->EvaluateTrack("LK-SizeScale", 0.5f, out));  // no keys
    EXPECT_FALSE(client->EvaluateTrack("LK-None", 0.5f, out));
    EXPECT_FALSE(client->RemoveKeyByIndex("LK-Color", -1));
    EXPECT_TRUE(client->RemoveKeyByIndex("LK-Color", 0));
    EXPECT_TRUE(client->ClearKeys("LK-Color"));
    EXPECT_EQ(client->GetKeyCount("LK-Color"), 0);
    EXPECT_FALSE(client->ClearKeys("LK-None"));
    // Two added keys, one removal and one clear; lookups and rejected calls do not notify.
    EXPECT_EQ(host.NotifyCount(), 4);

    // CBareFactory has no LK-Color track, so adding a key fails and its count reads 0.
    CBareFactory bare("b", &host);
    EXPECT_FALSE(bare.AddKey("LK-Color", 0.0f, color));
    EXPECT_EQ(bare.GetKeyCount("LK-Color"), 0);
    EXPECT_EQ(bare.GetImageCount(), 0);
    EXPECT_EQ(bare.GetImagePath(0), nullptr);
}
