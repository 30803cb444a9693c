// The star factory's cache of scaled sprites: full-frame stars are the size
// of the frame, so each image is resized once per (image, size, colour alpha)
// and shared by every particle of the factory. A draw takes a copy with Get,
// uses it after the lock is left, and gives it back with Release; the
// reference count keeps it from eviction in between. Release is also where
// the cache shrinks, least recently used first, while it holds more than
// the bound.
#pragma once

#include <map>
#include <string>

#include "CritSec.h"
#include "Types.h"

class CImageHolder;

struct ScaledImageCacheEntry {
    CImageHolder* scaledImage = nullptr;  // owned
    u32 lastUse = 0;                      // the stamp counter at the latest get
    u64 bytes = 0;                        // width x height x 4
    u32 refCount = 0;                     // gets not yet released
};

class CStarSpriteCache {
public:
    static constexpr u64 kByteBound = 30000000;

    CStarSpriteCache() = default;
    // A copy starts empty, with a lock of its own.
    CStarSpriteCache(const CStarSpriteCache&) {}
    CStarSpriteCache& operator=(const CStarSpriteCache&) = delete;
    ~CStarSpriteCache();

    // "<name>_<width>_<height>_<alpha>", the name being an image's path.
    static std::string MakeKey(const std::string& name, int width, int height, int alpha);
    // 2 (area average) when the source is more than twice the target in
    // either direction, else 0 (bilinear).
    static int ScaleFilter(int sourceWidth, int sourceHeight, int width, int height);

    // The entry of key, made by resizing source to width x height when the
    // key is new (under the lock, so concurrent draws wait for it). Null
    // without a source. Every get that answers an image needs one Release.
    CImageHolder* Get(const std::string& key, CImageHolder* source, int width, int height);
    // Gives one use of key back (an unknown key changes no count), then
    // evicts while the cache is over its bound; the least recently used entry
    // goes first, and one still in use stops the eviction.
    void Release(const std::string& key);

    // The factory holds it while it copies itself.
    CCritSec& Lock() { return lock_; }

    // For inspection.
    u64 CachedBytes();
    size_t EntryCount();
    // The entry's reference count, -1 when the key is not cached.
    int RefCount(const std::string& key);

private:
    std::map<std::string, ScaledImageCacheEntry> entries_;
    u32 stamp_ = 0;
    u64 bytes_ = 0;
    CCritSec lock_;
};
