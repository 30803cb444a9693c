// The fixture of every test that drives the module as a host would: the
// built ZOR_ParticlePlugin.so loaded with dlopen and registered, and a
// ReferenceHost that creates through the module's creators, with
//  - a 64 x 48 frame in pixel format 0 whose rows are 16 bytes longer than
//    the pixels (the padding holds HostFrame::kGuardByte), cleared to 0;
//  - the random source scripted to answer 0.5 for every draw (script your
//    own with host.Random().Script({...}); DrawCount() tells how many were
//    drawn);
//  - the host's default timing: 40 ms frames, 10 s effect, total and track.
// Objects made through the helpers belong to the host, which releases them
// (particles, then factories, then emitters) before the module is unloaded.
#pragma once

#include <gtest/gtest.h>

#include "ModuleLoader.h"
#include "ReferenceHost.h"

class HostFixture : public ::testing::Test {
protected:
    static constexpr u32 kFrameWidth = 64;
    static constexpr u32 kFrameHeight = 48;
    static constexpr u32 kFramePitch = kFrameWidth * 4 + 16;

    void SetUp() override {
        ASSERT_TRUE(module.Load(DefaultModulePath())) << module.Error();
        ASSERT_TRUE(module.Register());
        host.UseModule(module);
        ASSERT_TRUE(host.AllocateFrame(kFrameWidth, kFrameHeight, kFramePitch, 0));
        host.Random().Script({0.5f});
    }

    // Null when the module does not build that kind (yet).
    IEmitter2* CreateEmitter(const char* type, const WCHAR* name = u"Emitter") {
        return host.CreateEmitter(name, type);
    }
    IParticleFactory2* CreateFactory(const char* type, const char* id = "Factory") {
        IParticleFactory2* factory = nullptr;
        host.CreateParticleFactory(id, type, &factory);
        return factory;
    }
    // A factory of the type, attached to the emitter through the host.
    IParticleFactory2* CreateAttachedFactory(IEmitter2* emitter, const char* type,
                                             const char* id = "Factory") {
        IParticleFactory2* factory = CreateFactory(type, id);
        if (factory) host.AttachParticleFactory(emitter, factory);
        return factory;
    }

    ModuleLoader module;  // declared first, so the host's objects go before the module
    ReferenceHost host;
};
