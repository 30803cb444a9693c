// The back-mask emitter through the reference host: settings and string
// answers, the sweep line, the samples, the wipe mask on the worker pool and
// the frame-mask cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BackMaskTestImages.h"
#include "EmitterBackMask.h"
#include "FileList.h"
#include "support/HostFixture.h"
#include "support/KindFixture.h"
#include "ImageMemory.h"

namespace {

const WCHAR kBackPath[] = u"/media/back.png";

// Creates the emitter through the host and keeps both of its interfaces: the emitter for values,
// updates and results, the client for the keys of the path.
class BackMaskTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        emitter = CreateEmitter("BackMask");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers without checking them.
        ASSERT_NE(emitter, nullptr);
        client = static_cast<IEmitterClient*>(emitter->GetInterface("IEmitterClient"));
        ASSERT_NE(client, nullptr);
    }

    // ASSERT_TRUE leaves only this helper: the test is marked as failed but carries on with the
    // old value.
    void SetFloat(const char* name, float v) { ASSERT_TRUE(emitter->SetValue(name, &v)) << name; }
    void SetInt(const char* name, i32 v) { ASSERT_TRUE(emitter->SetValue(name, &v)) << name; }
    float GetFloat(const char* name) {
        // Starts at a value no test expects, so a name that is not answered also fails the
        // caller's comparison.
        float v = -99;
        EXPECT_TRUE(emitter->GetValue(name, &v, 4)) << name;
        return v;
    }
    // A path from (PosX, PosY) to (PosX + ox, PosY + oy) over the timeline.
    void SetPath(float ox, float oy) {
        // Keys hold offsets from (PosX, PosY), not absolute positions, and their times run from 0
        // to 1 over the timeline.
        float start[2] = {0, 0}, end[2] = {ox, oy};
        ASSERT_TRUE(client->AddKey("LK-Position", 0.0f, start));
        ASSERT_TRUE(client->AddKey("LK-Position", 1.0f, end));
    }
    void LoadBackground(TestHolderImage& image) {
        // The host gets the address of the caller's holder and the emitter reads those pixels in
        // place, so the image has to outlive the updates that sample it.
        host.Images().ServeImage(kBackPath, &image.holder);
        ASSERT_TRUE(emitter->SetData("LoadBackImageW", const_cast<WCHAR*>(kBackPath)));
    }
    struct Sample {
        float x, y, z;
    };
    std::vector<Sample> Positions() {
        std::vector<Sample> out;
        for (int i = 0; i < emitter->GetEmitPointCount(); ++i) {
            Sample s;
            emitter->GetEmitPosition(i, &s.x, &s.y, &s.z);
            out.push_back(s);
        }
        return out;
    }
    std::vector<u8> MaskAlphaRow(int row) {
        void* bits = nullptr;
        u32 w = 0, h = 0, pitch = 0;
        emitter->GetMaskImage(&bits, &w, &h, &pitch);
        std::vector<u8> alpha;
        // No mask and a row below the mask both give an empty vector, which is why callers assert
        // the size before they index it.
        if (!bits || row >= static_cast<int>(h)) return alpha;
        const u8* p = static_cast<const u8*>(bits) + static_cast<size_t>(row) * pitch;
        for (u32 i = 0; i < w; ++i) alpha.push_back(p[i * 4 + 3]);
        return alpha;
    }
    std::vector<u8> MaskBytes() {
        void* bits = nullptr;
        u32 w = 0, h = 0, pitch = 0;
        emitter->GetMaskImage(&bits, &w, &h, &pitch);
        if (!bits) return {};
        const u8* p = static_cast<const u8*>(bits);
        // A copy of all rows with their padding, so a later Update that rebuilds the mask cannot
        // change a result the test has kept.
        return std::vector<u8>(p, p + static_cast<size_t>(pitch) * h);
    }

    // The module's object, for the fields that only settings documents and
    // the property dialog write.
    CEmitterBackMask* Fields() { return static_cast<CEmitterBackMask*>(emitter); }

    IEmitter2* emitter = nullptr;
    IEmitterClient* client = nullptr;
};

TEST_F(BackMaskTest, DefaultsAndNamedValues) {
    // Only the base defaults notify: the kind stores its own directly.
    host.ResetNotifyCount();
    // The fixture's own emitter was created before the counter was reset, so a second one is
    // needed to count the notifications of a creation.
    IEmitter2* fresh = CreateEmitter("BackMask", u"Fresh");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(host.NotifyCount(), 16);

    EXPECT_FLOAT_EQ(GetFloat("RectangleWidth"), 0.05f);
    EXPECT_FLOAT_EQ(GetFloat("RectangleHeight"), 1.0f);
    EXPECT_FLOAT_EQ(GetFloat("SequentialRange"), 1.0f);
    i32 v = -1;
    EXPECT_TRUE(emitter->GetValue("MaskHasAlpha", &v, 4));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(emitter->HasOwnParticleCount());
    EXPECT_FALSE(emitter->IsMaskDisplayMode());
    EXPECT_EQ(emitter->GetEmitPointCount(), 0);

    // The settings-only values have no property name.
    for (const char* name : {"MaskLineSegments", "ParticleDisplayMode", "ParticleEnhanceGTime", "XVaris",
                             "ZOffset"}) {
        float f = 1;
        EXPECT_FALSE(emitter->SetValue(name, &f)) << name;
        EXPECT_FALSE(emitter->GetValue(name, &f, 4)) << name;
    }
    host.ResetNotifyCount();
    SetFloat("CurrentPosX", 0.25f);
    // 3 rather than 1 shows that the flag is on for a value other than 1. Each of the two
    // successful SetValue calls notifies once.
    SetInt("DisturbMask", 3);
    EXPECT_EQ(host.NotifyCount(), 2);
    EXPECT_FLOAT_EQ(GetFloat("CurrentPosX"), 0.25f);
    EXPECT_TRUE(emitter->IsDisturbMask());
    EXPECT_FALSE(emitter->SetValue("Unknown", &v));
}

