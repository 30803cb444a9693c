// The fixture of the shape-emitter tests: the module through the reference
// host (HostFixture), with helpers that read as settings in, random numbers
// in, figures out (GetF, SetF and the like come from KindFixture.h).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "support/KindFixture.h"
#include "IEmitter.h"
#include "Vector.h"
#include "XmlDom.h"

struct Emission {
    float x = NAN, y = NAN, z = NAN;
    float dx = NAN, dy = NAN, dz = NAN, w = NAN;
};

class EmitterFixture : public HostFixture {
protected:
    IEmitter2* Make(const char* type) {
        IEmitter2* e = CreateEmitter(type);
        EXPECT_NE(e, nullptr) << type;
        return e;
    }
    static IEmitterClient* Client(IEmitter2* e) {
        return static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
    }
    static bool Answers(IEmitter2* e, const char* name) {
        float v = 0;
        return e->GetValue(name, &v, 0) != 0;
    }

    static Emission Emit(IEmitter2* e, int index) {
        Emission m;
        e->GetEmitPosition(index, &m.x, &m.y, &m.z);
        e->GetEmitDirection(index, &m.dx, &m.dy, &m.dz, &m.w);
        return m;
    }
    static std::vector<Emission> EmitRange(IEmitter2* e, int from, int to) {
        std::vector<Emission> out;
        for (int i = from; i <= to; ++i) out.push_back(Emit(e, i));
        return out;
    }
    static void ExpectPosition(const Emission& m, float x, float y, float z, float eps = 1e-6f) {
        EXPECT_NEAR(m.x, x, eps);
        EXPECT_NEAR(m.y, y, eps);
        EXPECT_NEAR(m.z, z, eps);
    }
    static void ExpectDirection(const Emission& m, float dx, float dy, float dz) {
        EXPECT_FLOAT_EQ(m.dx, dx);
        EXPECT_FLOAT_EQ(m.dy, dy);
        EXPECT_FLOAT_EQ(m.dz, dz);
        EXPECT_EQ(m.w, 1.0f);
    }

    // The emitter's settings as the host's document would hold them.
    static std::string SaveXml(IEmitter2* e) {
        XmlDomDocument doc;
        IXMLDOMElement* root = nullptr;
        EXPECT_EQ(doc.CreateElement(u"Emitter", &root), S_OK);
        EXPECT_EQ(doc.AppendChild(root, nullptr), S_OK);
        EXPECT_EQ(e->SaveSettings(root), 1);
        root->Release();
        std::string text;
        EXPECT_EQ(doc.SaveXmlUtf8(&text), S_OK);
        return text;
    }
    // Loads a document's root element into e.
    static void LoadXml(IEmitter2* e, const std::string& text) {
        XmlDomDocument doc;
        ASSERT_EQ(doc.LoadBuffer(text.data(), text.size()), S_OK) << text;
        IXMLDOMElement* root = nullptr;
        ASSERT_EQ(doc.GetDocumentElement(&root), S_OK);
        EXPECT_EQ(e->LoadSettings(root), 1);
        root->Release();
    }
    static size_t Occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Runs one Update at time ms.
    void UpdateAt(IEmitter2* e, int ms) {
        host.SetCurrentTime(ms);
        e->Update(ms);
    }
};

// The direction the common pattern gives for an offset and a depth offset in
// degrees: the first angle through routine (DirectionFromAngles or its XY
// form) with the kind's constant pi, dy scaled by aspect, dz the x component
// of DirectionFromAngles for the depth angle.
enum class Routine { Angles, XY };
inline Emission PatternDirection(Routine routine, float angle, float offset, float pi, float angleZ, float offsetZ,
                                 float aspect) {
    float d[3], depth[3];
    if (routine == Routine::Angles)
        DirectionFromAngles(angle, offset / 180.0f * pi, d);
    else
        DirectionFromAnglesXY(angle, offset / 180.0f * pi, d);
    DirectionFromAngles(angleZ, offsetZ / 180.0f * 3.1416f, depth);
    Emission m;
    m.dx = d[0];
    m.dy = d[1] * aspect;
    m.dz = depth[0];
    return m;
}

// The key value of a curve position track: the point with both handles on it.
inline std::vector<float> CurveKey(float x, float y) { return {x, y, x, y, x, y}; }
