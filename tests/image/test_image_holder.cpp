// The image holder: format switch and attach rules, both drawing routes, and
// the calls it hands to a host's image processor.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageHolder.h"
#include "support/RecordingImageProcessor.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageAYUV;

namespace {

// Pixel memory with a pitch of its own, for holders to attach to.
struct Pixels {
    // The pitch is in bytes, not pixels. Pixels(4, 3, 8) has a pitch of 4 x 4 + 8 = 24 and holds
    // 72 bytes, the last 8 of each row being padding.
    int width, height, pitch;
    std::vector<u8> bytes;
    // Members are initialised in the order they are declared, so pitch must stay declared before
    // bytes, whose size is computed from it. The fill value also covers the padding.
    Pixels(int w, int h, int extra = 0, u8 fill = 0)
        : width(w), height(h), pitch(w * 4 + extra), bytes(size_t(pitch) * h, fill) {}
    u8* Data() { return bytes.data(); }
    // Rows are found by pitch and nothing is clamped: an x at or past width lands in the padding
    // or in a later row.
    u8* At(int x, int y) { return &bytes[size_t(y) * pitch + size_t(x) * 4]; }
    // Writes only the visible pixels, so padding keeps the constructor's fill. In a format 1
    // holder the same four bytes are read as V, U, Y and alpha.
    void FillPixels(u8 b, u8 g, u8 r, u8 a) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                u8* p = At(x, y);
                p[0] = b, p[1] = g, p[2] = r, p[3] = a;
            }
    }
};

// The holder takes the address and copies nothing, so px must outlive every use of the holder's
// pixels and its vector must not be resized meanwhile. Level 0 keeps a new image's default level.
void AttachTo(CImageHolder& holder, Pixels& px, int level = 0) {
    holder.Attach(px.Data(), px.width, px.height, px.pitch, level);
}

bool AllZero(const u8* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

}  // namespace

TEST(ImageHolder, ConstructedEmptyInFormatZero) {
    RecordingImageProcessor processor;
    CImageHolder plain, withProcessor(&processor);
    EXPECT_EQ(plain.Format, 0);
    EXPECT_EQ(plain.Processor, nullptr);
    EXPECT_EQ(withProcessor.Processor, &processor);
    EXPECT_GT(plain.CounterFrequency, 0);
    EXPECT_EQ(plain.GetBuffer(), nullptr);
    EXPECT_EQ(plain.GetWidth(), 0);
    EXPECT_EQ(plain.GetHeight(), 0);
    // Pins the layout of the holder: adding, resizing or reordering members ahead of these two
    // moves the offsets and fails the test.
    EXPECT_EQ(offsetof(CImageHolder, Processor), 8u);
    EXPECT_EQ(offsetof(CImageHolder, ImageARGB), 24u);
}

TEST(ImageHolder, AttachMakesTheCurrentFormatsImageOnceWithTheLevel) {
    Pixels a(4, 3, 8), b(2, 2);
    CImageHolder holder;
    // The return value is the pitch, here 4 x 4 + 8 = 24. The padding makes it differ from the 16
    // bytes of pixels in a row, so a returned row length would be noticed.
    EXPECT_EQ(holder.Attach(a.Data(), 4, 3, a.pitch, 3), a.pitch);
    ASSERT_NE(holder.ImageARGB, nullptr);
    EXPECT_EQ(holder.ImageARGB->GetSimdLevel(), 3);
    EXPECT_FALSE(holder.ImageARGB->IsOwner());
    EXPECT_EQ(holder.GetBuffer(), a.Data());
    EXPECT_EQ(holder.GetWidth(), 4);
    EXPECT_EQ(holder.GetHeight(), 3);
    // A later attach keeps the image and its level.
    CImageARGB* first = holder.ImageARGB;
    // Only the pixel memory and the size are rebound on the existing image. The level 5 passed
    // here is ignored because the image was already made with level 3.
    holder.Attach(b.Data(), 2, 2, b.pitch, 5);
    EXPECT_EQ(holder.ImageARGB, first);
    EXPECT_EQ(holder.ImageARGB->GetSimdLevel(), 3);
    EXPECT_EQ(holder.GetBuffer(), b.Data());
    // Level 0 leaves a new image at its constructor's level.
    CImageHolder yuv;
    yuv.SetFormat(1);
    yuv.Attach(a.Data(), 4, 3, a.pitch, 0);
    ASSERT_NE(yuv.ImageAYUV, nullptr);
    EXPECT_EQ(yuv.ImageARGB, nullptr);
    EXPECT_EQ(yuv.ImageAYUV->GetSimdLevel(), 1);
    EXPECT_EQ(yuv.GetBuffer(), a.Data());
}

