// What the sprite kinds hand the host stays in range whatever the numbers:
// fades and intensities of records within 0..1 (also for a dead particle),
// no NaN or infinity from a host factor of 0, and render mode 3 views of half
// the frame width as the kinds' Parts count it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "particles/SpriteFixture.h"

namespace {

class SpriteRecordsTest : public SpriteFixture {
protected:
    IParticleFactory2* Kind(const char* type) {
        ServeImage(u"dot.png", 8, 8, 0xFFFF0000u);
        IParticleFactory2* f = CreateAttachedFactory(emitter, type);
        EXPECT_NE(f, nullptr) << type;
        if (f) AddImage(f, "dot.png");
        return f;
    }
    // Sets the value where the kind has it.
    static void SetIfKnown(IParticleFactory2* f, const char* name, float v) { f->SetValue(name, &v); }
    static bool Finite(const DrawRecord& r) {
        float v[] = {r.x, r.y, r.z, r.size, r.opacity, r.color[0], r.color[1], r.color[2], r.color[3]};
        for (float x : v)
            if (!std::isfinite(x)) return false;
        return true;
    }
};

const char* const kSpriteKinds[] = {"Spring", "Ball", "Spiral", "Star", "Meteor"};

TEST_F(SpriteRecordsTest, ADeadParticlesOpacityStaysWithinZeroAndOne) {
    for (float fadeOutStart : {0.8f, 1.0f}) {
        for (const char* type : kSpriteKinds) {
            SCOPED_TRACE(testing::Message() << type << " FadeOutStart " << fadeOutStart);
            IParticleFactory2* f = Kind(type);
            SetFloat(f, "Life", 200);
            SetFloat(f, "LifeVariation", 0);
            SetIfKnown(f, "FadeOutStart", fadeOutStart);
            IParticle* p = Emit(f);
            for (int frame = 0; frame < 12; ++frame) {
                p->Update();
                DrawRecord r = Describe(p);
                EXPECT_TRUE(Finite(r)) << "frame " << frame;
                EXPECT_GE(r.opacity, 0.0f) << "frame " << frame;
                EXPECT_LE(r.opacity, 1.0f) << "frame " << frame;
                for (float c : r.color) {
                    EXPECT_GE(c, 0.0f);
                    EXPECT_LE(c, 1.0f);
                }
            }
        }
    }
}

TEST_F(SpriteRecordsTest, AHostFactorOfZeroIsTakenAsOne) {
    host.SetAspectFactor(0.0f);
    host.SetFrameAspectFactor(0.0f);
    emitter->dx = 0.3f;
    emitter->dy = 0.7f;
    for (const char* type : kSpriteKinds) {
        SCOPED_TRACE(type);
        IParticleFactory2* f = Kind(type);
        SetIfKnown(f, "Distance", 0.01f);  // the spring's tether pulls at once
        IParticle* p = Emit(f);
        for (int frame = 0; frame < 5; ++frame) {
            p->Move(40);
            p->Update();
            DrawRecord r = Describe(p);
            ASSERT_TRUE(Finite(r)) << "frame " << frame;
            p->Render(0);
        }
        EXPECT_TRUE(host.Frame().PaddingIntact());
    }

    // The cylinder's ring corrects heights by the same factor.
    IEmitter2* cylinder = CreateEmitter("Cylinder");
    ASSERT_NE(cylinder, nullptr);
    float centre = 0.7f;
    cylinder->SetValue("PosY", &centre);
    cylinder->Update(0);
    for (int index = 0; index < 4; ++index) {
        float x = 0, y = 0, z = 0;
        cylinder->GetEmitPosition(index, &x, &y, &z);
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << index;
    }
}

// The star's view in render mode 3 is W / 2 with the record's integer width.
TEST_F(SpriteRecordsTest, TheStarsHalfViewIsAnIntegerHalf) {
    ASSERT_TRUE(host.AllocateFrame(65, 48, 65 * 4 + 16, 0));
    IParticleFactory2* f = Kind("Star");
    SetFloat(f, "FadeTime", 0);
    SetFloat(f, "Life", 0);
    SetFloat(f, "Size", 25.0f);
    emitter->x = 1.0f;
    IParticle* p = Emit(f);
    p->Render(3);
    u32 info[5] = {0};
    ASSERT_EQ(Client(f)->GetStaticParticleInfo(info), 0);
    float centre[2];
    std::memcpy(centre, info, sizeof centre);
    EXPECT_FLOAT_EQ(centre[0], 32.0f);  // 1.0 x (65 / 2), not 1.0 x 32.5
}

}  // namespace
