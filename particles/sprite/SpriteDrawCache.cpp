#include "SpriteDrawCache.h"

#include <cstring>
#include <functional>
#include <new>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "SpriteParticle.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageAYUV;
using ZORImageUtility::CImageBase;

bool CSpriteDrawCache::Key::operator==(const Key& o) const {
    return image == o.image && buffer == o.buffer && generation == o.generation && sourceWidth == o.sourceWidth &&
           sourceHeight == o.sourceHeight && sourcePitch == o.sourcePitch && format == o.format &&
           width == o.width && height == o.height && filter == o.filter && tint == o.tint;
}

size_t CSpriteDrawCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.image);
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<const void*>()(k.buffer));
    mix(static_cast<size_t>(k.generation));
    mix(static_cast<size_t>(static_cast<u32>(k.width)) << 32 | static_cast<u32>(k.height));
    mix(static_cast<size_t>(static_cast<u32>(k.format)) << 32 | static_cast<u32>(k.filter));
    mix(static_cast<size_t>(static_cast<u32>(k.sourceWidth)) << 32 | static_cast<u32>(k.sourceHeight));
    mix(k.tint);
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

bool CSpriteDrawCache::WorthTinting(const Key& key) {
    const size_t hash = KeyHash()(key) | 1;  // 0 marks an empty slot
    std::lock_guard<std::mutex> hold(lock_);
    // The counts fade, so that a factory whose colours settle is tried again.
    if (++tintAsks_ % 4096 == 0) {
        tintsMade_ /= 2;
        tintsFound_ /= 2;
    }
    // The hash's high bits, well mixed, pick the slot.
    size_t& slot = asked_[(uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> (64 - kAskBits)];
    if (slot != hash) {
        slot = hash;
        return false;
    }
    if (tintsMade_ >= 64 + 2 * tintsFound_) return false;
    ++tintsMade_;
    return true;
}

bool CSpriteDrawCache::CopyInto(CImageHolder& from, int format, int width, int height, int simdLevel,
                                Scratch& scratch) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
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
    std::memcpy(scratch.block.get(), from.GetBuffer(), bytes);
    return true;
}

CSpriteDrawCache::Result CSpriteDrawCache::SizedSprite(CImageHolder& source, u64 generation, int width, int height,
                                                       int filter, const u8* tint, int simdLevel, Scratch& scratch) {
    if (generation == 0 || source.Processor || width <= 0 || height <= 0) return kNotKept;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes / 4 / size_t(width) != size_t(height) || bytes > kLargestEntry) return kNotKept;
    const int format = source.GetFormat();
    CImageBase* image = source.GetCurrentImage();
    if ((format != 0 && format != 1) || !image || !image->GetBuffer()) return kNotKept;

    Key key = {image,  image->GetBuffer(), generation, image->GetWidth(), image->GetHeight(), image->GetPitch(),
               format, width,              height,     filter,            0};
    const bool tinted = tint && !(tint[0] == 255 && tint[1] == 255 && tint[2] == 255 && tint[3] == 255);
    if (tinted) {
        Key tintKey = key;
        tintKey.tint = u32(tint[0]) | u32(tint[1]) << 8 | u32(tint[2]) << 16 | u32(tint[3]) << 24;
        if (std::shared_ptr<CImageHolder> kept = Find(tintKey)) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                ++tintsFound_;
            }
            return CopyInto(*kept, format, width, height, simdLevel, scratch) ? kTinted : kNotKept;
        }
        if (WorthTinting(tintKey)) {
            std::shared_ptr<CImageHolder> sized = Sized(source, key, bytes);
            if (!sized) return kNotKept;
            std::shared_ptr<CImageHolder> made(new (std::nothrow) CImageHolder);
            if (!made || !CopyInto(*sized, format, width, height, simdLevel, scratch)) return kNotKept;
            TintSpriteByColor(scratch.holder, tint);
            made->Format = format;
            CImageBase* copy = nullptr;
            if (format == 0)
                copy = made->ImageARGB = new (std::nothrow) CImageARGB(width, height);
            else
                copy = made->ImageAYUV = new (std::nothrow) CImageAYUV(width, height);
            if (copy && copy->GetBuffer()) {
                std::memcpy(copy->GetBuffer(), scratch.block.get(), bytes);
                Keep(tintKey, std::move(made), bytes);
            }
            return kTinted;
        }
    }
    std::shared_ptr<CImageHolder> sized = Sized(source, key, bytes);
    if (!sized) return kNotKept;
    return CopyInto(*sized, format, width, height, simdLevel, scratch) ? kSized : kNotKept;
}

std::shared_ptr<CImageHolder> CSpriteDrawCache::Sized(CImageHolder& source, const Key& key, size_t bytes) {
    if (std::shared_ptr<CImageHolder> kept = Find(key)) return kept;
    std::shared_ptr<CImageHolder> made(new (std::nothrow) CImageHolder);
    if (!made) return nullptr;
    source.StretchTo(*made, key.width, key.height, key.filter);
    CImageBase* result = made->GetCurrentImage();
    if (!result || !result->GetBuffer() || result->GetPitch() != key.width * 4) return nullptr;
    return Keep(key, std::move(made), bytes);
}

size_t CSpriteDrawCache::EntryCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

size_t CSpriteDrawCache::CachedBytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}
