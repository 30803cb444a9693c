// The meteor's tail sparks and drawing through the host: where sparks are
// placed and how many, what each takes from its head, how sparks fade, move
// and die, both lists in the drawing, blend modes, the bright spot, the draw
// records, and a run through the host's frame loop.
#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameLoop.h"
#include "sprite/MeteorTail.h"
#include "particles/MeteorFixture.h"

namespace {

constexpr u32 kRed = 0xFFFF0000u;
constexpr u32 kBlue = 0xFF0000FFu;
constexpr u32 kWhite = 0xFFFFFFFFu;

class MeteorTailTest : public MeteorFixture {
protected:
    // A head flying along +x at `speed` per second with a tail, no spread.
    IParticleFactory2* Tailed(IParticleFactory2* f, float speed) {
        Straight(f, speed);
        SetInt(f, "NeedGenTail", 1);
        SetFloat(f, "TailSpeedDifference", 0);
        return f;
    }
    // A spark of f filled from a record with life ms at (0.5, 0.5), still.
    CParticleMeteor* Spark(CParticleMeteorFactory* f, int life, float size = 0.1f) {
        SparkSpawnRecord record = {{0.5f, 0.5f, 0}, {0, 0, 0}, size, 1.0f, life, {255, 255, 255, 255}};
        CParticleMeteor* spark = new CParticleMeteor(f, 1);
        spark->InitSpark(record);
        host.AddParticle(spark);
        return spark;
    }
    bool Near(u32 got, u32 expected, int tolerance = 2) {
        for (int shift = 0; shift < 24; shift += 8) {
            int a = int((got >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
            if (a - b > tolerance || b - a > tolerance) return false;
        }
        return true;
    }
};

TEST_F(MeteorTailTest, SparksFollowThePathAtFixedSpacing) {
    CParticleMeteorFactory* f = Local();
    Tailed(f, 50);  // 0.02 of the frame per 40 ms frame
    CParticleMeteor* head = EmitLocal(f);
    head->Update();
    size_t before = host.Particles().size();
    host.Random().ResetDrawCount();
    EXPECT_EQ(head->SpawnChildParticles(), 3);
    EXPECT_EQ(host.Random().DrawCount(), 3u * 9u);  // seven for the record, two in InitSpark
    std::vector<IParticle*> sparks = After(before);
    ASSERT_EQ(sparks.size(), 3u);
    const float behind[] = {0.02f, 0.013f, 0.006f};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(Describe(sparks[k]).x, 0.5f - behind[k], 1e-6f) << k;
        EXPECT_FLOAT_EQ(Describe(sparks[k]).y, 0.5f);
        EXPECT_EQ(sparks[k]->GetSubKind(), 1);
        EXPECT_EQ(sparks[k]->SpawnChildParticles(), 0);  // a spark places none
    }
    EXPECT_NEAR(head->m_PendingTail, -0.001f, 1e-6f);
    // The next frame continues the spacing: 0.019 behind the new previous position.
    head->Update();
    before = host.Particles().size();
    EXPECT_EQ(head->SpawnChildParticles(), 3);
    EXPECT_NEAR(Describe(After(before)[0]).x, 0.52f - 0.019f, 1e-6f);

    // Owed distance from the start: 0.05 + 0.01 of flight places nine.
    CParticleMeteorFactory* g = Local("Owing");
    Tailed(g, 25);
    SetFloat(g, "InitSparkTailLength", 0.05f);
    CParticleMeteor* owing = EmitLocal(g);
    owing->Update();
    EXPECT_EQ(owing->SpawnChildParticles(), 9);

    // Without a tail, nothing.
    SetInt(g, "NeedGenTail", 0);
    owing->Update();
    EXPECT_EQ(owing->SpawnChildParticles(), 0);
}

TEST_F(MeteorTailTest, TheMoveIsAddedToTheOwedDistanceInDoublePrecision) {
    CParticleMeteorFactory* f = Local();
    Tailed(f, 50);
    CParticleMeteor* head = EmitLocal(f);
    head->Update();
    // 0.05 owed and a move of 0.014: the sum rounds once, from double.
    head->m_PendingTail = 0.05f;
    head->m_Prev[0] = 0.3f;
    head->m_X = 0.314f;
    const float dx = head->m_X - head->m_Prev[0];
    const float owed = static_cast<float>(0.05f + std::sqrt(static_cast<double>(dx * dx)));
    size_t before = host.Particles().size();
    ASSERT_GT(head->SpawnChildParticles(), 0);
    EXPECT_EQ(static_cast<CParticleMeteor*>(After(before)[0])->m_X, 0.3f - owed * 1.0f);
}

TEST_F(MeteorTailTest, SparksTakeLifeColourAndVelocityFromTheirHead) {
    CParticleMeteorFactory* f = Local();
    Tailed(f, 50);
    SetFloat(f, "Life", 1040);  // 1000 ms left after the first frame
    SetFloat(f, "TailSpeedDifference", 0.33f);
    SetInt(f, "TailColorVar", 0);
    SetFloat(f, "TailSparksOffset", 3.0f);  // one spark for a 0.02 move
    CParticleMeteor* head = EmitLocal(f);
    head->m_Color[0] = 200;
    head->m_Color[1] = 100;
    head->m_Color[2] = 50;
    head->m_Color[3] = 77;
    head->Update();
    const float v = head->m_Velocity[0];
    const float draws[2][7] = {{0.0f, 1.0f, 0.25f, 0.0f, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1.0f, 0, 0, 0}};
    for (const auto& r : draws) {
        host.Random().Script({r[0], r[1], r[2], r[3], r[4], r[5], r[6], 0.5f, 0.5f});
        head->m_PendingTail = 0;
        head->m_Prev[0] = head->m_X - 0.02f;
        size_t before = host.Particles().size();
        ASSERT_EQ(head->SpawnChildParticles(), 1);
        CParticleMeteor* spark = static_cast<CParticleMeteor*>(After(before)[0]);
        const float spread = 0.33f * 0.01f;
        for (int k = 0; k < 3; ++k) {
            const float base = k == 0 ? v : 0.0f;
            EXPECT_FLOAT_EQ(spark->m_Velocity[k], base + (r[k] - 0.5f) * 2.0f * spread / 40.0f) << k;
        }
        EXPECT_EQ(spark->m_Life, FloatToInt(1000.0f * (r[3] * (40.0f * 0.01f) + 90.0f * 0.01f)));
        EXPECT_EQ(spark->m_Color[0], 78);
        EXPECT_EQ(spark->m_Color[1], 39);
        EXPECT_EQ(spark->m_Color[2], 19);
        EXPECT_EQ(spark->m_Color[3], 77);
        EXPECT_FLOAT_EQ(spark->m_Size, head->m_Size);
        EXPECT_FLOAT_EQ(spark->m_Drag, 6.0f);
        EXPECT_FLOAT_EQ(spark->m_PendingTail, 0.0f);
    }
}

TEST_F(MeteorTailTest, SparksFadeAfterTheirWeakTimeAndDie) {
    host.SetFrameDurationMs(100);
    CParticleMeteorFactory* f = Local();
    SetFloat(f, "TailBrightWeakTime", 50);
    SetFloat(f, "TailDragForce", 0);
    CParticleMeteor* spark = Spark(f, 1000);
    spark->m_Velocity[0] = 0.01f;
    float b = 1.0f;
    int step = 0;
    while (!spark->IsDead() && step < 20) {
        spark->Update();
        ++step;
        const float t = step / 10.0f;
        if (t >= 0.5f) b *= 1.0f - t * t;
        if (b < 0.003f) break;
        EXPECT_FLOAT_EQ(spark->m_Brightness, b) << step;
        EXPECT_NEAR(spark->m_X, 0.5f + 0.01f * step, 1e-6f) << step;
    }
    EXPECT_TRUE(spark->IsDead());
    EXPECT_EQ(spark->m_Brightness, 0.0f);
    EXPECT_EQ(step, 10);  // at t = 1 the factor is 0
    const float x = spark->m_X;
    spark->Update();
    EXPECT_FLOAT_EQ(spark->m_X, x);  // a faded spark no longer moves

    // A spark of no life fades out at its first update.
    CParticleMeteor* brief = Spark(f, 0);
    brief->Update();
    EXPECT_TRUE(brief->IsDead());
}

TEST_F(MeteorTailTest, SparkSizeDragModeAndImageList) {
    host.SetFrameDurationMs(100);
    CParticleMeteorFactory* f = Local();
    SetFloat(f, "TailFinalSizeAsOriginal", 0.5f);
    SetFloat(f, "TailBrightWeakTime", 100);
    CParticleMeteor* shrinking = Spark(f, 1000, 0.2f);
    for (int step = 1; step <= 9; ++step) {
        shrinking->Update();
        EXPECT_FLOAT_EQ(shrinking->m_Size, ((0.5f - 1.0f) * (step / 10.0f) + 1.0f) * 0.2f) << step;
    }

    f->m_DragMode = 1;
    EXPECT_FLOAT_EQ(Spark(f, 1000, 0.2f)->m_Size, 1.4f * 0.2f);

    // The tail list's image when it has one, else the main list's.
    ServeImage(u"head.png", 2, 2, kRed);
    ServeImage(u"spark.png", 2, 2, kBlue);
    int headHandle = host.RegisterHandleImage(u"head.png", 2, 2);
    int sparkHandle = host.RegisterHandleImage(u"spark.png", 2, 2);
    ASSERT_TRUE(f->AddImageEx(u"head.png", u"", 0, 0));
    EXPECT_EQ(Spark(f, 1000)->m_ImageHandle, headHandle);
    ASSERT_TRUE(f->AddImageEx(u"spark.png", u"", 0, 1));
    EXPECT_EQ(Spark(f, 1000)->m_ImageHandle, sparkHandle);
    WCHAR path[ZOR_MAX_PATH] = {0};
    EXPECT_TRUE(f->GetTailImageFilePath(path, 0));
    EXPECT_FALSE(f->GetTailImageFilePath(path, 1));
}

TEST_F(MeteorTailTest, SparkPlacingIsBoundedAndNeedsADirection) {
    CParticleMeteorFactory* f = Local();
    Tailed(f, 0);
    SetFloat(f, "InitSparkTailLength", 0.05f);
    CParticleMeteor* still = EmitLocal(f);
    still->Update();
    EXPECT_EQ(still->SpawnChildParticles(), 0);  // no direction of flight: the distance stays owed
    EXPECT_FLOAT_EQ(still->m_PendingTail, 0.05f);

    // A spacing far below the path's length stops at the bound per call.
    CParticleMeteorFactory* g = Local("Dense");
    Tailed(g, 50);
    SetFloat(g, "TailSparksOffset", 1e-5f);
    CParticleMeteor* head = EmitLocal(g);
    head->Update();
    EXPECT_EQ(head->SpawnChildParticles(), kMaxSparksPerCall);
    EXPECT_LE(head->m_PendingTail, 0.0f);
    EXPECT_GT(head->m_PendingTail, -2e-7f);
}

TEST_F(MeteorTailTest, SparksStopAtTheHostsParticleLimit) {
    // A full factory makes no more sparks: the owed distance is dropped.
    CParticleMeteorFactory* g = Local("Dense");
    Tailed(g, 50);
    SetFloat(g, "TailSparksOffset", 1e-5f);
    CParticleMeteor* head = EmitLocal(g);
    host.SetParticleLimit(g->GetParticleCount() + 3);
    head->Update();
    EXPECT_EQ(head->SpawnChildParticles(), 3);
    EXPECT_LE(head->m_PendingTail, 0.0f);
    EXPECT_EQ(head->SpawnChildParticles(), 0);
}

TEST_F(MeteorTailTest, HeadsDrawTheMainListAndSparksTheTail) {
    ServeImage(u"head.png", 4, 4, kRed);
    ServeImage(u"spark.png", 4, 4, kBlue);
    IParticleFactory2* f = Tailed(Meteor(), 250);  // 0.1 per frame
    SetFloat(f, "Size", 12.5f);
    SetFloat(f, "Life", 0);
    SetFloat(f, "TailSparksOffset", 20);  // sparks 0.2 apart: one per 0.1 move
    SetFloat(f, "TailBaseLifePercent", 0);
    SetFloat(f, "TailBaseLifeVar", 0);
    SetInt(f, "UseGroupColor", 0);
    SetInt(f, "AlignedCenter", 1);
    SetInt(f, "TailAdditiveAlpha", 0);
    weighted->x = 0.25f;
    ASSERT_TRUE(f->AddImageEx(u"spark.png", u"", 0, 1));
    IParticle* head = Emit(f);
    head->Update();  // at 0.35, a spark due at 0.15
    size_t before = host.Particles().size();
    ASSERT_EQ(head->SpawnChildParticles(), 1);
    IParticle* spark = After(before)[0];

    // The main list is empty: marker blocks for both, whatever the tail holds.
    host.ClearFrame(0xFF000000u);
    head->Render(0);
    spark->Render(0);
    EXPECT_NE(Rgb(22, 24), 0u);
    EXPECT_EQ(Rgb(22, 24), Rgb(9, 24));  // same factory, same marker colour
    EXPECT_NE(Rgb(22, 24), kBlue & 0xFFFFFFu);

    ASSERT_TRUE(f->AddImageEx(u"head.png", u"", 0, 0));
    host.ClearFrame(0xFF000000u);
    head->Render(0);
    spark->Render(0);
    EXPECT_TRUE(Near(Rgb(22, 24), kRed)) << std::hex << Rgb(22, 24);
    EXPECT_TRUE(Near(Rgb(10, 24), kBlue)) << std::hex << Rgb(10, 24);
}

TEST_F(MeteorTailTest, BlendModesBySubKind) {
    // Pixel format 1 over grey: mode 7 covers, mode 8 adds.
    ASSERT_TRUE(host.AllocateFrame(kFrameWidth, kFrameHeight, kFramePitch, 1));
    ServeImage(u"red.png", 4, 4, kRed);
    CParticleMeteorFactory* f = Local();
    Still(f, 12.5f);
    SetInt(f, "NeedMoreBrightSpot", 0);
    SetInt(f, "TailNeedMoreBrightSpot", 0);
    ASSERT_TRUE(f->AddImageEx(u"red.png", u"", 0, 0));
    IParticle* head = EmitLocal(f);
    head->Update();
    CParticleMeteor* spark = Spark(f, 0);  // no life: no fade
    struct {
        i32 additive, tailAdditive;
        u32 head, spark;
    } cases[] = {{0, 1, 0xFF0000u, 0xFF4040u}, {0, 0, 0xFF0000u, 0xFF0000u}, {1, 0, 0xFF4040u, 0xFF4040u}};
    for (const auto& c : cases) {
        SetInt(f, "AdditiveAlpha", c.additive);
        SetInt(f, "TailAdditiveAlpha", c.tailAdditive);
        host.ClearFrame(0xFF404040u);
        head->Render(0);
        EXPECT_TRUE(Near(Rgb(32, 24), c.head)) << c.additive << c.tailAdditive << std::hex << " " << Rgb(32, 24);
        host.ClearFrame(0xFF404040u);
        spark->Render(0);
        EXPECT_TRUE(Near(Rgb(32, 24), c.spark)) << c.additive << c.tailAdditive << std::hex << " " << Rgb(32, 24);
    }
}

TEST_F(MeteorTailTest, BrightSpotIsAnUntintedHalfSizeCopy) {
    ServeImage(u"white.png", 4, 4, kWhite);
    IParticleFactory2* f = Meteor();
    Straight(f, 0);
    SetFloat(f, "Size", 25);  // 16 x 16 pixels, the spot 8 x 8
    SetFloat(f, "Life", 0);
    SetInt(f, "AlignedCenter", 1);
    ASSERT_TRUE(f->AddImageEx(u"white.png", u"", 0, 0));
    host.Random().Script({0.0f, 0.0f, 1.0f});  // hue (255, 0, 50), scaled to (99, 0, 48)
    f->BeforeEmit(1);
    host.Random().Script({0.5f});
    IParticle* p = Emit(f);
    p->Update();
    DrawRecord r = Describe(p);
    const u32 tint = (u32(r.color[0] * 255.0f + 0.5f) << 16) | (u32(r.color[1] * 255.0f + 0.5f) << 8) |
                     u32(r.color[2] * 255.0f + 0.5f);
    ASSERT_NE(tint, 0xFFFFFFu);
    host.ClearFrame(0xFF000000u);
    p->Render(0);
    EXPECT_TRUE(Near(Rgb(25, 24), tint)) << std::hex << Rgb(25, 24) << " " << tint;  // the tinted sprite
    EXPECT_TRUE(Near(Rgb(32, 24), 0xFFFFFFu)) << std::hex << Rgb(32, 24);          // the spot over its middle
    EXPECT_EQ(Rgb(23, 24), 0u);
    EXPECT_EQ(p->GetSpriteCount(), 2);

    SetInt(f, "NeedMoreBrightSpot", 0);
    IParticle* plain = Emit(f);
    plain->Update();
    host.ClearFrame(0xFF000000u);
    plain->Render(0);
    EXPECT_TRUE(Near(Rgb(32, 24), tint)) << std::hex << Rgb(32, 24);
    EXPECT_EQ(plain->GetSpriteCount(), 1);
    // AdjustColor off: no tint at all.
    SetInt(f, "AdjustColor", 0);
    IParticle* untinted = Emit(f);
    untinted->Update();
    host.ClearFrame(0xFF000000u);
    untinted->Render(0);
    EXPECT_TRUE(Near(Rgb(25, 24), 0xFFFFFFu)) << std::hex << Rgb(25, 24);
    EXPECT_FLOAT_EQ(Describe(untinted).color[0], 1.0f);
}

TEST_F(MeteorTailTest, DrawRecordsCarryFadeBrightnessAndTheSpot) {
    IParticleFactory2* f = Meteor();
    Straight(f, 0);
    SetFloat(f, "MostBrightStartTime", 0);
    SetFloat(f, "MostBrightEndTime", 100);
    SetInt(f, "UseGroupColor", 0);
    weighted->fade = 0.5f;
    // Fade spans of min(1000, 0.2 x life): the alpha at a point of each.
    struct {
        float life;
        int updates;
        int alpha;
    } cases[] = {{10000, 13, FloatToInt(520.0f / 1000.0f * 255.0f)}, {2000, 5, FloatToInt(200.0f / 400.0f * 255.0f)},
                 {2000, 45, FloatToInt(200.0f / 400.0f * 255.0f)}, {2000, 25, 255}};
    for (const auto& c : cases) {
        SetFloat(f, "Life", c.life);
        IParticle* p = Emit(f);
        for (int k = 0; k < c.updates; ++k) p->Update();
        DrawRecord r = Describe(p);
        EXPECT_FLOAT_EQ(r.color[3], float(FloatToInt(0.5f * float(c.alpha) * 1.0f)) / 255.0f) << c.life;
        EXPECT_FLOAT_EQ(r.opacity, 0.5f);  // the particle's own opacity
        EXPECT_FLOAT_EQ(r.color[0], 1.0f);
    }

    // The spot's record: white at half the size, the fourth component kept.
    SetFloat(f, "Life", 2000);
    IParticle* p = Emit(f);
    for (int k = 0; k < 5; ++k) p->Update();
    p->SetOpacity(0.75f);
    struct Info {
        u32 kind;
        DrawRecord record;
    };
    for (int index : {0, 1, 4}) {
        Info info;
        std::memset(&info, 0xAB, sizeof info);
        p->GetSpriteInfo(index, &info);
        DrawRecord plain = Describe(p);
        EXPECT_EQ(info.kind, 0u);
        EXPECT_FLOAT_EQ(info.record.color[3], plain.color[3]);
        EXPECT_FLOAT_EQ(info.record.opacity, 0.75f);
        if (index == 1) {
            EXPECT_FLOAT_EQ(info.record.size, plain.size * 0.5f);
            EXPECT_FLOAT_EQ(info.record.color[0], 1.0f);
        } else {
            EXPECT_FLOAT_EQ(info.record.size, plain.size);
        }
    }
}

TEST_F(MeteorTailTest, FrameLoopRunsHeadsAndTheirSparks) {
    ServeImage(u"head.png", 4, 4, kRed);
    ServeImage(u"spark.png", 2, 2, kBlue);
    // A point emitter of the module drives the emission through the loop.
    IEmitter2* point = CreateEmitter("Point");
    ASSERT_NE(point, nullptr);
    IParticleFactory2* f = CreateAttachedFactory(point, "Meteor");
    SetInt(f, "NeedGenTail", 1);
    SetFloat(f, "Speed", 50);
    SetFloat(f, "Life", 400);
    SetFloat(f, "EmitInterval", 40);
    ASSERT_TRUE(f->AddImageEx(u"head.png", u"", 0, 0));
    ASSERT_TRUE(f->AddImageEx(u"spark.png", u"", 0, 1));
    host.Random().Script({0.1f, 0.7f, 0.3f, 0.9f, 0.5f, 0.2f, 0.6f, 0.4f, 0.8f});
    FrameLoop loop(host);
    int sparks = 0;
    for (int frame = 0; frame < 30; ++frame) {
        host.ClearFrame(0xFF000000u);
        loop.RunFrame(frame * 40);
        int n = 0;
        for (IParticle* p : host.Particles()) n += p->GetSubKind() == 1;
        sparks = std::max(sparks, n);
        EXPECT_TRUE(host.Frame().PaddingIntact());
    }
    EXPECT_GT(sparks, 0);
    EXPECT_GT(CountNot(0), 0);
    // Heads die by age, sparks by age or fading: the count stays bounded.
    EXPECT_LT(int(host.Particles().size()), 2000);

    // The host's route: a head and a spark each describe two sprites, the
    // second their bright spot.
    loop.SetRoute(FrameLoop::Route::Host);
    loop.RunFrame(30 * 40);
    const std::vector<DrawRecord>& records = loop.DrawRecords();
    ASSERT_GT(records.size(), 0u);
    EXPECT_EQ(records.size() % 2, 0u);
    for (size_t k = 0; k + 1 < records.size(); k += 2) {
        EXPECT_FLOAT_EQ(records[k + 1].size, records[k].size * 0.5f) << k;
        EXPECT_FLOAT_EQ(records[k + 1].color[0], 1.0f) << k;
    }
}

}  // namespace
