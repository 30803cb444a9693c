// The sprite factories' draw cache: resized copies made once per source,
// size and filter and refused once the image list's generation moves on,
// tinted copies for colours that recur, the byte bound, and draws on several
// threads sharing it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "ImageHolder.h"
#include "sprite/SpriteDrawCache.h"
#include "sprite/SpriteParticle.h"

namespace {

// Checks that sprites from the draw cache match, byte for byte, a plain StretchTo followed by
// TintSpriteByColor. SizedSprite takes a source, its generation, a size, a filter and an optional
// tint, and leaves the sprite in the caller's scratch. Its result tells the caller what remains to
// be done: kTinted needs nothing more, kSized still needs any tint applied, and kNotKept means the
// cache did not take the request. The generation stands for the source's pixels, so a caller that
// changes them must pass a new one.
class SpriteDrawCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        pixels.resize(16 * 16);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | u32(i * 0x010305u);
        // The stride is 16 pixels of 4 bytes, 64 in all. The holder reads the vector's memory in
        // place, so pixels must not be reallocated after this.
        source.Attach(pixels.data(), 16, 16, 64, 0);
    }
    // What the draw would make without the cache.
    std::vector<u8> Expected(int width, int height, int filter, const u8* tint = nullptr) {
        CImageHolder sized;
        source.StretchTo(sized, width, height, filter);
        if (tint) TintSpriteByColor(sized, tint);
        // Reads one unbroken block, which relies on the resized rows lying next to each other with
        // no padding.
        return std::vector<u8>(sized.GetBuffer(), sized.GetBuffer() + width * height * 4);
    }
    static std::vector<u8> Bytes(CSpriteDrawCache::Scratch& scratch) {
        CImageHolder& h = scratch.holder;
        return std::vector<u8>(h.GetBuffer(), h.GetBuffer() + h.GetWidth() * h.GetHeight() * 4);
    }

    std::vector<u32> pixels;
    CImageHolder source;
    CSpriteDrawCache cache;
    CSpriteDrawCache::Scratch scratch;
};

TEST_F(SpriteDrawCacheTest, OneCopyPerSourceSizeAndFilter) {
    struct Ask {
        int width, height, filter;
        size_t entries;
    };
    // The last number is the entry count expected after the ask. Repeating 8 x 8 keeps it at 1, a
    // new height or filter adds one each, and the final 8 x 6 finds its earlier copy, so the count
    // stays at 4.
    const Ask asks[] = {{8, 8, 0, 1}, {8, 8, 0, 1}, {8, 6, 0, 2}, {8, 8, 2, 3}, {30, 20, 0, 4}, {8, 6, 0, 4}};
    for (const Ask& a : asks) {
        ASSERT_EQ(cache.SizedSprite(source, 7, a.width, a.height, a.filter, nullptr, 5, scratch),
                  CSpriteDrawCache::kSized);
        EXPECT_EQ(Bytes(scratch), Expected(a.width, a.height, a.filter)) << a.width << "x" << a.height;
        EXPECT_EQ(scratch.holder.GetSimdLevel(), 5);
        EXPECT_EQ(cache.EntryCount(), a.entries);
    }
    // The four copies hold 8 x 8, 8 x 6, 8 x 8 and 30 x 20 pixels: 776 in all, or 3104 bytes.
    EXPECT_EQ(cache.CachedBytes(), size_t(4) * (64 + 48 + 64 + 600));
}

TEST_F(SpriteDrawCacheTest, ANewGenerationIsResizedAfresh) {
    cache.SizedSprite(source, 7, 8, 8, 0, nullptr, 1, scratch);
    // Changes the source in place under an unchanged generation, which the cache cannot notice.
    for (u32& p : pixels) p = 0xFF00FF00u;
    // The same generation still answers the copy made from the old pixels.
    cache.SizedSprite(source, 7, 8, 8, 0, nullptr, 1, scratch);
    EXPECT_NE(Bytes(scratch), Expected(8, 8, 0));
    cache.SizedSprite(source, 8, 8, 8, 0, nullptr, 1, scratch);
    EXPECT_EQ(Bytes(scratch), Expected(8, 8, 0));
}

