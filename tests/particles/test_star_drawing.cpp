// Star drawing through the host: the size measured in frame widths, the
// full-frame modes in one and two views, opacity from the twinkle, the pixel
// formats, the cached sprite left untinted, and the draw record with the
// static-particle rectangle.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "particles/SpriteFixture.h"

namespace {

constexpr u32 kRed = 0xFFFF0000u;

// The factories share the fixture's emitter, so a test sets the emitter's position, depth and fade
// before it calls Emit. Images are added after Star returns, since the factory starts without one.
class StarDrawingTest : public SpriteFixture {
protected:
    // A star factory whose stars are bright from the start and never die.
    IParticleFactory2* Star(float size = 25.0f) {
        IParticleFactory2* f = CreateAttachedFactory(emitter, "Star");
        SetFloat(f, "FadeTime", 0);
        SetFloat(f, "Life", 0);
        SetFloat(f, "Size", size);
        return f;
    }
    // This also affects stars already emitted: tests switch modes between two draws of the same
    // star and expect the second to follow.
    void FullFrame(IParticleFactory2* f, i32 mode) {
        SetInt(f, "FullFrame", 1);
        SetInt(f, "FullFrameStrechMode", mode);
    }
    // Clearing first makes each draw independent of the last. The padding check catches writes
    // past the end of a row, which the pixel counts would miss.
    void Draw(IParticle* p, int mode, u32 background = 0xFF000000u) {
        host.ClearFrame(background);
        p->Render(mode);
        EXPECT_TRUE(host.Frame().PaddingIntact());
    }
    // centre x, centre y, width, height
    std::vector<float> StaticRect(IParticleFactory2* f) {
        // The first four words hold the bits of floats, hence the memcpy of 16 bytes instead of a
        // conversion. The rectangle is the last one recorded, so a draw or a Describe has to come
        // first.
        u32 info[5] = {0};
        EXPECT_EQ(Client(f)->GetStaticParticleInfo(info), 0);
        std::vector<float> v(4);
        std::memcpy(v.data(), info, 16);
        return v;
    }
    // The pixels keep their alpha byte, so comparing two of these vectors is exact in all four
    // channels.
    std::vector<u32> FramePixels() {
        std::vector<u32> v;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) v.push_back(host.Frame().Pixel(x, y));
        return v;
    }
    // The colour within the blends' rounding.
    bool IsColour(u32 x, u32 y, u32 colour) {
        u32 c = Rgb(x, y);
        // Blue, green and red are compared in turn and alpha is left out. A difference of 4
        // passes: for red, 251 is accepted and 250 is not.
        for (int shift = 0; shift < 24; shift += 8) {
            int a = int((c >> shift) & 0xFF), b = int((colour >> shift) & 0xFF);
            if (a - b > 4 || b - a > 4) return false;
        }
        return true;
    }
    bool IsRed(u32 x, u32 y) { return IsColour(x, y, kRed); }
    int CountColour(u32 colour) {
        int n = 0;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) n += IsColour(x, y, colour);
        return n;
    }
    void ExpectRect(IParticleFactory2* f, std::vector<float> expected) {
        std::vector<float> got = StaticRect(f);
        for (size_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(got[k], expected[k]) << k;
    }
    int CountRed() {
        int n = 0;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x) n += IsRed(x, y);
        return n;
    }
    // Rows with at least one red pixel, first and last.
    std::pair<int, int> RedRows() {
        // Both stay -1 when no pixel is red. Rows are scanned from the top, so the first hit fixes
        // the first row and each later hit moves the last one.
        int first = -1, last = -1;
        for (u32 y = 0; y < kFrameHeight; ++y)
            for (u32 x = 0; x < kFrameWidth; ++x)
                if (IsRed(x, y)) {
                    if (first < 0) first = int(y);
                    last = int(y);
                }
        return {first, last};
    }
};

TEST_F(StarDrawingTest, SizeMeasuresTheWidthWhateverTheShape) {
    ServeImage(u"tall.png", 2, 4, kRed);  // twice as tall as wide
    IParticleFactory2* f = Star(25.0f);
    AddImage(f, "tall.png");
    IParticle* p = Emit(f);
    Draw(p, 0);
    // 0.25 x 64 = 16 wide; 64 / 48 x 4 / 2 x 0.25 x 48 = 32 high.
    EXPECT_EQ(CountRed(), 16 * 32);
    // The star sits in the middle of the frame, 0.5 x 64 and 0.5 x 48.
    ExpectRect(f, {32, 24, 16, 32});
}

