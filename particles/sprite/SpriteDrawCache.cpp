/*
 * Hands each draw a scratch sprite filled with its image at the wanted size, so that the kept
 * copies are not altered by tinting. SizedSprite builds a key, tries the tinted copy, then the
 * resized one that Sized finds or makes, and CopyInto or TintInto writes the bytes into the
 * borrowed scratch. One mutex guards the entries, the use list, the free scratches and the tint
 * statistics. It is held only for short lookups and updates; resizing, tinting and copying pixels
 * run outside it, and shared references keep a copy alive if it is evicted meanwhile.
 */
#include "SpriteDrawCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "SpriteParticle.h"
#include "SpriteTint.h"

using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageAYUV;
using ZORImageUtility::CImageBase;

bool CSpriteDrawCache::Key::operator==(const Key& o) const {
    return image == o.image && buffer == o.buffer && generation == o.generation && sourceWidth == o.sourceWidth &&
           sourceHeight == o.sourceHeight && sourcePitch == o.sourcePitch && format == o.format &&
           width == o.width && height == o.height && filter == o.filter && kind == o.kind && tint == o.tint;
}

size_t CSpriteDrawCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.image);
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<const void*>()(k.buffer));
    mix(static_cast<size_t>(k.generation));
    // Each side goes through u32 first, so that a negative value cannot spread its sign bits over
    // the other half.
    mix(static_cast<size_t>(static_cast<u32>(k.width)) << 32 | static_cast<u32>(k.height));
    mix(static_cast<size_t>(static_cast<u32>(k.format)) << 32 | static_cast<u32>(k.filter));
    mix(static_cast<size_t>(static_cast<u32>(k.sourceWidth)) << 32 | static_cast<u32>(k.sourceHeight));
    // The kind is left out: a tint of 0 shares the resized copy's hash.
    mix(k.tint);
    return h;
}

CSpriteDrawCache::~CSpriteDrawCache() {
    // Only scratches that were given back are deleted, so every Lease has to end before its cache
    // does.
    for (Scratch* scratch : free_) delete scratch;
}

CSpriteDrawCache::Scratch* CSpriteDrawCache::Take() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!free_.empty()) {
            // The scratch given back last goes out first; its block has already grown to some
            // sprite's size, which saves allocations.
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

std::shared_ptr<CSpriteDrawCache::Copy> CSpriteDrawCache::Find(const Key& key) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // Splicing relinks the node without invalidating iterators, so the entry's use still points at
    // its key after the move to the front.
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.sized;
}

std::shared_ptr<CSpriteDrawCache::Copy> CSpriteDrawCache::Keep(const Key& key, std::shared_ptr<Copy> sized,
                                                               size_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = entries_.find(key);
    // Two draws may miss the same key and both make the copy. The first one kept wins; the later
    // one is dropped and its bytes are not counted.
    if (found != entries_.end()) return found->second.sized;
    // Copies still in use by a draw stay alive through its reference.
    while (bytes_ + bytes > kByteBound && !uses_.empty()) {
        // The list's last key is needed to find the entry, so the entry is erased before the key
        // is popped.
        auto oldest = entries_.find(uses_.back());
        bytes_ -= oldest->second.bytes;
        entries_.erase(oldest);
        uses_.pop_back();
    }
    // The key enters the list first because the entry stores an iterator to it; map and list must
    // hold the same keys.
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
        // Halving both counts can reopen a spent budget: with 84 made and 10 found the limit 64 +
        // 20 is reached, but 42 made and 5 found stand below 74.
        tintsMade_ /= 2;
        tintsFound_ /= 2;
    }
    // The hash's high bits, well mixed, pick a set of kAskWays slots, the
    // most recent ask first; a set holds several asks, so that two colours
    // of one frame that meet in a set do not keep pushing each other out.
    size_t* set = asked_ + kAskWays * ((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> (64 - kAskBits + 2));
    // With 12 bits the shift is 54, which leaves a set number from 0 to 1023; times 4 that is a
    // start of at most 4092, so the set ends within the 4096 slots.
    size_t* end = set + kAskWays;
    if (std::find(set, end, hash) == end) {
        // The set moves down one slot and its last hash falls out. This first ask is refused; the
        // next one finds the hash if it is still there.
        std::copy_backward(set, end - 1, end);
        set[0] = hash;
        return false;
    }
    if (tintsMade_ >= 64 + 2 * tintsFound_) return false;
    // Counted when permission is given, before the copy exists, so threads asking together cannot
    // overrun the budget.
    ++tintsMade_;
    return true;
}

