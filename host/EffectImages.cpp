/*
 * Loads the image files a document names before rendering, so that a missing or unreadable one is
 * reported by name, and then hands them to the host. Load decodes each picture and mask once per
 * file on disk and records which document entry uses it; image sequences are only checked, not
 * kept. It also prepares the scaled background. Serve comes after a successful Load and registers
 * the recorded images under the names the settings use.
 */
#include "EffectImages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "FolderList.h"
#include "FramePixels.h"
#include "ImageARGB.h"
#include "ImageFiles.h"
#include "ImageHolder.h"
#include "PathUtil.h"
#include "WideString.h"

// One decoded file in the forms the host may ask for. The holder is attached to the memory of
// pixels, so pixels must not be resized or freed while the holder is in use; the mask has a copy
// of its own.
struct EffectImages::Served {
    ImageFiles::Image pixels;
    CImageHolder holder;
    std::unique_ptr<ZORImageUtility::CImageARGB> mask;
};

namespace {

// Reads and decodes a file; false with the reason.
bool DecodeFile(const std::string& file, ImageFiles::Image& out, std::string* why) {
    std::vector<u8> bytes;
    if (!ImageFiles::ReadFile(file, bytes, ImageFiles::Limits().maxFileBytes, why)) return false;
    // An image without width or height counts as unreadable, so later code can index its pixels.
    if (ImageFiles::DecodeToImage(bytes.data(), bytes.size(), out) && out.width > 0 && out.height > 0) return true;
    *why = "not a PNG or JPEG file it can read";
    return false;
}

// Whether a file holds a PNG or JPEG whose header decodes.
bool ProbeFile(const std::string& file, std::string* why) {
    std::vector<u8> bytes;
    if (!ImageFiles::ReadFile(file, bytes, ImageFiles::Limits().maxFileBytes, why)) return false;
    bool header = false;
    // Being called at all shows that the header was read. The null answer supplies no buffer for
    // the pixels, so the result of Decode is ignored and the flag decides.
    ImageFiles::Decode(bytes.data(), bytes.size(), [&](int, int) -> u8* {
        header = true;
        return nullptr;
    });
    if (!header) *why = "not a PNG or JPEG file it can read";
    return header;
}

std::string Quoted(const WString& stored) { return "\"" + WideToUtf8String(stored.c_str()) + "\""; }

// A bubble's frames when no zip archive is beside them: the names its
// "AnimationImgList" gives (in the media folder, which is the document's), or
// the numbered files that share the named file's prefix up to its last '_',
// beside it or in the document's folder.
bool CheckSequence(const EffectDocument& doc, const EffectImageFile& image, const std::string& effectPath,
                   std::string* error) {
    // A zip archive there may hold the frames instead; the module lists its
    // entries through the host, which reads them itself.
    const SplitPathResult split = SplitPath(Utf8ToWideString(image.file.c_str()).c_str());
    // One archive in either folder is enough to accept the sequence, and no frame is probed then.
    for (const WString& folder : {split.drive + split.dir, Utf8ToWideString(doc.folder.c_str())})
        if (!ListMatchingFiles(folder.c_str(), u"", u".zip").empty()) return true;
    std::vector<std::string> files;
    if (!image.sequence.empty()) {
        for (const WString& name : image.sequence) files.push_back(doc.folder + WideToUtf8String(name.c_str()));
    } else {
        // "spark_001.png" gives the prefix "spark_"; a name without an underscore is its own
        // prefix.
        size_t underscore = split.fname.rfind(u'_');
        WString prefix = underscore == WString::npos ? split.fname : split.fname.substr(0, underscore + 1);
        for (const WString& folder : {split.drive + split.dir, Utf8ToWideString(doc.folder.c_str())}) {
            std::vector<WString> names = ListMatchingFiles(folder.c_str(), prefix, split.ext);
            std::sort(names.begin(), names.end());
            for (const WString& name : names) files.push_back(WideToUtf8String((folder + name).c_str()));
            // The document's folder is searched only when the first folder has no match, so frames
            // from the two are not mixed.
            if (!files.empty()) break;
        }
        struct stat st;
        // With no match from the listing, the named file itself may still be the whole sequence.
        if (files.empty() && stat(image.file.c_str(), &st) == 0) files.push_back(image.file);
        if (files.empty()) {
            *error = "cannot find the image sequence " + image.file + " (named " + Quoted(image.stored) + " in " +
                     effectPath + "): no such file, nor numbered files beside it";
            return false;
        }
    }
    // Every frame must pass, and the first bad one is named in the message.
    for (const std::string& file : files) {
        std::string why;
        if (!ProbeFile(file, &why)) {
            *error = "cannot load the image sequence file " + file + " (of " + Quoted(image.stored) + " in " +
                     effectPath + "): " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

// Defined here because destroying a unique_ptr to Served needs the complete type.
EffectImages::EffectImages() = default;
EffectImages::~EffectImages() = default;

bool EffectImages::Load(const EffectDocument& doc, const std::string& effectPath, std::string* error) {
    for (const EffectImageFile& image : doc.images) {
        if (image.use == EffectFileUse::Sequence) {
            if (!CheckSequence(doc, image, effectPath, error)) return false;
            continue;
        }
        std::string why = "no such file";
        struct stat st;
        std::unique_ptr<Served>* slot = nullptr;
        // Keyed by device and inode, so different paths or links to one file share a single
        // decode. The lookup adds an empty slot for a new file.
        if (stat(image.file.c_str(), &st) == 0) slot = &decoded_[{st.st_dev, st.st_ino}];
        if (slot && !*slot) {
            std::unique_ptr<Served> s(new Served);
            // The slot is filled only on success; after a failure it stays empty and the test
            // below reports why.
            if (DecodeFile(image.file, s->pixels, &why)) {
                *slot = std::move(s);
                ++decodedCount_;
            }
        }
        if (!slot || !*slot) {
            *error = "cannot load the image " + image.file + " (named " + Quoted(image.stored) + " in " + effectPath +
                     "): " + why;
            return false;
        }
        Served& s = **slot;
        // Built when a mask use first appears, even if the file was decoded earlier as a picture.
        // Rows are copied one at a time because the mask's pitch may differ from width * 4.
        if (image.use == EffectFileUse::Mask && !s.mask) {
            s.mask.reset(new ZORImageUtility::CImageARGB(s.pixels.width, s.pixels.height));
            if (!s.mask->GetBuffer()) throw std::bad_alloc();
            for (int y = 0; y < s.pixels.height; ++y)
                std::memcpy(s.mask->GetBuffer() + static_cast<size_t>(y) * s.mask->GetPitch(),
                            &s.pixels.pixels[static_cast<size_t>(y) * s.pixels.width * 4],
                            static_cast<size_t>(s.pixels.width) * 4);
        }
        // Keeps a pointer to the document's entry, so doc.images must stay alive and unchanged
        // until Serve has run.
        served_.emplace_back(&image, &s);
    }
    if (!doc.backgroundImage.empty()) {
        ImageFiles::Image image;
        std::string why;
        if (!DecodeFile(doc.backgroundImage, image, &why)) {
            *error = "cannot load the background image " + doc.backgroundImage + ": " + why;
            return false;
        }
        // Pixel formats 2 and 3 set the last argument, 0 and 1 leave it false.
        background_ = FramePixels::ScaledBackground(image, doc.width, doc.height, doc.pixelFormat >= 2);
    }
    return true;
}

void EffectImages::Serve(ReferenceHost& host, const EffectDocument& doc) {
    host.Images().SetFileFolder(doc.folder);
    for (auto& [image, s] : served_) {
        // Attached once per file, so several names for it, or a second call, reuse the same
        // holder.
        if (!s->holder.GetBuffer())
            s->holder.Attach(s->pixels.pixels.data(), s->pixels.width, s->pixels.height, s->pixels.width * 4, 0);
        // Load has built a mask for every entry with this use, so the pointer is set here.
        if (image->use == EffectFileUse::Mask)
            host.Images().ServeMaskImage(image->stored.c_str(), s->mask.get());
        else
            host.Images().ServeImage(image->stored.c_str(), &s->holder);
    }
}