TEST_F(BackMaskTest, StringAnswersKeepToTheCallersSize) {
    ASSERT_TRUE(emitter->SetData("LoadImage", const_cast<char*>("/media/back.png")));
    struct Case {
        const char* name;
        int size;
        BOOL answer;
        const char* narrow;     // expected narrow text, or null
        const char16_t* wide;   // expected wide text, or null
    };
    // Sizes are bytes and include the terminator. Five bytes hold "/med" and its zero; the wide
    // answer needs 10 for the same text. One byte is enough for an empty narrow string but not for
    // a wide terminator, so the wide name refuses sizes below 2.
    const Case cases[] = {
        {"BackMaskFile", 0, 0, nullptr, nullptr},
        {"BackMaskFile", -4, 0, nullptr, nullptr},
        {"BackMaskFile", 1, 1, "", nullptr},
        {"BackMaskFile", 5, 1, "/med", nullptr},
        {"BackMaskFile", 64, 1, "/media/back.png", nullptr},
        {"BackMaskFileW", 0, 0, nullptr, nullptr},
        {"BackMaskFileW", 1, 0, nullptr, nullptr},
        {"BackMaskFileW", -2, 0, nullptr, nullptr},
        {"BackMaskFileW", 2, 1, nullptr, u""},
        {"BackMaskFileW", 10, 1, nullptr, u"/med"},
        {"BackMaskFileW", 128, 1, nullptr, u"/media/back.png"},
    };
    for (const Case& c : cases) {
        // The answer is written into the middle of a guarded buffer.
        u8 buffer[160];
        // Every byte gets a known pattern, so a write before the answer's start or past the
        // caller's size shows up as a changed byte.
        std::memset(buffer, 0xAB, sizeof buffer);
        u8* out = buffer + 8;
        EXPECT_EQ(emitter->GetValue(c.name, out, c.size), c.answer) << c.name << " " << c.size;
        size_t used = c.size > 0 ? static_cast<size_t>(c.size) : 0;
        // Wide text is written in whole 2-byte units, so the last byte of an odd size must stay
        // untouched.
        if (std::strcmp(c.name, "BackMaskFileW") == 0) used &= ~size_t(1);
        // A refused answer may not write at all: with used at 0 the loop below checks all 160
        // bytes.
        if (!c.answer) used = 0;
        for (size_t k = 0; k < sizeof buffer; ++k) {
            if (k < 8 || k >= 8 + used) {
                ASSERT_EQ(buffer[k], 0xAB) << c.name << " " << c.size << " byte " << k;
            }
        }
        if (c.narrow) {
            EXPECT_STREQ(reinterpret_cast<char*>(out), c.narrow);
        }
        if (c.wide) {
            // Compared as WString because EXPECT_STREQ takes char and wchar_t strings, not
            // char16_t.
            EXPECT_EQ(WString(reinterpret_cast<char16_t*>(out)), WString(c.wide));
        }
    }
}

TEST_F(BackMaskTest, LoadingTheSamePathTwiceLoadsOnce) {
    TestHolderImage back(8, 8, 0, 0xFFFFFFFFu);
    host.Images().ServeImage(kBackPath, &back.holder);
    host.ResetNotifyCount();
    ASSERT_TRUE(emitter->SetData("LoadImage", const_cast<char*>("/media/back.png")));
    // The repeated path is accepted and notifies again, hence two notifications, but the image is
    // not fetched a second time.
    ASSERT_TRUE(emitter->SetData("LoadImage", const_cast<char*>("/media/back.png")));
    EXPECT_EQ(host.Images().LoadedCount(), 1);
    EXPECT_EQ(host.NotifyCount(), 2);
    EXPECT_FALSE(emitter->SetData("LoadSomething", const_cast<char*>("x")));
    void* bits = nullptr;
    u32 w = 0, h = 0, pitch = 0, alpha = 9;
    // The return value is 0 although an image is there, so success shows in the out values. alpha
    // starts at 9 to prove that it is written.
    EXPECT_EQ(emitter->GetBackImage(&bits, &w, &h, &pitch, &alpha), 0);
    // The same address as the test's buffer: the background is used where it lies and not copied.
    EXPECT_EQ(bits, back.Bits());
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(pitch, 32u);
    EXPECT_EQ(alpha, 0u);
}

TEST_F(BackMaskTest, PathLineAndSweepLine) {
    struct Case {
        float ox, oy;
        float a, b, c;
        u32 reverse;
    };
    // PosX = PosY = 0.5.
    const Case cases[] = {
        {0.4f, 0.0f, 0.0f, 1.0f, -0.5f, 0},   // horizontal: y = 0.5, sweep line x = CurrentPos.x
        {0.0f, 0.4f, 1.0f, 0.0f, -0.5f, 0},   // vertical: x = ex = 0.5
        {-0.4f, 0.0f, 0.0f, 1.0f, -0.5f, 1},  // towards -x
        {0.0f, -0.4f, 1.0f, 0.0f, -0.5f, 1},  // towards -y
        {0.2f, 0.4f, 2.0f, -1.0f, -0.5f, 0},  // slope 2 through (0.5, 0.5)
    };
    for (const Case& c : cases) {
        // A fresh emitter for each case, so the keys of one path do not mix with those of the
        // next.
        IEmitter2* e = CreateEmitter("BackMask", u"Path");
        auto* cl = static_cast<IEmitterClient*>(e->GetInterface("IEmitterClient"));
        float start[2] = {0, 0}, end[2] = {c.ox, c.oy};
        cl->AddKey("LK-Position", 0.0f, start);
        cl->AddKey("LK-Position", 1.0f, end);
        // 5000 ms is the middle of the timeline, so u is 0.5 and half of the offset has been
        // covered: for the first case x = 0.5 + 0.4 x 0.5 = 0.7.
        e->Update(5000);
        float a, b, cc, u, x, y;
        u32 reverse = 9, mode = 9;
        e->GetSweepLine(&a, &b, &cc, &u, &x, &y, &reverse, &mode);
        EXPECT_NEAR(a, c.a, 1e-5) << c.ox << "," << c.oy;
        EXPECT_NEAR(b, c.b, 1e-6) << c.ox << "," << c.oy;
        EXPECT_NEAR(cc, c.c, 1e-5) << c.ox << "," << c.oy;
        EXPECT_FLOAT_EQ(u, 0.5f);
        EXPECT_NEAR(x, 0.5f + c.ox * 0.5f, 1e-6);
        EXPECT_NEAR(y, 0.5f + c.oy * 0.5f, 1e-6);
        EXPECT_EQ(reverse, c.reverse);
        EXPECT_EQ(mode, 0u);
        float ex = 0, ey = 0;
        // The client answers with the bare offset, 0.2 in the first case, while GetSweepLine above
        // has already added PosX and PosY.
        ASSERT_TRUE(cl->EvaluatePosition(0.5f, &ex, &ey));
        EXPECT_NEAR(ex, c.ox * 0.5f, 1e-6);
        EXPECT_NEAR(ey, c.oy * 0.5f, 1e-6);
    }
    // Without keys the path line runs from (PosX, PosY) to (0, 0).
    emitter->Update(0);
    float a, b, c, u, x, y;
    u32 reverse, mode;
    emitter->GetSweepLine(&a, &b, &c, &u, &x, &y, &reverse, &mode);
    // The line through (0.5, 0.5) and (0, 0) is y = x, written as 1 x - 1 y + 0 = 0. The path goes
    // towards smaller x here, yet without keys reverse stays 0.
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, -1.0f);
    EXPECT_FLOAT_EQ(c, 0.0f);
    EXPECT_EQ(reverse, 0u);
}

// A horizontal path at t = 0: the sweep line is x = 0.5, the band 0.45 .. 0.55
// ("RectangleWidth" 0.1), the grid 40 x 32 pixels in cells 4 wide and 1 high.
class BackMaskSamplesTest : public BackMaskTest {
protected:
    void SetUp() override {
        // Has to come first: SetPath and SetFloat use the pointers that the base SetUp fills in.
        BackMaskTest::SetUp();
        SetPath(0.4f, 0.0f);
        SetFloat("RectangleWidth", 0.1f);
    }
};

