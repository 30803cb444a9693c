/*
 * Answers image requests from maps of served images first and from files otherwise, and tracks
 * which images are its own. Load looks up under mutex_, decodes without it and takes it again to
 * record the result; GiveBack deletes what it finds in the own set and merely counts the rest.
 * Animation frames pass through composers guarded by animationsLock_, which is not held together
 * with mutex_.
 */
#include "HostImages.h"

#include <cstring>

#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "WideString.h"

namespace {

template <typename Map, typename Key, typename Value>
void Serve(Map& map, const Key& key, Value* image) {
    // Null is not stored, so a null from Find means that nothing is served under the key.
    if (image)
        map[key] = image;
    else
        map.erase(key);
}

template <typename Map, typename Key>
typename Map::mapped_type Find(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

// Deletes the loaded images still out; the served ones stay with their owners.
HostImages::~HostImages() {
    for (CImageHolder* image : ownImages_) delete image;
    for (ZORImageUtility::CImageBase* image : ownMasks_) delete image;
}

void HostImages::ServeImage(const WCHAR* path, CImageHolder* image) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path) Serve(images_, WString(path), image);
}

void HostImages::ServeMaskImage(const WCHAR* path, ZORImageUtility::CImageBase* image) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path) Serve(masks_, WString(path), image);
}

void HostImages::ServeResourceImage(const char* type, int id, CImageHolder* image) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (type) Serve(resources_, std::make_pair(std::string(type), id), image);
}

void HostImages::SetFileFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileFolder_ = folder;
}

// With the folder "img/", "a.png" becomes "img/a.png", while "/a.png" and an empty path stay as
// they are. The folder is put in front without adding a separator.
std::string HostImages::FileOf(const WCHAR* path) const {
    std::string file = WideToUtf8String(path);
    return file.empty() || file[0] == '/' ? file : fileFolder_ + file;
}

// A served image, or one decoded from its file: decoded outside the lock, so
// that a slow file holds up no other thread, and joining the service's own
// under it.
template <typename Image, typename Decode>
Image* HostImages::Load(const std::map<WString, Image*>& served, std::set<Image*>& own, const WCHAR* path,
                        Decode decode) {
    if (!path) return nullptr;
    std::string file;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copying the path can run out of memory, which is answered as null instead of an
        // exception reaching the module.
        try {
            // A served image is counted but does not enter own, so its release will not delete it.
            if (Image* image = Find(served, WString(path))) {
                ++loaded_;
                return image;
            }
            file = FileOf(path);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    Image* image = decode(file);
    if (!image) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        // Until this insert succeeds nobody else knows the image, so a failure has to delete it
        // here.
        own.insert(image);
    } catch (const std::bad_alloc&) {
        delete image;
        return nullptr;
    }
    ++loaded_;
    return image;
}

template <typename Image>
void HostImages::GiveBack(std::set<Image*>& own, Image* image) {
    if (!image) return;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Served images count as released as well, which keeps the balance with loaded_.
        ++released_;
        owned = own.erase(image) != 0;
    }
    // Deleted outside the lock. The erase succeeds for one caller alone, so a second release of
    // the same pointer does not delete again.
    if (owned) delete image;
}

CImageHolder* HostImages::LoadFile(const WCHAR* path, int view) {
    // A served image is the same for every view.
    return Load(images_, ownImages_, path, [view](const std::string& file) { return ImageFiles::LoadHolder(file, view); });
}

ZORImageUtility::CImageBase* HostImages::LoadMaskFile(const WCHAR* path) {
    return Load(masks_, ownMasks_, path, [](const std::string& file) -> ZORImageUtility::CImageBase* {
        return ImageFiles::LoadMask(file);
    });
}

// A frame of an animated PNG: the file is read once into a composer kept by
// path, which hands out each frame composed; served paths answer their image.
CImageHolder* HostImages::LoadAnimationFrame(const WCHAR* path, int index) {
    if (!path || index < 0) return nullptr;
    std::string file;
    bool served = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            // Only looked up here; LoadFile takes mutex_ again below, which it could not do while
            // this block holds it.
            served = Find(images_, WString(path)) != nullptr;
            if (!served) file = FileOf(path);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (served) return LoadFile(path, 3);
    try {
        ImageFiles::Image frame;
        {
            // Reading and composing can be slow, so they run under their own lock and leave mutex_
            // free for other loads.
            std::lock_guard<std::mutex> hold(animationsLock_);
            // The composer is kept even when its file cannot be read, so later frames of that path
            // do not read the file again.
            std::unique_ptr<ApngFrames::Composer>& composer = animations_[WString(path)];
            if (!composer) {
                composer.reset(new ApngFrames::Composer);
                std::vector<u8> bytes;
                ImageFiles::Limits limits;
                if (ImageFiles::ReadFile(file, bytes, limits.maxFileBytes)) composer->Load(std::move(bytes), limits);
            }
            if (!composer->Frame(size_t(index), frame)) return nullptr;
        }
        std::unique_ptr<ZORImageUtility::CImageARGB> image(new ZORImageUtility::CImageARGB(frame.width, frame.height));
        if (!image->GetBuffer()) return nullptr;
        // Copied by rows because the image's pitch may differ from the packed width x 4 of the
        // composed frame.
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(image->GetBuffer() + size_t(y) * image->GetPitch(), &frame.pixels[size_t(y) * frame.width * 4],
                        size_t(frame.width) * 4);
        std::unique_ptr<CImageHolder> holder(new CImageHolder());
        holder->ImageARGB = image.release();
        std::lock_guard<std::mutex> lock(mutex_);
        // Inserted while the unique_ptr still owns the holder: if the insert throws, the holder is
        // deleted on the way out and nothing is counted.
        ownImages_.insert(holder.get());
        ++loaded_;
        return holder.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Resources have no file to fall back on; one that was not served answers null.
CImageHolder* HostImages::LoadResource(const char* type, int id) {
    if (!type) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        CImageHolder* image = Find(resources_, std::make_pair(std::string(type), id));
        if (image) ++loaded_;
        return image;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void HostImages::Release(CImageHolder* image) { GiveBack(ownImages_, image); }

void HostImages::ReleaseMask(ZORImageUtility::CImageBase* image) { GiveBack(ownMasks_, image); }

int HostImages::LoadedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loaded_;
}

int HostImages::ReleasedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
}

// An image loaded twice and released once leaves 1, since calls are counted and not distinct
// images.
int HostImages::OutstandingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loaded_ - released_;
}
