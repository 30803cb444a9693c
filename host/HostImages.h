// The reference host's image service: what LoadImageFile, LoadImageFileEx,
// LoadMaskImageFile and LoadImageFromResource answer, and what the matching
// releases give back.
//
// For now it serves only images that a test or tool has handed it in memory,
// by path (or by resource type and id); every other request answers null.
// Served images stay owned by whoever served them: a release only counts.
// Loading PNG and JPEG files into the module's image classes belongs here.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "Types.h"

class HostImages {
public:
    // Serving an image under a path (or a resource) that already has one
    // replaces it; a null image withdraws it.
    void ServeImage(const WCHAR* path, CImageHolder* image);
    void ServeMaskImage(const WCHAR* path, ZORImageUtility::CImageBase* image);
    void ServeResourceImage(const char* type, int id, CImageHolder* image);

    // view 3 asks for a plain image; 1 and 2 for the views of a stereo image.
    CImageHolder* LoadFile(const WCHAR* path, int view);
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
    std::map<WString, ZORImageUtility::CImageBase*> masks_;
    std::map<std::pair<std::string, int>, CImageHolder*> resources_;
    int loaded_ = 0;
    int released_ = 0;
};