bool CSpriteDrawCache::CopyInto(CImageHolder* from, int format, int width, int height, int simdLevel,
                                Scratch& scratch) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (scratch.capacity < bytes) {
        scratch.block.reset(new (std::nothrow) u8[bytes]);
        // A failed allocation has already freed the old block, so the capacity falls to 0 and the
        // next borrower allocates again.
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
    // Attached anew at each use, since the block may have been replaced and the size differs from
    // the last draw's.
    target->Attach(scratch.block.get(), width, height, width * 4);
    target->SetSimdLevel(simdLevel < 1 ? 1 : simdLevel);
    // One memcpy does for all rows because Sized refuses copies whose pitch is not width * 4.
    // Without a source the pixels are left for the caller to fill.
    if (from) std::memcpy(scratch.block.get(), from->GetBuffer(), bytes);
    return true;
}

bool CSpriteDrawCache::TintInto(Copy& sized, const u8* tint, int format, int width, int height, int simdLevel,
                                Scratch& scratch) {
    // Without prepared pairs (a B,G,R,A copy, or no memory for them) the bytes are copied and then
    // tinted in place.
    if (!sized.ayuvPairs) {
        if (!CopyInto(&sized.holder, format, width, height, simdLevel, scratch)) return false;
        TintSpriteByColor(scratch.holder, tint);
        return true;
    }
    if (!CopyInto(nullptr, format, width, height, simdLevel, scratch)) return false;
    const ZORImageUtility::SpriteTintKernels& k =
        ZORImageUtility::SpriteTintKernelsForLevel(scratch.holder.GetSimdLevel());
    const u32 factors = ZORImageUtility::PackFactors(tint[0], tint[1], tint[2], tint[3]);
    const u32 dark = ZORImageUtility::DarkColour(tint[0], tint[1], tint[2]);
    const u8* from = sized.holder.GetBuffer();
    u8* to = scratch.block.get();
    const u32* pairs = sized.ayuvPairs.get();
    for (int y = 0; y < height; ++y) {
        // Counted in pixels: at width 4, row 1 starts at byte 16, its rg pairs at 8 and its b
        // pairs at 12.
        const size_t row = size_t(y) * size_t(width);
        k.tintAyuvFrom(to + 4 * row, from + 4 * row, pairs + 2 * row, pairs + 2 * row + width, width, factors, dark);
    }
    return true;
}

