/*
 * Checks that an emitter's settings survive a trip through an XML document and that loading fills
 * gaps with defaults. Tests set values by name, save into the root of a `SettingsDoc`, then either
 * search its text or load it into a second emitter. Others load handwritten XML to pin defaults,
 * skipped factories and the order in which values are applied. The host takes part too: its total
 * duration feeds the progress and fade defaults, and its counters show attachments and
 * notifications.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/KindFixture.h"

class EmitterSettingsTest : public KindFixture {};

// Compares the text itself, so attribute order and number format are part of what is pinned:
// `PosX` is written with six decimals, while `BeginTime`, set as the float 1500, comes out as the
// integer `1500`. The factory element has to come before `EmitterAttrib`.
TEST_F(EmitterSettingsTest, SaveWritesParticlesThenEmitterAttribInOrder) {
    CTestEmitter* e = NewEmitter();
    NewAttached(e, "Sparks");
    SetF(e, "PosX", 0.25f);
    SetF(e, "BeginTime", 1500.0f);
    SettingsDoc doc;
    EXPECT_EQ(e->SaveSettings(doc.root), 1);
    const std::string text = doc.Text();
    const size_t particle = text.find("<Particle Type=\"TestFactory\" ID=\"Sparks\"");
    const size_t attrib = text.find(
        "<EmitterAttrib PosX=\"0.250000\" PosY=\"0.500000\" PosZ=\"0.000000\" EmitAngle=\"0.000000\" "
        "EmitRange=\"0.000000\" EmitAngleZ=\"0.000000\" EmitRangeZ=\"0.000000\" BeginTime=\"1500\" "
        "Duration=\"0\" EnableDepth=\"0\" BeginProgress=\"0.000000\" EndProgress=\"1.000000\" "
        "FadeInEnd=\"0.200000\" FadeOutStart=\"0.800000\" Visible=\"1\" RenderStyleMode=\"0\"");
    // Both positions must be real before they are compared, since `npos` is the largest `size_t`
    // and would make the order check below meaningless.
    ASSERT_NE(particle, std::string::npos) << text;
    ASSERT_NE(attrib, std::string::npos) << text;
    EXPECT_LT(particle, attrib);
    // The factory wrote its own elements inside its "Particle" element.
    EXPECT_NE(text.find("<ParticleAttrib ParticleMaxCount=\"-1\""), std::string::npos) << text;
    EXPECT_NE(text.find("<EmitterAttribExt Speed=\"50.000000\" Segment=\"8\" IsSequential=\"0\""),
              std::string::npos)
        << text;
}

TEST_F(EmitterSettingsTest, RoundTripRestoresValuesFactoriesAndTracks) {
    CTestEmitter* e = NewEmitter();
    CTestFactory* f = NewAttached(e, "Sparks");
    // `SetValue` takes an untyped pointer, so the variable must have the type the name expects,
    // here a float. It ends up in `m_LifeSet`, which is compared again after the load.
    float life = 1234;
    f->SetValue("Life", &life);
    SetF(e, "PosX", 0.125f);
    SetF(e, "PosZ", -2.5f);
    SetF(e, "EmitAngle", 33.0f);
    SetF(e, "EnableDepth", 1.0f);
    SetF(e, "BeginProgress", 0.1f);
    SetF(e, "EndProgress", 0.9f);
    SetF(e, "FadeInEnd", 0.3f);
    SetF(e, "Speed", 75.0f);
    SetF(e, "Segment", 5.0f);
    float z = 4.0f;
    e->AddKey("LK-PositionZ", 0.5f, &z);
    // This key is put straight into the track object, not added by name. The later search for
    // `LK-Hidden` shows that such a track leaves nothing in the document.
    e->m_HiddenTrack.AddKey(0.5f, &z);  // a track the table does not save
    SettingsDoc doc;
    e->SaveSettings(doc.root);
    EXPECT_NE(doc.Text().find("<LK-PositionZ Pos=\"0.500000\" C1=\"4.000000\""), std::string::npos) << doc.Text();
    EXPECT_EQ(doc.Text().find("LK-Hidden"), std::string::npos) << doc.Text();

    CTestEmitter* loaded = NewEmitter(u"Loaded");
    // Taken as a difference, because the attachment of the first emitter's factory has already
    // been counted by the host.
    const int attachesBefore = host.AttachCount();
    EXPECT_EQ(loaded->LoadSettings(doc.root), 1);
    EXPECT_EQ(host.AttachCount(), attachesBefore + 1);
    EXPECT_EQ(loaded->m_PosX, 0.125f);
    EXPECT_EQ(loaded->m_PosZ, -2.5f);
    // `PosZ` being present in the document is what turns this on; the defaults table below gets 1
    // even from a stored `PosZ` of 0, and 0 when the attribute is absent.
    EXPECT_EQ(loaded->m_Is3D, 1);
    EXPECT_EQ(loaded->m_EmitAngle, 33.0f);
    EXPECT_EQ(loaded->m_EnableDepth, 1);
    EXPECT_FLOAT_EQ(loaded->m_BeginProgress, 0.1f);
    EXPECT_FLOAT_EQ(loaded->m_EndProgress, 0.9f);
    EXPECT_FLOAT_EQ(loaded->m_FadeInEnd, 0.3f);
    EXPECT_EQ(loaded->m_RenderStyleMode, 1);
    EXPECT_EQ(loaded->m_Speed, 75.0f);
    // A derived value that is not stored: 75 / 25 = 3. Setting the speed on load has to recompute
    // it.
    EXPECT_FLOAT_EQ(loaded->m_SpeedPerFrame, 3.0f);
    EXPECT_EQ(loaded->m_Segment, 5);
    EXPECT_EQ(loaded->GetKeyCount("LK-PositionZ"), 1);
    // Stops the test if no factory was recreated, as `lf` would otherwise be dereferenced while
    // null.
    ASSERT_EQ(loaded->GetParticleFactoryCount(), 1);
    IParticleFactory2* lf = nullptr;
    loaded->GetParticleFactory(0, &lf);
    EXPECT_STREQ(lf->GetName(), "Sparks");
    EXPECT_EQ(static_cast<CTestFactory*>(lf)->m_LifeSet, 1234);
}

TEST_F(EmitterSettingsTest, MissingAttributesTakeTheLoadDefaults) {
    struct Case {
        const WCHAR* xml;
        int total;
        float beginProgress, endProgress, fadeIn, fadeOut;
        int mode, is3D, visible;
    };
    // Each row gives the XML, the host's total duration in ms and the expected results. In the
    // first, 2000 / 10000 = 0.2 and (2000 + 4000) / 10000 = 0.6; that 4000 ms window has a 20 %
    // ramp of 800 ms, below the 1000 ms cap, so the fades stay at 0.2 and 0.8. Stored progress
    // without `RenderStyleMode` gives mode 1.
    const Case cases[] = {
        // Only the time window stored: progress from it, mode 0, 20 % fades.
        {u"<E><EmitterAttrib BeginTime=\"2000\" Duration=\"4000\" PosZ=\"0\"/></E>", 10000, 0.2f, 0.6f, 0.2f, 0.8f,
         0, 1, 1},
        // No total duration: automatic fade.
        {u"<E><EmitterAttrib BeginTime=\"2000\" Duration=\"4000\"/></E>", 0, 0.0f, 1.0f, -1.0f, 2.0f, 0, 0, 1},
        // A long window caps the ramps at 1000 ms, in float: 1000 / 20000 and 19000 / 20000.
        {u"<E><EmitterAttrib BeginProgress=\"0\" EndProgress=\"1\"/></E>", 20000, 0.0f, 1.0f, 0.05f, 0.95f, 1, 0,
         1},
        {u"<E><EmitterAttrib BeginProgress=\"0\" EndProgress=\"1\"/></E>", 30000, 0.0f, 1.0f, 1000.0f / 30000.0f,
         29000.0f / 30000.0f, 1, 0, 1},
        // A backwards window counts as the whole effect (10 s: 1000 ms ramps).
        {u"<E><EmitterAttrib BeginProgress=\"0.8\" EndProgress=\"0.2\" Visible=\"0\"/></E>", 10000, 0.8f, 0.2f,
         0.1f, 0.9f, 1, 0, 0},
        // Hexadecimal integers; a 2 s window fades over 20 %.
        {u"<E><EmitterAttrib RenderStyleMode=\"#2\" Visible=\"#10\"/></E>", 2000, 0.0f, 1.0f, 0.2f, 0.8f, 2, 0,
         16},
    };
    for (const Case& c : cases) {
        // Must be set before the load, which divides by it to get progress and fades. The fresh
        // emitter keeps values of one row from leaking into the next.
        host.SetTotalDurationMs(c.total);
        CTestEmitter* e = NewEmitter();
        SettingsDoc doc(c.xml);
        e->LoadSettings(doc.root);
        EXPECT_FLOAT_EQ(e->m_BeginProgress, c.beginProgress) << doc.Text();
        EXPECT_FLOAT_EQ(e->m_EndProgress, c.endProgress) << doc.Text();
        EXPECT_FLOAT_EQ(e->m_FadeInEnd, c.fadeIn) << doc.Text();
        EXPECT_FLOAT_EQ(e->m_FadeOutStart, c.fadeOut) << doc.Text();
        EXPECT_EQ(e->m_RenderStyleMode, c.mode) << doc.Text();
        EXPECT_EQ(e->m_Is3D, c.is3D) << doc.Text();
        EXPECT_EQ(e->m_Visible, c.visible) << doc.Text();
    }
}

// Without an `EmitterAttrib` element the earlier `PosX` of 0.75 stays, rather than falling back to
// a default. The unknown factory takes no slot, so `y` sits at index 0. A null root is accepted by
// both load and save, which still return 1.
TEST_F(EmitterSettingsTest, WithoutEmitterAttribNothingChangesAndUnknownFactoriesAreSkipped) {
    CTestEmitter* e = NewEmitter();
    SetF(e, "PosX", 0.75f);
    SettingsDoc doc(u"<E><Particle Type=\"Unknown\" ID=\"x\"/><Particle Type=\"TestFactory\" ID=\"y\"/></E>");
    host.ResetNotifyCount();
    e->LoadSettings(doc.root);
    EXPECT_EQ(e->m_PosX, 0.75f);
    ASSERT_EQ(e->GetParticleFactoryCount(), 1);
    IParticleFactory2* f = nullptr;
    e->GetParticleFactory(0, &f);
    EXPECT_STREQ(f->GetName(), "y");
    EXPECT_EQ(e->LoadSettings(nullptr), 1);
    EXPECT_EQ(e->SaveSettings(nullptr), 1);
}

TEST_F(EmitterSettingsTest, LoadAppliesEveryValueThroughSetValue) {
    CTestEmitter* e = NewEmitter();
    SettingsDoc doc(u"<E><EmitterAttrib PosX=\"0.1\"/></E>");
    // Clears what creating the emitter may have counted, so that the total below belongs to the
    // load alone.
    host.ResetNotifyCount();
    e->LoadSettings(doc.root);
    // Sixteen base values, then the kind's three from its (missing) ext element.
    EXPECT_EQ(host.NotifyCount(), 16 + 3);
    // A missing "EmitterAttribExt" reads every kind value as 0; counts store at least 1.
    EXPECT_EQ(e->m_Speed, 0.0f);
    EXPECT_EQ(e->m_Segment, 1);
}

TEST_F(EmitterSettingsTest, LoadAppliesInTheSavedOrderSoTheLastValueDecidesTheMode) {
    // Records each name before passing the call on. This works because `LoadSettings` reaches the
    // virtual `SetValue`, so the override sees base and kind values alike.
    struct LoggingEmitter : CTestEmitter {
        using CTestEmitter::CTestEmitter;
        BOOL SetValue(const char* name, const void* value) override {
            names.push_back(name);
            return CTestEmitter::SetValue(name, value);
        }
        std::vector<std::string> names;
    };
    auto* e = new LoggingEmitter(u"log", &host);
    // Hands the object to the host, so the test must not delete it.
    host.OwnEmitter(e);
    SettingsDoc doc(u"<E><EmitterAttrib BeginProgress=\"0.5\" RenderStyleMode=\"0\"/></E>");
    e->LoadSettings(doc.root);
    EXPECT_EQ(e->names, (std::vector<std::string>{"PosX", "PosY", "PosZ", "EmitAngle", "EmitRange", "EmitAngleZ",
                                                  "EmitRangeZ", "BeginTime", "Duration", "EnableDepth",
                                                  "BeginProgress", "EndProgress", "FadeInEnd", "FadeOutStart",
                                                  "Visible", "RenderStyleMode", "Speed", "Segment",
                                                  "IsSequential"}));
    // Setting `BeginProgress` alone leads to mode 1, as the defaults table shows.
    // `RenderStyleMode` is applied later and brings it back to 0 without touching the stored 0.5;
    // with the order reversed, the saved mode would be lost.
    EXPECT_EQ(e->m_RenderStyleMode, 0);
    EXPECT_EQ(e->m_BeginProgress, 0.5f);
}