TEST(ImageHolder, AttachInAnotherFormatDoesNothing) {
    Pixels a(4, 4);
    CImageHolder holder;
    holder.SetFormat(2);
    // Format 2 has no image of its own, so neither pointer is filled. The result is 2, the same
    // number as the format, and not the pitch of 16.
    EXPECT_EQ(holder.Attach(a.Data(), 4, 4, a.pitch, 1), 2);
    EXPECT_EQ(holder.ImageARGB, nullptr);
    EXPECT_EQ(holder.ImageAYUV, nullptr);
    EXPECT_EQ(holder.GetBuffer(), nullptr);
    EXPECT_EQ(holder.GetWidth(), 0);
}

TEST(ImageHolder, FormatOneConvertsOnceAndNeverBack) {
    Pixels a(2, 1);
    a.FillPixels(0, 0, 255, 77);  // pure red
    CImageHolder holder;
    AttachTo(holder, a);
    // The conversion happens inside this call, because a B,G,R,A image is attached and no AYUV
    // image exists yet. It writes to separate memory, which is why the buffer address differs
    // afterwards.
    holder.SetFormat(1);
    ASSERT_NE(holder.ImageAYUV, nullptr);
    EXPECT_EQ(holder.Format, 1);
    u8* yuv = holder.GetBuffer();
    ASSERT_NE(yuv, nullptr);
    EXPECT_NE(yuv, a.Data());
    EXPECT_EQ(holder.GetWidth(), 2);
    // V, U, Y of red, and the alpha as it was.
    EXPECT_EQ(yuv[0], 240);
    // The numbers agree with the common 8-bit integer BT.601 form: for red, Y = ((66 x 255 + 128)
    // >> 8) + 16 = 82, U = ((-38 x 255 + 128) >> 8) + 128 = 90 and V = ((112 x 255 + 128) >> 8) +
    // 128 = 240.
    EXPECT_EQ(yuv[1], 90);
    EXPECT_EQ(yuv[2], 82);
    EXPECT_EQ(yuv[3], 77);
    // Changing the B,G,R,A pixels does not reach the AYUV image again.
    a.FillPixels(255, 255, 255, 255);
    // An AYUV image already exists, so the format is set without converting. Y stays at red's 82,
    // where white pixels would have given a far brighter value.
    holder.SetFormat(1);
    EXPECT_EQ(holder.GetBuffer()[2], 82);
    // Format 0 makes the B,G,R,A image current again, unconverted.
    holder.SetFormat(0);
    // GetBuffer follows the current format, so switching back only changes which image is
    // selected. Both images stay alive in the holder.
    EXPECT_EQ(holder.GetBuffer(), a.Data());
    EXPECT_EQ(a.At(0, 0)[0], 255);
    ASSERT_NE(holder.ImageAYUV, nullptr);
    EXPECT_EQ(holder.ImageAYUV->GetBuffer()[2], 82);
}

