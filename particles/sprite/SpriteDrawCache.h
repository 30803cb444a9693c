// What the draws of one sprite factory's particles share: resized copies of
// the factory's images, kept by source image, size and filter, so that a
// sprite size is made once rather than at every draw; and scratch sprites,
// which draws borrow and give back instead of allocating one each. Safe to
// use from several drawing threads at once.
//
// A resized copy is found again only for the same image object, buffer,
// geometry and generation: the generation is the image list's, which changes
// whenever the list's images may have changed. Tinted copies are kept beside
// them for colours asked for more than once (particles of one age share the
// colour of their colour track), so that a colour seen only once costs no
// copy. The copies are bounded in bytes, the least recently used going first.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ImageHolder.h"
#include "Types.h"

class CSpriteDrawCache {
public:
    static constexpr size_t kByteBound = size_t(16) << 20;
    // Larger copies are not kept (nor made in a scratch sprite).
    static constexpr size_t kLargestEntry = kByteBound / 8;

    // A scratch sprite: a holder whose image wraps a block the scratch owns.
    struct Scratch {
        CImageHolder holder;
        std::unique_ptr<u8[]> block;
        size_t capacity = 0;
    };

    // Borrows a scratch sprite for the length of a scope.
    class Lease {
    public:
        explicit Lease(CSpriteDrawCache& cache) : cache_(cache), scratch_(cache.Take()) {}
        ~Lease() { cache_.Give(scratch_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Null when no scratch could be made.
        Scratch* Get() const { return scratch_; }

    private:
        CSpriteDrawCache& cache_;
        Scratch* scratch_;
    };

    CSpriteDrawCache() = default;
    // A copy starts empty.
    CSpriteDrawCache(const CSpriteDrawCache&) : CSpriteDrawCache() {}
    CSpriteDrawCache& operator=(const CSpriteDrawCache&) = delete;
    ~CSpriteDrawCache();

    enum Result { kNotKept, kSized, kTinted };
    // Makes scratch's holder a width x height sprite in source's format and
    // at simdLevel, holding the bytes that source.StretchTo (width, height,
    // filter) gives: from the copy kept for them, else resized now and kept.
    // With a tint (R, G, B, A), the bytes may also have had
    // TintSpriteByColor (tint) applied: kTinted says so, kSized that they
    // have not. kNotKept (the scratch sprite is then not to be used) where
    // no copy is kept: a source drawn through the host's processor, one
    // without pixels, a size beyond kLargestEntry, a generation of 0, or
    // memory that runs out.
    Result SizedSprite(CImageHolder& source, u64 generation, int width, int height, int filter, const u8* tint,
                       int simdLevel, Scratch& scratch);

    // For inspection.
    size_t EntryCount();
    size_t CachedBytes();

private:
    // What a key names: the resized copy, or it tinted by the key's colour.
    enum Kind : i32 { kSizedCopy, kTintedCopy };
    struct Key {
        const void* image;
        const u8* buffer;
        u64 generation;
        i32 sourceWidth, sourceHeight, sourcePitch;
        i32 format, width, height, filter;
        Kind kind;
        u32 tint;  // R, G, B, A bytes of a tinted copy; 0 for the resized copy
        bool operator==(const Key& o) const;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Copy {
        CImageHolder holder;
        // A resized V,U,Y,A copy's PrepareAyuvTint pairs: for each row, its
        // rg pairs, then its b pairs.
        std::unique_ptr<u32[]> ayuvPairs;
    };
    struct Entry {
        std::shared_ptr<Copy> sized;
        size_t bytes = 0;
        std::list<Key>::iterator use;  // its place in uses_, most recent first
    };

    Scratch* Take();
    void Give(Scratch* scratch);
    std::shared_ptr<Copy> Find(const Key& key);
    // The resized copy of key (kSizedCopy), made and kept when it is not yet.
    std::shared_ptr<Copy> Sized(CImageHolder& source, const Key& key, size_t bytes);
    // Keeps sized under key (or answers the copy another draw kept first).
    std::shared_ptr<Copy> Keep(const Key& key, std::shared_ptr<Copy> sized, size_t bytes);
    // Whether a tinted copy of key is to be made now: when it was asked for
    // before, as far as a table of recent asks remembers, and while the
    // tinted copies made are found again often enough to be worth their
    // making (64, then two more for each copy found): colours that come and
    // go would only churn the cache.
    bool WorthTinting(const Key& key);
    // Makes scratch's holder a width x height sprite at simdLevel; with
    // from, holding from's bytes.
    static bool CopyInto(CImageHolder* from, int format, int width, int height, int simdLevel,
                         Scratch& scratch);
    // Makes scratch's holder sized tinted by tint, as TintSpriteByColor does.
    static bool TintInto(Copy& sized, const u8* tint, int format, int width, int height, int simdLevel,
                         Scratch& scratch);

    std::mutex lock_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::list<Key> uses_;
    size_t bytes_ = 0;
    std::vector<Scratch*> free_;
    static constexpr int kAskBits = 12, kAskWays = 4;
    size_t asked_[size_t(1) << kAskBits] = {};
    u32 tintsMade_ = 0, tintsFound_ = 0, tintAsks_ = 0;
};
