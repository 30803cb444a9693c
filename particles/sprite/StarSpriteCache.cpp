/*
 * Keeps resized copies of source images in a map behind one lock, with a running byte total and a
 * use stamp per entry. Get pins an entry by raising its count and Release lowers it; eviction
 * happens in Release alone, so the total can pass the bound between releases. A hit is decided by
 * the key alone, so the key must carry the size and alpha, as MakeKey's does.
 */
#include "StarSpriteCache.h"

#include <cstdio>
#include <new>

#include "ImageHolder.h"

CStarSpriteCache::~CStarSpriteCache() {
    ScopedCritSec hold(lock_);
    for (auto& item : entries_) delete item.second.scaledImage;
    entries_.clear();
    bytes_ = 0;
}

std::string CStarSpriteCache::MakeKey(const std::string& name, int width, int height, int alpha) {
    char tail[48];
    std::snprintf(tail, sizeof tail, "_%d_%d_%d", width, height, alpha);
    return name + tail;
}

int CStarSpriteCache::ScaleFilter(int sourceWidth, int sourceHeight, int width, int height) {
    long long sw = sourceWidth, sh = sourceHeight;
    // For a target 100 wide, a source 200 wide still gives 0 and one 201 wide gives 2. The long
    // long product keeps large targets from overflowing.
    return (sw > 2LL * width || sh > 2LL * height) ? 2 : 0;
}

CImageHolder* CStarSpriteCache::Get(const std::string& key, CImageHolder* source, int width, int height) {
    if (!source) return nullptr;
    ScopedCritSec hold(lock_);
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second.lastUse = ++stamp_;
        ++found->second.refCount;
        return found->second.scaledImage;
    }
    CImageHolder* scaled = new (std::nothrow) CImageHolder;
    if (!scaled) return nullptr;
    source->StretchTo(*scaled, width, height, ScaleFilter(source->GetWidth(), source->GetHeight(), width, height));
    ScaledImageCacheEntry entry;
    entry.scaledImage = scaled;
    entry.lastUse = ++stamp_;
    // A negative side counts as 0 bytes. An image of 1920 x 1080 counts 8294400, so three fit
    // under the bound and a fourth passes it.
    entry.bytes = static_cast<u64>(width > 0 ? width : 0) * static_cast<u64>(height > 0 ? height : 0) * 4u;
    entry.refCount = 1;
    bytes_ += entry.bytes;
    entries_.emplace(key, entry);
    return scaled;
}

void CStarSpriteCache::Release(const std::string& key) {
    ScopedCritSec hold(lock_);
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.refCount > 0) --found->second.refCount;
    while (bytes_ > kByteBound && !entries_.empty()) {
        // The smallest stamp; the map's order settles ties (first key wins).
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        // Newer idle entries are not tried when the oldest is in use; a later Release resumes the
        // eviction.
        if (oldest->second.refCount != 0) break;
        bytes_ -= oldest->second.bytes;
        delete oldest->second.scaledImage;
        entries_.erase(oldest);
    }
}

u64 CStarSpriteCache::CachedBytes() {
    ScopedCritSec hold(lock_);
    return bytes_;
}

size_t CStarSpriteCache::EntryCount() {
    ScopedCritSec hold(lock_);
    return entries_.size();
}

int CStarSpriteCache::RefCount(const std::string& key) {
    ScopedCritSec hold(lock_);
    auto found = entries_.find(key);
    return found == entries_.end() ? -1 : static_cast<int>(found->second.refCount);
}