TEST_F(StarDrawingTest, SizeIsCappedAndDepthCanPushItPastTheCap) {
    ServeImage(u"red.png", 2, 2, kRed);
    IParticleFactory2* f = Star(300.0f);
    AddImage(f, "red.png");
    IParticle* p = Emit(f);
    Draw(p, 0);
    // Size is a percentage of the frame width, so 300 would be 3.0 and is cut to 2.0: 2 x 64 =
    // 128.
    EXPECT_FLOAT_EQ(StaticRect(f)[2], 128.0f);  // 2.0 frame widths
    EXPECT_EQ(CountRed(), int(kFrameWidth * kFrameHeight));
    // With depth on, z = -60 grows it to 3.2: nothing is drawn and the
    // static rectangle stays.
    emitter->depth = true;
    // Depth takes 0.02 x z off the size after the cap, so 2.0 + 0.02 x 60 = 3.2. The emitter is
    // set before Emit so that the new star gets this depth.
    emitter->z = -60.0f;
    IParticle* q = Emit(f);
    Draw(q, 0);
    EXPECT_EQ(CountRed(), 0);
    // Had the skipped draw recorded its size, this would read 3.2 x 64 = 204.8.
    EXPECT_FLOAT_EQ(StaticRect(f)[2], 128.0f);
}

TEST_F(StarDrawingTest, AlignedCenterOffPlacesTheTopLeftCorner) {
    ServeImage(u"red.png", 2, 2, kRed);
    IParticleFactory2* f = Star(25.0f);
    SetInt(f, "AlignedCenter", 0);
    AddImage(f, "red.png");
    // The corner lands at 0.25 x 64 = 16 and 0.25 x 48 = 12. The static rectangle still reports a
    // centre, 8 pixels further each way.
    emitter->x = 0.25f;
    emitter->y = 0.25f;
    IParticle* p = Emit(f);
    Draw(p, 0);
    // 16 x 16 pixels (0.25 wide, 64 / 48 x 0.25 high) from (16, 12).
    ExpectRect(f, {24, 20, 16, 16});
    EXPECT_TRUE(IsRed(16, 12));
    EXPECT_EQ(Rgb(15, 12), 0u);
    EXPECT_EQ(CountRed(), 256);
}

// Each row: render mode, stretch mode, the static rectangle and the rows
// and pixel count drawn red.
struct FullFrameCase {
    int renderMode, stretchMode;
    // The rectangle is not clipped to the frame, so a cropped image can be 96 wide in a frame of
    // 64. In render mode 3 it describes one half view, while the red count covers both.
    std::vector<float> rect;
    int firstRow, lastRow, red;
};

TEST_F(StarDrawingTest, FullFrameModesInOneAndTwoViews) {
    ServeImage(u"wide.png", 8, 4, kRed);  // r = 2, wider than the 64 x 48 frame
    // Letterbox fits the width: 64 / 2 = 32 high, leaving 8 rows above and below, so rows 8 to 39.
    // Crop fits the height: 48 x 2 = 96 wide. A half view is 32 wide, so its letterbox is 16 high,
    // in rows 16 to 31.
    const FullFrameCase cases[] = {
        {0, 1, {32, 24, 64, 32}, 8, 39, 64 * 32},   // letterbox
        {0, 2, {32, 24, 96, 48}, 0, 47, 64 * 48},   // crop
        {3, 1, {16, 24, 32, 16}, 16, 31, 64 * 16},  // letterbox in each half view
        {0, 0, {32, 24, 64, 48}, 0, 47, 64 * 48},   // stretch over the whole frame
        {1, 0, {32, 24, 64, 48}, 0, 47, 64 * 48},
        {3, 0, {16, 24, 32, 48}, 0, 47, 64 * 48},
    };
    for (const FullFrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "render " << c.renderMode << " stretch " << c.stretchMode);
        // Size 10 would give a sprite 6.4 pixels wide; the expected numbers show that full frame
        // ignores it. A new factory for each row keeps settings from carrying over.
        IParticleFactory2* f = Star(10.0f);
        FullFrame(f, c.stretchMode);
        AddImage(f, "wide.png");
        IParticle* p = Emit(f);
        Draw(p, c.renderMode);
        ExpectRect(f, c.rect);
        EXPECT_EQ(RedRows(), std::make_pair(c.firstRow, c.lastRow));
        EXPECT_EQ(CountRed(), c.red);
    }
}