// Sources whose rows lie further apart than their pixels, in both formats,
// resized to sizes down to a pixel, to their own size and through every
// filter (rows only between different widths makes nothing): the bytes of
// the plain resize, tinted or not, made and found again.
TEST_F(SpriteDrawCacheTest, SourceViewsInBothFormatsAtEverySizeAndFilter) {
    std::vector<u32> wide(23 * 9);
    // From i = 20 on the product needs more than 24 bits and spills into the top byte, so alpha
    // varies between pixels as well.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = (i % 5 == 0 ? 0u : 0xC0000000u) | u32(i * 0x0d0b07u);
    const int sizes[][2] = {{1, 1}, {1, 7}, {20, 9}, {40, 3}, {6, 6}};
    const u8 tint[4] = {200, 90, 30, 180};
    u64 generation = 100;
    for (int format : {0, 1})
        for (const auto& size : sizes)
            for (int filter : {0, 1, 2})
                for (const u8* colour : {static_cast<const u8*>(nullptr), tint}) {
                    CImageHolder view;
                    // Each row of 23 skips two pixels, shows 20 and leaves one over. The last row
                    // ends at 2 + 8 * 23 + 20 = 206, inside the 207 pixels held.
                    view.Attach(wide.data() + 2, 20, 9, 23 * 4, 0);
                    if (format == 1) view.SetFormat(1);
                    CImageHolder plain;
                    view.StretchTo(plain, size[0], size[1], filter);
                    if (colour) TintSpriteByColor(plain, colour);
                    const std::vector<u8> expected(plain.GetBuffer(), plain.GetBuffer() + size[0] * size[1] * 4);
                    // A fresh number for each of the 60 combinations, 101 to 160, so no draw can
                    // be answered with a copy made for an earlier view.
                    ++generation;
                    // The first draw makes the copy and the later ones find it. With a colour the
                    // result may move from kSized to kTinted on the way, so the tint is applied
                    // here only while it is still missing.
                    for (int draw = 0; draw < 3; ++draw) {
                        CSpriteDrawCache::Result r =
                            cache.SizedSprite(view, generation, size[0], size[1], filter, colour, 3, scratch);
                        ASSERT_NE(r, CSpriteDrawCache::kNotKept);
                        if (r == CSpriteDrawCache::kSized && colour) TintSpriteByColor(scratch.holder, colour);
                        EXPECT_EQ(Bytes(scratch), expected) << "format " << format << ", " << size[0] << "x"
                                                            << size[1] << ", filter " << filter << ", draw " << draw;
                    }
                }
}

TEST_F(SpriteDrawCacheTest, WhatIsNotKept) {
    // Generation 0 alone causes this refusal: the same source and size are accepted elsewhere
    // under 7.
    EXPECT_EQ(cache.SizedSprite(source, 0, 8, 8, 0, nullptr, 1, scratch), CSpriteDrawCache::kNotKept);
    const int side = 2048;  // 16 MB: beyond the largest copy kept
    EXPECT_EQ(cache.SizedSprite(source, 7, side, side, 0, nullptr, 1, scratch), CSpriteDrawCache::kNotKept);
    CImageHolder empty;
    EXPECT_EQ(cache.SizedSprite(empty, 7, 8, 8, 0, nullptr, 1, scratch), CSpriteDrawCache::kNotKept);
    // A refusal must leave nothing behind, not even an untinted copy.
    EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST_F(SpriteDrawCacheTest, ColoursAskedForAgainAreKeptTinted) {
    const u8 red[4] = {255, 40, 0, 200}, blue[4] = {0, 0, 255, 255}, white[4] = {255, 255, 255, 255};
    // The first ask for a colour returns the untinted copy; from the second on the tinted one is
    // kept. That makes two entries, the resized copy and the red one.
    EXPECT_EQ(cache.SizedSprite(source, 7, 8, 8, 0, red, 1, scratch), CSpriteDrawCache::kSized);
    EXPECT_EQ(Bytes(scratch), Expected(8, 8, 0));
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(cache.SizedSprite(source, 7, 8, 8, 0, red, 3, scratch), CSpriteDrawCache::kTinted) << k;
        EXPECT_EQ(Bytes(scratch), Expected(8, 8, 0, red));
    }
    EXPECT_EQ(cache.EntryCount(), 2u);
    // Blue is asked for once, so it adds no entry.
    EXPECT_EQ(cache.SizedSprite(source, 7, 8, 8, 0, blue, 1, scratch), CSpriteDrawCache::kSized);
    // Opaque white leaves the sprite as it is.
    EXPECT_EQ(cache.SizedSprite(source, 7, 8, 8, 0, white, 1, scratch), CSpriteDrawCache::kSized);
    // Red came back tinted on its second ask, but opaque white stays kSized however often it is
    // asked for, so no duplicate of the resized copy is stored.
    EXPECT_EQ(cache.SizedSprite(source, 7, 8, 8, 0, white, 1, scratch), CSpriteDrawCache::kSized);
    EXPECT_EQ(cache.EntryCount(), 2u);
}

