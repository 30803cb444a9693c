/*
 * Checks how a particle factory writes its settings to an XML document and reads them back. The
 * base class handles the ParticleAttrib element and the derived kind handles ParticleAttribExt.
 * The tests save from one factory and load into another, or load short hand-written documents,
 * then compare the fields, the number of host notifications and the order of the SetValue calls.
 * Loading goes through SetValue, so derived values such as the speed per frame are brought up to
 * date with the loaded ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/KindFixture.h"

class FactorySettingsTest : public KindFixture {};

TEST_F(FactorySettingsTest, SaveWritesParticleAttribInOrder) {
    CTestFactory* f = NewFactory();
    SetF(f, "Life", 2500);
    f->m_Life = 99;  // the working copy is not saved
    SetI(f, "EmitIntervalVariation", 30);
    SettingsDoc doc;
    EXPECT_EQ(f->SaveSettings(doc.root), 1);
    const std::string text = doc.Text();
    EXPECT_NE(text.find("<ParticleAttrib ParticleMaxCount=\"-1\" Z-Order=\"0\" EmitInterval=\"100\" Life=\"2500\" "
                        "LifeVariation=\"50.000000\" Density=\"1.000000\" EmitIntervalVariation=\"30\" "
                        "DensityMode=\"0\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<ParticleAttribExt Speed=\"0.025000\" Size=\"10.000000\" AlignedCenter=\"1\" "
                        "FadeInEnd=\"0.300000\" HoldTime=\"200\""),
              std::string::npos)
        << text;
}

TEST_F(FactorySettingsTest, RoundTrip) {
    CTestFactory* f = NewFactory();
    SetF(f, "Life", 3210);
    SetF(f, "LifeVariation", 12.5f);
    SetF(f, "EmitInterval", 20);
    SetF(f, "ParticleMaxCount", 44);
    SetF(f, "Z-Order", 3);
    SetF(f, "Density", 0.75f);
    SetI(f, "EmitIntervalVariation", 8);
    SetI(f, "DensityMode", 1);
    SetF(f, "Speed", 150);
    SetF(f, "Size", 3.5f);
    SetI(f, "AlignedCenter", 0);
    float scale = 2.0f;
    // The key makes the round trip cover keyframes as well as plain values: after the load the
    // second factory must hold one key and report keyframing as enabled.
    f->AddKey("LK-SizeScale", 0.5f, &scale);
    SettingsDoc doc;
    f->SaveSettings(doc.root);

    CTestFactory* g = NewFactory();
    host.ResetNotifyCount();
    EXPECT_EQ(g->LoadSettings(doc.root), 1);
    // The eight base values and the kind's five account for the whole count, so loading the key
    // adds no notification.
    EXPECT_EQ(host.NotifyCount(), 8 + 5);
    EXPECT_EQ(g->m_LifeSet, 3210);
    EXPECT_EQ(g->m_Life, 3210);
    EXPECT_EQ(g->m_LifeVariation, 12.5f);
    EXPECT_EQ(g->m_EmitInterval, 20);
    EXPECT_EQ(g->m_ParticleMaxCountSet, 44);
    EXPECT_EQ(g->m_ZOrder, 3);
    EXPECT_EQ(g->m_Density, 0.75f);
    EXPECT_EQ(g->m_EmitIntervalVariation, 8);
    EXPECT_EQ(g->m_DensityMode, 1);
    EXPECT_EQ(g->GetEffectiveEmitInterval(), 20 + 10);  // 8 / 0.75 = 10.67 -> 10
    EXPECT_EQ(g->m_FramesPerEmission, 1);
    EXPECT_EQ(g->m_ParticlesPerEmission, 1);
    EXPECT_EQ(g->m_Speed, 150.0f);
    // Derived during the load: 150 / 25 = 6.
    EXPECT_FLOAT_EQ(g->m_SpeedPerFrame, 6.0f);
    EXPECT_EQ(g->m_Size, 3.5f);
    EXPECT_EQ(g->m_AlignedCenter, 0);
    EXPECT_EQ(g->GetKeyCount("LK-SizeScale"), 1);
    EXPECT_EQ(g->IsKeyframeEnabled(), 1);
}

TEST_F(FactorySettingsTest, MissingAttributesReadAsZeroOrTheKindsFallback) {
    CTestFactory* f = NewFactory();
    // An old document without Density, EmitIntervalVariation and DensityMode;
    // a variation in density mode 1 with Density 0 still loads.
    SettingsDoc doc(
        u"<P><ParticleAttrib Life=\"100\" EmitInterval=\"50\" ParticleMaxCount=\"5\"/>"
        u"<ParticleAttribExt Speed=\"10\"/></P>");
    f->LoadSettings(doc.root);
    EXPECT_EQ(f->m_LifeSet, 100);
    EXPECT_EQ(f->m_LifeVariation, 0.0f);
    EXPECT_EQ(f->m_ZOrder, 0);
    EXPECT_EQ(f->m_Density, 0.0f);
    EXPECT_EQ(f->m_FramesPerEmission, 1);
    EXPECT_EQ(f->m_Speed, 10.0f);
    EXPECT_EQ(f->m_Size, 0.0f);
    // A new factory saves 0.3 here, so 0.2 shows that the load replaced the value although the
    // attribute is absent.
    EXPECT_EQ(f->m_FadeInEnd, 0.2f);  // the row's fallback
    SettingsDoc mode1(u"<P><ParticleAttrib EmitInterval=\"50\" EmitIntervalVariation=\"#10\" DensityMode=\"1\"/></P>");
    // The same factory is loaded a second time, so values left by the first document must not
    // survive where this one has no attribute.
    f->LoadSettings(mode1.root);
    // The # prefix marks a hexadecimal number: #10 is 16.
    EXPECT_EQ(f->m_EmitIntervalVariation, 16);
    EXPECT_EQ(f->m_Density, 0.0f);
    // Mode 1 divides the variation by the density. 16 / 0 has no finite result, so the interval
    // ends at INT32_MAX.
    EXPECT_EQ(f->GetEffectiveEmitInterval(), INT32_MAX);
}

TEST_F(FactorySettingsTest, WithoutParticleAttribNothingChanges) {
    CTestFactory* f = NewFactory();
    SetF(f, "Life", 777);
    SettingsDoc doc(u"<P/>");
    host.ResetNotifyCount();
    // The qualified call bypasses the kind's override, which would set its own five values, and so
    // notify the host, even without its element.
    f->CParticleFactory::LoadSettings(doc.root);
    EXPECT_EQ(host.NotifyCount(), 0);
    EXPECT_EQ(f->m_LifeSet, 777);
    EXPECT_EQ(f->CParticleFactory::LoadSettings(nullptr), 1);
}

TEST_F(FactorySettingsTest, BaseSaveImageInfoWritesItsPlaceholder) {
    CBareFactory f("b", &host);
    SettingsDoc doc;
    EXPECT_TRUE(f.SaveImageInfo(doc.root));
    EXPECT_NE(doc.Text().find("<Image filename=\"abc.jpg\""), std::string::npos) << doc.Text();
}

TEST_F(FactorySettingsTest, LoadAppliesTheBaseValuesThenTheKindsInTheirOrders) {
    struct LoggingFactory : CTestFactory {
        using CTestFactory::CTestFactory;
        // Records the name and passes the call on, so the load works as usual while its order is
        // captured.
        BOOL SetValue(const char* name, const void* value) override {
            names.push_back(name);
            return CTestFactory::SetValue(name, value);
        }
        std::vector<std::string> names;
    };
    auto* f = new LoggingFactory("log", &host);
    host.OwnFactory(f);
    EXPECT_TRUE(f->names.empty());  // the constructor's defaults went through the classes being built
    // An empty element is enough for the base to set its eight values.
    SettingsDoc doc(u"<P><ParticleAttrib/></P>");
    f->LoadSettings(doc.root);
    // This is not the order of the saved attributes: Life comes before ParticleMaxCount here, and
    // AlignedCenter before Speed.
    EXPECT_EQ(f->names, (std::vector<std::string>{"Life", "LifeVariation", "EmitInterval", "ParticleMaxCount",
                                                  "Z-Order", "Density", "EmitIntervalVariation", "DensityMode",
                                                  "AlignedCenter", "Speed", "Size", "FadeInEnd", "HoldTime"}));
}
