/*
 * Reads image headers to learn sizes and frame counts. Files go through a small owning wrapper
 * whose reads fail when nothing was opened, so the parsers need no separate check. Measuring tries
 * PNG first and falls back to a walk over JPEG segments. The decoder object keeps the parsed
 * structure of the last opened image behind a mutex and answers frame queries from it without
 * going back to the file.
 */
#include "ImageCodec.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "AnimatedPng.h"
#include "WideString.h"

namespace {

class File {
public:
    explicit File(const WCHAR* path) {
        if (!path) return;
        const std::string name = WideToUtf8String(path);
        struct stat info;
        // Regular files only: a FIFO or a device would never end.
        if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
        file_ = std::fopen(name.c_str(), "rb");
        size_ = static_cast<uint64_t>(info.st_size);
    }
    ~File() {
        if (file_) std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool Read(void* out, size_t n) { return file_ && std::fread(out, 1, n, file_) == n; }
    bool Skip(long n) { return file_ && std::fseek(file_, n, SEEK_CUR) == 0; }
    bool ReadAt(uint64_t offset, void* out, size_t n) {
        // fseek takes a signed long, so a larger offset would change value in the cast.
        if (!file_ || offset > static_cast<uint64_t>(LONG_MAX)) return false;
        return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 && Read(out, n);
    }
    uint64_t Size() const { return file_ ? size_ : 0; }

private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

// The frame count of a PNG (the animation's declared count; 1 for a still
// PNG) and its structure; 0 for anything else. No pixel is decoded.
i32 PngFrameCount(const WCHAR* path, AnimatedPng::Structure& s) {
    File file(path);
    AnimatedPng::Reader read = [&file](uint64_t offset, void* out, size_t n) { return file.ReadAt(offset, out, n); };
    if (!AnimatedPng::Read(read, file.Size(), s)) return 0;
    if (s.declaredFrames == 0) return 1;
    // Capped because a larger count could turn negative in i32 and then read as no image at all.
    return s.declaredFrames > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(s.declaredFrames);
}

bool JpegSize(const WCHAR* path, u32* width, u32* height) {
    File file(path);
    unsigned char mark[2];
    if (!file.Read(mark, 2) || mark[0] != 0xFF || mark[1] != 0xD8) return false;
    for (int segment = 0; segment < 4096; ++segment) {
        if (!file.Read(mark, 2) || mark[0] != 0xFF) return false;
        const unsigned char type = mark[1];
        // These markers carry no length field, so the next marker follows at once.
        if (type == 0xD8 || (type >= 0xD0 && type <= 0xD7) || type == 0x01 || type == 0xFF) continue;
        unsigned char len[2];
        if (!file.Read(len, 2)) return false;
        // Big-endian, and the length counts its own two bytes: 00 11 is 17, which leaves 15 to
        // skip.
        const int length = (len[0] << 8) | len[1];
        if (length < 2) return false;
        // C4, C8 and CC lie inside the frame header range but mark other segments, so their bytes
        // must not be taken for a size.
        const bool frameHeader = type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
        if (frameHeader) {
            unsigned char sof[5];
            // One precision byte, then height before width: 08 02 58 03 20 gives height 600 and
            // width 800. Seven is these five bytes plus the length field.
            if (length < 7 || !file.Read(sof, 5)) return false;
            *height = (u32(sof[1]) << 8) | sof[2];
            *width = (u32(sof[3]) << 8) | sof[4];
            return true;
        }
        if (!file.Skip(length - 2)) return false;
    }
    return false;
}

// Clones of a factory share one decoder and draw on several threads while
// the host's thread may open another image: the structure is read under the lock.
class AnimatedPngDecoder : public IAnimatedImageDecoder {
public:
    void AddRef() override { uses_.fetch_add(1); }
    void Release() override {
        // fetch_sub answers the count before the decrement, so 1 means the last reference has just
        // gone.
        if (uses_.fetch_sub(1) == 1) delete this;
    }
    bool IsAnimated(const WCHAR* path) override {
        AnimatedPng::Structure s;
        return PngFrameCount(path, s) > 1;
    }
    void Open(const WCHAR* path) override {
        AnimatedPng::Structure s;
        const i32 frames = PngFrameCount(path, s);
        // Taken only after the file is parsed, so slow reads do not hold up drawing threads.
        // Structure and count change together, so a frame lookup cannot mix two images.
        std::lock_guard<std::mutex> hold(lock_);
        structure_ = std::move(s);
        frames_ = frames;
    }
    i32 GetFrameCount() override {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    i32 FrameAtPosition(float position) override {
        std::lock_guard<std::mutex> hold(lock_);
        return AnimatedPng::FrameAtPosition(structure_, frames_, position);
    }

private:
    std::atomic<int> uses_{1};
    std::mutex lock_;
    AnimatedPng::Structure structure_;
    i32 frames_ = 0;
};

}  // namespace

bool MeasureImageFile(const WCHAR* path, u32* width, u32* height) {
    u32 w = 0, h = 0;
    AnimatedPng::Structure png;
    bool known = PngFrameCount(path, png) > 0;
    if (known) {
        w = png.width;
        h = png.height;
    }
    // Sizes gather in locals first, which leaves the caller's outputs alone on failure; either
    // output may be null.
    if (known || JpegSize(path, &w, &h)) {
        if (width) *width = w;
        if (height) *height = h;
        return true;
    }
    return false;
}

IAnimatedImageDecoder* CreateAnimatedImageDecoder() { return new (std::nothrow) AnimatedPngDecoder; }