TEST_F(SpriteDrawCacheTest, EveryColourOfACohortDrawIsFoundTinted) {
    // 100 cohorts of particles draw in turn, each cohort in its own colour.
    std::vector<std::array<u8, 4>> colours(100);
    // The casts wrap, so k = 7 gives 259 - 256 = 3 as its first byte. The second byte, 255 - k,
    // differs for each k and keeps all 100 colours distinct.
    for (size_t k = 0; k < colours.size(); ++k)
        colours[k] = {u8(k * 37), u8(255 - k), u8(k * 11 + 3), u8(128 + k)};
    int tinted = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& c : colours) {
            CSpriteDrawCache::Result r = cache.SizedSprite(source, 7, 8, 8, 0, c.data(), 1, scratch);
            // Only the third round counts, because the earlier ones are where colours are first
            // seen and then kept. All 100 must still be remembered by then, even though 99 others
            // come between two asks for the same one.
            if (round == 2) tinted += r == CSpriteDrawCache::kTinted;
        }
    EXPECT_EQ(tinted, 100);
}

TEST_F(SpriteDrawCacheTest, AyuvSourcesAreCopiedInTheirFormat) {
    source.SetFormat(1);
    const u8 tint[4] = {10, 200, 90, 255};
    // This result is left unchecked because a format 1 source may come back tinted on the first
    // ask, as the next test requires.
    cache.SizedSprite(source, 7, 9, 7, 0, tint, 5, scratch);
    ASSERT_EQ(cache.SizedSprite(source, 7, 9, 7, 0, tint, 5, scratch), CSpriteDrawCache::kTinted);
    EXPECT_EQ(scratch.holder.GetFormat(), 1);
    EXPECT_EQ(Bytes(scratch), Expected(9, 7, 0, tint));
}

TEST_F(SpriteDrawCacheTest, AyuvColoursSeenOnceComeTintedAtEveryLevel) {
    source.SetFormat(1);
    // Transparent pixels, which the vector rows pass over in blocks.
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] &= 0x00FFFFFFu;
    // Widths 9, 33 and 3 are not multiples of four, so rows end in pixels that don't fill a block
    // of that size.
    const int sizes[][2] = {{9, 7}, {33, 5}, {8, 8}, {3, 2}};
    int k = 0;
    for (int level : {1, 3, 5})
        for (const auto& size : sizes)
            for (int n = 0; n < 4; ++n, ++k) {
                // k never repeats, so all 48 asks bring a new colour and kTinted cannot come from
                // a stored tinted copy.
                const u8 tint[4] = {u8(k * 37), u8(255 - k), u8(k * 11 + 3), u8(128 + k)};
                ASSERT_EQ(cache.SizedSprite(source, 7, size[0], size[1], 0, tint, level, scratch),
                          CSpriteDrawCache::kTinted);
                EXPECT_EQ(scratch.holder.GetSimdLevel(), level);
                ASSERT_EQ(Bytes(scratch), Expected(size[0], size[1], 0, tint))
                    << "level " << level << ", " << size[0] << "x" << size[1];
            }
    // One resized copy per size, shared by the three levels; the 48 tinted results were not
    // stored.
    EXPECT_EQ(cache.EntryCount(), 4u);
}

