#include "HostImages.h"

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
