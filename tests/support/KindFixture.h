// The fixture of the base-class tests: a reference host whose creators make
// the test kinds (CTestEmitter, CTestFactory), a 720 x 480 frame in pixel
// format 0 cleared to 0, 40 ms frames, a 10 s effect, and the random source
// scripted to 0.5. Objects made through the helpers belong to the host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ReferenceHost.h"
#include "support/TestKinds.h"
#include "XmlDom.h"

class KindFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.SetEmitterCreator(&CreateTestEmitter);
        host.SetParticleCreator(&CreateTestFactory);
        ASSERT_TRUE(host.AllocateFrame(720, 480));
        host.ClearFrame(0);
        host.Random().Script({0.5f});
    }

    CTestEmitter* NewEmitter(const WCHAR* name = u"Emitter") {
        return static_cast<CTestEmitter*>(host.CreateEmitter(name, CTestEmitter::GetClassTypeName()));
    }
    CTestFactory* NewFactory(const char* id = "Factory") {
        IParticleFactory2* factory = nullptr;
        host.CreateParticleFactory(id, CTestFactory::GetClassTypeName(), &factory);
        return static_cast<CTestFactory*>(factory);
    }
    CTestFactory* NewAttached(CTestEmitter* emitter, const char* id = "Factory") {
        CTestFactory* factory = NewFactory(id);
        host.AttachParticleFactory(emitter, factory);
        return factory;
    }

    ReferenceHost host;
};

// An XML document with one root element to save settings under.
class SettingsDoc {
public:
    explicit SettingsDoc(const WCHAR* xml = u"<Effect/>") {
        doc.LoadXml(xml);
        IXMLDOMElement* element = nullptr;
        doc.GetDocumentElement(&element);
        root = element;
    }
    ~SettingsDoc() {
        if (root) root->Release();
    }
    SettingsDoc(const SettingsDoc&) = delete;
    SettingsDoc& operator=(const SettingsDoc&) = delete;
    std::string Text() {
        std::string out;
        doc.SaveXmlUtf8(&out);
        return out;
    }

    XmlDomDocument doc;
    IXMLDOMNode* root = nullptr;
};
