#include "SpriteDrawCache.h"

#include <cstring>
#include <functional>
#include <new>

#include "ImageARGB.h"
#include "ImageAYUV.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageAYUV;
using ZORImageUtility::CImageBase;

bool CSpriteDrawCache::Key::operator==(const Key& o) const {
    return image == o.image && buffer == o.buffer && generation == o.generation && sourceWidth == o.sourceWidth &&
           sourceHeight == o.sourceHeight && sourcePitch == o.sourcePitch && format == o.format &&
           width == o.width && height == o.height && filter == o.filter;
}

size_t CSpriteDrawCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.image);
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<const void*>()(k.buffer));
    mix(static_cast<size_t>(k.generation));
    mix(static_cast<size_t>(static_cast<u32>(k.width)) << 32 | static_cast<u32>(k.height));
    mix(static_cast<size_t>(static_cast<u32>(k.format)) << 32 | static_cast<u32>(k.filter));
    mix(static_cast<size_t>(static_cast<u32>(k.sourceWidth)) << 32 | static_cast<u32>(k.sourceHeight));
    return h;
}

CSpriteDrawCache::~CSpriteDrawCache() {
    for (Scratch* scratch : free_) delete scratch;
}

CSpriteDrawCache::Scratch* CSpriteDrawCache::Take() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!free_.empty()) {
            Scratch* scratch = free_.back();
            free_.pop_back();
            return scratch;
        }
    }
    return new (std::nothrow) Scratch;
}

void CSpriteDrawCache::Give(Scratch* scratch) {
    if (!scratch) return;
    if (scratch->capacity > kLargestEntry) {
        delete scratch;
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(scratch);
}

std::shared_ptr<CImageHolder> CSpriteDrawCache::Find(const Key& key) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.sized;
}

std::shared_ptr<CImageHolder> CSpriteDrawCache::Keep(const Key& key, std::shared_ptr<CImageHolder> sized,
                                                     size_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.sized;
    // Copies still in use by a draw stay alive through its reference.
    while (bytes_ + bytes > kByteBound && !uses_.empty()) {
        auto oldest = entries_.find(uses_.back());
        bytes_ -= oldest->second.bytes;
        entries_.erase(oldest);
        uses_.pop_back();
    }
    uses_.push_front(key);
    Entry entry;
    entry.sized = sized;
    entry.bytes = bytes;
    entry.use = uses_.begin();
    entries_.emplace(key, std::move(entry));
    bytes_ += bytes;
    return sized;
}

bool CSpriteDrawCache::SizedSprite(CImageHolder& source, u64 generation, int width, int height, int filter,
                                   int simdLevel, Scratch& scratch) {
    if (generation == 0 || source.Processor || width <= 0 || height <= 0) return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes / 4 / size_t(width) != size_t(height) || bytes > kLargestEntry) return false;
    const int format = source.GetFormat();
    CImageBase* image = source.GetCurrentImage();
    if ((format != 0 && format != 1) || !image || !image->GetBuffer()) return false;

    const Key key = {image,          image->GetBuffer(), generation, image->GetWidth(), image->GetHeight(),
                     image->GetPitch(), format,           width,      height,            filter};
    std::shared_ptr<CImageHolder> sized = Find(key);
    if (!sized) {
        std::shared_ptr<CImageHolder> made(new (std::nothrow) CImageHolder);
        if (!made) return false;
        source.StretchTo(*made, width, height, filter);
        CImageBase* result = made->GetCurrentImage();
        if (!result || !result->GetBuffer() || result->GetPitch() != width * 4) return false;
        sized = Keep(key, std::move(made), bytes);
    }

    if (scratch.capacity < bytes) {
        scratch.block.reset(new (std::nothrow) u8[bytes]);
        scratch.capacity = scratch.block ? bytes : 0;
        if (!scratch.block) return false;
    }
    CImageHolder& holder = scratch.holder;
    CImageBase* target = nullptr;
    if (format == 0) {
        if (!holder.ImageARGB) holder.ImageARGB = new (std::nothrow) CImageARGB();
        target = holder.ImageARGB;
    } else {
        if (!holder.ImageAYUV) holder.ImageAYUV = new (std::nothrow) CImageAYUV();
        target = holder.ImageAYUV;
    }
    if (!target) return false;
    holder.Format = format;
    target->Attach(scratch.block.get(), width, height, width * 4);
    target->SetSimdLevel(simdLevel < 1 ? 1 : simdLevel);
    std::memcpy(scratch.block.get(), sized->GetBuffer(), bytes);
    return true;
}

size_t CSpriteDrawCache::EntryCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

size_t CSpriteDrawCache::CachedBytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}
