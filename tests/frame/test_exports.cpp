/*
 * Exercises the functions a module exports to its host: the version query and the two registration
 * calls, which report type names and creator functions through a callback. Recording callbacks
 * collect those pairs in globals, which the tests compare with the expected name lists. The
 * creators are then called directly, with null arguments, near-miss names and every valid name, to
 * see when an object is made.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/HostFixture.h"

namespace {

// The order counts, since the recorded names are compared as whole vectors. `Rectangle` and `Mask`
// occur in both lists, so a name alone does not tell an emitter from a factory.
const std::vector<std::string> kEmitterNames = {"Line",   "Point",  "Rectangle", "Mask",
                                                "Circle", "Sphere", "Cylinder",  "BackMask"};
const std::vector<std::string> kFactoryNames = {"Bubble", "Star",   "Ball",   "Rectangle", "Spring",
                                                "Mask",   "Ripple", "Meteor", "Spiral",    "Lightning"};

// Globals because the callbacks are plain function pointers with no context argument to carry a
// destination. They keep their contents between calls, so a test has to clear them before
// registering.
std::vector<std::pair<std::string, ZorEmitterCreator>> gEmitterCalls;
std::vector<std::pair<std::string, ZorParticleCreator>> gFactoryCalls;

int RecordEmitter(const char* name, ZorEmitterCreator creator) {
    gEmitterCalls.emplace_back(name, creator);
    return 12345;  // ignored by the module
}

int RecordFactory(const char* name, ZorParticleCreator creator) {
    gFactoryCalls.emplace_back(name, creator);
    return -1;
}

}  // namespace

class ModuleExports : public HostFixture {};

TEST_F(ModuleExports, VersionIs1000EveryTime) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(module.getVersion(), 1000);
}

// Putting the creators in a set collapses equal pointers: eight emitter names with one shared
// function leave a size of 1. A separate function for any kind would make the set larger and fail
// the test.
TEST_F(ModuleExports, RegistersEveryTypeInOrderWithOneCreator) {
    for (int round = 0; round < 2; ++round) {  // registration may be repeated
        // Without clearing, the second round would append to the first and yield 16 emitter names
        // and 20 factory names.
        gEmitterCalls.clear();
        gFactoryCalls.clear();
        EXPECT_EQ(module.registerEmitter(&RecordEmitter), S_OK);
        EXPECT_EQ(module.registerParticle(&RecordFactory), S_OK);
        std::vector<std::string> emitters, factories;
        std::set<ZorEmitterCreator> emitterCreators;
        std::set<ZorParticleCreator> factoryCreators;
        for (auto& c : gEmitterCalls) {
            emitters.push_back(c.first);
            emitterCreators.insert(c.second);
        }
        for (auto& c : gFactoryCalls) {
            factories.push_back(c.first);
            factoryCreators.insert(c.second);
        }
        EXPECT_EQ(emitters, kEmitterNames);
        EXPECT_EQ(factories, kFactoryNames);
        // The size is asserted first because dereferencing `begin()` of an empty set is undefined.
        ASSERT_EQ(emitterCreators.size(), 1u);
        ASSERT_EQ(factoryCreators.size(), 1u);
        EXPECT_NE(*emitterCreators.begin(), nullptr);
        EXPECT_NE(*factoryCreators.begin(), nullptr);
    }
}

TEST_F(ModuleExports, NullCallbackFailsAndRegistersNothing) {
    // `0x80004005` is `E_FAIL`. The cast to unsigned avoids comparing a negative `HRESULT` with an
    // unsigned literal.
    EXPECT_EQ(u32(module.registerEmitter(nullptr)), 0x80004005u);
    EXPECT_EQ(u32(module.registerParticle(nullptr)), 0x80004005u);
}

TEST_F(ModuleExports, CreatorsAnswerNullForNullArguments) {
    ZorEmitterCreator emitter = module.EmitterCreator("Point");
    ZorParticleCreator factory = module.ParticleCreator("Star");
    // Fatal checks, because the lines below call through these pointers.
    ASSERT_NE(emitter, nullptr);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(emitter(nullptr, "Point", &host), nullptr);
    EXPECT_EQ(emitter(u"E", nullptr, &host), nullptr);
    EXPECT_EQ(emitter(u"E", "Point", nullptr), nullptr);
    EXPECT_EQ(factory(nullptr, "Star", &host), nullptr);
    EXPECT_EQ(factory("F", nullptr, &host), nullptr);
    EXPECT_EQ(factory("F", "Star", nullptr), nullptr);
    EXPECT_EQ(host.NotifyCount(), 0);  // nothing was made
}

TEST_F(ModuleExports, CreatorsMatchNamesExactly) {
    ZorEmitterCreator emitter = module.EmitterCreator("Line");
    ZorParticleCreator factory = module.ParticleCreator("Ball");
    // Covers wrong case, stray spaces, a shortened and a lengthened name, and names that belong
    // only to factories. `Rectangle` and `Mask` cannot serve here, as they are valid for both
    // creators.
    const char* wrongEmitterNames[] = {"line", "LINE", "Line ", " Line", "Lin", "Lines", "",
                                       "Star",  "Bubble", "Lightning"};
    for (const char* name : wrongEmitterNames) EXPECT_EQ(emitter(u"E", name, &host), nullptr) << name;
    const char* wrongFactoryNames[] = {"ball", "Ball ", "Ball\t", "Balls", "", "Point", "Line",
                                       "Circle", "BackMask"};
    for (const char* name : wrongFactoryNames) EXPECT_EQ(factory("F", name, &host), nullptr) << name;
    EXPECT_EQ(host.NotifyCount(), 0);
}

// The type name is read back from each object, which catches a creator that answers a valid name
// with the wrong kind. For `Rectangle` and `Mask` it also shows that each creator yields an object
// of its own family.
TEST_F(ModuleExports, EveryRegisteredNameReachesItsCreator) {
    // Every kind answers its object, which the host then owns.
    for (const std::string& name : kEmitterNames) {
        IEmitter2* e = CreateEmitter(name.c_str());
        ASSERT_NE(e, nullptr) << name;
        EXPECT_STREQ(e->GetTypeName(), name.c_str());
    }
    for (const std::string& name : kFactoryNames) {
        IParticleFactory2* f = CreateFactory(name.c_str());
        ASSERT_NE(f, nullptr) << name;
        EXPECT_STREQ(f->GetTypeName(), name.c_str());
    }
}