TEST_F(BackMaskSamplesTest, OneSamplePerTouchedCellOnTheLine) {
    TestHolderImage back(40, 32, 0, 0xFFFFFFFFu);
    LoadBackground(back);
    // Every try lands one pixel into its cell: column x0 + 1, row y0.
    host.Random().Script({0.25f});
    // In a cell 4 wide and 1 high, 0.25 x 4 = 1 picks the second column and 0.25 x 1 stays in the
    // first row. The cell from column 20 so gives column 21, or u = 21 / 40 = 0.525, inside the
    // band.
    emitter->Update(0);
    // Of the two cells the band touches (columns 16..19 and 20..23) only the
    // second has a pixel near the band's edge line; one sample per row.
    std::vector<Sample> samples = Positions();
    ASSERT_EQ(samples.size(), 32u);
    EXPECT_EQ(emitter->GetParticlesPerFrame(), 32);
    for (size_t j = 0; j < samples.size(); ++j) {
        EXPECT_FLOAT_EQ(samples[j].x, 21.0f / 40.0f) << j;
        EXPECT_FLOAT_EQ(samples[j].y, static_cast<float>(j) / 32.0f) << j;
        EXPECT_FLOAT_EQ(samples[j].z, 0.0f);
    }
    float dx, dy, dz, w = 0;
    // Index 33 wraps to sample 1 of 32. The direction points back along the path, the negated
    // offset (0.4, 0); EXPECT_FLOAT_EQ treats -0 and 0 as equal.
    emitter->GetEmitDirection(33, &dx, &dy, &dz, &w);
    EXPECT_FLOAT_EQ(dx, -0.4f);
    EXPECT_FLOAT_EQ(dy, -0.0f);
    EXPECT_FLOAT_EQ(dz, 1.0f);
    EXPECT_FLOAT_EQ(w, 1.0f);
    // Indices wrap, negative ones too.
    float x, y, z;
    // -1 wraps to the last sample, number 31, rather than to a negative remainder.
    emitter->GetEmitPosition(-1, &x, &y, &z);
    EXPECT_FLOAT_EQ(y, 31.0f / 32.0f);
    float u, v, sz;
    emitter->GetSampleSource(32, &u, &v, &sz);
    EXPECT_FLOAT_EQ(u, 21.0f / 40.0f);
    EXPECT_FLOAT_EQ(v, 0.0f);
    // No order values unless "SequentialRatio" is on.
    u32 order = 7;
    EXPECT_FALSE(emitter->GetSampleOrder(0, &order));
}

TEST_F(BackMaskSamplesTest, BackgroundIsReadWithItsOwnPitch) {
    // Black pixels but for column 21; the row padding is white, so reading
    // the rows with a stride of width x 4 would find other pixels.
    TestHolderImage back(40, 32, 24, 0xFFFFFFFFu);
    // FillRect writes pixels only, so the 24 padding bytes of each row keep the white they were
    // created with. A stride of 160 instead of 184 would drift by 6 pixels per row and run into
    // that white.
    back.FillRect(0, 0, 40, 32, 0xFF000000u);
    back.FillRect(21, 0, 22, 32, 0xFFFFFFFFu);
    LoadBackground(back);
    host.Random().Script({0.25f});
    emitter->Update(0);
    std::vector<Sample> samples = Positions();
    ASSERT_EQ(samples.size(), 32u);
    for (const Sample& s : samples) EXPECT_FLOAT_EQ(s.x, 21.0f / 40.0f);
}

TEST_F(BackMaskSamplesTest, CellsFallBackToTheirFirstPixelNearTheEdge) {
    // Every try lands on column 20, which is black; column 21 is lit.
    TestHolderImage back(40, 32, 0, 0xFF000000u);
    back.FillRect(21, 0, 22, 32, 0xFFFFFFFFu);
    LoadBackground(back);
    host.Random().Script({0.0f});
    // DrawCount keeps running, so the tries are measured as a difference from here.
    const u64 draws = host.Random().DrawCount();
    emitter->Update(0);
    ASSERT_EQ(emitter->GetEmitPointCount(), 32);
    // 32 cells each use up 100 tries of two draws, one for the column and one for the row: 6400
    // draws before the fallback is taken.
    EXPECT_EQ(host.Random().DrawCount(), draws + 32 * 100 * 2);
    float x, y, z, dx, dy, dz;
    emitter->GetEmitPosition(5, &x, &y, &z);
    emitter->GetEmitDirection(5, &dx, &dy, &dz, nullptr);
    EXPECT_FLOAT_EQ(x, 21.0f / 40.0f);
    EXPECT_FLOAT_EQ(y, 5.0f / 32.0f);
    EXPECT_FLOAT_EQ(dx, -0.4f);
    EXPECT_FLOAT_EQ(dz, 0.0f);  // the fallback's direction has no depth
    // Tries that meet a lit pixel outside the line's half band give no
    // fallback: every try now lands on column 23 (u = 0.575), which is lit.
    back.FillRect(23, 0, 24, 32, 0xFFFFFFFFu);
    host.Random().Script({0.75f});
    // No second load is needed, as the emitter reads the test's pixels directly. Column 23 lies
    // 0.575 - 0.5 = 0.075 from the line, more than the half band of 0.05.
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 0);
}

TEST_F(BackMaskSamplesTest, NoImageOrInvisibleBandGivesNoSamples) {
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 0);
    float x = 0, y = 0, z = 9, dx = 0, dy = 9, dz = 9;
    // With no samples there is nothing to wrap an index on, so any index gets the fixed position
    // (-1, -1, 0) and direction (-1, 0, 0). The start values differ from these, which proves that
    // every output is written.
    emitter->GetEmitPosition(3, &x, &y, &z);
    emitter->GetEmitDirection(3, &dx, &dy, &dz, nullptr);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(dx, -1.0f);
    EXPECT_EQ(dy, 0.0f);
    EXPECT_EQ(dz, 0.0f);
    u32 order = 0;
    // Turning the order values on is not enough: with an empty sample list there is still no order
    // to hand out.
    SetInt("SequentialRatio", 1);
    EXPECT_FALSE(emitter->GetSampleOrder(0, &order));

    // Opaque black: without "MaskHasAlpha" visibility is judged by colour, so the full alpha does
    // not count.
    TestHolderImage black(40, 32, 0, 0xFF000000u);
    LoadBackground(black);
    host.Random().Script({0.25f});
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 0);
    // With "MaskHasAlpha" the opaque black pixels are visible.
    SetInt("MaskHasAlpha", 1);
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 32);
}

TEST_F(BackMaskSamplesTest, ExternalImageReplacesTheBackground) {
    TestHolderImage back(40, 32, 0, 0xFFFFFFFFu);
    LoadBackground(back);
    TestPixels external(20, 16, 8, 0u);
    external.FillRect(0, 0, 20, 16, 0x01000000u);  // visible by alpha only
    // The last argument says whether alpha decides visibility. The pixels have alpha 1 and no
    // colour, so they count with 1 and vanish with 0 below. 16 samples, one per row, show that the
    // grid follows this image and not the 32 rows of the background.
    emitter->SetExternalImage(external.Bits(), 20, 16, external.Pitch(), 1);
    host.Random().Script({0.0f});
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 16);
    emitter->SetExternalImage(external.Bits(), 20, 16, external.Pitch(), 0);
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 0);
    // A null image withdraws the external one, and the background, which stayed loaded, is sampled
    // again.
    emitter->SetExternalImage(nullptr, 0, 0, 0, 0);
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 32);
}