// Eight threads ask one holder for a format whose image does not exist yet, so they compete to
// make it. Seeing one and the same pointer in all of them shows that a single image was made and
// kept.
TEST(ImageHolderSync, SharedHolderConvertsOnceUnderConcurrentDraws) {
    Pixels a(64, 64);
    a.FillPixels(0, 0, 255, 255);
    CImageHolder shared;
    AttachTo(shared, a);
    std::vector<Pixels> frames(8, Pixels(64, 64));
    // Each thread writes only its own element, and neither vector changes size while the threads
    // run, so these writes need no lock.
    std::vector<CImageAYUV*> seen(frames.size(), nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < frames.size(); ++t) {
        // The index is captured by value because the loop changes t while earlier threads are
        // still running. The rest is captured by reference and stays valid until the joins below.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            shared.SetFormat(1);
            CImageHolder frame;
            // The format is set before attaching, so the frame's memory becomes an AYUV image
            // directly. In the other order its bytes would be converted into separate memory and
            // the draw would not reach frames[t].
            frame.SetFormat(1);
            AttachTo(frame, frames[t]);
            frame.DrawImage(shared, 1, 0.0f, 0.0f, 64.0f, 64.0f, 255);
            seen[t] = shared.ImageAYUV;
        });
    }
    // Releases the waiting threads together, so that their SetFormat calls overlap as much as
    // possible.
    go = true;
    // The joins must come before the checks: they make the threads' writes to seen and frames
    // visible here.
    for (auto& th : threads) th.join();
    for (size_t t = 0; t < frames.size(); ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        // Additive red Y and V over zeros: (c x 255) >> 8.
        EXPECT_EQ(frames[t].At(10, 10)[2], 81);
        // V is (240 x 255) >> 8 = 239 and Y above is (82 x 255) >> 8 = 81. Each falls one short of
        // the source because 255 is divided by 256.
        EXPECT_EQ(frames[t].At(10, 10)[0], 239);
    }
}

TEST(ImageHolder, StretchToWithoutProcessorReplacesBothTargetImages) {
    Pixels a(2, 2), old(3, 3);
    a.FillPixels(10, 20, 30, 255);
    CImageHolder source, target;
    AttachTo(source, a);
    // Attaching once in each format gives the target both images. Format 1 has to come first: with
    // a B,G,R,A image already attached, switching to it would convert instead of leaving room for
    // this attach.
    target.SetFormat(1);
    AttachTo(target, old);
    target.SetFormat(0);
    AttachTo(target, old);
    // Width 0 leaves the target alone.
    source.StretchTo(target, 0, 4, 0);
    EXPECT_EQ(target.GetBuffer(), old.Data());
    ASSERT_NE(target.ImageAYUV, nullptr);
    // The new image owns its memory, and the AYUV image is dropped because it would no longer
    // match the new pixels. The attached memory in old is not written to.
    source.StretchTo(target, 4, 4, 0);
    EXPECT_EQ(target.ImageAYUV, nullptr);
    ASSERT_NE(target.ImageARGB, nullptr);
    EXPECT_TRUE(target.ImageARGB->IsOwner());
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_EQ(target.GetHeight(), 4);
    EXPECT_EQ(target.GetBuffer()[0], 10);
    // Pixel 15 is the last of the 4 x 4 image, so this reads its R at byte 62 and shows that the
    // resize reached the final row.
    EXPECT_EQ(target.GetBuffer()[15 * 4 + 2], 30);
    EXPECT_EQ(target.Format, 0);
}

TEST(ImageHolder, StretchToTakesTheSourcesFormat) {
    Pixels a(4, 4);
    a.FillPixels(0, 0, 255, 255);
    CImageHolder source, target;
    AttachTo(source, a);
    // Converts the attached red before stretching, so the target, still in format 0, has to switch
    // to format 1 to receive it.
    source.SetFormat(1);
    source.StretchTo(target, 2, 2, 2);
    EXPECT_EQ(target.Format, 1);
    EXPECT_EQ(target.ImageARGB, nullptr);
    ASSERT_NE(target.ImageAYUV, nullptr);
    EXPECT_EQ(target.GetBuffer()[2], 82);
}

