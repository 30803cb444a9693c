// The effect document that particle-render reads: an "Effect" element with
// the frame, timing and background, and one "Emitter" element per emitter
// whose children are the module's own settings elements ("EmitterAttrib",
// "Particle" with its factory's elements, ...). examples/README.md gives the
// format.
#pragma once

#include <string>
#include <vector>

#include "Types.h"
#include "XmlDom.h"

struct EffectEmitterEntry {
    std::string type;       // "Point", "Circle", ...
    WString name;
    IXMLDOMNode* node = nullptr;  // the "Emitter" element; the document holds a reference
    std::vector<std::string> factoryTypes;  // "Type" of each "Particle" child, in order
};

// What the module does with a file the document names.
enum class EffectFileUse {
    Picture,   // an image holder (LoadImageFile, LoadImageFileEx)
    Mask,      // a mask image (LoadMaskImageFile)
    Sequence,  // the first of a bubble's numbered frame files, or an animated PNG
};

// An image file the document's emitters and factories name, as stored and as found.
struct EffectImageFile {
    WString stored;    // the path as the settings give it
    std::string file;  // the file to read (relative paths from the document's folder)
    EffectFileUse use = EffectFileUse::Picture;
    std::vector<WString> sequence;  // a sequence's frame names as "AnimationImgList" gives them
};

class EffectDocument {
public:
    EffectDocument() = default;
    ~EffectDocument();
    EffectDocument(const EffectDocument&) = delete;
    EffectDocument& operator=(const EffectDocument&) = delete;

    // Answers false with a message in Error() for a file that cannot be read
    // (no regular file, or larger than kMaxBytes) or parsed, or values outside
    // their range.
    static constexpr size_t kMaxBytes = size_t(32) << 20;
    bool Load(const std::string& path);
    // The same for a document held in memory, its relative paths taken from
    // folder (with a trailing '/'); name stands for the document in messages.
    bool LoadText(const void* data, size_t size, const std::string& folder, const std::string& name);
    const std::string& Error() const { return error_; }

    u32 width = 320, height = 240;
    int pixelFormat = 0;         // 0..3
    int renderMode = 0;          // 0..3
    int durationMs = 2000;       // frames at 0, L, 2L, ... below the duration
    int frameLengthMs = 40;
    u32 background = 0xFF000000; // 0xAARRGGBB
    std::string backgroundImage; // file, or empty
    u32 seed = 1;
    std::string folder;          // the document's folder (absolute once loaded from a file), with a trailing '/'
    std::vector<EffectEmitterEntry> emitters;
    std::vector<EffectImageFile> images;

    int FrameCount() const { return durationMs <= 0 ? 1 : (durationMs + frameLengthMs - 1) / frameLengthMs; }

private:
    bool Fail(const std::string& message);
    void CollectImages(IXMLDOMNode* emitter);
    void CollectImagesOf(IXMLDOMElement* element);

    XmlDomDocument dom_;
    std::string error_;
};