// Values that only settings documents carry, set on an object of the test's own.
class BackMaskFieldsTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        emitter = new CEmitterBackMask(u"Direct", &host);
        // The object was made with new rather than by the host, so it is handed over to the host
        // and no test deletes it.
        host.OwnEmitter(emitter);
        client = emitter;
        float start[2] = {0, 0}, end[2] = {0.4f, 0};
        client->AddKey("LK-Position", 0.0f, start);
        client->AddKey("LK-Position", 1.0f, end);
        emitter->m_RectangleWidth = 0.1f;
        // Served before the load command below, so that the path already has an image when the
        // emitter asks for it.
        host.Images().ServeImage(kBackPath, &back.holder);
        emitter->SetData("LoadBackImageW", const_cast<WCHAR*>(kBackPath));
        host.Random().Script({0.25f});
    }
    TestHolderImage back{40, 32, 0, 0xFFFFFFFFu};
    CEmitterBackMask* emitter = nullptr;
    IEmitterClient* client = nullptr;
};

TEST_F(BackMaskFieldsTest, LineSegmentsBelowOneGiveNoSamples) {
    // Mode 0 samples at the current position and mode 2 can look ahead, so the guard against a
    // segment count below one is checked in both.
    for (int mode : {0, 2}) {
        for (i32 segments : {0, -3}) {
            emitter->m_ParticleDisplayMode = mode;
            emitter->m_MaskLineSegments = segments;
            emitter->Update(0);
            EXPECT_EQ(emitter->GetEmitPointCount(), 0) << mode << " " << segments;
        }
    }
}

TEST_F(BackMaskFieldsTest, CellSizesBelowOneCountAsOne) {
    // A negative band width makes the cells less than 0 wide: they count as
    // 1 pixel, and no cell lies inside a band of negative width.
    emitter->m_RectangleWidth = -0.1f;
    emitter->Update(0);
    EXPECT_EQ(emitter->GetEmitPointCount(), 0);
    // A thin band (0.4935 .. 0.5035) over cells that round to 0 x 0 pixels:
    // 1-pixel cells, one sample per row from column 20.
    float x = 0.4985f;
    emitter->SetValue("PosX", &x);
    // 0.01 x 40 is 0.4 of a pixel across and 32 / 1000 of a pixel down, so both sizes would round
    // to 0. Column 20 at u = 0.5 is the only one inside the band; column 19 lies at 0.475.
    emitter->m_RectangleWidth = 0.01f;
    emitter->m_MaskLineSegments = 1000;
    emitter->Update(0);
    ASSERT_EQ(emitter->GetEmitPointCount(), 32);
    for (const BackMaskSample& s : emitter->GetSamples()) EXPECT_FLOAT_EQ(s.u, 0.5f);
}

TEST_F(BackMaskFieldsTest, LookAheadPastTheEndOrWithoutDurationKeepsTheSamples) {
    emitter->m_ParticleDisplayMode = 1;
    emitter->m_ParticleEnhanceGTime = 500;
    emitter->Update(0);
    const int count = emitter->GetEmitPointCount();
    ASSERT_GT(count, 0);
    // Taken by value, because the later updates may rewrite the list that GetSamples hands out.
    const BackMaskSample first = emitter->GetSamples()[0];
    const int prepared = host.PrepareSampleUpdateCount();
    // 9600 + 500 is past the path's end: the samples of t = 0 stay.
    emitter->Update(9600);
    // The host is told about the sample update even though the samples themselves are left as they
    // were.
    EXPECT_EQ(host.PrepareSampleUpdateCount(), prepared + 1);
    EXPECT_EQ(emitter->GetEmitPointCount(), count);
    EXPECT_EQ(emitter->GetSamples()[0].x, first.x);
    // Without a duration there is nothing to look ahead on.
    host.SetTrackDurationMs(0);
    // The effect duration stands in for a track duration of 0, so both have to be 0 to leave the
    // emitter without a timeline.
    host.SetEffectDurationMs(0);
    emitter->Update(9700);
    EXPECT_EQ(emitter->GetEmitPointCount(), count);
    EXPECT_EQ(emitter->GetSamples()[0].x, first.x);
}

TEST_F(BackMaskFieldsTest, LookAheadSamplesAreScatteredAroundTheirPixels) {
    emitter->m_ParticleDisplayMode = 2;
    emitter->m_ParticleEnhanceGTime = 500;
    emitter->m_XVaris = 0.2f;
    emitter->m_XOffset = 0.01f;
    emitter->m_ZOffset = 0.5f;
    // The ahead position at u' = 0.05 is x = 0.52: the band is 0.47 .. 0.57,
    // and every try lands on column 21 (u = 0.525) of its cell.
    emitter->Update(0);
    ASSERT_EQ(emitter->GetEmitPointCount(), 32);
    for (const BackMaskSample& s : emitter->GetSamples()) {
        EXPECT_FLOAT_EQ(s.u, 0.525f);
        // The scripted 0.25 is centred by subtracting 0.5 and scaled by the spread: -0.25 x 0.2 =
        // -0.05, so x = 0.525 - 0.05 + 0.01 = 0.485. YVaris and YOffset are left alone, so y stays
        // on the source row.
        EXPECT_NEAR(s.x, (0.25f - 0.5f) * 0.2f + 0.525f + 0.01f, 1e-6f);
        EXPECT_NEAR(s.y, s.v, 1e-6f);
        EXPECT_FLOAT_EQ(s.z, 0.5f);
        // The direction leads from the scattered position back to the source pixel: 0.525 - 0.485
        // = 0.04 in x, and 0 - 0.5 = -0.5 in depth.
        EXPECT_NEAR(s.dx, s.u - s.x, 1e-6f);
        EXPECT_FLOAT_EQ(s.dz, -0.5f);
        EXPECT_FLOAT_EQ(s.sz, 0.0f);
    }
}

TEST_F(BackMaskFieldsTest, SequentialRatioSpreadsAlongAVerticalPath) {
    // Removes the horizontal path of SetUp; its keys would otherwise stay in the track beside the
    // vertical ones.
    client->ClearKeys("LK-Position");
    float start[2] = {0, 0}, end[2] = {0, 0.4f};
    client->AddKey("LK-Position", 0.0f, start);
    client->AddKey("LK-Position", 1.0f, end);
    emitter->m_ParticleDisplayMode = 2;
    emitter->m_SequentialRatio = 1;
    emitter->m_SequentialRange = 2.0f;
    emitter->m_YOffset = 0.01f;
    emitter->Update(0);
    ASSERT_GT(emitter->GetEmitPointCount(), 0);
    for (int i = 0; i < emitter->GetEmitPointCount(); ++i) {
        const BackMaskSample& s = emitter->GetSamples()[i];
        // Position (PosX, PosY) = (0.5, 0.5); the sweep line is horizontal.
        EXPECT_NEAR(s.x, (s.u - 0.5f) * 2.0f + 0.5f, 1e-6f);
        EXPECT_NEAR(s.y, s.v + 0.01f, 1e-6f);
        u32 bits = 0;
        // The order value is a float delivered as its bit pattern in a u32, so it is copied
        // bytewise; a numeric conversion would give a different number.
        ASSERT_TRUE(emitter->GetSampleOrder(i, &bits));
        float order;
        std::memcpy(&order, &bits, 4);
        // Path line x - 0.5 = 0: order = |x - 0.5 - 0.5|.
        EXPECT_NEAR(order, std::fabs(s.x - 1.0f), 1e-6f);
    }
}