TEST(ImageHolder, ResizeThatCannotRunLeavesAZeroTarget) {
    // The non-zero fill makes a stray copy visible: one byte of source reaching the target would
    // break the all-zero checks.
    Pixels thin(1, 4, 0, 0xEE), square(4, 4, 0, 0xEE);
    RecordingImageProcessor processor;
    CImageHolder source, square4, withProcessor(&processor), target;
    AttachTo(source, thin);
    AttachTo(square4, square);
    AttachTo(withProcessor, square);
    // The target image is replaced before the resize is attempted, so a resize that cannot run
    // leaves a valid 8 x 8 buffer of zeros and not the old image or a null buffer.
    source.StretchTo(target, 8, 8, 0);     // a 1-pixel-wide source cannot be resized
    ASSERT_NE(target.GetBuffer(), nullptr);
    EXPECT_TRUE(AllZero(target.GetBuffer(), 8 * 8 * 4));
    square4.StretchTo(target, 8, 8, 7);    // no such filter
    EXPECT_TRUE(AllZero(target.GetBuffer(), 8 * 8 * 4));
    square4.StretchTo(target, 8, 8, 1);    // rows only between different widths
    EXPECT_TRUE(AllZero(target.GetBuffer(), 8 * 8 * 4));
    // The processor route also sets up the target first, then finds no stretch for filter 7 and
    // calls nothing.
    withProcessor.StretchTo(target, 8, 8, 7);
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_TRUE(AllZero(target.GetBuffer(), 8 * 8 * 4));
}

// Stretching replaces the target's image, so with source and target the same holder it would
// discard the pixels it is about to read. The call must return before changing anything, on both
// routes.
TEST(ImageHolder, StretchToItselfDoesNothing) {
    Pixels a(4, 4, 0, 9);
    RecordingImageProcessor processor;
    CImageHolder holder, withProcessor(&processor);
    AttachTo(holder, a);
    AttachTo(withProcessor, a);
    holder.StretchTo(holder, 8, 8, 0);
    withProcessor.StretchTo(withProcessor, 8, 8, 0);
    EXPECT_EQ(holder.GetBuffer(), a.Data());
    EXPECT_EQ(withProcessor.GetBuffer(), a.Data());
    EXPECT_TRUE(processor.calls.empty());
}

