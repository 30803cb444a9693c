// Arbitrary bytes through the reference host's image loading from memory: as
// a plain picture, as the right view of a stereo file, and as a mask. Nothing
// may crash, leak or read out of bounds; a decoded image must be usable.
#include <cstddef>
#include <cstdint>

#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small bounds keep each run quick; the limits themselves are tested.
    ImageFiles::Limits limits;
    limits.maxSide = 2048;
    limits.maxPixels = 1 << 20;
    for (int view : {3, 2}) {
        CImageHolder* holder = ImageFiles::HolderFromMemory(data, size, view, limits);
        if (holder) {
            holder->SetFormat(1);
            CImageHolder small;
            holder->StretchTo(small, 7, 5, 2);
            delete holder;
        }
    }
    delete ImageFiles::MaskFromMemory(data, size, limits);
    return 0;
}