TEST_F(BackMaskFieldsTest, ScaleEnhanceTimeOnlyShortensInMaskMode) {
    emitter->m_ParticleEnhanceGTime = 1000;
    // The display mode is still 0 here, so the factor is ignored even though it would shorten the
    // time.
    emitter->ScaleEnhanceTime(0.5f);
    EXPECT_EQ(emitter->m_ParticleEnhanceGTime, 1000);
    emitter->m_ParticleDisplayMode = 1;
    // In mask mode a factor above 1 is ignored as well; 0.333 below then gives 1000 x 0.333 = 333.
    emitter->ScaleEnhanceTime(1.5f);
    EXPECT_EQ(emitter->m_ParticleEnhanceGTime, 1000);
    emitter->ScaleEnhanceTime(0.333f);
    EXPECT_EQ(emitter->m_ParticleEnhanceGTime, 333);
    EXPECT_TRUE(emitter->IsMaskDisplayMode());
}

// ---------------------------------------------------------------------------
// The wipe mask: a path along +x at t = 0 (sweep line x = 0.5), band 0.45 ..
// 0.55, on a 100 x 6 frame so that column i lies at u = i / 100.

class BackMaskWipeTest : public BackMaskTest {
protected:
    void SetUp() override {
        BackMaskTest::SetUp();
        host.SetFrameSize(100, 6);
        SetPath(0.4f, 0.0f);
        SetFloat("RectangleWidth", 0.1f);
    }
    // With declines set the host gives the emitter no workers and the mask is built on the calling
    // thread; otherwise the given number of workers builds it. The result is a copy, so several
    // builds can be compared.
    std::vector<u8> BuildWith(int workers, bool declines) {
        host.SetWorkerCount(workers, declines);
        emitter->Update(0);
        return MaskBytes();
    }
};

TEST_F(BackMaskWipeTest, RampRisesAcrossTheBandInLineMode) {
    host.SetWorkerCount(0, true);
    emitter->Update(0);
    for (int row = 0; row < 6; ++row) {
        std::vector<u8> alpha = MaskAlphaRow(row);
        ASSERT_EQ(alpha.size(), 100u);
        for (int i = 0; i < 100; ++i) {
            if (i < 45) {
                EXPECT_EQ(alpha[i], 0) << i;
            } else if (i > 55) {
                EXPECT_EQ(alpha[i], 255) << i;
            } else {
                // The band covers 10 columns, so alpha climbs by 255 / 10 = 25.5 per column:
                // column 47 gets about 51 and column 50 about 127. The tolerance leaves room for
                // rounding and for band edges that are not exact in float.
                EXPECT_NEAR(alpha[i], (i - 45) * 25.5, 1.5) << i;
                if (i > 45) {
                    // Checked apart from the tolerance, which alone would let neighbouring columns
                    // fall back by a step or two.
                    EXPECT_GE(alpha[i], alpha[i - 1]) << i;
                }
            }
        }
    }
    // Only alpha is written: the colour keeps the fill of the mask's creation.
    void* bits = nullptr;
    u32 w, h, pitch;
    emitter->GetMaskImage(&bits, &w, &h, &pitch);
    ASSERT_NE(bits, nullptr);
    const u8* p = static_cast<const u8*>(bits);
    // Column 99 lies past the band, where alpha is 255, so a colour byte of 0 there shows that the
    // ramp went into alpha alone.
    EXPECT_EQ(p[99 * 4 + 0], 0);
    EXPECT_EQ(p[99 * 4 + 3], 255);
}

TEST_F(BackMaskWipeTest, MaskModeInvertsTheRamp) {
    // Set before the first Update, because the mode decides which way the ramp is written. Column
    // 47 now gets (55 - 47) x 25.5 = 204 where line mode gave 51.
    Fields()->m_ParticleDisplayMode = 1;
    host.SetWorkerCount(0, true);
    emitter->Update(0);
    std::vector<u8> alpha = MaskAlphaRow(3);
    ASSERT_EQ(alpha.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        if (i < 45) {
            EXPECT_EQ(alpha[i], 255) << i;
        } else if (i > 55) {
            EXPECT_EQ(alpha[i], 0) << i;
        } else {
            EXPECT_NEAR(alpha[i], (55 - i) * 25.5, 1.5) << i;
            if (i > 45) {
                EXPECT_LE(alpha[i], alpha[i - 1]) << i;
            }
        }
    }
}

TEST_F(BackMaskWipeTest, WorkersBuildTheSameMaskAsTheCallersThread) {
    const std::vector<u8> inline_ = BuildWith(0, true);
    ASSERT_EQ(inline_.size(), 100u * 4u * 6u);
    // One worker, several, and with 12 more workers than the mask has rows, so a division of the 6
    // rows must also cope with workers that get none.
    for (int workers : {1, 4, 12}) {
        // A new emitter for each count starts without a mask, so equal bytes cannot be left over
        // from an earlier build.
        IEmitter2* other = CreateEmitter("BackMask", u"Workers");
        auto* cl = static_cast<IEmitterClient*>(other->GetInterface("IEmitterClient"));
        float start[2] = {0, 0}, end[2] = {0.4f, 0};
        cl->AddKey("LK-Position", 0.0f, start);
        cl->AddKey("LK-Position", 1.0f, end);
        float width = 0.1f;
        other->SetValue("RectangleWidth", &width);
        host.SetWorkerCount(workers, false);
        other->Update(0);
        void* bits = nullptr;
        u32 w = 0, h = 0, pitch = 0;
        other->GetMaskImage(&bits, &w, &h, &pitch);
        ASSERT_NE(bits, nullptr) << workers;
        const u8* p = static_cast<const u8*>(bits);
        EXPECT_EQ(std::vector<u8>(p, p + static_cast<size_t>(pitch) * h), inline_) << workers;
    }
}

TEST_F(BackMaskWipeTest, WorkerCountBelowOneBuildsNothing) {
    const std::vector<u8> built = BuildWith(4, false);
    SetFloat("PosX", 0.2f);  // would move the ramp
    // Zero workers without declining is not the same as BuildWith(0, true): nothing falls back to
    // the caller's thread and the old mask stays. Updating again at time 0 is no step back in
    // time, so the mask is not refilled either.
    EXPECT_EQ(BuildWith(0, false), built);
    EXPECT_EQ(BuildWith(-3, false), built);
    // Shows that the changed PosX really gives another mask; without it the two equal results
    // above would prove nothing.
    EXPECT_NE(BuildWith(2, false), built);
}

TEST_F(BackMaskWipeTest, MaskSwitchAndRewind) {
    const std::vector<u8> built = BuildWith(0, true);
    // Switching the mask off stops the building but keeps the existing mask, so the new PosX
    // leaves no trace at 40 ms.
    emitter->SetMaskEnabled(0);
    SetFloat("PosX", 0.2f);
    emitter->Update(40);
    EXPECT_EQ(MaskBytes(), built);
    // Going back in time refills the mask: white in line mode.
    emitter->Update(0);
    // The refill happens even while building is switched off, and it sets colour and alpha alike
    // to 255.
    std::vector<u8> rewound = MaskBytes();
    ASSERT_EQ(rewound.size(), built.size());
    for (u8 b : rewound) ASSERT_EQ(b, 255);
    // A new frame size drops the mask; the next build makes one of that size.
    host.SetFrameSize(10, 2);
    // Building has to be switched on again, as otherwise no mask of the new size would appear. Its
    // pitch is 10 x 4 = 40, without padding.
    emitter->SetMaskEnabled(1);
    emitter->Update(80);
    void* bits = nullptr;
    u32 w = 0, h = 0, pitch = 0;
    emitter->GetMaskImage(&bits, &w, &h, &pitch);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(pitch, 40u);
}

