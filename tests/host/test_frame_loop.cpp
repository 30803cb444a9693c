#include <gtest/gtest.h>

#include <algorithm>

#include "ColorSpace.h"
#include "FrameLoop.h"
#include "support/KindFixture.h"

class FrameLoopTest : public KindFixture {
protected:
    void SetUp() override {
        KindFixture::SetUp();
        emitter = NewEmitter();
        factory = NewAttached(emitter);
        float interval = 40, life = 200, max = 100, speed = 2.5f;  // 2.5 / s = 0.1 per frame
        factory->SetValue("EmitInterval", &interval);
        factory->SetValue("Life", &life);
        factory->SetValue("ParticleMaxCount", &max);
        factory->SetValue("Speed", &speed);
    }
    int MarkerPixels() {
        int n = 0;
        HostFrame& f = host.Frame();
        for (u32 y = 0; y < f.Height(); ++y)
            for (u32 x = 0; x < f.Width(); ++x) n += f.Pixel(x, y) != 0;
        return n;
    }
    CTestEmitter* emitter = nullptr;
    CTestFactory* factory = nullptr;
};

TEST_F(FrameLoopTest, RunsATestKindEndToEnd) {
    FrameLoop loop(host);
    loop.SetMoveStep(40);  // the test kind moves only in Move
    loop.RunFrame(0);
    ASSERT_EQ(host.Particles().size(), 1u);
    auto* first = static_cast<CTestParticle*>(host.Particles()[0]);
    EXPECT_EQ(first->m_Age, 40);
    EXPECT_FLOAT_EQ(first->m_Y, 0.4f);  // emitted at 0.5, one step of 0.1 upwards
    EXPECT_EQ(MarkerPixels(), 36);
    EXPECT_EQ(factory->GetParticleCount(), 1);

    // Each particle lives through five frames (ages 40 .. 200) and is
    // removed in the sixth: five alive at the end of every later frame.
    loop.Run(40, 760);
    EXPECT_EQ(loop.FramesRun(), 20);
    EXPECT_EQ(factory->created, 20);
    EXPECT_EQ(host.Particles().size(), 5u);
    EXPECT_EQ(factory->GetParticleCount(), 5);
    std::vector<int> ages;
    for (IParticle* p : host.Particles()) ages.push_back(static_cast<CTestParticle*>(p)->m_Age);
    std::sort(ages.begin(), ages.end());
    EXPECT_EQ(ages, (std::vector<int>{40, 80, 120, 160, 200}));
    EXPECT_EQ(host.GetCurrentTime(), 760);
}

TEST_F(FrameLoopTest, HostRouteDescribesEveryLiveSprite) {
    FrameLoop loop(host);
    loop.SetRoute(FrameLoop::Route::Host);
    loop.SetMoveStep(40);
    loop.Run(0, 120);
    ASSERT_EQ(loop.DrawRecords().size(), 4u);
    EXPECT_EQ(MarkerPixels(), 0);  // nothing drawn into the frame
    std::vector<float> ys;
    for (const DrawRecord& r : loop.DrawRecords()) {
        EXPECT_EQ(r.one, 1u);
        EXPECT_EQ(r.visible, 1u);
        EXPECT_EQ(r.x, 0.5f);
        ys.push_back(r.y);
    }
    EXPECT_FLOAT_EQ(ys[0], 0.1f);  // the oldest, four steps up
    EXPECT_FLOAT_EQ(ys[3], 0.4f);
}

TEST_F(FrameLoopTest, ParticlesOutliveTheEmittersWindowAndFade) {
    float begin = 0.0f, end = 0.1f;  // active for the first second of ten
    emitter->SetValue("BeginProgress", &begin);
    emitter->SetValue("EndProgress", &end);
    FrameLoop loop(host);
    loop.Run(0, 1000);
    const int made = factory->created;
    EXPECT_EQ(made, 26);
    loop.Run(1040, 1160);
    EXPECT_EQ(factory->created, made);
    EXPECT_EQ(host.Particles().size(), 1u);  // the one born at 1000, now 200 ms old
    // Outside the progress window the fade factor, and so the opacity, is 0.
    EXPECT_EQ(static_cast<CTestParticle*>(host.Particles()[0])->m_Opacity, 0.0f);
    loop.RunFrame(1200);
    EXPECT_TRUE(host.Particles().empty());
    EXPECT_EQ(factory->GetParticleCount(), 0);
}

TEST_F(FrameLoopTest, StereoRenderModeDrawsTwoBlocksPerParticle) {
    float on = 1.0f;
    emitter->SetValue("EnableDepth", &on);
    float x = 0.25f;  // both views inside the frame
    emitter->SetValue("PosX", &x);
    host.SetDepthRange(-20.0f, 20.0f);
    FrameLoop loop(host);
    loop.SetRenderMode(1);
    loop.RunFrame(0);
    EXPECT_EQ(MarkerPixels(), 2 * 6 * 12);
}

TEST_F(FrameLoopTest, MoveIsCalledOnlyWithAMoveStep) {
    FrameLoop loop(host);
    loop.RunFrame(0);
    ASSERT_EQ(host.Particles().size(), 1u);
    EXPECT_EQ(static_cast<CTestParticle*>(host.Particles()[0])->m_Y, 0.5f);
}