TEST_F(StarDrawingTest, StretchCoversTheFrameWhereverTheStarIs) {
    ServeImage(u"red.png", 2, 2, kRed);
    IParticleFactory2* f = Star(5.0f);
    FullFrame(f, 0);
    AddImage(f, "red.png");
    emitter->x = 0.1f;
    emitter->y = 0.9f;
    IParticle* p = Emit(f);
    Draw(p, 0);
    EXPECT_EQ(CountRed(), int(kFrameWidth * kFrameHeight));
    // The recorded centre still follows the star, 0.1 x 64 = 6.4 and 0.9 x 48 = 43.2, although the
    // drawing does not.
    ExpectRect(f, {6.4f, 43.2f, 64, 48});
}

TEST_F(StarDrawingTest, AnUnknownStretchModeKeepsTheSpritesOwnPlace) {
    ServeImage(u"red.png", 2, 2, kRed);
    IParticleFactory2* f = Star(25.0f);
    AddImage(f, "red.png");
    emitter->x = 0.25f;
    IParticle* p = Emit(f);
    Draw(p, 0);
    std::vector<u32> plain = FramePixels();
    // Mode 5 is none of the three stretch modes, so the star falls back to its own size and
    // position, even with full frame on.
    FullFrame(f, 5);
    Draw(p, 0);
    EXPECT_EQ(FramePixels(), plain);
    EXPECT_EQ(CountRed(), 16 * 16);
}

TEST_F(StarDrawingTest, AlphaIsWrittenInFormatsOneAndThree) {
    ServeImage(u"red.png", 2, 2, kRed);
    for (int fullFrame : {0, 1}) {
        for (int format = 0; format < 4; ++format) {
            SCOPED_TRACE(testing::Message() << "format " << format << " full frame " << fullFrame);
            host.SetPixelFormat(format);
            IParticleFactory2* f = Star(25.0f);
            if (fullFrame) FullFrame(f, 0);
            AddImage(f, "red.png");
            IParticle* p = Emit(f);
            // The background has zero alpha, so an alpha byte found afterwards can only come from
            // the star.
            Draw(p, 0, 0x00000000u);
            u32 alpha = host.Frame().Pixel(32, 24) >> 24;
            EXPECT_EQ(alpha, (format == 1 || format == 3) ? 255u : 0u);
            // This shows the star was drawn, so a zero alpha in formats 0 and 2 means alpha was
            // not written rather than that nothing was.
            EXPECT_NE(host.Frame().Pixel(32, 24) & 0xFFFFFFu, 0u);
        }
    }
    host.SetPixelFormat(0);
}

TEST_F(StarDrawingTest, OpacityFollowsTheTwinkle) {
    ServeImage(u"red.png", 2, 2, kRed);
    // Format 1 writes alpha, which lets the test read the opacity straight from the frame.
    host.SetPixelFormat(1);
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        IParticleFactory2* f = Star(25.0f);
        if (fullFrame) FullFrame(f, 0);
        SetFloat(f, "FadeTime", 400);  // 10 fade frames
        AddImage(f, "red.png");
        for (float fade : {1.0f, 0.5f}) {
            emitter->fade = fade;
            IParticle* p = Emit(f);
            // Ten fade frames count down from 10, so six updates leave 4 and the factor is 1 - 4 /
            // 10 = 0.6.
            for (int k = 0; k < 6; ++k) p->Update();  // fade counter 4: factor 0.6
            EXPECT_NEAR(Describe(p).opacity, 0.6f * fade, 1e-6f);
            Draw(p, 0, 0x00000000u);
            // On a clear background alpha is opacity x 255: 0.6 gives 153 and 0.3 gives 76.5,
            // hence the tolerance of 1.
            EXPECT_NEAR(double(host.Frame().Pixel(32, 24) >> 24), fade == 1.0f ? 153.0 : 76.0, 1.0);
        }
    }
    host.SetPixelFormat(0);
}