TEST_F(BackMaskWipeTest, BandOfWidthZeroTakesTheRampsEndValue) {
    SetFloat("RectangleWidth", 0.0f);
    Fields()->m_ParticleDisplayMode = 1;
    host.SetWorkerCount(0, true);
    // The band shrinks to the single point 0.5, so there is no width to spread a ramp over. Column
    // 50 takes the value from before the band, and the next column already has the one from behind
    // it.
    emitter->Update(0);
    std::vector<u8> alpha = MaskAlphaRow(0);
    ASSERT_EQ(alpha.size(), 100u);
    // Column 50 lies on the line itself.
    EXPECT_EQ(alpha[49], 255);
    EXPECT_EQ(alpha[50], 255);
    EXPECT_EQ(alpha[51], 0);
}

// ---------------------------------------------------------------------------
// Stamping into the mask.

TEST_F(BackMaskWipeTest, DrawMaskImageClearsASquareOfAWhiteMask) {
    host.SetFrameSize(100, 80);
    host.SetWorkerCount(0, true);
    // Builds the mask while building is still enabled; the rewind below can only refill a mask
    // that exists.
    emitter->Update(0);
    emitter->SetMaskEnabled(0);
    emitter->Update(-1);  // rewind: every byte 255, nothing rebuilt
    emitter->DrawMaskImage(nullptr, 0, 0, 0, 0.5f, 0.5f, 1, 0.1f);
    void* bits = nullptr;
    u32 w, h, pitch;
    emitter->GetMaskImage(&bits, &w, &h, &pitch);
    ASSERT_NE(bits, nullptr);
    const u8* p = static_cast<const u8*>(bits);
    int cleared = 0;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            // The size 0.1 counts in mask widths, so both sides are 10 pixels. The start is half a
            // size before the centre on each axis: (0.5 - 0.05) x 100 = 45 and (0.5 - 0.05) x 80 =
            // 36. On this frame the square therefore covers 4 rows above row 40 and 6 from it
            // downwards.
            const bool inside = x >= 45 && x < 55 && y >= 36 && y < 46;
            if (p[y * pitch + x * 4] == 0) ++cleared;
            ASSERT_EQ(p[y * pitch + x * 4 + 3], inside ? 0 : 255) << x << "," << y;
        }
    // 10 x 10 pixels, counted on the blue byte: a stamp clears colour as well as alpha.
    EXPECT_EQ(cleared, 100);
    // Partly outside: clipped, nothing outside is written.
    emitter->DrawMaskImage(nullptr, 0, 0, 0, 0.98f, 0.98f, 0, 0.1f);
    // Without centring the given point is the top left corner: 0.98 x 100 = 98 and 0.98 x 80 =
    // 78.4, so row 78. Only columns 98 to 99 and rows 78 to 79 remain inside the mask.
    EXPECT_EQ(p[79 * pitch + 99 * 4], 0);
    EXPECT_EQ(p[78 * pitch + 98 * 4], 0);
    EXPECT_EQ(p[79 * pitch + 97 * 4], 255);
    EXPECT_EQ(p[77 * pitch + 98 * 4], 255);
}

TEST_F(BackMaskWipeTest, DrawMaskImageStampsTheInverseAlphaOfAnImage) {
    host.SetFrameSize(100, 80);
    host.SetWorkerCount(0, true);
    emitter->SetMaskEnabled(0);
    emitter->Update(0);  // no mask yet: stamping does nothing
    emitter->DrawMaskImage(nullptr, 0, 0, 0, 0.5f, 0.5f, 1, 0.1f);
    emitter->SetMaskEnabled(1);
    // Stamping does not create a mask, so one is built here first and then turned white by the
    // rewind.
    emitter->Update(40);
    emitter->SetMaskEnabled(0);
    emitter->Update(0);  // rewind: white
    // A 4 x 4 image of alpha 64, stamped 0.1 wide (10 x 10 mask pixels).
    TestPixels stamp(4, 4, 0, 0x40FFFFFFu);
    emitter->DrawMaskImage(stamp.Bits(), 4, 4, 16, 0.2f, 0.3f, 0, 0.1f);
    void* bits = nullptr;
    u32 w, h, pitch;
    emitter->GetMaskImage(&bits, &w, &h, &pitch);
    const u8* p = static_cast<const u8*>(bits);
    // The corner is 0.2 x 100 = 20 and 0.3 x 80 = 24, so the stamp ends at column 29 and row 33.
    // The image's alpha is the same everywhere, so resizing from 4 x 4 to 10 x 10 leaves it at 64
    // and each byte becomes 191.
    EXPECT_EQ(p[24 * pitch + 20 * 4 + 0], 255 - 64);
    EXPECT_EQ(p[24 * pitch + 20 * 4 + 3], 255 - 64);
    EXPECT_EQ(p[33 * pitch + 29 * 4 + 3], 255 - 64);
    EXPECT_EQ(p[34 * pitch + 30 * 4 + 3], 255);
    // The stamp is only read.
    EXPECT_EQ(*stamp.Pixel(0, 0), 0xFF);

    const std::vector<u8> before = MaskBytes();
    // Too small to resize: a 1-pixel source, a 0 size, a short pitch.
    TestPixels dot(1, 1, 0, 0u);
    // These calls aim at (0.6, 0.6), where the mask is still white, so a single written byte would
    // make the final comparison fail.
    emitter->DrawMaskImage(dot.Bits(), 1, 1, 4, 0.6f, 0.6f, 0, 0.1f);
    emitter->DrawMaskImage(stamp.Bits(), 4, 4, 16, 0.6f, 0.6f, 0, 0.0f);
    // A row of 4 pixels takes 16 bytes; a pitch of 8 would make the rows overlap.
    emitter->DrawMaskImage(stamp.Bits(), 4, 4, 8, 0.6f, 0.6f, 0, 0.1f);
    emitter->DrawMaskImage(stamp.Bits(), 4, 0, 16, 0.6f, 0.6f, 0, 0.1f);
    // 0.001 x 100 is a tenth of a pixel, so the plain square without an image has no size to clear
    // either.
    emitter->DrawMaskImage(nullptr, 0, 0, 0, 0.6f, 0.6f, 0, 0.001f);
    EXPECT_EQ(MaskBytes(), before);
}

// ---------------------------------------------------------------------------
// The frame-mask cache.

