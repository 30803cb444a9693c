#include "ImageCodec.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "WideString.h"

namespace {

u32 BigEndian32(const unsigned char* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

class File {
public:
    explicit File(const WCHAR* path) {
        if (path) file_ = std::fopen(WideToUtf8String(path).c_str(), "rb");
    }
    ~File() {
        if (file_) std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool Read(void* out, size_t n) { return file_ && std::fread(out, 1, n, file_) == n; }
    bool Skip(long n) { return file_ && std::fseek(file_, n, SEEK_CUR) == 0; }

private:
    std::FILE* file_ = nullptr;
};

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The frame count of an animated PNG ("acTL" before the first "IDAT"); 1 for
// a still PNG, 0 for anything else. Chunks are walked, never decoded.
i32 PngFrameCount(const WCHAR* path, u32* width, u32* height) {
    File file(path);
    unsigned char head[8];
    if (!file.Read(head, 8) || std::memcmp(head, kPngSignature, 8) != 0) return 0;
    i32 frames = 1;
    // A bounded walk: a file of endless small chunks ends the search.
    for (int chunk = 0; chunk < 4096; ++chunk) {
        unsigned char header[8];
        if (!file.Read(header, 8)) break;
        const u32 length = BigEndian32(header);
        if (length > 0x7FFFFFFFu) break;
        if (std::memcmp(header + 4, "IHDR", 4) == 0 && length >= 8) {
            unsigned char size[8];
            if (!file.Read(size, 8)) return 0;
            if (width) *width = BigEndian32(size);
            if (height) *height = BigEndian32(size + 4);
            if (!file.Skip(static_cast<long>(length - 8) + 4)) break;
            continue;
        }
        if (std::memcmp(header + 4, "acTL", 4) == 0 && length >= 8) {
            unsigned char control[8];
            if (!file.Read(control, 8)) break;
            const u32 n = BigEndian32(control);
            frames = n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(n);
            break;
        }
        if (std::memcmp(header + 4, "IDAT", 4) == 0 || std::memcmp(header + 4, "IEND", 4) == 0) break;
        if (!file.Skip(static_cast<long>(length) + 4)) break;
    }
    return frames;
}

bool JpegSize(const WCHAR* path, u32* width, u32* height) {
    File file(path);
    unsigned char mark[2];
    if (!file.Read(mark, 2) || mark[0] != 0xFF || mark[1] != 0xD8) return false;
    for (int segment = 0; segment < 4096; ++segment) {
        if (!file.Read(mark, 2) || mark[0] != 0xFF) return false;
        const unsigned char type = mark[1];
        if (type == 0xD8 || (type >= 0xD0 && type <= 0xD7) || type == 0x01 || type == 0xFF) continue;
        unsigned char len[2];
        if (!file.Read(len, 2)) return false;
        const int length = (len[0] << 8) | len[1];
        if (length < 2) return false;
        const bool frameHeader = type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
        if (frameHeader) {
            unsigned char sof[5];
            if (length < 7 || !file.Read(sof, 5)) return false;
            *height = (u32(sof[1]) << 8) | sof[2];
            *width = (u32(sof[3]) << 8) | sof[4];
            return true;
        }
        if (!file.Skip(length - 2)) return false;
    }
    return false;
}

class AnimatedPngDecoder : public IAnimatedImageDecoder {
public:
    void AddRef() override { uses_.fetch_add(1); }
    void Release() override {
        if (uses_.fetch_sub(1) == 1) delete this;
    }
    bool IsAnimated(const WCHAR* path) override { return PngFrameCount(path, nullptr, nullptr) > 1; }
    void Open(const WCHAR* path) override { frames_ = PngFrameCount(path, nullptr, nullptr); }
    i32 GetFrameCount() override { return frames_; }
    i32 FrameAtPosition(float position) override {
        if (frames_ <= 0 || !(position > 0)) return 0;
        // Frames of equal length.
        float index = std::floor(position * static_cast<float>(frames_));
        if (!(index < static_cast<float>(frames_))) return frames_ - 1;
        return static_cast<i32>(index);
    }

private:
    std::atomic<int> uses_{1};
    i32 frames_ = 0;
};

}  // namespace

bool MeasureImageFile(const WCHAR* path, u32* width, u32* height) {
    u32 w = 0, h = 0;
    if (PngFrameCount(path, &w, &h) > 0 || JpegSize(path, &w, &h)) {
        if (width) *width = w;
        if (height) *height = h;
        return true;
    }
    return false;
}

IAnimatedImageDecoder* CreateAnimatedImageDecoder() { return new (std::nothrow) AnimatedPngDecoder; }