TEST(ImageHolderProcessor, StretchToCallsTheFiltersStretch) {
    struct Case {
        int filter;
        const char* name;
        u8 marker;
        size_t argCount;
    } cases[] = {{0, "StretchBilinear", RecordingImageProcessor::kBilinearByte, 7},
                 {1, "StretchRows", RecordingImageProcessor::kRowsByte, 6},
                 {2, "StretchArea", RecordingImageProcessor::kAreaByte, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels a(6, 5, 12), keep(2, 2);
        RecordingImageProcessor processor;
        CImageHolder source(&processor), target;
        AttachTo(source, a);
        target.SetFormat(1);
        AttachTo(target, keep);   // the target's other-format image stays
        target.SetFormat(0);
        source.StretchTo(target, 3, 2, c.filter);
        ASSERT_EQ(processor.calls.size(), 1u);
        const auto& call = processor.calls[0];
        EXPECT_EQ(call.name, c.name);
        EXPECT_EQ(call.target, target.GetBuffer());
        EXPECT_EQ(call.source, a.Data());
        // Target width, height and pitch come first (3 x 4 = 12), then the source's 6, 5 and 6 x 4
        // + 12 = 36. StretchRows takes no final argument, so the resize to argCount cuts off the
        // 0.
        std::vector<long long> want = {3, 2, 12, 6, 5, a.pitch, 0};
        want.resize(c.argCount);
        EXPECT_EQ(call.ints, want);
        EXPECT_EQ(target.GetBuffer()[0], c.marker);
        EXPECT_EQ(target.Format, 0);
        ASSERT_NE(target.ImageAYUV, nullptr);
        // Unlike the route without a processor, this one replaces only the image of the source's
        // format and leaves the other attached.
        EXPECT_EQ(target.ImageAYUV->GetBuffer(), keep.Data());
    }
}

TEST(ImageHolderProcessor, StretchToAtTheSameSizeCopiesRows) {
    Pixels a(3, 2, 4);
    for (size_t i = 0; i < a.bytes.size(); ++i) a.bytes[i] = u8(i);
    RecordingImageProcessor processor;
    CImageHolder source(&processor), target;
    AttachTo(source, a);
    source.StretchTo(target, 3, 2, 0);
    EXPECT_TRUE(processor.calls.empty());
    ASSERT_NE(target.GetBuffer(), nullptr);
    EXPECT_EQ(std::memcmp(target.GetBuffer(), a.At(0, 0), 12), 0);
    // Source rows start 16 bytes apart and target rows 12. Target byte 12 must therefore hold 16,
    // the first byte of source row 1; one block copy would put 12 there, taken from the padding.
    EXPECT_EQ(std::memcmp(target.GetBuffer() + 12, a.At(0, 1), 12), 0);
}

TEST(ImageHolderProcessor, ModulateColorInBothFormats) {
    Pixels a(4, 3, 8);
    RecordingImageProcessor processor;
    CImageHolder holder(&processor);
    AttachTo(holder, a);
    holder.ModulateColor(10, 20, 30, 40);
    ASSERT_EQ(processor.Names(), std::vector<std::string>{"ModulateColor"});
    EXPECT_EQ(processor.calls[0].target, a.Data());
    // The fourth argument of ModulateColor is handed on ahead of the first three, so 40 precedes
    // 10, 20 and 30.
    EXPECT_EQ(processor.calls[0].ints, (std::vector<long long>{4, 3, a.pitch, 40, 10, 20, 30}));

    processor.calls.clear();
    Pixels y(4, 3, 8, 0x44);
    CImageHolder yuv(&processor);
    yuv.SetFormat(1);
    AttachTo(yuv, y);
    yuv.ModulateColor(1, 2, 3, 4);
    // The processor modulates B,G,R,A pixels only, so an AYUV holder converts to a temporary,
    // modulates that and converts back into its own memory. The temporary uses the holder's pitch
    // of 24, padding included.
    ASSERT_EQ(processor.Names(),
              (std::vector<std::string>{"AYUVToARGB", "ModulateColor", "ARGBToAYUV"}));
    // Kept for comparing addresses only. The ModulateColor call that used this memory has ended,
    // so it must not be read through.
    u8* temporary = processor.calls[0].target;
    EXPECT_EQ(processor.calls[0].source, y.Data());
    EXPECT_NE(temporary, y.Data());
    EXPECT_EQ(processor.calls[0].ints, (std::vector<long long>{4, 3, y.pitch, y.pitch}));
    EXPECT_EQ(processor.calls[1].target, temporary);
    EXPECT_EQ(processor.calls[1].ints, (std::vector<long long>{4, 3, y.pitch, 4, 1, 2, 3}));
    EXPECT_EQ(processor.calls[2].source, temporary);
    EXPECT_EQ(processor.calls[2].target, y.Data());
    EXPECT_EQ(processor.calls[2].ints, (std::vector<long long>{4, 3, y.pitch, y.pitch}));
}

TEST(ImageHolderProcessor, DrawImageStretchesThenBlitsTheVisiblePart) {
    // A 64 x 64 source into a 32 x 32 rectangle at (-8, 0): stretched to
    // 32 x 32, then its columns 8..31 blitted into columns 0..23.
    struct Case {
        int mode;
        // Modes 1 and 8 share operation 8 and differ in kind, as modes 0 and 7 share operation 0.
        i32 operation, kind;
    } cases[] = {{0, 0, 0}, {1, 8, 0}, {5, 4, 0}, {7, 0, 2}, {8, 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Pixels frame(100, 50, 16), sprite(64, 64, 4);
        RecordingImageProcessor processor;
        CImageHolder dst(&processor), src;
        AttachTo(dst, frame);
        AttachTo(src, sprite);
        dst.DrawImage(src, c.mode, -8.0f, 0.0f, 32.0f, 32.0f, 99);
        ASSERT_EQ(processor.Names(), (std::vector<std::string>{"Stretch", "Blit"}));
        const auto& stretch = processor.calls[0];
        EXPECT_EQ(stretch.source, sprite.Data());
        EXPECT_EQ(stretch.ints, (std::vector<long long>{32, 32, 128, 64, 64, sprite.pitch, 0, 0}));
        const auto& blit = processor.calls[1];
        EXPECT_EQ(blit.first.bits, frame.At(0, 0));
        EXPECT_EQ(blit.first.width, 24);
        EXPECT_EQ(blit.first.height, 32);
        EXPECT_EQ(blit.first.pitch, frame.pitch);
        EXPECT_EQ(blit.first.bytesPerPixel, 4);
        // The 8 columns cut off on the left are skipped inside the stretched copy, 8 x 4 = 32
        // bytes into its first row, leaving 32 - 8 = 24 columns. The pitch stays 128 because the
        // copy itself is not cropped.
        EXPECT_EQ(blit.second.bits, stretch.target + 8 * 4);
        EXPECT_EQ(blit.second.width, 24);
        EXPECT_EQ(blit.second.height, 32);
        EXPECT_EQ(blit.second.pitch, 128);
        EXPECT_EQ(blit.second.bytesPerPixel, 4);
        // The first source byte seen by Blit is the one Stretch wrote, so the blit reads the
        // stretched pixels and not a fresh buffer.
        EXPECT_EQ(blit.sourceFirstByte, RecordingImageProcessor::kStretchByte);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(blit.first.reserved[i < 4 ? i : 0], 0);
            EXPECT_EQ(blit.second.reserved[i < 4 ? i : 0], 0);
        }
        EXPECT_EQ(blit.first.flags, 0);
        EXPECT_EQ(blit.params.operation, c.operation);
        EXPECT_EQ(blit.params.kind, c.kind);
        EXPECT_EQ(blit.params.opacity, 99);
    }
}

TEST(ImageHolderProcessor, DrawImageAtTheSourceSizeBlitsTheSourceItself) {
    Pixels frame(20, 20), sprite(8, 6, 8);
    RecordingImageProcessor processor;
    CImageHolder dst(&processor), src;
    AttachTo(dst, frame);
    AttachTo(src, sprite);
    // 15.5 truncates to column 15, leaving 20 - 15 = 5 columns. Starting at -2 hides two rows, so
    // 6 - 2 = 4 rows are drawn, beginning at row 2 of the sprite and read with the sprite's own
    // pitch.
    dst.DrawImage(src, 0, 15.5f, -2.0f, 8.0f, 6.0f, 255);
    ASSERT_EQ(processor.Names(), std::vector<std::string>{"Blit"});
    const auto& blit = processor.calls[0];
    EXPECT_EQ(blit.first.bits, frame.At(15, 0));
    EXPECT_EQ(blit.first.width, 5);
    EXPECT_EQ(blit.first.height, 4);
    EXPECT_EQ(blit.second.bits, sprite.At(0, 2));
    EXPECT_EQ(blit.second.pitch, sprite.pitch);
}

TEST(ImageHolderProcessor, DrawImageTemporaryStartsZeroWhenStretchWritesNothing) {
    // A processor whose Stretch leaves its target as it finds it: the blit
    // must see zero bytes, never whatever the heap held before.
    struct LazyStretch : RecordingImageProcessor {
        // Starts false so that the test also fails if Blit is never called.
        bool allZero = false;
        // Reports success without writing, so the caller goes on to blit whatever the temporary
        // holds.
        HRESULT Stretch(u8*, int, int, int, const u8*, int, int, int, int, int) override {
            return S_OK;
        }
        HRESULT Blit(const ImageSurface*, const ImageSurface* source, const BlendParams*) override {
            allZero = true;
            // The check has to run inside Blit, while the temporary is certain to exist. It steps
            // by pitch but tests only the visible bytes of each row.
            for (int y = 0; y < source->height; ++y)
                allZero = allZero && AllZero(source->bits + size_t(y) * source->pitch, size_t(source->width) * 4);
            return S_OK;
        }
    };
    Pixels frame(16, 16), sprite(4, 4);
    LazyStretch processor;
    CImageHolder dst(&processor), src;
    AttachTo(dst, frame);
    AttachTo(src, sprite);
    // Leave freed blocks of the temporary's size full of non-zero bytes.
    for (int i = 0; i < 8; ++i) {
        u8* dirty = new u8[8 * 8 * 4];
        std::memset(dirty, 0xEE, 8 * 8 * 4);
        delete[] dirty;
    }
    // Doubling the 4 x 4 sprite forces a stretch through a temporary of 8 x 8 x 4 = 256 bytes, the
    // size of the blocks just freed.
    dst.DrawImage(src, 0, 2.0f, 2.0f, 8.0f, 8.0f, 255);
    EXPECT_TRUE(processor.allZero);
}

TEST(ImageHolderProcessor, DrawImageThatCannotDrawCallsNothing) {
    Pixels frame(20, 20), sprite(8, 8);
    RecordingImageProcessor processor;
    CImageHolder dst(&processor), src, yuv;
    AttachTo(dst, frame);
    AttachTo(src, sprite);
    yuv.SetFormat(1);
    AttachTo(yuv, sprite);
    const float nan = std::nanf("");
    dst.DrawImage(src, 9, 0, 0, 8, 8, 255);          // no such mode
    dst.DrawImage(src, 0, 20, 0, 8, 8, 255);         // right of the frame
    dst.DrawImage(src, 0, -8, 0, 8, 8, 255);         // left of it
    dst.DrawImage(src, 0, 0, 0, 0.5f, 8, 255);       // below one pixel
    dst.DrawImage(src, 0, nan, 0, 8, 8, 255);
    dst.DrawImage(src, 0, 0, 0, INFINITY, 8, 255);
    dst.DrawImage(yuv, 0, 0, 0, 8, 8, 255);          // formats differ
    EXPECT_TRUE(processor.calls.empty());
}

TEST(ImageHolderProcessor, DrawImageRotatedPassesTheModeTable) {
    struct Case {
        int mode;
        i32 operation, kind;
        int alphaFlag;
    } cases[] = {{0, 0, 0, 0}, {1, 8, 0, 0}, {7, 0, 2, 0}, {8, 8, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Pixels frame(30, 20, 8), sprite(6, 4, 4);
        RecordingImageProcessor processor;
        CImageHolder dst(&processor), src;
        AttachTo(dst, frame);
        AttachTo(src, sprite);
        // The six floats are all different, so swapped arguments would show, and all are exact in
        // binary, so they can be compared with ==.
        dst.DrawImageRotated(src, c.mode, 1.5f, 2.5f, 3.5f, 4.5f, 0.75f, 0.25f, 17);
        ASSERT_EQ(processor.Names(), std::vector<std::string>{"BlitRotated"});
        const auto& call = processor.calls[0];
        // The source surface comes first here and the target second, the reverse of Blit.
        EXPECT_EQ(call.first.bits, sprite.Data());
        EXPECT_EQ(call.first.width, 6);
        EXPECT_EQ(call.first.height, 4);
        EXPECT_EQ(call.first.pitch, sprite.pitch);
        EXPECT_EQ(call.second.bits, frame.Data());
        EXPECT_EQ(call.second.width, 30);
        EXPECT_EQ(call.second.pitch, frame.pitch);
        // The angle comes before the vertical scale.
        EXPECT_EQ(call.floats, (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f, 0.25f, 0.75f}));
        // Mode 8 passes kind 0 and raises the separate alpha flag, whereas DrawImage passes kind 2
        // for it.
        EXPECT_EQ(call.params.operation, c.operation);
        EXPECT_EQ(call.params.kind, c.kind);
        EXPECT_EQ(call.params.opacity, 17);
        EXPECT_EQ(call.ints, std::vector<long long>{c.alphaFlag});
    }
}

TEST(ImageHolderProcessor, DrawImageRotatedThatCannotDrawCallsNothing) {
    Pixels frame(30, 20), sprite(6, 4);
    RecordingImageProcessor processor;
    CImageHolder dst(&processor), src, empty;
    AttachTo(dst, frame);
    AttachTo(src, sprite);
    dst.DrawImageRotated(src, 5, 10, 10, 6, 4, 1, 0, 255);   // screen is not offered
    // Mode 8 at opacity 0 would still set alpha to 255 if CImageARGB drew it; the holder returns
    // before any drawing.
    dst.DrawImageRotated(src, 8, 10, 10, 6, 4, 1, 0, 0);     // opacity 0
    dst.DrawImageRotated(src, 0, 10, 10, 0, 4, 1, 0, 255);   // zero width
    dst.DrawImageRotated(src, 0, 10, 10, 6, 4, 0, 0, 255);   // zero vertical scale
    dst.DrawImageRotated(src, 0, 10, 10, 6, 4, 1, NAN, 255);
    dst.DrawImageRotated(empty, 0, 10, 10, 6, 4, 1, 0, 255); // no source image
    EXPECT_TRUE(processor.calls.empty());
}

TEST(ImageHolder, DrawImageOnAyuvUsesTheFormulasOnVUYA) {
    Pixels frame(4, 4), sprite(4, 4);
    frame.FillPixels(100, 100, 100, 255);
    sprite.FillPixels(200, 0, 50, 128);
    CImageHolder dst, src;
    dst.SetFormat(1);
    src.SetFormat(1);
    AttachTo(dst, frame);
    AttachTo(src, sprite);
    dst.DrawImage(src, 0, 0.0f, 0.0f, 4.0f, 4.0f, 255);
    // (s x 128 + d x 128) >> 8 on bytes 0..2; alpha kept.
    EXPECT_EQ(frame.At(2, 2)[0], 150);
    EXPECT_EQ(frame.At(2, 2)[1], 50);
    // Byte 2 is (50 x 128 + 100 x 128) >> 8 = 75. V, U and Y are blended as plain bytes, with no
    // special treatment of the colour offsets.
    EXPECT_EQ(frame.At(2, 2)[2], 75);
    EXPECT_EQ(frame.At(2, 2)[3], 255);
}

TEST(ImageHolder, DrawingBetweenFormatsOrAtOpacityZeroDoesNothing) {
    Pixels frame(8, 8), sprite(8, 8);
    sprite.FillPixels(200, 200, 200, 255);
    CImageHolder dst, src;
    AttachTo(dst, frame);
    src.SetFormat(1);
    AttachTo(src, sprite);
    // Mode 9 paints opaque red between images of one format, so a draw that slipped past the
    // format check could not be missed.
    dst.DrawImage(src, 9, 0, 0, 8, 8, 255);
    dst.DrawImageRotated(src, 8, 4, 4, 8, 8, 1, 0, 255);
    // Gives src a B,G,R,A image over the same sprite, so the formats now match and only the
    // opacity of 0 can stop the next draw.
    src.SetFormat(0);
    AttachTo(src, sprite);
    dst.DrawImageRotated(src, 8, 4, 4, 8, 8, 1, 0, 0);
    EXPECT_TRUE(AllZero(frame.Data(), frame.bytes.size()));
    // Repeats the call with opacity 255 alone changed, proving that the earlier ones were stopped
    // by their arguments. B becomes (200 x 255) >> 8 = 199.
    dst.DrawImageRotated(src, 8, 4, 4, 8, 8, 1, 0, 255);
    EXPECT_EQ(frame.At(3, 3)[3], 255);
    EXPECT_EQ(frame.At(3, 3)[0], 199);
}

TEST(ImageHolder, BlendsNeedTheSameFormatAndBothImages) {
    Pixels frame(4, 4), sprite(4, 4), other(4, 4);
    frame.FillPixels(0, 0, 0, 0);
    sprite.FillPixels(200, 100, 50, 255);
    CImageHolder dst, src, yuv;
    AttachTo(dst, frame);
    AttachTo(src, sprite);
    yuv.SetFormat(1);
    AttachTo(yuv, other);
    dst.BlendNormal(yuv, 255);
    dst.BlendOver(yuv, 255);
    EXPECT_TRUE(AllZero(frame.Data(), frame.bytes.size()));
    dst.BlendOver(src, 255);
    // An opaque source at full opacity replaces the transparent black frame exactly, without the
    // loss of one seen in additive draws.
    EXPECT_EQ(frame.At(1, 1)[0], 200);
    EXPECT_EQ(frame.At(1, 1)[3], 255);
    dst.BlendNormal(src, 0);
    EXPECT_EQ(frame.At(1, 1)[0], 200);
}