TEST_F(BackMaskWipeTest, FrameMaskLockCounting) {
    void* bits = nullptr;
    u32 w = 0, h = 0, pitch = 0;
    // Locking copies the current mask, so without one there is nothing to keep, and the failed
    // lock leaves no entry behind.
    EXPECT_FALSE(emitter->LockFrameMask(7));  // no mask yet
    EXPECT_FALSE(emitter->GetFrameMask(7, &bits, &w, &h, &pitch));
    EXPECT_EQ(bits, nullptr);

    host.SetWorkerCount(0, true);
    emitter->Update(0);
    const std::vector<u8> first = MaskBytes();
    EXPECT_TRUE(emitter->LockFrameMask(7));
    // Moves the ramp, so that the current mask and the copy kept for frame 7 have different bytes.
    SetFloat("PosX", 0.2f);
    emitter->Update(40);
    // Needed for the comparison below: if the mask had not changed, a lock that copied it afresh
    // could not be told from one that kept the first copy.
    ASSERT_NE(MaskBytes(), first);
    // A second lock hands out the copy of the first.
    EXPECT_TRUE(emitter->LockFrameMask(7));
    ASSERT_TRUE(emitter->GetFrameMask(7, &bits, &w, &h, &pitch));
    EXPECT_EQ(w, 100u);
    EXPECT_EQ(h, 6u);
    const u8* p = static_cast<const u8*>(bits);
    EXPECT_EQ(std::vector<u8>(p, p + static_cast<size_t>(pitch) * h), first);

    // Frame 7 has been locked twice, so it survives the first unlock and goes with the second.
    // Each successful lock needs its own unlock.
    emitter->UnlockFrameMask(7);
    EXPECT_TRUE(emitter->GetFrameMask(7, &bits, &w, &h, &pitch));
    emitter->UnlockFrameMask(7);
    EXPECT_FALSE(emitter->GetFrameMask(7, &bits, &w, &h, &pitch));
    emitter->UnlockFrameMask(7);  // not cached: nothing happens
    emitter->UnlockFrameMask(8);
    EXPECT_FALSE(emitter->GetFrameMask(8, &bits, &w, &h, &pitch));
}

TEST_F(BackMaskWipeTest, CloneHasItsOwnLockPoolCacheAndBackground) {
    TestHolderImage back(40, 32, 0, 0xFFFFFFFFu);
    LoadBackground(back);
    host.SetWorkerCount(4, false);
    emitter->Update(0);
    // Gives the original an entry for frame 3, the same number that the copy locks and unlocks
    // later.
    ASSERT_TRUE(emitter->LockFrameMask(3));
    const int loaded = host.Images().LoadedCount();

    IEmitter2* copy = emitter->Clone();
    ASSERT_NE(copy, nullptr);
    // Clone returns an object the host does not know yet; it is registered here so that
    // ReleaseEmitter can take it back at the end.
    host.OwnEmitter(copy);
    // Its own background, loaded again; no mask and an empty cache.
    EXPECT_EQ(host.Images().LoadedCount(), loaded + 1);
    void* bits = nullptr;
    u32 w = 0, h = 0, pitch = 0;
    copy->GetMaskImage(&bits, &w, &h, &pitch);
    EXPECT_EQ(bits, nullptr);
    EXPECT_FALSE(copy->GetFrameMask(3, &bits, &w, &h, &pitch));
    // The copy starts without a mask of its own, so it cannot lock a frame until its first Update,
    // although the original can.
    EXPECT_FALSE(copy->LockFrameMask(3));
    // Settings, keys and samples come along.
    EXPECT_EQ(copy->GetEmitPointCount(), emitter->GetEmitPointCount());
    auto* copyClient = static_cast<IEmitterClient*>(copy->GetInterface("IEmitterClient"));
    EXPECT_EQ(copyClient->GetKeyCount("LK-Position"), 2);
    float width = 0;
    copy->GetValue("RectangleWidth", &width, 4);
    EXPECT_FLOAT_EQ(width, 0.1f);

    // Both build on their own pools; the copy's cache is its own.
    copy->Update(0);
    EXPECT_TRUE(copy->LockFrameMask(3));
    copy->UnlockFrameMask(3);
    // Dropping the copy's last use of frame 3 must not touch the original's entry with the same
    // number.
    EXPECT_FALSE(copy->GetFrameMask(3, &bits, &w, &h, &pitch));
    EXPECT_TRUE(emitter->GetFrameMask(3, &bits, &w, &h, &pitch));
    EXPECT_EQ(copy->GetBackImage(&bits, &w, &h, &pitch, nullptr), 0);
    // Both point at the test's pixels because the host serves the same holder for the path; the
    // extra load is what makes the copy's background its own.
    EXPECT_EQ(bits, back.Bits());
    auto* a = static_cast<CEmitterBackMask*>(emitter);
    auto* b = static_cast<CEmitterBackMask*>(copy);
    // Compared by address: equal contents would be no proof that the two emitters keep separate
    // caches and pools.
    EXPECT_NE(&a->GetFrameMaskCache(), &b->GetFrameMaskCache());
    EXPECT_NE(&a->GetWorkerPool(), &b->GetWorkerPool());

    ASSERT_TRUE(host.ReleaseEmitter(copy));
    // Releasing the copy must leave the original's cached mask intact, which a shared cache or
    // mask would not guarantee.
    EXPECT_TRUE(emitter->GetFrameMask(3, &bits, &w, &h, &pitch));
}

// ---------------------------------------------------------------------------
// Settings and file lists, on objects of the test's own.

class BackMaskSettingsTest : public HostFixture {
protected:
    // The tests need the class itself for fields without a property name, so the object is made
    // directly and then handed to the host.
    CEmitterBackMask* NewBackMask(const WCHAR* name = u"BackMask") {
        auto* e = new CEmitterBackMask(name, &host);
        host.OwnEmitter(e);
        return e;
    }
};

TEST_F(BackMaskSettingsTest, SaveWritesTheExtendedElementInOrder) {
    CEmitterBackMask* e = NewBackMask();
    e->SetData("LoadBackImageW", const_cast<WCHAR*>(kBackPath));
    e->m_ParticleEnhanceGTime = 250;
    e->m_YOffset = -0.5f;
    float key[2] = {0.4f, 0.1f};
    e->AddKey("LK-Position", 1.0f, key);
    SettingsDoc doc;
    ASSERT_TRUE(e->SaveSettings(doc.root));
    const std::string text = doc.Text();
    // The element is compared as one string, which fixes the order of the attributes, their
    // spelling and the six decimals of the floats. Attributes not set above show the defaults,
    // such as 32 line segments.
    EXPECT_NE(text.find("<EmitterAttribExt RectangleWidth=\"0.050000\" RectangleHeight=\"1.000000\" "
                        "BackMaskFile=\"/media/back.png\" MaskHasAlpha=\"0\" MaskLineSegments=\"32\" "
                        "ParticleDisplayMode=\"0\" ParticleEnhanceGTime=\"250\" XVaris=\"0.000000\" "
                        "YVaris=\"0.000000\" ZVaris=\"0.000000\" XOffset=\"0.000000\" YOffset=\"-0.500000\" "
                        "ZOffset=\"0.000000\" SequentialRatio=\"0\" DisturbMask=\"0\" RandomDirection=\"0\" "
                        "SequentialRange=\"1.000000\" />"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<LK-Position Pos=\"1.000000\" C1=\"0.400000\" C2=\"0.100000\" />"), std::string::npos)
        << text;

    CEmitterBackMask* loaded = NewBackMask(u"Loaded");
    loaded->LoadSettings(doc.root);
    EXPECT_EQ(loaded->m_ParticleEnhanceGTime, 250);
    EXPECT_EQ(loaded->m_MaskLineSegments, 32);
    // Compared exactly: -0.5 has an exact binary form, so the decimal text brings back the same
    // float.
    EXPECT_EQ(loaded->m_YOffset, -0.5f);
    EXPECT_EQ(loaded->m_BackMaskFile, WString(kBackPath));
    EXPECT_EQ(loaded->GetKeyCount("LK-Position"), 1);
}

