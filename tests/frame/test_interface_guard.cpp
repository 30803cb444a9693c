// No exception leaves an interface operation: allocations of a run of host
// calls on each of the module's kinds are made to fail in turn, and each
// call answers (its failure value or its result) instead of throwing.
#include <gtest/gtest.h>

#include <string>

#include "Creators.h"
#include "support/AllocFailure.h"
#include "support/KindFixture.h"

namespace {

class InterfaceGuardTest : public KindFixture {
protected:
    void SetUp() override {
        KindFixture::SetUp();
        host.SetEmitterCreator(&CreateEmitter);
        host.SetParticleCreator(&CreateParticleFactory);
    }

    // The host calls of one round; answers false when one threw.
    bool Round(IEmitter2* emitter, IParticleFactory2* factory, IXMLDOMNode* saved) {
        try {
            SettingsDoc out;
            float v = 3.0f;
            i32 on = 1;
            float key[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            emitter->LoadSettings(saved);
            emitter->SaveSettings(out.root);
            emitter->SetValue("Segment", &v);
            emitter->SetValue("PosX", &v);
            factory->SetValue("Life", &v);
            factory->SetData("EnableKeyframe", &on);
            auto* client = static_cast<IParticleFactoryClient*>(factory->GetInterface("IParticleFactoryClient"));
            if (client) client->AddKey("LK-Color", 0.5f, key);
            factory->SaveSettings(out.root);
            factory->LoadSettings(saved);
            emitter->Update(0);
            factory->Update(0);
            if (IEmitter2* copy = emitter->Clone()) copy->Release();
            if (IParticleFactory2* copy = factory->Clone()) copy->Release();
            if (IParticle* particle = factory->CreateParticle()) {
                particle->Init(0, 0);
                particle->Update();
                particle->Move(40);
                if (IParticle* copy = particle->Clone()) copy->Release();
                particle->Release();
            }
            return true;
        } catch (...) {
            return false;
        }
    }
};

TEST_F(InterfaceGuardTest, EveryFailedAllocationIsAnsweredNotThrown) {
    const char* emitters[] = {"Point", "Line", "Rectangle", "Mask", "Circle", "Sphere", "Cylinder", "BackMask"};
    const char* factories[] = {"Bubble", "Star",   "Ball",   "Rectangle", "Spring",
                               "Mask",   "Ripple", "Meteor", "Spiral",    "Lightning"};
    for (size_t k = 0; k < 10; ++k) {
        const char* etype = emitters[k % 8];
        const char* ftype = factories[k];
        IEmitter2* emitter = host.CreateEmitter(u"E", etype);
        ASSERT_NE(emitter, nullptr) << etype;
        IParticleFactory2* factory = nullptr;
        host.CreateParticleFactory("F", ftype, &factory);
        ASSERT_NE(factory, nullptr) << ftype;
        host.AttachParticleFactory(emitter, factory);
        SettingsDoc saved;
        emitter->SaveSettings(saved.root);
        factory->SaveSettings(saved.root);

        // Every one of the first allocations, then every tenth part further on.
        long n = 0;
        for (; n < 1000000; n += n < 64 ? 1 : n / 10) {
            ArmAllocFailure(n);
            const bool answered = Round(emitter, factory, saved.root);
            const bool failed = AllocFailureHappened();
            ArmAllocFailure(-1);
            ASSERT_TRUE(answered) << etype << " / " << ftype << ": allocation " << n;
            if (!failed) break;
        }
        EXPECT_GT(n, 10) << etype << " / " << ftype;  // the round did allocate
    }
}

}  // namespace
