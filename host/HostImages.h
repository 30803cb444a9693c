// The reference host's image service: what LoadImageFile, LoadImageFileEx,
// LoadMaskImageFile and LoadImageFromResource answer, and what the matching
// releases give back.
//
// It serves images that a test or tool has handed it in memory, by path (or
// by resource type and id); served images stay owned by whoever served them,
// and a release only counts. A path that nothing was served under is loaded
// from its PNG or JPEG file (ImageFiles); those images are the service's own
// and are deleted when released, or with the service.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "ApngFrames.h"
#include "Types.h"

class HostImages {
public:
    HostImages() = default;
    HostImages(const HostImages&) = delete;
    HostImages& operator=(const HostImages&) = delete;
    ~HostImages();

    // Serving an image under a path (or a resource) that already has one
    // replaces it; a null image withdraws it.
    void ServeImage(const WCHAR* path, CImageHolder* image);
    void ServeMaskImage(const WCHAR* path, ZORImageUtility::CImageBase* image);
    void ServeResourceImage(const char* type, int id, CImageHolder* image);

    // view 3 asks for a plain image; 1 and 2 for the views of a stereo image.
    CImageHolder* LoadFile(const WCHAR* path, int view);
    // Frame index of the animated PNG at path, composed from its frames (an
    // image served under path serves every frame). Frames asked for in order
    // are composed once each.
    CImageHolder* LoadAnimationFrame(const WCHAR* path, int index);
    CImageHolder* LoadResource(const char* type, int id);
    ZORImageUtility::CImageBase* LoadMaskFile(const WCHAR* path);
    void Release(CImageHolder* image);
    void ReleaseMask(ZORImageUtility::CImageBase* image);

    // Images answered (not null) and images given back, for checking that
    // the module releases each image it loaded exactly once.
    int LoadedCount() const { return loaded_; }
    int ReleasedCount() const { return released_; }
    int OutstandingCount() const { return loaded_ - released_; }

private:
    std::map<WString, CImageHolder*> images_;
    std::mutex animationsLock_;  // preload threads compose frames
    std::map<WString, std::unique_ptr<ApngFrames::Composer>> animations_;
    std::map<WString, ZORImageUtility::CImageBase*> masks_;
    std::map<std::pair<std::string, int>, CImageHolder*> resources_;
    std::set<CImageHolder*> ownImages_;
    std::set<ZORImageUtility::CImageBase*> ownMasks_;
    int loaded_ = 0;
    int released_ = 0;
};
