/*
 * Tests the emitter base class through a small kind built on it: named settings, the active
 * window, fades, the factory list, cloning, the property dialog and key tracks. KindFixture
 * supplies the host, which holds the current time and total duration and counts notifications.
 * Settings go in by name through SetF and SetI or straight into members, and results are read from
 * members, getters or counters in the factories. Setting a window value also picks the window
 * mode, so the order of those calls decides which window applies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/KindFixture.h"
#include "Sinks.h"
#include "WideString.h"

class EmitterTest : public KindFixture {};

TEST_F(EmitterTest, NewEmitterHasBaseDefaultsAndNotifiedSixteenTimes) {
    CBareEmitter base(u"Base", &host);
    // Construction alone causes these notifications, so tests that count their own reset the
    // counter or add 16.
    EXPECT_EQ(host.NotifyCount(), 16);
    EXPECT_EQ(host.LastNotifyArgument(), 1);
    EXPECT_EQ(GetI(&base, "RenderStyleMode"), 1);
    EXPECT_EQ(GetF(&base, "BeginProgress"), 0.0f);
    EXPECT_EQ(GetF(&base, "EndProgress"), 1.0f);
    EXPECT_EQ(GetF(&base, "PosX"), 0.5f);
    EXPECT_EQ(GetF(&base, "PosY"), 0.5f);
    EXPECT_EQ(GetF(&base, "PosZ"), 0.0f);
    EXPECT_EQ(GetF(&base, "FadeInEnd"), 0.2f);
    EXPECT_EQ(GetF(&base, "FadeOutStart"), 0.8f);
    EXPECT_EQ(GetI(&base, "Visible"), 1);
    EXPECT_EQ(GetF(&base, "BeginTime"), 0.0f);
    EXPECT_EQ(GetF(&base, "Duration"), 0.0f);
    EXPECT_EQ(GetF(&base, "EnableDepth"), 0.0f);
    EXPECT_EQ(base.m_Is3D, 1);
    EXPECT_EQ(base.GetParticleFactoryCount(), 0);
    // Nonzero starts, so a getter that wrote nothing would be caught by the sums.
    u32 a = 9, b = 9, c = 9;
    base.GetReserved3(&a, &b, &c);
    EXPECT_EQ(a + b + c, 0u);
    base.GetReserved2(&a, &b);
    EXPECT_EQ(a + b, 0u);
    EXPECT_EQ(base.GetParticlesPerFrame(), 0);
    EXPECT_EQ(base.GetEmitPointCount(), 1);
    EXPECT_FALSE(base.HasOwnParticleCount());
    EXPECT_EQ(base.LockFrameMask(3), 1);
    EXPECT_EQ(base.GetFrameMask(3, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(EmitterTest, SetValueStoresByKindAndSwitchesTheWindowMode) {
    CTestEmitter* e = NewEmitter();
    host.ResetNotifyCount();
    // The float is truncated to 500, and setting a time value switches RenderStyleMode to 0, the
    // time window. Setting a progress value switches it to 1, so the last one set decides.
    SetF(e, "BeginTime", 500.9f);
    EXPECT_EQ(e->m_BeginTime, 500);
    EXPECT_EQ(e->m_RenderStyleMode, 0);
    EXPECT_EQ(GetF(e, "BeginTime"), 500.0f);
    SetF(e, "EndProgress", 0.5f);
    EXPECT_EQ(e->m_RenderStyleMode, 1);
    SetF(e, "Duration", -7.9f);
    EXPECT_EQ(e->m_Duration, -7);
    EXPECT_EQ(e->m_RenderStyleMode, 0);
    SetF(e, "BeginProgress", 0.25f);
    EXPECT_EQ(e->m_RenderStyleMode, 1);
    // Stored as given, with no check against the two window modes.
    SetI(e, "RenderStyleMode", 7);
    EXPECT_EQ(GetI(e, "RenderStyleMode"), 7);
    // Visible keeps the raw 32 bits it receives.
    float one = 1.0f;
    EXPECT_TRUE(e->SetValue("Visible", &one));
    i32 bits;
    std::memcpy(&bits, &one, 4);
    // 1.0f is 0x3F800000, so the setting reads 1065353216 and not 1; Visible needs a pointer to an
    // integer.
    EXPECT_EQ(GetI(e, "Visible"), bits);
    // A NaN or huge float into an integer setting goes through the defined conversion.
    SetF(e, "BeginTime", NAN);
    EXPECT_EQ(e->m_BeginTime, 0);
    SetF(e, "Duration", 1e20f);
    // A plain cast of 1e20 to int is undefined in C++; here it saturates, and NaN gives 0.
    EXPECT_EQ(e->m_Duration, INT32_MAX);
    // Eight successful sets, one notification each; the reads add none, and neither do the refused
    // calls below.
    EXPECT_EQ(host.NotifyCount(), 8);

    float v = 1;
    EXPECT_FALSE(e->SetValue("NoSuchName", &v));
    EXPECT_FALSE(e->SetValue(nullptr, &v));
    EXPECT_FALSE(e->SetValue("PosX", nullptr));
    EXPECT_FALSE(e->GetValue("NoSuchName", &v, 0));
    EXPECT_FALSE(e->GetValue("PosX", nullptr, 0));
    EXPECT_EQ(host.NotifyCount(), 8);
    EXPECT_FALSE(e->SetData("Anything", &v));
}

TEST_F(EmitterTest, KindTableAddsItsOwnValues) {
    CTestEmitter* e = NewEmitter();
    // The kind's defaults went through its SetValue after the base's sixteen.
    EXPECT_EQ(host.NotifyCount(), 16 + 3);
    EXPECT_EQ(GetF(e, "Speed"), 50.0f);
    EXPECT_FLOAT_EQ(e->m_SpeedPerFrame, 2.0f);  // 50 / 1000 x 40
    // The value is truncated first and then raised to at least 1: 2.9 gives 2, while 0.4 becomes 0
    // and then 1.
    for (auto [in, stored] : {std::pair<float, int>{2.9f, 2}, {0.4f, 1}, {0.0f, 1}, {-3.0f, 1}}) {
        SetF(e, "Segment", in);
        EXPECT_EQ(e->m_Segment, stored) << in;
    }
    EXPECT_EQ(GetF(e, "Segment"), 1.0f);
    // The client interface reaches the same values and notifies once.
    IEmitterClient* client = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
    ASSERT_NE(client, nullptr);
    host.ResetNotifyCount();
    float x = 0.25f;
    EXPECT_TRUE(client->SetValue("PosX", &x));
    EXPECT_EQ(e->m_PosX, 0.25f);
    EXPECT_EQ(host.NotifyCount(), 1);
}

TEST_F(EmitterTest, GetInterfaceAnswersThePrimaryAndClientTables) {
    CTestEmitter* e = NewEmitter();
    // GetInterface returns void*, so the result may only be cast to the interface that was asked
    // for: the emitter's bases can lie at different addresses.
    void* client = e->GetInterface("IEmitterClient");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(static_cast<IEmitterClient*>(client)->GetInterface("IEmitter"), static_cast<IEmitter2*>(e));
    EXPECT_EQ(e->GetInterface("IEmitter"), static_cast<IEmitter2*>(e));
    EXPECT_EQ(e->GetInterface("IParticleFactory"), nullptr);
    EXPECT_EQ(e->GetInterface(nullptr), nullptr);
    EXPECT_EQ(static_cast<IEmitterClient*>(client)->GetInterface(nullptr), nullptr);
}

TEST_F(EmitterTest, NamesConvertAndLongNamesTruncateAndTerminate) {
    CTestEmitter* e = NewEmitter(u"Fl\u00e4che");
    // The literal is split because a hex escape takes every hex digit that follows, and the c of
    // che is one.
    EXPECT_STREQ(e->GetName(), "Fl\xc3\xa4" "che");
    EXPECT_STREQ(e->GetTypeName(), "TestEmitter");
    EXPECT_EQ(WString(e->GetTypeNameW()), u"TestEmitter");
    e->SetName("Renamed");
    EXPECT_EQ(WString(e->GetNameW()), u"Renamed");
    e->SetNameW(u"Wide");
    EXPECT_STREQ(e->GetName(), "Wide");

    std::string longName(400, 'n');
    e->SetName(longName.c_str());
    // Names are cut to 259 characters, the terminator coming after them, whichever width they were
    // set in.
    EXPECT_EQ(WideLength(e->GetNameW()), 259u);
    EXPECT_EQ(std::strlen(e->GetName()), 259u);
    WString longWide(400, u'w');
    e->SetNameW(longWide.c_str());
    EXPECT_EQ(std::strlen(e->GetName()), 259u);
    e->SetName(nullptr);
    EXPECT_STREQ(e->GetName(), "");
}

TEST_F(EmitterTest, ActiveWindowDecidesWhetherFactoriesUpdate) {
    struct Case {
        int mode;  // 0 time window, 1 progress window
        int total;
        float a, b;  // BeginTime/Duration or BeginProgress/EndProgress
        int time;
        bool active;
    };
    // Both ends of a window are inclusive: begin 1000 with duration 500 covers 1000 to 1500, and
    // 1501 is out. Duration 0 leaves the window open, so 900000 is still in. Progress is time over
    // total, so 2000 of 10000 ms is the first moment of a window from 0.2. A total of 0, or an end
    // not above the begin, makes the window always active.
    const Case cases[] = {
        {0, 10000, 1000, 0, 999, false},    {0, 10000, 1000, 0, 1000, true},
        {0, 10000, 1000, 0, 900000, true},  {0, 10000, 1000, 500, 1500, true},
        {0, 10000, 1000, 500, 1501, false}, {1, 10000, 0.2f, 0.6f, 1999, false},
        {1, 10000, 0.2f, 0.6f, 2000, true}, {1, 10000, 0.2f, 0.6f, 6000, true},
        {1, 10000, 0.2f, 0.6f, 6001, false}, {1, 0, 0.2f, 0.6f, 9000, true},
        {1, 10000, 0.6f, 0.6f, 9000, true}, {1, 10000, 0.7f, 0.6f, 100, true},
    };
    for (const Case& c : cases) {
        CTestEmitter* e = NewEmitter();
        CTestFactory* f = NewAttached(e);
        SetF(e, c.mode == 0 ? "BeginTime" : "BeginProgress", c.a);
        SetF(e, c.mode == 0 ? "Duration" : "EndProgress", c.b);
        ASSERT_EQ(e->m_RenderStyleMode, c.mode);
        float interval = 40;  // one particle every frame
        f->SetValue("EmitInterval", &interval);
        float max = 1000;
        f->SetValue("ParticleMaxCount", &max);
        host.SetTotalDurationMs(c.total);
        e->Update(c.time);
        // With these settings an update creates particles exactly when the emitter passes it on,
        // so created shows whether the window was open.
        EXPECT_EQ(f->created > 0, c.active) << c.mode << " " << c.a << " " << c.b << " t=" << c.time;
        host.ReleaseAll();
    }
    // Any other mode is always active.
    CTestEmitter* e = NewEmitter();
    CTestFactory* f = NewAttached(e);
    float interval = 40, max = 10;
    f->SetValue("EmitInterval", &interval);
    f->SetValue("ParticleMaxCount", &max);
    // Time 0 lies before this begin, so mode 0 would block the update that mode 2 lets through.
    e->m_BeginTime = 5000;
    SetI(e, "RenderStyleMode", 2);
    e->Update(0);
    EXPECT_EQ(f->created, 1);
}

TEST_F(EmitterTest, OutputSizeAndPreloadFollowTheTimeWindowInEveryMode) {
    // Records the calls that reach a factory instead of acting on them.
    struct SizeFactory : CTestFactory {
        using CTestFactory::CTestFactory;
        void SetOutputSize(int, u32 w, u32) override { sizes.push_back(int(w)); }
        void StartFramePreload(int t) override { preloads.push_back(t); }
        std::vector<int> sizes, preloads;
    };
    CTestEmitter* e = NewEmitter();
    auto* f = new SizeFactory("Sized", &host);
    host.OwnFactory(f);
    e->AttachParticleFactory(f);
    SetF(e, "BeginProgress", 0.5f);  // mode 1, outside the progress window at t = 100
    e->SetOutputSize(100, 720, 480);
    e->StartFramePreload(100);
    EXPECT_EQ(f->sizes.size(), 1u);
    EXPECT_EQ(f->preloads.size(), 1u);
    // Written to the members directly, since SetF would switch the mode to 0 and the test needs
    // mode 1 kept.
    e->m_BeginTime = 1000;
    e->m_Duration = 500;
    e->SetOutputSize(999, 1, 1);
    e->SetOutputSize(1500, 2, 2);
    e->SetOutputSize(1501, 3, 3);
    e->StartFramePreload(1000);
    // Of the calls at 999, 1500 and 1501 just 1500 lies in the window from 1000 to 1500, so only
    // width 2 joins the 720.
    EXPECT_EQ(f->sizes, (std::vector<int>{720, 2}));
    EXPECT_EQ(f->preloads, (std::vector<int>{100, 1000}));
}

TEST_F(EmitterTest, FadeFactor) {
    struct Case {
        float fadeIn, fadeOut;
        float begin, end;
        int total, now;
        float expected;
    };
    // Explicit ramps are fractions of the window: fading in ends at 0.2 * 10000 = 2000 ms, so 1000
    // ms gives 0.5. Fading out divides the 500 ms left by 1999, as the ramp length is truncated to
    // whole milliseconds. A window of 0.0004 * 10000 = 4 ms has a ramp of 0.8 ms, which truncates
    // to 0 and must not become a divisor. A NaN begin acts as 0: 100 / 2000 = 0.05.
    const Case cases[] = {
        // Explicit fade over 0..1 of 10 s.
        {0.2f, 0.8f, 0, 1, 10000, 1000, 0.5f},
        {0.2f, 0.8f, 0, 1, 10000, 5000, 1.0f},
        {0.2f, 0.8f, 0, 1, 10000, 9500, 500.0f / 1999.0f},
        {0.2f, 0.8f, 0, 1, 10000, -100, 0.0f},
        {0.2f, 0.8f, 0, 1, 10000, 10500, 0.0f},
        // Automatic fade (FadeInEnd below 0) over a 20 s window: 1000 ms ramps.
        {-1, 2, 0, 1, 20000, 500, 0.5f},
        {-1, 2, 0, 1, 20000, 10000, 1.0f},
        {-1, 2, 0, 1, 20000, 19500, 0.5f},
        {-1, 2, 0, 1, 20000, 20001, 0.0f},
        {-1, 2, 0, 1, 20000, -1, 0.0f},
        {-1, 2, 0.5f, 0.5f, 20000, 3, 1.0f},
        // Total duration 0: no fade.
        {0.2f, 0.8f, 0, 1, 0, 5, 1.0f},
        // Ramps that truncate to 0 ms answer 1 at their start, never NaN.
        {0.2f, 0.8f, 0, 0.0004f, 10000, 0, 1.0f},
        {0.0001f, 0.9999f, 0, 1, 1000, 1000, 1.0f},
        // NaN settings never reach the opacity as NaN.
        {NAN, 0.8f, 0, 1, 10000, 100, 1.0f},
        {0.2f, 0.8f, NAN, 1, 10000, 100, 0.05f},
    };
    CTestEmitter* e = NewEmitter();
    for (const Case& c : cases) {
        e->m_FadeInEnd = c.fadeIn;
        e->m_FadeOutStart = c.fadeOut;
        e->m_BeginProgress = c.begin;
        e->m_EndProgress = c.end;
        // Direct writes to the members do not switch the mode, so it is set here.
        e->m_RenderStyleMode = 1;
        host.SetTotalDurationMs(c.total);
        host.SetCurrentTime(c.now);
        float f = e->GetFadeFactor();
        EXPECT_FALSE(std::isnan(f));
        EXPECT_FLOAT_EQ(f, c.expected) << c.fadeIn << " " << c.begin << " " << c.end << " now=" << c.now;
    }
    // At the same 100 ms the last case gave 0.05 in mode 1; the time window has no fade.
    e->m_RenderStyleMode = 0;
    host.SetCurrentTime(100);
    EXPECT_EQ(e->GetFadeFactor(), 1.0f);
}

TEST_F(EmitterTest, ProgressAndFadeGetters) {
    CTestEmitter* e = NewEmitter();
    SetF(e, "BeginProgress", 1.5f);
    SetF(e, "EndProgress", -0.5f);
    // A begin of 1.5 is not clamped to 1: next to an end of -0.5, which reads as 0, it reads as 0
    // too.
    EXPECT_EQ(e->GetBeginProgress(), 0.0f);
    EXPECT_EQ(e->GetEndProgress(), 0.0f);
    SetF(e, "BeginProgress", 0.3f);
    SetF(e, "EndProgress", 1.0f);
    EXPECT_EQ(e->GetBeginProgress(), 0.3f);
    EXPECT_EQ(e->GetEndProgress(), 1.0f);
    EXPECT_EQ(e->GetFadeInEnd(), 0.2f);
    EXPECT_EQ(e->GetFadeOutStart(), 0.8f);
    // The float is truncated and compared with 1, so 1.7 enables depth and 2.0 does not.
    SetF(e, "EnableDepth", 1.7f);
    EXPECT_TRUE(e->IsDepthEnabled());
    SetF(e, "EnableDepth", 2.0f);
    EXPECT_FALSE(e->IsDepthEnabled());
    SetI(e, "Visible", 0);
    EXPECT_EQ(e->IsVisible(), 0);
}

TEST_F(EmitterTest, FactoryList) {
    CTestEmitter* e = NewEmitter();
    CTestFactory* a = NewFactory("Same");
    CTestFactory* b = NewFactory("Same");
    CTestFactory* c = NewFactory("Other");
    e->AttachParticleFactory(a);
    e->AttachParticleFactory(b);
    // The same factory may be attached twice and takes two entries, while null is ignored, which
    // makes three.
    e->AttachParticleFactory(a);
    e->AttachParticleFactory(nullptr);
    EXPECT_EQ(e->GetParticleFactoryCount(), 3);
    IEmitter2* emitterOfA = nullptr;
    a->GetEmitter(&emitterOfA);
    EXPECT_EQ(emitterOfA, static_cast<IEmitter2*>(e));

    // A junk address that must be overwritten; the lookups report a miss by writing null, not by
    // leaving the variable alone.
    IParticleFactory2* found = reinterpret_cast<IParticleFactory2*>(1);
    e->FindParticleFactory("Same", &found);
    // Two factories share the name, and the one attached first is found.
    EXPECT_EQ(found, a);
    e->FindParticleFactory("None", &found);
    EXPECT_EQ(found, nullptr);
    IParticleFactoryClient* client = nullptr;
    e->FindParticleFactoryClient("Same", &client);
    EXPECT_EQ(client, a->GetInterface("IParticleFactoryClient"));

    e->GetParticleFactory(1, &found);
    EXPECT_EQ(found, b);
    e->GetParticleFactory(3, &found);
    EXPECT_EQ(found, nullptr);
    e->GetParticleFactory(-1, &found);
    EXPECT_EQ(found, nullptr);
    e->GetParticleFactoryClient(2, &client);
    EXPECT_EQ(client, a->GetInterface("IParticleFactoryClient"));

    // Detaching removes the first entry only and leaves the factory's link.
    e->DetachParticleFactory(a);
    ASSERT_EQ(e->GetParticleFactoryCount(), 2);
    e->GetParticleFactory(0, &found);
    EXPECT_EQ(found, b);
    e->GetParticleFactory(1, &found);
    EXPECT_EQ(found, a);
    a->GetEmitter(&emitterOfA);
    EXPECT_EQ(emitterOfA, static_cast<IEmitter2*>(e));
    e->DetachParticleFactory(c);
    EXPECT_EQ(e->GetParticleFactoryCount(), 2);

    // Through the client interfaces.
    auto* cc = static_cast<IParticleFactoryClient*>(c->GetInterface("IParticleFactoryClient"));
    e->AttachParticleFactoryClient(cc);
    EXPECT_EQ(e->GetParticleFactoryCount(), 3);
    e->DetachParticleFactoryClient(cc);
    e->AttachParticleFactoryClient(nullptr);
    EXPECT_EQ(e->GetParticleFactoryCount(), 2);
}

TEST_F(EmitterTest, CloneCopiesValuesAndAttachesHostMadeCopies) {
    CTestEmitter* e = NewEmitter();
    e->makeDialog = true;
    CTestFactory* f = NewAttached(e, "F1");
    SetF(e, "PosX", 0.125f);
    float key[6] = {0.1f, 0.2f, 0, 0, 0, 0};
    e->AddKey("LK-Position", 0.5f, key);
    // Opened before cloning, so that the copy can be seen to start without the original's dialog.
    e->ShowPropertyDialog(1, 2, nullptr);
    EXPECT_EQ(e->dialogsMade, 1);

    auto* copy = static_cast<CTestEmitter*>(e->Clone());
    host.OwnEmitter(copy);
    EXPECT_EQ(copy->m_PosX, 0.125f);
    EXPECT_EQ(copy->GetKeyCount("LK-Position"), 1);
    // The copied track must name the copy as its owner, not the emitter its keys came from.
    EXPECT_EQ(copy->m_PositionTrack.GetOwnerEmitter(), static_cast<IEmitter2*>(copy));
    ASSERT_EQ(copy->GetParticleFactoryCount(), 1);
    IParticleFactory2* copied = nullptr;
    copy->GetParticleFactory(0, &copied);
    EXPECT_NE(copied, f);
    EXPECT_STREQ(copied->GetName(), "F1");
    IEmitter2* link = nullptr;
    copied->GetEmitter(&link);
    EXPECT_EQ(link, static_cast<IEmitter2*>(copy));
    // The copy makes a dialog of its own.
    copy->ShowPropertyDialog(0, 0, nullptr);
    EXPECT_EQ(copy->dialogsMade, 1);
    copy->CloneParticleFactories(nullptr);
    // A null source leaves the list alone instead of clearing it.
    EXPECT_EQ(copy->GetParticleFactoryCount(), 1);
}

TEST_F(EmitterTest, ShowPropertyDialog) {
    MessageCapture messages;
    CTestEmitter* e = NewEmitter(u"Sky");
    IEmitterClient* client = e;
    // Answers 1 even without a dialog; the user gets a message in its place.
    EXPECT_EQ(client->ShowPropertyDialog(10, 20, nullptr), 1);
    EXPECT_EQ(messages.Text(), "No property setting dialog for this particle.");

    e->makeDialog = true;
    EXPECT_EQ(client->ShowPropertyDialog(10, 20, nullptr), 1);
    EXPECT_EQ(e->dialogsMade, 1);
    EXPECT_EQ(client->ShowPropertyDialog(50, 60, nullptr), 1);
    EXPECT_EQ(e->dialogsMade, 1);  // made once only
    // Unchanged text shows that no further message came once a dialog existed.
    EXPECT_EQ(messages.Text(), "No property setting dialog for this particle.");
}

TEST_F(EmitterTest, DialogIsPlacedOnceAndTitledEachTime) {
    struct DialogEmitter : CTestEmitter {
        using CTestEmitter::CTestEmitter;
        CDialog* CreatePropertyDialog(CWnd*) override {
            dialog = new CDialog();
            dialog->MoveWindow(0, 0, 200, 100);
            return dialog;
        }
        CDialog* dialog = nullptr;
    };
    auto* e = new DialogEmitter(u"Sky", &host);
    host.OwnEmitter(e);
    e->ShowPropertyDialog(10, 20, nullptr);
    ASSERT_NE(e->dialog, nullptr);
    ZorRect r;
    e->dialog->GetWindowRect(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 100);
    EXPECT_STREQ(e->dialog->GetTitle(), "/Sky Setting");
    EXPECT_TRUE(e->dialog->IsShown());
    // The title is rebuilt at each call from the current name, but the position arguments count
    // only when the dialog is first made, so 70, 80 is ignored.
    e->SetName("Ground");
    e->ShowPropertyDialog(70, 80, nullptr);
    e->dialog->GetWindowRect(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_STREQ(e->dialog->GetTitle(), "/Ground Setting");
}

TEST_F(EmitterTest, KeyOperationsOverTheKindsTrackTable) {
    CTestEmitter* e = NewEmitter();
    IEmitterClient* client = e;
    host.ResetNotifyCount();
    float z1 = 1.0f, z2 = 3.0f;
    EXPECT_TRUE(client->AddKey("LK-PositionZ", 0.0f, &z1));
    EXPECT_TRUE(client->AddKey("LK-PositionZ", 1.0f, &z2));
    EXPECT_TRUE(client->AddKey("LK-PositionZ", 1.0f, &z1));  // kept the first value, still notifies
    EXPECT_EQ(host.NotifyCount(), 3);
    EXPECT_EQ(client->GetKeyCount("LK-PositionZ"), 2);
    float v = 0, t = 0;
    EXPECT_TRUE(client->GetKeyAtTime("LK-PositionZ", 1.0f, &v));
    EXPECT_EQ(v, 3.0f);
    EXPECT_FALSE(client->GetKeyAtTime("LK-PositionZ", 0.5f, &v));
    EXPECT_TRUE(client->GetKeyByIndex("LK-PositionZ", 1, &t, &v));
    EXPECT_EQ(t, 1.0f);
    EXPECT_FALSE(client->GetKeyByIndex("LK-PositionZ", 2, &t, &v));
    EXPECT_FALSE(client->GetKeyByIndex("LK-PositionZ", -1, &t, &v));
    // Halfway between 1 at time 0 and 3 at time 1.
    EXPECT_TRUE(client->EvaluatePositionZ(0.5f, &v));
    EXPECT_EQ(v, 2.0f);
    // Unlike a bare looping track, the emitter does not wrap: a time outside 0 to 1 is refused.
    EXPECT_FALSE(client->EvaluatePositionZ(1.5f, &v));
    EXPECT_FALSE(client->EvaluatePositionZ(-0.1f, &v));

    // A curve key whose two handles equal its point; being the only key, it answers 0.1 and 0.2 at
    // time 1.0 as well.
    float curve[6] = {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f};
    float x = 0, y = 0;
    EXPECT_FALSE(client->EvaluatePosition(0.5f, &x, &y));  // no keys yet
    EXPECT_TRUE(client->AddKey("LK-Position", 0.0f, curve));
    EXPECT_TRUE(client->EvaluatePosition(1.0f, &x, &y));
    EXPECT_EQ(x, 0.1f);
    EXPECT_EQ(y, 0.2f);

    // Unknown names, tracks without key operations, nulls.
    EXPECT_FALSE(client->AddKey("LK-Hidden", 0.0f, &z1));
    EXPECT_EQ(client->GetKeyCount("LK-Hidden"), 0);
    EXPECT_FALSE(client->AddKey("LK-None", 0.0f, &z1));
    EXPECT_FALSE(client->AddKey(nullptr, 0.0f, &z1));
    EXPECT_FALSE(client->AddKey("LK-PositionZ", 0.0f, nullptr));
    EXPECT_EQ(client->GetKeyCount(nullptr), 0);
    EXPECT_FALSE(client->RemoveKeyByIndex("LK-PositionZ", 2));
    EXPECT_FALSE(client->RemoveKeyByIndex("LK-PositionZ", -1));
    host.ResetNotifyCount();
    EXPECT_TRUE(client->RemoveKeyByIndex("LK-PositionZ", 0));
    EXPECT_EQ(client->GetKeyCount("LK-PositionZ"), 1);
    EXPECT_TRUE(client->ClearKeys("LK-PositionZ"));
    EXPECT_EQ(client->GetKeyCount("LK-PositionZ"), 0);
    EXPECT_FALSE(client->RemoveKeyByIndex("LK-PositionZ", 0));
    EXPECT_FALSE(client->ClearKeys("LK-None"));
    // The successful removal and the clear notify; the failed calls do not.
    EXPECT_EQ(host.NotifyCount(), 2);

    // The base, without a track table, answers 0 everywhere.
    CBareEmitter base(u"Base", &host);
    EXPECT_FALSE(base.AddKey("LK-Position", 0.0f, curve));
    EXPECT_FALSE(base.EvaluatePosition(0.5f, &x, &y));
    EXPECT_EQ(base.GetKeyCount("LK-Position"), 0);
}
