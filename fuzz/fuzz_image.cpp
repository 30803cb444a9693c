// Arbitrary bytes through the reference host's image loading from memory: as
// a plain picture, as the right view of a stereo file, and as a mask. Nothing
// may crash, leak or read out of bounds; a decoded image must be usable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"

namespace {

void Load(const uint8_t* data, size_t size) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Load(data, size);
    // The same bytes behind each signature, so that arbitrary input reaches
    // the decoders' own parsing and not only the signature test.
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
    for (int kind = 0; kind < 2; ++kind) {
        const uint8_t* sig = kind ? kJpeg : kPng;
        const size_t n = kind ? sizeof kJpeg : sizeof kPng;
        std::vector<uint8_t> framed(sig, sig + n);
        framed.insert(framed.end(), data, data + size);
        Load(framed.data(), framed.size());
    }
    return 0;
}
