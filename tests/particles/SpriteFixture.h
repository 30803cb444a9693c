// The host fixture for sprite kinds: small hand-made images served to the
// host by path, an emitter that places particles where a test says, and
// helpers to make one particle and read it back through the host's route.
#pragma once

#include <cstring>
#include <string>
#include <list>
#include <memory>
#include <vector>

#include "DynamicImageData.h"
#include "ImageHolder.h"
#include "XmlDom.h"
#include "support/FakeObjects.h"
#include "support/HostFixture.h"

// An emitter that hands out one position and one direction for every index.
class PlacedEmitter : public FakeEmitter {
public:
    float x = 0.5f, y = 0.5f, z = 0.0f;
    float dx = 1.0f, dy = 0.0f, dz = 0.0f;
    bool depth = false;
    int visible = 1;
    float fade = 1.0f;
    void GetEmitPosition(int, float* px, float* py, float* pz) override {
        *px = x;
        *py = y;
        *pz = z;
    }
    void GetEmitDirection(int, float* ox, float* oy, float* oz, float* w) override {
        *ox = dx;
        *oy = dy;
        *oz = dz;
        if (w) *w = 1.0f;
    }
    bool IsDepthEnabled() override { return depth; }
    int IsVisible() override { return visible; }
    float GetFadeFactor() override { return fade; }
};

// A B,G,R,A image of the test's own, filled with one colour (0xAARRGGBB).
struct TestImage {
    std::vector<u32> pixels;
    CImageHolder holder;
    int width = 0, height = 0;
    void Fill(u32 color) {
        for (u32& p : pixels) p = color;
    }
};

class SpriteFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        emitter = new PlacedEmitter;
        host.OwnEmitter(emitter);
        host.ClearFrame(0xFF000000u);
        host.SetFrameAspectFactor(float(kFrameWidth) / float(kFrameHeight));
    }
    void TearDown() override {
        host.ReleaseAll();
        images.clear();
    }

    TestImage* MakeImage(int width, int height, u32 color) {
        images.emplace_back(new TestImage);
        TestImage* image = images.back().get();
        image->width = width;
        image->height = height;
        image->pixels.assign(size_t(width) * height, color);
        image->holder.Attach(image->pixels.data(), width, height, width * 4, 0);
        return image;
    }
    TestImage* ServeImage(const WCHAR* path, int width, int height, u32 color) {
        TestImage* image = MakeImage(width, height, color);
        host.Images().ServeImage(path, &image->holder);
        return image;
    }

    // A spring factory attached to the placed emitter.
    IParticleFactory2* Spring(const char* id = "Spring") { return CreateAttachedFactory(emitter, "Spring", id); }
    static IParticleFactoryClient* Client(IParticleFactory2* factory) {
        return static_cast<IParticleFactoryClient*>(factory->GetInterface("IParticleFactoryClient"));
    }
    static void SetFloat(IParticleFactory2* factory, const char* name, float v) {
        ASSERT_TRUE(factory->SetValue(name, &v)) << name;
    }
    static void SetInt(IParticleFactory2* factory, const char* name, i32 v) {
        ASSERT_TRUE(factory->SetValue(name, &v)) << name;
    }
    static float GetFloat(IParticleFactory2* factory, const char* name) {
        float v = -12345.0f;
        EXPECT_TRUE(factory->GetValue(name, &v)) << name;
        return v;
    }
    // One particle at most, none of the spring's motion: the single static particle.
    static void MakeStatic(IParticleFactory2* factory) {
        for (const char* name : {"Speed", "Distance", "Bounce", "RadianSpeed", "SizeVariation"})
            SetFloat(factory, name, 0);
        SetFloat(factory, "ParticleMaxCount", 1);
    }
    static BOOL AddImage(IParticleFactory2* factory, const char* path) {
        return factory->SetData("AddImage", const_cast<char*>(path));
    }
    // A "DynamicImage" value: the host's square buffer of side x side pixels for a slot.
    static DynamicImageData DynamicImage(i32 slot, u32* pixels, i32 side) {
        DynamicImageData data;
        std::memset(&data, 0, sizeof data);
        data.slot = slot;
        data.pixels = pixels;
        data.width = data.height = side;
        data.pitch = side * 4;
        return data;
    }

    // Loads UTF-8 settings text (a "Particle" element) into the factory.
    static void LoadSettingsText(IParticleFactory2* factory, const std::string& text) {
        XmlDomDocument doc;
        ASSERT_EQ(doc.LoadBuffer(text.data(), text.size()), S_OK) << text;
        IXMLDOMElement* root = nullptr;
        ASSERT_EQ(doc.GetDocumentElement(&root), S_OK);
        EXPECT_TRUE(factory->LoadSettings(root));
        root->Release();
    }
    // The document after write (SaveSettings, SaveImageInfo, ...) filled its root element.
    template <class Write>
    static std::string WrittenText(Write write, const WCHAR* rootXml = u"<Particle/>") {
        XmlDomDocument doc;
        doc.LoadXml(rootXml);
        IXMLDOMElement* root = nullptr;
        doc.GetDocumentElement(&root);
        write(root);
        root->Release();
        std::string xml;
        doc.SaveXmlUtf8(&xml);
        return xml;
    }
    static std::string SavedSettings(IParticleFactory2* factory) {
        return WrittenText([factory](IXMLDOMNode* node) { factory->SaveSettings(node); });
    }

    // One particle made and initialised as the emission loop would, owned by the host.
    IParticle* Emit(IParticleFactory2* factory, int time = 0, int index = 0) {
        IParticle* particle = factory->CreateParticle();
        particle->Init(time, index);
        host.AddParticle(particle);
        return particle;
    }
    static DrawRecord Describe(IParticle* particle) {
        DrawRecord record;
        std::memset(&record, 0, sizeof record);
        particle->FillDrawRecord(&record);
        return record;
    }
    // The colour bytes of a frame pixel (alpha masked off).
    u32 Rgb(u32 x, u32 y) { return host.Frame().Pixel(x, y) & 0x00FFFFFFu; }
    // Pixels whose colour differs from c.
    int CountNot(u32 c) {
        int n = 0;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) n += Rgb(x, y) != (c & 0x00FFFFFFu);
        return n;
    }

    PlacedEmitter* emitter = nullptr;
    std::list<std::unique_ptr<TestImage>> images;
};
