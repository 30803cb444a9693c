#include "HostImages.h"

#include <cstring>

#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "WideString.h"

namespace {

template <typename Map, typename Key, typename Value>
void Serve(Map& map, const Key& key, Value* image) {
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

HostImages::~HostImages() {
    for (CImageHolder* image : ownImages_) delete image;
    for (ZORImageUtility::CImageBase* image : ownMasks_) delete image;
}

void HostImages::ServeImage(const WCHAR* path, CImageHolder* image) {
    if (path) Serve(images_, WString(path), image);
}

void HostImages::ServeMaskImage(const WCHAR* path, ZORImageUtility::CImageBase* image) {
    if (path) Serve(masks_, WString(path), image);
}

void HostImages::ServeResourceImage(const char* type, int id, CImageHolder* image) {
    if (type) Serve(resources_, std::make_pair(std::string(type), id), image);
}

CImageHolder* HostImages::LoadFile(const WCHAR* path, int view) {
    if (!path) return nullptr;
    CImageHolder* image = Find(images_, WString(path));  // the same for every view
    if (!image) {
        image = ImageFiles::LoadHolder(WideToUtf8String(path), view);
        if (image) ownImages_.insert(image);
    }
    if (image) ++loaded_;
    return image;
}

CImageHolder* HostImages::LoadAnimationFrame(const WCHAR* path, int index) {
    if (!path || index < 0) return nullptr;
    if (Find(images_, WString(path))) return LoadFile(path, 3);
    ImageFiles::Image frame;
    {
        std::lock_guard<std::mutex> hold(animationsLock_);
        std::unique_ptr<ApngFrames::Composer>& composer = animations_[WString(path)];
        if (!composer) {
            composer.reset(new ApngFrames::Composer);
            std::vector<u8> bytes;
            ImageFiles::Limits limits;
            if (ImageFiles::ReadFile(WideToUtf8String(path), bytes, limits.maxFileBytes))
                composer->Load(std::move(bytes), limits);
        }
        if (!composer->Frame(size_t(index), frame)) return nullptr;
    }
    ZORImageUtility::CImageARGB* image = new ZORImageUtility::CImageARGB(frame.width, frame.height);
    if (!image->GetBuffer()) {
        delete image;
        return nullptr;
    }
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image->GetBuffer() + size_t(y) * image->GetPitch(), &frame.pixels[size_t(y) * frame.width * 4],
                    size_t(frame.width) * 4);
    CImageHolder* holder = new CImageHolder();
    holder->ImageARGB = image;
    std::lock_guard<std::mutex> hold(animationsLock_);
    ownImages_.insert(holder);
    ++loaded_;
    return holder;
}

CImageHolder* HostImages::LoadResource(const char* type, int id) {
    if (!type) return nullptr;
    CImageHolder* image = Find(resources_, std::make_pair(std::string(type), id));
    if (image) ++loaded_;
    return image;
}

ZORImageUtility::CImageBase* HostImages::LoadMaskFile(const WCHAR* path) {
    if (!path) return nullptr;
    ZORImageUtility::CImageBase* image = Find(masks_, WString(path));
    if (!image) {
        image = ImageFiles::LoadMask(WideToUtf8String(path));
        if (image) ownMasks_.insert(image);
    }
    if (image) ++loaded_;
    return image;
}

void HostImages::Release(CImageHolder* image) {
    if (!image) return;
    ++released_;
    if (ownImages_.erase(image)) delete image;
}

void HostImages::ReleaseMask(ZORImageUtility::CImageBase* image) {
    if (!image) return;
    ++released_;
    if (ownMasks_.erase(image)) delete image;
}
