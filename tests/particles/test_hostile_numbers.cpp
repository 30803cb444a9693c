// Hostile numbers in every named value of every kind: infinities and NaN
// (each row's fallback replaces them), and +-1e38 (saturated integers, with
// which no integer arithmetic may overflow; the sanitizer build checks that).
// Each kind is then run for a few frames through both drawing routes.
#include <gtest/gtest.h>

// The standard library's regex compiler trips a false uninitialised-use
// warning in the sanitizer build.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>

#include "Creators.h"
#include "support/KindFixture.h"

namespace {

class HostileNumbersTest : public KindFixture {
protected:
    void SetUp() override {
        KindFixture::SetUp();
        host.SetEmitterCreator(&CreateEmitter);
        host.SetParticleCreator(&CreateParticleFactory);
        host.SetParticleLimit(40);  // the emission stays small
    }
    // The attribute names of the "...Attrib" elements that save writes.
    template <class Save>
    static std::set<std::string> Names(Save save) {
        SettingsDoc doc;
        save(doc.root);
        const std::string text = doc.Text();
        std::set<std::string> names;
        const std::regex element("<(\\w*Attrib\\w*)([^>]*)>");
        const std::regex attribute("(\\w+)=\"");
        for (std::sregex_iterator e(text.begin(), text.end(), element), end; e != end; ++e) {
            const std::string attrs = (*e)[2];
            for (std::sregex_iterator a(attrs.begin(), attrs.end(), attribute); a != end; ++a) {
                const std::string name = (*a)[1];
                if (name.find("File") == std::string::npos && name.find("Image") == std::string::npos)
                    names.insert(name);
            }
        }
        return names;
    }
};

TEST_F(HostileNumbersTest, EveryKindSurvivesInfinitiesNaNAndHugeValues) {
    const char* emitters[] = {"Point", "Line", "Rectangle", "Mask", "Circle", "Sphere", "Cylinder", "BackMask"};
    const char* factories[] = {"Bubble", "Star",   "Ball",   "Rectangle", "Spring",
                               "Mask",   "Ripple", "Meteor", "Spiral",    "Lightning"};
    const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 1e38f, -1e38f};
    for (size_t k = 0; k < 10; ++k) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << emitters[k % 8] << " / " << factories[k] << " with " << value);
            IEmitter2* emitter = host.CreateEmitter(u"E", emitters[k % 8]);
            IParticleFactory2* factory = nullptr;
            host.CreateParticleFactory("F", factories[k], &factory);
            ASSERT_TRUE(emitter && factory);
            host.AttachParticleFactory(emitter, factory);
            for (const std::string& name : Names([&](IXMLDOMNode* n) { emitter->SaveSettings(n); }))
                emitter->SetValue(name.c_str(), &value);
            for (const std::string& name : Names([&](IXMLDOMNode* n) { factory->SaveSettings(n); }))
                factory->SetValue(name.c_str(), &value);
            // A document carrying the value as text reads the same way.
            SettingsDoc saved;
            emitter->SaveSettings(saved.root);
            emitter->LoadSettings(saved.root);
            for (int frame = 0; frame < 3; ++frame) {
                const int time = frame * 40;
                emitter->Update(time);
                factory->Update(time);
                for (IParticle* p : host.Particles()) {
                    p->Move(40);
                    p->Update();
                    p->Render(frame % 4);
                    DrawRecord record;
                    p->FillDrawRecord(&record);
                }
            }
            EXPECT_TRUE(host.Frame().PaddingIntact());
            host.ReleaseAll();
        }
    }
}

}  // namespace