TEST_F(BackMaskSettingsTest, LoadWritesTheFieldsWithoutNotifying) {
    TestHolderImage back(8, 8, 0, 0xFFFFFFFFu);
    host.Images().ServeImage(kBackPath, &back.holder);
    CEmitterBackMask* e = NewBackMask();
    // Neither the default of 32 nor 0, so the check below shows that the missing attribute
    // overwrites the field and does not merely leave it alone.
    e->m_MaskLineSegments = 12;
    host.ResetNotifyCount();
    SettingsDoc doc(u"<Effect><EmitterAttribExt BackMaskFile=\"/media/back.png\" ParticleDisplayMode=\"1\" "
                    u"XVaris=\"0.3\" DisturbMask=\"#10\"/></Effect>");
    e->LoadSettings(doc.root);
    // Only the command that applies the path notifies.
    EXPECT_EQ(host.NotifyCount(), 1);
    EXPECT_EQ(host.Images().LoadedCount(), 1);
    EXPECT_NE(e->GetBackgroundImage(), nullptr);
    EXPECT_EQ(e->m_ParticleDisplayMode, 1);
    EXPECT_FLOAT_EQ(e->m_XVaris, 0.3f);
    // The leading # marks a hexadecimal number, so "#10" reads as 16.
    EXPECT_EQ(e->m_DisturbMask, 16);
    // Missing attributes read 0, "SequentialRange" 1.0.
    EXPECT_EQ(e->m_MaskLineSegments, 0);
    EXPECT_EQ(e->m_RectangleHeight, 0.0f);
    EXPECT_EQ(e->m_SequentialRange, 1.0f);
    // ... so this document's emitter gives no samples.
    e->Update(0);
    EXPECT_EQ(e->GetEmitPointCount(), 0);

    // A path of 259 characters is not loaded; the path stays.
    const std::u16string longXml =
        u"<Effect><EmitterAttribExt BackMaskFile=\"" + std::u16string(259, u'b') + u"\"/></Effect>";
    SettingsDoc tooLong(longXml.c_str());
    e->LoadSettings(tooLong.root);
    EXPECT_EQ(e->m_BackMaskFile, WString(kBackPath));
    // The earlier image stays with its path: a refused path does not unload what is already there.
    EXPECT_NE(e->GetBackgroundImage(), nullptr);
}

TEST_F(BackMaskSettingsTest, FileListsPackingAndRelinking) {
    CEmitterBackMask* e = NewBackMask(u"Wipe");
    host.SetMediaFolder(u"/media/");
    u32 count = 0;
    // A null array asks for the count alone, which lets a caller find out how much room the paths
    // need.
    e->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 0u);  // no path, nothing listed
    e->SetData("LoadImage", const_cast<char*>("/gone/back.png"));
    e->GetFileList(nullptr, &count);
    EXPECT_EQ(count, 1u);
    FilePath260 paths[1] = {};
    // paths has room for a single entry, so count goes back to 0 before each call that fills it.
    count = 0;
    e->GetPackFile(paths, &count);
    // The packed name joins the media folder and the bare file name: "/gone/back.png" loses its
    // folder and becomes "/media/back.png".
    EXPECT_EQ(WString(paths[0]), WString(u"/media/back.png"));
    FileReplaceEntry entry = {};
    CopyPath260(entry.oldPath, u"/gone/back.png");
    CopyPath260(entry.newPath, u"/here/back.png");
    // The emitter's path equals oldPath, so it is exchanged for newPath, as the next listing
    // shows.
    e->ReplaceFiles(&entry, 1);
    count = 0;
    e->GetFileList(paths, &count);
    EXPECT_EQ(WString(paths[0]), WString(u"/here/back.png"));
    SettingsDoc doc;
    EXPECT_TRUE(e->SaveImageInfo(doc.root));
    // Unlike the packed name, this one puts the media folder before the whole path, hence the
    // double slash in "/media//here/back.png".
    EXPECT_NE(doc.Text().find("<Image Filename=\"/media//here/back.png\" ParticleID=\"none\" EmitterID=\"Wipe\" />"),
              std::string::npos)
        << doc.Text();
}

// One Update asks the host for the timeline length once: the track duration,
// and the effect duration only when that is 0.
TEST(BackMaskTimeline, UpdateAsksForTheDurationsOnce) {
    // Counts the two duration queries and passes them on, so the emitter still gets the reference
    // host's answers.
    struct CountingHost : ReferenceHost {
        int trackAsks = 0, effectAsks = 0;
        int GetTrackDurationMs() override {
            ++trackAsks;
            return ReferenceHost::GetTrackDurationMs();
        }
        int GetEffectDurationMs() override {
            ++effectAsks;
            return ReferenceHost::GetEffectDurationMs();
        }
    } host;
    // Declared after the host and so destroyed before it, which keeps the host pointer valid for
    // the emitter's whole life.
    CEmitterBackMask e(u"Wipe", &host);
    e.SetMaskEnabled(0);
    for (int track : {4000, 0}) {
        host.SetTrackDurationMs(track);
        // Reset in each round, so that queries from the construction or from the round before do
        // not count.
        host.trackAsks = host.effectAsks = 0;
        e.Update(40);
        EXPECT_EQ(host.trackAsks, 1) << track;
        EXPECT_EQ(host.effectAsks, track == 0 ? 1 : 0) << track;
    }
}

// The cache itself, in this binary's objects (so that the image allocator
// can be made to fail).
TEST(BackMaskFrameMaskCache, CopyThatCannotBeAllocatedIsNotCached) {
    // Allocated before failures are switched on, so that the one failing allocation is the cache's
    // copy and not this source image.
    ZORImageUtility::CImageARGB mask(8, 4);
    ASSERT_NE(mask.GetBuffer(), nullptr);
    CFrameMaskCache cache;
    ZORImageUtility::SetImageAllocationFailures(1);
    EXPECT_FALSE(cache.Lock(5, &mask));
    ZORImageUtility::SetImageAllocationFailures(0);
    // A failed lock must not leave an entry without pixels, which a later Get would hand out as a
    // cached frame.
    EXPECT_EQ(cache.FrameCount(), 0);
    void* bits = nullptr;
    // The size outputs may be null, and bits is still null after a frame that is not found.
    EXPECT_FALSE(cache.Get(5, &bits, nullptr, nullptr, nullptr));
    EXPECT_EQ(bits, nullptr);

    EXPECT_TRUE(cache.Lock(5, &mask));
    // The second lock of the same frame only raises the use count to 2; FrameCount falls to 0
    // after the second unlock.
    EXPECT_TRUE(cache.Lock(5, &mask));
    EXPECT_EQ(cache.UseCount(5), 2);
    cache.Unlock(5);
    EXPECT_EQ(cache.UseCount(5), 1);
    cache.Unlock(5);
    EXPECT_EQ(cache.FrameCount(), 0);
    EXPECT_FALSE(cache.Lock(6, nullptr));
}

}  // namespace