TEST_F(StarDrawingTest, TheCachedSpriteIsNeverTinted) {
    ServeImage(u"red.png", 2, 2, kRed);
    IParticleFactory2* f = Star(10.0f);
    FullFrame(f, 0);
    AddImage(f, "red.png");
    SetFloat(f, "Life", 100000);  // the colour track runs over a life
    float blue[4] = {0, 0, 255, 255};  // the same alpha byte: the same cache entry
    ASSERT_TRUE(Client(f)->AddKey("LK-Color", 0.0f, blue));
    IParticle* tinted = Emit(f);
    Draw(tinted, 0);
    EXPECT_EQ(CountRed(), 0);
    // The same star is drawn a second time before its colour is noted, so a tint that built up in
    // the cache would spoil the plain star below.
    Draw(tinted, 0);
    u32 once = Rgb(10, 10);
    EXPECT_NE(once, kRed & 0xFFFFFFu);
    // Clearing the keys affects stars emitted from now on. The tinted star is not updated again,
    // so it keeps the colour it has.
    ASSERT_TRUE(Client(f)->ClearKeys("LK-Color"));
    IParticle* plain = Emit(f);
    Draw(plain, 0);
    EXPECT_EQ(CountRed(), int(kFrameWidth * kFrameHeight));
    Draw(tinted, 0);
    EXPECT_EQ(Rgb(10, 10), once);  // the tinted star is unchanged by the plain one
}

TEST_F(StarDrawingTest, TheModulesRouteShowsTheTwinklesImage) {
    ServeImage(u"red.png", 2, 2, kRed);
    ServeImage(u"green.png", 2, 2, 0xFF00FF00u);
    IParticleFactory2* f = Star(25.0f);
    // Each phase lasts a single update, so three updates take a star through fade-in, bright and
    // fade-out to its next image.
    SetFloat(f, "FadeTime", 40);
    SetFloat(f, "BrightTime", 40);
    AddImage(f, "red.png");
    AddImage(f, "green.png");
    int handle = host.RegisterHandleImage(u"red.png", 2, 2);
    IParticle* p = Emit(f);
    // With two images the list wraps, so the third round shows red again.
    const u32 expected[] = {0xFF0000u, 0x00FF00u, 0xFF0000u};
    for (u32 colour : expected) {
        p->Update();  // bright after one update of fade-in
        Draw(p, 0);
        EXPECT_TRUE(IsColour(32, 24, colour));
        p->Update();
        p->Update();  // fade-out ends: the next image
    }
    // The host's route keeps the handle of the first image.
    EXPECT_EQ(Describe(p).imageHandle, handle);
}

