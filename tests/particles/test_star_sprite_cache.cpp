// The star's scaled-sprite cache on its own: keys, sharing, the byte bound
// and least-recently-used eviction on release, the resize filter, and
// concurrent draws.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ImageHolder.h"
#include "sprite/StarSpriteCache.h"

namespace {

class StarSpriteCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        pixels.assign(4 * 4, 0xFF102030u);
        source.Attach(pixels.data(), 4, 4, 16, 0);
    }
    std::vector<u32> pixels;
    CImageHolder source;
    CStarSpriteCache cache;
};

TEST_F(StarSpriteCacheTest, KeysNameImageSizeAndAlpha) {
    EXPECT_EQ(CStarSpriteCache::MakeKey("D:\\media\\star.png", 720, 480, 255), "D:\\media\\star.png_720_480_255");
    EXPECT_EQ(CStarSpriteCache::MakeKey("", 1, 2, 0), "_1_2_0");
}

TEST_F(StarSpriteCacheTest, EqualKeysShareOneEntry) {
    std::string a = CStarSpriteCache::MakeKey("s.png", 8, 6, 255);
    std::string b = CStarSpriteCache::MakeKey("s.png", 8, 6, 128);
    CImageHolder* first = cache.Get(a, &source, 8, 6);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 8);
    EXPECT_EQ(first->GetHeight(), 6);
    EXPECT_EQ(cache.Get(a, &source, 8, 6), first);
    EXPECT_EQ(cache.RefCount(a), 2);
    CImageHolder* other = cache.Get(b, &source, 8, 6);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.EntryCount(), 2u);
    EXPECT_EQ(cache.CachedBytes(), 2u * 8 * 6 * 4);
    cache.Release(a);
    cache.Release(a);
    cache.Release(b);
    EXPECT_EQ(cache.RefCount(a), 0);
    // A release too many, or of an unknown key, leaves the counts alone.
    cache.Release(a);
    cache.Release("unknown");
    EXPECT_EQ(cache.RefCount(a), 0);
    EXPECT_EQ(cache.RefCount("unknown"), -1);
    EXPECT_EQ(cache.Get("x", nullptr, 8, 6), nullptr);
    EXPECT_EQ(cache.EntryCount(), 2u);
}

TEST_F(StarSpriteCacheTest, EvictionStartsStrictlyAboveTheBound) {
    // 3000 x 2500 x 4 is exactly the bound: kept.
    cache.Get("big", &source, 3000, 2500);
    cache.Release("big");
    EXPECT_EQ(cache.CachedBytes(), 30000000u);
    EXPECT_EQ(cache.EntryCount(), 1u);
    // Four bytes more: the least recently used entry goes, and that is enough.
    cache.Get("small", &source, 1, 1);
    EXPECT_EQ(cache.CachedBytes(), 30000004u);  // a get never evicts
    cache.Release("small");
    EXPECT_EQ(cache.RefCount("big"), -1);
    EXPECT_EQ(cache.RefCount("small"), 0);
    EXPECT_EQ(cache.CachedBytes(), 4u);
}

TEST_F(StarSpriteCacheTest, LeastRecentlyUsedGoesFirstAndAnEntryInUseBlocks) {
    const char* keys[] = {"a", "b", "c", "d"};
    for (const char* key : keys) cache.Get(key, &source, 1920, 1080);
    EXPECT_EQ(cache.CachedBytes(), 33177600u);
    // "a" is the least recently used and still referenced: nothing goes,
    // though "b" could.
    cache.Release("b");
    EXPECT_EQ(cache.EntryCount(), 4u);
    // Once "a" is given back the next release evicts it, and only it.
    cache.Release("a");
    EXPECT_EQ(cache.EntryCount(), 3u);
    EXPECT_EQ(cache.RefCount("a"), -1);
    EXPECT_EQ(cache.CachedBytes(), 24883200u);
    cache.Release("c");
    cache.Release("d");
    EXPECT_EQ(cache.EntryCount(), 3u);
}

TEST_F(StarSpriteCacheTest, AGetRenewsAnEntrysStamp) {
    cache.Get("a", &source, 1920, 1080);
    cache.Get("b", &source, 1920, 1080);
    cache.Get("c", &source, 1920, 1080);
    for (const char* key : {"a", "b", "c"}) cache.Release(key);
    cache.Get("a", &source, 1920, 1080);  // "b" is now the oldest
    cache.Release("a");
    cache.Get("d", &source, 1920, 1080);
    cache.Release("d");
    EXPECT_EQ(cache.RefCount("b"), -1);
    EXPECT_EQ(cache.RefCount("a"), 0);
    EXPECT_EQ(cache.EntryCount(), 3u);
}

TEST_F(StarSpriteCacheTest, AreaAverageForMoreThanHalving) {
    struct {
        int sw, sh, w, h, filter;
    } cases[] = {
        {1500, 500, 720, 480, 2}, {1400, 500, 720, 480, 0}, {1440, 960, 720, 480, 0},
        {100, 961, 720, 480, 2},  {10, 10, 0, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStarSpriteCache::ScaleFilter(c.sw, c.sh, c.w, c.h), c.filter) << c.sw << "x" << c.sh;
}

TEST_F(StarSpriteCacheTest, ConcurrentDrawsShareEntriesSafely) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int k = 0; k < 200; ++k) {
                std::string key = CStarSpriteCache::MakeKey("s.png", 16 + (k + t) % 3, 16, 255);
                CImageHolder* image = cache.Get(key, &source, 16 + (k + t) % 3, 16);
                if (image && image->GetBuffer()) {
                    volatile u8 first = image->GetBuffer()[0];
                    (void)first;
                }
                cache.Release(key);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(cache.EntryCount(), 3u);
    for (int w = 16; w < 19; ++w) EXPECT_EQ(cache.RefCount(CStarSpriteCache::MakeKey("s.png", w, 16, 255)), 0);
}

}  // namespace
