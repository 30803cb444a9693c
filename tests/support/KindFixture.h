// The fixture of the base-class tests: a reference host whose creators make
// the test kinds (CTestEmitter, CTestFactory), a 720 x 480 frame in pixel
// format 0 cleared to 0, 40 ms frames, a 10 s effect, and the random source
// scripted to 0.5. Objects made through the helpers belong to the host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ReferenceHost.h"
#include "Sinks.h"
#include "support/TestKinds.h"
#include "XmlDom.h"

// Collects the message boxes shown while it lives.
class MessageCapture {
public:
    MessageCapture() {
        Text().clear();
        SetMessageBoxSink(&Collect);
    }
    ~MessageCapture() { SetMessageBoxSink(nullptr); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    static std::string& Text() {
        static std::string text;
        return text;
    }

private:
    static void Collect(const char* text) { Text() += text; }
};

// Named values in and out, each expected to be taken.
inline float GetF(IEmitter2* e, const char* name) {
    float v = -12345.0f;
    EXPECT_TRUE(e->GetValue(name, &v, 0)) << name;
    return v;
}
inline i32 GetI(IEmitter2* e, const char* name) {
    i32 v = -12345;
    EXPECT_TRUE(e->GetValue(name, &v, 0)) << name;
    return v;
}
inline void SetF(IEmitter2* e, const char* name, float v) { EXPECT_TRUE(e->SetValue(name, &v)) << name; }
inline void SetI(IEmitter2* e, const char* name, i32 v) { EXPECT_TRUE(e->SetValue(name, &v)) << name; }
inline float GetF(IParticleFactory2* f, const char* name) {
    float v = -12345.0f;
    EXPECT_TRUE(f->GetValue(name, &v)) << name;
    return v;
}
inline void SetF(IParticleFactory2* f, const char* name, float v) { EXPECT_TRUE(f->SetValue(name, &v)) << name; }
inline void SetI(IParticleFactory2* f, const char* name, i32 v) { EXPECT_TRUE(f->SetValue(name, &v)) << name; }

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
