// An image processor that records every call an image holder makes, with its
// arguments, and does just enough work for the holder's next step to see it:
// the stretches fill their target with a marker byte of their own, the
// conversions copy, and each blit notes the first byte of its source.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "IImageProcessor.h"

// Every operation appends one Call to a single list in call order and returns S_OK, so a holder
// under test sees only successful steps. Pixels count as four bytes each. The stretches and
// conversions write to the target without checking it, so it must be non-null and have room for
// every row at its pitch.
class RecordingImageProcessor : public IImageProcessor {
public:
    // The four values differ, so a byte of the target shows which stretch wrote it last: 0x33
    // means StretchArea, 0x22 StretchRows.
    static constexpr u8 kStretchByte = 0x5A;
    static constexpr u8 kBilinearByte = 0x11;
    static constexpr u8 kRowsByte = 0x22;
    static constexpr u8 kAreaByte = 0x33;

    // Fields an operation does not set keep their defaults. The buffer pointers are stored as
    // given and the pixels are not copied, so after the holder frees a buffer they are good only
    // for comparing addresses.
    struct Call {
        std::string name;
        const u8* source = nullptr;   // buffers, where the operation has them
        u8* target = nullptr;
        std::vector<long long> ints;  // the integer arguments in order
        std::vector<float> floats;    // BlitRotated's cx, cy, w, h, angle, vertical scale
        ImageSurface first = {};      // Blit: destination; BlitRotated: source
        ImageSurface second = {};     // Blit: source; BlitRotated: destination
        BlendParams params = {};
        // Stays -1 for a source without bits and for everything but Blit, which keeps it apart
        // from a real byte, 0 to 255.
        int sourceFirstByte = -1;     // the blit source's first byte, read during the call
    };
    std::vector<Call> calls;

    // Gives the call names in order, so a test can compare the whole sequence in one expectation.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& c : calls) names.push_back(c.name);
        return names;
    }

    // No colour conversion takes place; the bytes arrive unchanged, and the two buffers must not
    // overlap because rows go through memcpy.
    HRESULT ARGBToAYUV(const u8* source, int width, int height, int pitch, u8* target,
                       int targetPitch) override {
        Copy(source, pitch, target, targetPitch, width, height);
        Record("ARGBToAYUV", source, target, {width, height, pitch, targetPitch});
        return S_OK;
    }
    // The source pixels are not read. The integers keep the argument order with the pointers left
    // out, so ints[0] is the target width, ints[3] the source width and ints[6] the flags.
    HRESULT StretchArea(u8* target, int width, int height, int targetPitch, const u8* source,
                        int sourceWidth, int sourceHeight, int sourcePitch, int flags) override {
        Fill(target, targetPitch, width, height, kAreaByte);
        Record("StretchArea", source, target,
               {width, height, targetPitch, sourceWidth, sourceHeight, sourcePitch, flags});
        return S_OK;
    }
    // Records like StretchArea with one more integer at the end: options is ints[7].
    HRESULT Stretch(u8* target, int width, int height, int targetPitch, const u8* source,
                    int sourceWidth, int sourceHeight, int sourcePitch, int flags,
                    int options) override {
        Fill(target, targetPitch, width, height, kStretchByte);
        Record("Stretch", source, target,
               {width, height, targetPitch, sourceWidth, sourceHeight, sourcePitch, flags, options});
        return S_OK;
    }
    HRESULT StretchBilinear(u8* target, int width, int height, int targetPitch, const u8* source,
                            int sourceWidth, int sourceHeight, int sourcePitch,
                            int flags) override {
        Fill(target, targetPitch, width, height, kBilinearByte);
        Record("StretchBilinear", source, target,
               {width, height, targetPitch, sourceWidth, sourceHeight, sourcePitch, flags});
        return S_OK;
    }
    HRESULT AYUVToARGB(const u8* source, int width, int height, int pitch, u8* target,
                       int targetPitch) override {
        Copy(source, pitch, target, targetPitch, width, height);
        Record("AYUVToARGB", source, target, {width, height, pitch, targetPitch});
        return S_OK;
    }
    HRESULT StretchRows(u8* target, int width, int height, int targetPitch, const u8* source,
                        int sourceWidth, int sourceHeight, int sourcePitch) override {
        Fill(target, targetPitch, width, height, kRowsByte);
        Record("StretchRows", source, target,
               {width, height, targetPitch, sourceWidth, sourceHeight, sourcePitch});
        return S_OK;
    }
    // Both surfaces and the parameters are copied by value, so the caller may reuse its structs
    // afterwards; none of the three pointers may be null.
    HRESULT Blit(const ImageSurface* destination, const ImageSurface* source,
                 const BlendParams* params) override {
        Call c;
        c.name = "Blit";
        c.first = *destination;
        c.second = *source;
        c.params = *params;
        // Read now because the holder may refill or free the buffer after the call. A source last
        // filled by StretchRows gives 0x22, that is 34.
        c.sourceFirstByte = source->bits ? source->bits[0] : -1;
        calls.push_back(c);
        return S_OK;
    }
    // The buffer is recorded as the target, with a null source, and its pixels stay as they were.
    // The colour follows the sizes: a, r, g, b are ints[3] to ints[6].
    HRESULT ModulateColor(u8* buffer, int width, int height, int pitch, u8 a, u8 r, u8 g,
                          u8 b) override {
        Record("ModulateColor", nullptr, buffer, {width, height, pitch, a, r, g, b});
        return S_OK;
    }
    // Takes the source before the destination, the reverse of Blit, and first and second follow
    // that order. No pixels are read or written.
    HRESULT BlitRotated(const ImageSurface* source, const ImageSurface* destination, float cx,
                        float cy, float w, float h, float angle, float verticalScale,
                        const BlendParams* params, int alphaFlag) override {
        Call c;
        c.name = "BlitRotated";
        c.first = *source;
        c.second = *destination;
        c.floats = {cx, cy, w, h, angle, verticalScale};
        c.params = *params;
        c.ints = {alphaFlag};
        calls.push_back(c);
        return S_OK;
    }

private:
    // Takes source before target whatever order the operation itself uses, so the stretches have
    // to swap theirs when calling.
    void Record(const char* name, const u8* source, u8* target, std::vector<long long> ints) {
        Call c;
        c.name = name;
        c.source = source;
        c.target = target;
        c.ints = std::move(ints);
        calls.push_back(c);
    }
    // Writes only the pixels of each row and leaves the padding alone: with width 10 and pitch 48,
    // 40 bytes are set and 8 keep their value. A height of 0 writes nothing.
    static void Fill(u8* target, int pitch, int width, int height, u8 value) {
        for (int y = 0; y < height; ++y) std::memset(target + size_t(y) * pitch, value, size_t(width) * 4);
    }
    static void Copy(const u8* source, int pitch, u8* target, int targetPitch, int width,
                     int height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(target + size_t(y) * targetPitch, source + size_t(y) * pitch, size_t(width) * 4);
    }
};
