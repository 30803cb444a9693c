/*
 * Builds image-list entries and gives back the images a factory owns. Erasing one entry and
 * emptying the whole list go through the same release step, because destroying an entry frees none
 * of its images.
 */
#include "ParticleImageEntry.h"

ParticleImageEntry::ParticleImageEntry(CImageHolder* rgb, CImageHolder* alpha, const WCHAR* rgbPathIn,
                                       const WCHAR* alphaPathIn, u32 rgbOwnedIn, u32 alphaOwnedIn, u32 mode)
    : rgbPath(rgbPathIn ? rgbPathIn : u""),
      alphaPath(alphaPathIn ? alphaPathIn : u""),
      rgbImage(rgb),
      alphaImage(alpha),
      rgbOwned(rgbOwnedIn),
      alphaOwned(alphaOwnedIn),
      colorImageMode(mode) {}

// Each image has its own owned flag, so a borrowed pointer stays as it is. Clearing the flag along
// with the pointer makes a second call do nothing.
void ReleaseOwnedImages(ParticleImageEntry& entry, IEffectHost* host) {
    if (entry.rgbOwned && entry.rgbImage && host) host->ReleaseImage(entry.rgbImage);
    if (entry.rgbOwned) entry.rgbImage = nullptr;
    entry.rgbOwned = 0;
    if (entry.alphaOwned && entry.alphaImage && host) host->ReleaseImage(entry.alphaImage);
    if (entry.alphaOwned) entry.alphaImage = nullptr;
    entry.alphaOwned = 0;
}

void ReleaseImageList(ParticleImageList& list, IEffectHost* host) {
    for (ParticleImageEntry& entry : list) ReleaseOwnedImages(entry, host);
    list.clear();
}

bool EraseImageEntry(ParticleImageList& list, int index, IEffectHost* host) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
    // Must come before the erase, which destroys the only record of what is owned.
    ReleaseOwnedImages(list[static_cast<size_t>(index)], host);
    list.erase(list.begin() + index);
    return true;
}
