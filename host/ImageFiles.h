// Image files for the reference host: PNG through libpng, JPEG through
// libjpeg, decoded into 32-bit B,G,R,A pixels with straight alpha (rows from
// the top, pitch width x 4), and PNG written from such pixels.
//
// Decoding never throws and never crashes on bad input: a missing, truncated
// or corrupt file, or one whose size exceeds the limits, answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZorTypes.h"

class CImageHolder;
namespace ZORImageUtility {
class CImageARGB;
}

namespace ImageFiles {

struct Limits {
    int maxSide = 16384;             // pixels in either direction
    int64_t maxPixels = 1ll << 26;   // width x height
    size_t maxFileBytes = size_t(1) << 30;
};

// Gives the decoder a buffer of width x height x 4 bytes for the pixels, or
// null to stop. The buffer stays the caller's, whatever the answer.
typedef std::function<u8*(int width, int height)> PixelSink;

enum class FileKind { Unknown, Png, Jpeg };
FileKind DetectKind(const u8* data, size_t size);

// Decodes a PNG or JPEG held in memory.
bool Decode(const u8* data, size_t size, const PixelSink& sink, const Limits& limits = Limits());
// Decodes the JPEG picture of a multi-picture file (MPF index) numbered index
// (0 the first). Answers false when there is no such picture.
bool DecodeJpegPicture(const u8* data, size_t size, int index, const PixelSink& sink,
                       const Limits& limits = Limits());

// The whole of a regular file, or false (with the reason in why) for a path
// that is missing, no regular file (a FIFO or a device is never read) or
// larger than maxBytes.
bool ReadFile(const std::string& path, std::vector<u8>& out, size_t maxBytes, std::string* why = nullptr);

// Decoded pixels in a buffer of their own.
struct Image {
    std::vector<u8> pixels;
    int width = 0;
    int height = 0;
};
bool DecodeToImage(const u8* data, size_t size, Image& out, const Limits& limits = Limits());
bool LoadFile(const std::string& path, Image& out, const Limits& limits = Limits());

// PNG from B,G,R,A pixels with the given pitch: with alpha, or opaque (the
// fourth byte dropped); fast trades some size for much less compression time.
struct PngOptions {
    bool alpha = true;
    bool fast = false;
};
bool EncodePng(const u8* pixels, int width, int height, int pitch, std::vector<u8>& out,
               const PngOptions& options = PngOptions());
bool WritePng(const std::string& path, const u8* pixels, int width, int height, int pitch,
              const PngOptions& options = PngOptions());
// Baseline JPEG (alpha dropped), for tests and seed files.
bool EncodeJpeg(const u8* pixels, int width, int height, int pitch, int quality,
                std::vector<u8>& out);

// Images for the module, made from files: a holder of format 0 owning one
// B,G,R,A image, or a bare B,G,R,A image for masks. view 3 (or any other
// value) asks for the plain picture; 1 and 2 for the left and right pictures
// of a stereo multi-picture file, where a file with one picture serves it to
// both views. Null when the file is missing, unreadable, damaged or too large.
// Delete the results with delete.
CImageHolder* LoadHolder(const std::string& path, int view, const Limits& limits = Limits());
CImageHolder* HolderFromMemory(const u8* data, size_t size, int view,
                               const Limits& limits = Limits());
ZORImageUtility::CImageARGB* LoadMask(const std::string& path, const Limits& limits = Limits());
ZORImageUtility::CImageARGB* MaskFromMemory(const u8* data, size_t size,
                                            const Limits& limits = Limits());

}  // namespace ImageFiles
