/*
 * Opens a single zip archive at a time, lists its entry names in fixed-width slots and decodes
 * entries into images. Open fills zip_ and slots_; LoadImage passes through Decode and records the
 * new image in images_, from which ReleaseImage or the destructor deletes it. Public operations
 * take lock_, while Decode and Report rely on their caller holding it.
 */
#include "HostArchive.h"

#include <cstring>

#include "ImageFiles.h"
#include "Sinks.h"
#include "WideString.h"

// Rows are packed, so the pitch is width x 4.
struct HostArchive::Image : IArchiveImage {
    ImageFiles::Image pixels;
    u8* GetPixels() override { return pixels.pixels.empty() ? nullptr : pixels.pixels.data(); }
    int GetWidth() override { return pixels.width; }
    int GetHeight() override { return pixels.height; }
    int GetPitch() override { return pixels.width * 4; }
    virtual ~Image() = default;
};

// Images still unreleased are deleted here, so their pointers end with the service.
HostArchive::~HostArchive() {
    for (Image* image : images_) delete image;
}

void HostArchive::Report(const std::string& message) {
    messages_.push_back(message);
    DebugPrintf("archive: %s\n", message.c_str());
}

void HostArchive::SetLimits(const ZipArchive::Limits& limits) {
    std::lock_guard<std::mutex> hold(lock_);
    zip_.SetLimits(limits);
}

int HostArchive::Open(const WCHAR* path) {
    std::lock_guard<std::mutex> hold(lock_);
    // Cleared first, so a failed open leaves no names of the previous archive.
    slots_.clear();
    if (!path || !path[0]) {
        zip_.Close();
        Report("no zip archive named");
        return -1;
    }
    if (!zip_.Open(WideToUtf8String(path))) {
        Report(zip_.Error());
        return -1;
    }
    // An archive can open and still carry a message, which is reported without failing the call.
    if (!zip_.Error().empty()) Report(zip_.Error() + ": " + zip_.Path());
    const std::vector<std::string>& names = zip_.Names();
    // Name k starts at k x ZOR_MAX_PATH. The slots start zeroed and a long name is cut to
    // ZOR_MAX_PATH - 1 characters, so a terminator remains.
    slots_.assign(names.size() * ZOR_MAX_PATH, 0);
    for (size_t k = 0; k < names.size(); ++k) {
        WString wide = Utf8ToWideString(names[k].c_str());
        const size_t n = std::min<size_t>(wide.size(), ZOR_MAX_PATH - 1);
        std::memcpy(&slots_[k * ZOR_MAX_PATH], wide.data(), n * sizeof(WCHAR));
    }
    return 0;
}

// Takes no lock itself: Open does, and the mutex is not recursive.
int HostArchive::OpenFile(const WCHAR* fileName, const WCHAR* folder) {
    if (!fileName) return Open(nullptr);
    WString path = folder ? folder : u"";
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
    path += fileName;
    return Open(path.c_str());
}

void HostArchive::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    zip_.Close();
    slots_.clear();
}

// The list points into slots_, so it holds until the next Open or Close.
int HostArchive::EntryList(const WCHAR** list, int* count) {
    std::lock_guard<std::mutex> hold(lock_);
    if (list) *list = slots_.empty() ? nullptr : slots_.data();
    if (count) *count = static_cast<int>(slots_.size() / ZOR_MAX_PATH);
    return zip_.IsOpen() ? 0 : -1;
}

// The caller holds lock_ and owns the result, which is not yet in images_.
HostArchive::Image* HostArchive::Decode(const WCHAR* name) {
    if (!name) return nullptr;
    const std::string entry = WideToUtf8String(name);
    if (!zip_.IsOpen()) {
        Report("no zip archive open for entry " + entry);
        return nullptr;
    }
    std::vector<u8> bytes;
    if (!zip_.Read(entry, bytes)) {
        Report(zip_.Error() + " (" + zip_.Path() + ")");
        return nullptr;
    }
    Image* image = new Image;
    if (!ImageFiles::DecodeToImage(bytes.data(), bytes.size(), image->pixels)) {
        delete image;
        Report("zip entry is no readable image: " + entry + " (" + zip_.Path() + ")");
        return nullptr;
    }
    return image;
}

IArchiveImage* HostArchive::LoadImage(const WCHAR* name) {
    std::lock_guard<std::mutex> hold(lock_);
    Image* image = Decode(name);
    if (!image) return nullptr;
    images_.insert(image);
    ++loaded_;
    return image;
}

void HostArchive::ReleaseImage(IArchiveImage* image) {
    std::lock_guard<std::mutex> hold(lock_);
    Image* own = static_cast<Image*>(image);
    // The pointer is looked up as an address first; one that is not in images_, such as an image
    // released before, is ignored.
    if (image && images_.erase(own)) delete own;
}

// Decodes the whole entry to learn its size, then drops it; loaded_ does not count it.
bool HostArchive::ImageSize(const WCHAR* name, u32* width, u32* height) {
    std::lock_guard<std::mutex> hold(lock_);
    Image* image = Decode(name);
    if (!image) return false;
    if (width) *width = static_cast<u32>(image->pixels.width);
    if (height) *height = static_cast<u32>(image->pixels.height);
    delete image;
    return true;
}

std::string HostArchive::OpenPath() const {
    std::lock_guard<std::mutex> hold(lock_);
    return zip_.Path();
}

std::vector<std::string> HostArchive::Messages() const {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

int HostArchive::LoadedCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return loaded_;
}

int HostArchive::OutstandingCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(images_.size());
}
