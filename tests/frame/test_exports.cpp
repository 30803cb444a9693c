#include <gtest/gtest.h>

#include "ModuleLoader.h"

TEST(ModuleExports, LoadsAndRegistersInOrder) {
    ModuleLoader m;
    ASSERT_TRUE(m.Load(DefaultModulePath())) << m.Error();
    EXPECT_EQ(m.getVersion(), 1000);
    ASSERT_TRUE(m.Register());
    std::vector<std::string> emitters, factories;
    for (auto& t : m.emitterTypes) emitters.push_back(t.first);
    for (auto& t : m.particleTypes) factories.push_back(t.first);
    EXPECT_EQ(emitters, (std::vector<std::string>{"Line", "Point", "Rectangle", "Mask", "Circle",
                                                  "Sphere", "Cylinder", "BackMask"}));
    EXPECT_EQ(factories, (std::vector<std::string>{"Bubble", "Star", "Ball", "Rectangle", "Spring",
                                                   "Mask", "Ripple", "Meteor", "Spiral", "Lightning"}));
    EXPECT_EQ(m.registerEmitter(nullptr), E_FAIL);
    EXPECT_EQ(m.registerParticle(nullptr), E_FAIL);
}