TEST_F(SpriteDrawCacheTest, ATintOfZeroIsNotTheResizedCopy) {
    const u8 none[4] = {0, 0, 0, 0};
    // Stores the untinted copy first, so that a zero tint mistaken for no tint would find it and
    // fail the comparison below.
    EXPECT_EQ(cache.SizedSprite(source, 7, 8, 8, 0, nullptr, 1, scratch), CSpriteDrawCache::kSized);
    for (int k = 0; k < 3; ++k) {
        CSpriteDrawCache::Result r = cache.SizedSprite(source, 7, 8, 8, 0, none, 1, scratch);
        if (r == CSpriteDrawCache::kSized) TintSpriteByColor(scratch.holder, none);
        ASSERT_EQ(Bytes(scratch), Expected(8, 8, 0, none)) << k;
    }
}

TEST_F(SpriteDrawCacheTest, CopiesStayWithinTheBound) {
    // 1 MB copies: the least recently used go once 16 are held.
    for (int k = 0; k < 40; ++k) {
        // 512 x 512 x 4 bytes is 1 MB, and the height grows each time, so all 40 requests are
        // different and together far exceed the bound.
        ASSERT_EQ(cache.SizedSprite(source, 7, 512, 512 + k, 0, nullptr, 1, scratch), CSpriteDrawCache::kSized);
        EXPECT_LE(cache.CachedBytes(), CSpriteDrawCache::kByteBound);
    }
    // Guards against meeting the bound by throwing nearly everything away.
    EXPECT_GE(cache.EntryCount(), 10u);
}

TEST(SpriteDrawSync, DrawsOnSeveralThreadsShareTheCache) {
    std::vector<u32> pixels(16 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x90000000u | u32(i * 0x030507u);
    CImageHolder source;
    source.Attach(pixels.data(), 16, 16, 64, 0);
    const u8 tints[3][4] = {{255, 255, 255, 255}, {200, 30, 90, 255}, {0, 120, 255, 100}};
    std::vector<std::vector<u8>> expected;
    // Size is the outer loop and tint the inner, so the threads find a sprite at (size - 6) * 3 +
    // tint: size 8 with tint 1 is entry 7.
    for (int size = 6; size < 10; ++size)
        for (const u8* tint : tints) {
            CImageHolder sized;
            source.StretchTo(sized, size, size, 0);
            TintSpriteByColor(sized, tint);
            expected.emplace_back(sized.GetBuffer(), sized.GetBuffer() + size * size * 4);
        }
    CSpriteDrawCache cache;
    // One counter per thread, in separate ints, so the threads can write without a lock.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 300; ++k) {
                // The size changes at every draw and the tint every fourth, so 12 draws cover all
                // pairs. The thread number shifts both: t = 1, k = 5 gives size 8 and tint 2.
                const int size = 6 + (k + t) % 4, tint = (k / 4 + t) % 3;
                // Gives this draw a scratch of its own. sprite refers into it, so the lease has to
                // last until the comparison is done.
                CSpriteDrawCache::Lease lease(cache);
                CSpriteDrawCache::Result r =
                    cache.SizedSprite(source, 7, size, size, 0, tints[tint], 1 + 2 * (t % 3), *lease.Get());
                CImageHolder& sprite = lease.Get()->holder;
                if (r == CSpriteDrawCache::kSized) TintSpriteByColor(sprite, tints[tint]);
                const std::vector<u8>& want = expected[(size - 6) * 3 + tint];
                // kNotKept is tested first, which skips the comparison when the scratch may not
                // hold a sprite of this size.
                wrong[t] += r == CSpriteDrawCache::kNotKept ||
                            std::memcmp(sprite.GetBuffer(), want.data(), want.size()) != 0;
            }
        });
    // The threads use the cache, source and counters by reference, so all must finish before the
    // counts are read and those locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
