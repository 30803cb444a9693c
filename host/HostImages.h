// The reference host's image service: what LoadImageFile, LoadImageFileEx,
// LoadMaskImageFile and LoadImageFromResource answer, and what the matching
// releases give back.
//
// It serves images that a test or tool has handed it in memory, by path (or
// by resource type and id); served images stay owned by whoever served them,
// and a release only counts. A path that nothing was served under is loaded
// from its PNG or JPEG file (ImageFiles); those images are the service's own
// and are deleted when released, or with the service.
//
// Every operation may be called from any thread (the module loads and gives
// back images from threads of its own, such as a bubble's preload thread).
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
    // The folder (with its trailing '/') that a relative path nothing was
    // served under is read from; empty: the working directory.
    void SetFileFolder(const std::string& folder);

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
    int LoadedCount() const;
    int ReleasedCount() const;
    int OutstandingCount() const;

private:
    std::string FileOf(const WCHAR* path) const;  // under the lock
    template <typename Image, typename Decode>
    Image* Load(const std::map<WString, Image*>& served, std::set<Image*>& own, const WCHAR* path, Decode decode);
    template <typename Image>
    void GiveBack(std::set<Image*>& own, Image* image);

    mutable std::mutex mutex_;
    std::string fileFolder_;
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