CSpriteDrawCache::Result CSpriteDrawCache::SizedSprite(CImageHolder& source, u64 generation, int width, int height,
                                                       int filter, const u8* tint, int simdLevel, Scratch& scratch) {
    if (generation == 0 || source.Processor || width <= 0 || height <= 0) return kNotKept;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // The limit is 2 MiB of pixels: 724 x 724 takes 2,096,704 bytes and is kept, 725 x 725 takes
    // 2,102,500 and is not.
    if (bytes / 4 / size_t(width) != size_t(height) || bytes > kLargestEntry) return kNotKept;
    const int format = source.GetFormat();
    CImageBase* image = source.GetCurrentImage();
    if ((format != 0 && format != 1) || !image || !image->GetBuffer()) return kNotKept;

    // The values must follow the order in which Key declares its fields.
    Key key = {image,  image->GetBuffer(), generation, image->GetWidth(), image->GetHeight(), image->GetPitch(),
               format, width,              height,     filter,            kSizedCopy,         0};
    // Four times 255 counts as no tint, and the answer is then kSized.
    const bool tinted = tint && !(tint[0] == 255 && tint[1] == 255 && tint[2] == 255 && tint[3] == 255);
    if (tinted) {
        Key tintKey = key;
        tintKey.kind = kTintedCopy;
        // R lies in the lowest byte: 255, 128, 0, 64 gives 0x400080FF.
        tintKey.tint = u32(tint[0]) | u32(tint[1]) << 8 | u32(tint[2]) << 16 | u32(tint[3]) << 24;
        if (std::shared_ptr<Copy> kept = Find(tintKey)) {
            {
                // Find has released the lock, so the count takes it again, in a scope that ends
                // before the pixels are copied.
                std::lock_guard<std::mutex> hold(lock_);
                ++tintsFound_;
            }
            return CopyInto(&kept->holder, format, width, height, simdLevel, scratch) ? kTinted : kNotKept;
        }
        const bool keep = WorthTinting(tintKey);
        // A V,U,Y,A copy is tinted here even when the tinted bytes are not
        // kept: from the copy's pairs, that is about half the work.
        if (keep || format == 1) {
            std::shared_ptr<Copy> sized = Sized(source, key, bytes);
            if (!sized || !TintInto(*sized, tint, format, width, height, simdLevel, scratch)) return kNotKept;
            // The scratch already holds the tinted pixels, so from here on a failure to keep a
            // copy costs only the reuse.
            if (!keep) return kTinted;
            std::shared_ptr<Copy> made(new (std::nothrow) Copy);
            if (!made) return kTinted;
            made->holder.Format = format;
            CImageBase* copy = nullptr;
            if (format == 0)
                copy = made->holder.ImageARGB = new (std::nothrow) CImageARGB(width, height);
            else
                copy = made->holder.ImageAYUV = new (std::nothrow) CImageAYUV(width, height);
            if (copy && copy->GetBuffer()) {
                std::memcpy(copy->GetBuffer(), scratch.block.get(), bytes);
                Keep(tintKey, std::move(made), bytes);
            }
            return kTinted;
        }
    }
    // Reached without a tint, or with one on a B,G,R,A image that is not worth keeping; kSized
    // then leaves the tinting to the caller.
    std::shared_ptr<Copy> sized = Sized(source, key, bytes);
    if (!sized) return kNotKept;
    return CopyInto(&sized->holder, format, width, height, simdLevel, scratch) ? kSized : kNotKept;
}
std::shared_ptr<CSpriteDrawCache::Copy> CSpriteDrawCache::Sized(CImageHolder& source, const Key& key,
                                                                size_t bytes) {
    if (std::shared_ptr<Copy> kept = Find(key)) return kept;
    std::shared_ptr<Copy> made(new (std::nothrow) Copy);
    if (!made) return nullptr;
    source.StretchTo(made->holder, key.width, key.height, key.filter);
    CImageBase* result = made->holder.GetCurrentImage();
    // CopyInto and the pair layout count on rows without padding, so any other result is given up.
    if (!result || !result->GetBuffer() || result->GetPitch() != key.width * 4) return nullptr;
    if (key.format == 1) {
        const size_t pixels = bytes / 4;
        made->ayuvPairs.reset(new (std::nothrow) u32[2 * pixels]);
        // The pairs are optional: without them the copy is still kept and TintInto takes its
        // slower route.
        if (made->ayuvPairs) {
            // Pairs take 8 bytes a pixel beside the pixel's own 4, so a 2 MiB copy counts as 6 MiB
            // towards the bound.
            bytes += 8 * pixels;
            for (int y = 0; y < key.height; ++y) {
                u32* rg = made->ayuvPairs.get() + 2 * size_t(y) * size_t(key.width);
                ZORImageUtility::PrepareAyuvTint(result->GetRow(y), key.width, rg, rg + key.width);
            }
        }
    }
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