TEST_F(StarDrawingTest, DrawRecordAndStaticRectangle) {
    host.SetFrameSize(720, 480);
    host.SetFrameAspectFactor(1.5f);
    ServeImage(u"wide.png", 100, 50, kRed);
    int handle = host.RegisterHandleImage(u"wide.png", 100, 50);
    IParticleFactory2* f = Star(10.0f);
    SetFloat(f, "Angle", 0.5f);
    AddImage(f, "wide.png");
    IParticle* p = Emit(f);
    DrawRecord r = Describe(p);
    EXPECT_FLOAT_EQ(r.size, 0.1f);
    // The record's rotation field holds the bits of a float, so they are copied rather than
    // converted.
    float angle;
    std::memcpy(&angle, &r.rotation, 4);
    EXPECT_FLOAT_EQ(angle, 0.5f);
    EXPECT_EQ(r.imageHandle, handle);
    EXPECT_EQ(r.alignedCenter, 1u);
    EXPECT_EQ(r.fullFrame, 0u);
    EXPECT_FLOAT_EQ(r.opacity, 1.0f);
    EXPECT_FLOAT_EQ(r.color[0], 1.0f);
    // 72 pixels wide, 1.5 x 0.5 x 0.1 x 480 = 36 high.
    ExpectRect(f, {360, 240, 72, 36});

    // The image is twice as wide as high, so mode 1 gives 720 / 2 = 360 high and mode 2 gives 480
    // x 2 = 960 wide. Describe records these rectangles without a draw.
    struct {
        i32 mode;
        std::vector<float> rect;
    } modes[] = {{0, {360, 240, 720, 480}}, {1, {360, 240, 720, 360}}, {2, {360, 240, 960, 480}}};
    emitter->x = 0.25f;
    IParticle* q = Emit(f);
    for (const auto& m : modes) {
        FullFrame(f, m.mode);
        r = Describe(q);
        EXPECT_EQ(r.fullFrame, 1u);
        EXPECT_EQ(r.stretchMode, u32(m.mode));
        std::vector<float> rect = m.rect;
        // The star is at 0.25 x 720 = 180. The other two modes centre the image in the frame and
        // ignore the star's place.
        if (m.mode == 0) rect[0] = 180;  // stretch keeps the centre
        ExpectRect(f, rect);
    }

    // "LK-Color" keys give the colour; depth shrinks the record's size only.
    SetFloat(f, "Life", 100000);
    // Key colours run from 0 to 255 and the record's from 0 to 1: 102 / 255 = 0.4 and 204 / 255 =
    // 0.8.
    float colour[4] = {51, 102, 153, 204};
    Client(f)->AddKey("LK-Color", 0.0f, colour);
    emitter->depth = true;
    emitter->z = 1.0f;
    SetInt(f, "FullFrame", 0);
    IParticle* s = Emit(f);
    r = Describe(s);
    EXPECT_FLOAT_EQ(r.color[1], 0.4f);
    EXPECT_FLOAT_EQ(r.color[3], 0.8f);
    EXPECT_FLOAT_EQ(r.size, 0.1f - 0.02f);
    // The rectangle keeps the size without depth, 0.1 x 720 = 72, while the record above has 0.08.
    ExpectRect(f, {180, 240, 72, 36});
}

TEST_F(StarDrawingTest, WithoutImagesTheMarkerAndAShortRecord) {
    IParticleFactory2* f = CreateAttachedFactory(emitter, "Star");
    SetFloat(f, "FadeTime", 400);
    IParticle* p = Emit(f);
    p->Update();
    Draw(p, 0);
    // With no image to draw, the star shows as a marker of 36 pixels that differ from the
    // background.
    EXPECT_EQ(CountNot(0xFF000000u), 36);
    DrawRecord r = Describe(p);
    EXPECT_EQ(r.imageHandle, -1);
    // One update out of ten fade frames gives 1 / 10. The opacity is filled in without an image,
    // but the rectangle below stays zero.
    EXPECT_FLOAT_EQ(r.opacity, 0.1f);
    ExpectRect(f, {0, 0, 0, 0});
    // Visibility is read at draw time, so it hides a star that was emitted earlier.
    emitter->visible = 0;
    Draw(p, 0);
    EXPECT_EQ(CountNot(0xFF000000u), 0);
}

TEST_F(StarDrawingTest, DynamicImagesInFullFrameShowTheHostsLatestPixels) {
    std::vector<u32> buffer(16, kRed);
    // The leading 2 matches the number in the image name added below. The factory goes on reading
    // this buffer, so it has to stay alive and in place until the last draw.
    DynamicImageData data = {2, 0, buffer.data(), 4, 4, 16};
    IParticleFactory2* f = Star(10.0f);
    FullFrame(f, 0);
    ASSERT_TRUE(AddImage(f, "MOX_DYNAMIC_IMAGE_2"));
    ASSERT_TRUE(f->SetValue("DynamicImage", &data));
    IParticle* p = Emit(f);
    Draw(p, 0);
    EXPECT_EQ(CountRed(), int(kFrameWidth * kFrameHeight));
    // The pixels change in place and DynamicImage is not set again; the next draw must still show
    // green, so a full-frame copy may not be reused blindly.
    std::fill(buffer.begin(), buffer.end(), 0xFF00FF00u);
    Draw(p, 0);
    EXPECT_EQ(CountColour(0xFF00FF00u), int(kFrameWidth * kFrameHeight));
}

