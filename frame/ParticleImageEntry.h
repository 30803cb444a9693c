// One entry of a factory's image list, and the list itself. The entry does
// not release its images: the factory releases owned images through the host
// before it erases an entry, when it reloads, and in its destructor
// (ReleaseOwnedImages). A dynamic image is never owned.
#pragma once

#include <vector>

#include "IEffectHost.h"
#include "Types.h"

struct ParticleImageEntry {
    WString rgbPath;               // as the image command passed it (or a dynamic-image name)
    WString alphaPath;             // empty when the colour image carries its own alpha
    CImageHolder* rgbImage = nullptr;
    CImageHolder* alphaImage = nullptr;
    u32 rgbOwned = 0;              // 1: the factory loaded it and releases it through the host
    u32 alphaOwned = 0;
    u32 colorImageMode = 0;        // 0 by default; non-zero selects the host's other loading view

    ParticleImageEntry() = default;
    // The seven values at once; the paths are copied (null reads as empty).
    ParticleImageEntry(CImageHolder* rgb, CImageHolder* alpha, const WCHAR* rgbPathIn,
                       const WCHAR* alphaPathIn, u32 rgbOwnedIn, u32 alphaOwnedIn, u32 mode);
};

typedef std::vector<ParticleImageEntry> ParticleImageList;

// Releases the entry's owned images through the host (RGB first, then alpha)
// and clears the pointers and owned flags.
void ReleaseOwnedImages(ParticleImageEntry& entry, IEffectHost* host);
// Releases the owned images of every entry and empties the list.
void ReleaseImageList(ParticleImageList& list, IEffectHost* host);
// Releases the entry's owned images and erases it; later entries move up.
// An index outside the list changes nothing; answers whether one was erased.
bool EraseImageEntry(ParticleImageList& list, int index, IEffectHost* host);