// A full-frame star drawn in one pixel format, then in another: the second
// draw shows what a star of a fresh factory shows in that format.
TEST_F(StarDrawingTest, FullFrameCopiesFollowThePixelFormat) {
    TestImage* soft = ServeImage(u"soft.png", 10, 10, 0);
    // Partly transparent pixels of varying colour make the result depend on the blend, which a
    // plain opaque image would hide.
    for (size_t i = 0; i < soft->pixels.size(); ++i) soft->pixels[i] = 0x80000000u | u32(i * 0x030507u);
    for (int second : {2, 0}) {
        SCOPED_TRACE(second);
        host.SetPixelFormat(second);
        IParticleFactory2* fresh = Star(20.0f);
        FullFrame(fresh, 0);
        AddImage(fresh, "soft.png");
        Draw(Emit(fresh), 0, 0xFF102030u);
        const std::vector<u32> expected = FramePixels();
        // With second at 2 or 0, this picks the other of the two formats for the first draw.
        host.SetPixelFormat(2 - second);
        IParticleFactory2* f = Star(20.0f);
        FullFrame(f, 0);
        AddImage(f, "soft.png");
        IParticle* p = Emit(f);
        Draw(p, 0, 0xFF102030u);
        // The format changes between two draws of the same star, so a stretched copy kept from the
        // first draw would show up as a difference.
        host.SetPixelFormat(second);
        Draw(p, 0, 0xFF102030u);
        EXPECT_EQ(FramePixels(), expected);
    }
    host.SetPixelFormat(0);
}

}  // namespace

namespace {

class StarDrawSync : public StarDrawingTest {};

// Stars of one factory draw on four threads, each into a frame of its own,
// while another thread reads the static-particle rectangle and copies the
// factory. Every rectangle read is one that a single draw recorded.
TEST_F(StarDrawSync, ConcurrentDrawsRecordWholeRectangles) {
    ServeImage(u"red.png", 4, 4, kRed);
    IParticleFactory2* f = Star(10.0f);
    AddImage(f, "red.png");
    std::vector<IParticle*> stars;
    for (int k = 0; k < 16; ++k) {
        // The positions run from 0.2 to 0.8 and no two are equal, so a rectangle with x from one
        // star and y from another matches none of the recorded ones.
        emitter->x = emitter->y = 0.2f + 0.04f * float(k);
        stars.push_back(Emit(f));
    }
    std::vector<u32> one(kFrameWidth * kFrameHeight);
    FrameRecord record;
    std::memset(&record, 0, sizeof record);
    record.pixels = one.data();
    record.width = kFrameWidth;
    record.height = kFrameHeight;
    // The pitch is in bytes, four for each pixel, with no padding between rows.
    record.pitch = kFrameWidth * 4;
    record.one = 1;
    std::vector<std::vector<u32>> recorded;
    for (IParticle* star : stars) {
        star->RenderToFrame(&record);
        u32 info[5] = {0};
        ASSERT_EQ(Client(f)->GetStaticParticleInfo(info), 0);
        // The raw words are kept, so the later comparison is bit for bit. This works because the
        // stars are not updated between draws.
        recorded.emplace_back(info, info + 4);
    }
    std::atomic<int> running(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t, record]() mutable {
            // The record was captured by value, so each thread points its own copy at its own
            // pixels. The threads share the stars and their factory, not a frame.
            std::vector<u32> pixels(kFrameWidth * kFrameHeight);
            record.pixels = pixels.data();
            // The threads start at stars 0, 5, 10 and 15 and step through all 16, so different
            // stars record their rectangles at the same time.
            for (int k = 0; k < 400; ++k) stars[(k + 5 * t) % stars.size()]->RenderToFrame(&record);
            --running;
        });
    int torn = 0, reads = 0;
    // The second condition forces at least one successful read even if the threads finish before
    // this loop starts.
    while (running > 0 || reads == 0) {
        u32 info[5] = {0};
        if (Client(f)->GetStaticParticleInfo(info) != 0) continue;
        ++reads;
        torn += std::find(recorded.begin(), recorded.end(), std::vector<u32>(info, info + 4)) == recorded.end();
        // Every fiftieth read also copies the factory while draws are running, and the copy is
        // released at once.
        if (reads % 50 == 0) f->Clone()->Release();
    }
    // The threads use the local stars and counter by reference, so they must end before the test
    // returns.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(torn, 0) << reads << " reads";
}

}  // namespace
