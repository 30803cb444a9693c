/*
 * Keeps the images a sprite factory draws from and answers for their paths. Adding an image loads
 * it through the host or points the entry at one of the list's own dynamic holders, then appends
 * to entries_ and extras_, which must stay in step index for index. Code that may alter an entry's
 * images ends in Changed(), whose new generation tells holders of sized copies that theirs are
 * stale. The file lists gather stored paths into a distinct set and write it either as stored or
 * resolved against the media folder.
 */
#include "SpriteImageList.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "FileList.h"
#include "PathUtil.h"
#include "SettingsTable.h"
#include "Sinks.h"
#include "WideString.h"
#include "XmlDocument.h"

namespace {

const WCHAR kDynamicKey[] = u"" MOX_DYNAMIC_IMAGE;
// The array size counts the terminator; it is taken off so that the prefix test compares only the
// key's own characters.
constexpr size_t kDynamicKeyLength = sizeof(kDynamicKey) / sizeof(WCHAR) - 1;

bool Loaded(CImageHolder* image) { return image && image->GetBuffer(); }

// Generations are drawn from one counter, so no two lists share one.
std::atomic<u64> g_nextGeneration{1};

// Relaxed order is enough because the counter only has to hand out distinct numbers; readers get
// their ordering from the store in Changed(). Numbering starts at 1, which leaves 0 free for the
// sprite draw to pass for a source without a lasting generation.
u64 NewGeneration() { return g_nextGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

WString ResolveImagePath(const WCHAR* stored, const WCHAR* mediaFolder) {
    WCHAR bounded[ZOR_MAX_PATH];
    WideCopy(bounded, ZOR_MAX_PATH, stored);
    SplitPathResult parts = SplitPath(bounded);
    if (PathHasDrive(bounded) && !parts.dir.empty() && FileExists(bounded)) return WString(bounded);
    WString result = mediaFolder ? WString(mediaFolder) : WString();
    result += parts.fname;
    result += parts.ext;
    if (result.size() > ZOR_MAX_PATH - 1) result.resize(ZOR_MAX_PATH - 1);
    return result;
}

int DynamicImageSlot(const WCHAR* path) {
    if (!path) return -1;
    for (size_t i = 0; i < kDynamicKeyLength; ++i)
        if (path[i] != kDynamicKey[i]) return -1;
    const WCHAR* p = path + kDynamicKeyLength;
    if (*p == 0) return 0;  // ends before the separator
    ++p;                    // the separator, whatever it is
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;  // white space, as wcstol skips it
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = (*p++ == u'-');
    // Reading stops once the value passes 10, so a long number cannot overflow: 123456 stops at 12
    // and is refused below. Leading zeros do no harm, 003 is slot 3, and text after the digits is
    // ignored.
    long value = 0;
    while (*p >= u'0' && *p <= u'9' && value <= kDynamicImageSlots) value = value * 10 + (*p++ - u'0');
    if (negative) value = -value;
    return (value >= 1 && value <= kDynamicImageSlots) ? static_cast<int>(value) : 0;
}

CSpriteImageList::CSpriteImageList(IEffectHost* host, const SpriteImageOptions& options)
    : host_(host), options_(options), dynamicData_(), dynamicSet_(), generation_(NewGeneration()) {}

// The member copy brings over the source's image pointers, so the loop must replace each owned or
// dynamic one. A pointer left as it was would be released by both lists, or would refer to a
// holder inside the source.
CSpriteImageList::CSpriteImageList(const CSpriteImageList& source)
    : host_(source.host_), options_(source.options_), entries_(source.entries_),
      extras_(source.extras_), dynamicData_(), dynamicSet_(), generation_(NewGeneration()) {
    // Slots the host never filled stay unset here too, so DynamicData keeps answering null for
    // them.
    for (int slot = 1; slot <= kDynamicImageSlots; ++slot)
        if (source.dynamicSet_[slot - 1]) SetDynamicImage(&source.dynamicData_[slot - 1]);
    for (size_t i = 0; i < entries_.size(); ++i) {
        ParticleImageEntry& entry = entries_[i];
        const Extra& extra = extras_[i];
        if (extra.slot > 0) {
            entry.rgbImage = &dynamicImages_[extra.slot - 1];
        } else if (entry.rgbOwned) {
            // A resource entry has no path to reload from; it is loaded again
            // from the resource it came from.
            CImageHolder* image = extra.resourceType.empty()
                ? host_->LoadImageFileEx(entry.rgbPath.c_str(), ViewFor(entry.rgbPath.c_str(), entry.colorImageMode))
                : host_->LoadImageFromResource(extra.resourceType.c_str(), extra.resourceId);
            // A holder without pixels is given back at once. The entry itself stays, so indices in
            // the copy match those in the source.
            if (image && !image->GetBuffer()) {
                host_->ReleaseImage(image);
                image = nullptr;
            }
            entry.rgbImage = image;  // stays an owned entry; a null image is never released
        }
        if (entry.alphaOwned) {
            CImageHolder* alpha = host_->LoadImageFile(entry.alphaPath.c_str());
            if (alpha && !alpha->GetBuffer()) {
                host_->ReleaseImage(alpha);
                alpha = nullptr;
            }
            entry.alphaImage = alpha;
        }
    }
}

// The release store pairs with the acquire load in Generation(): a thread that sees the new number
// also sees the list changes made before it.
void CSpriteImageList::Changed() { generation_.store(NewGeneration(), std::memory_order_release); }

CSpriteImageList::~CSpriteImageList() { ReleaseImages(); }

void CSpriteImageList::ReleaseImages() {
    // The host gets its images back while the entries still say which ones are owned; extras_ is
    // emptied with them to keep the two vectors the same length.
    ReleaseImageList(entries_, host_);
    extras_.clear();
    Changed();
}

// A nonzero mode always gives view 1. With mode 0 the extension decides: .mpo or .MPO gives 1,
// anything else 3, including a mixed-case spelling such as .Mpo.
int CSpriteImageList::ViewFor(const WCHAR* rgbPath, u32 mode) {
    if (mode != 0) return 1;
    WString ext = SplitPath(rgbPath).ext;
    return (ext == u".mpo" || ext == u".MPO") ? 1 : 3;
}

// Callers get either an image with pixels or null, never an empty holder, which goes straight back
// to the host. The view matters only when ex is set.
CImageHolder* CSpriteImageList::LoadChecked(const WCHAR* path, int view, bool ex) {
    CImageHolder* image = ex ? host_->LoadImageFileEx(path, view) : host_->LoadImageFile(path);
    if (Loaded(image)) return image;
    if (image) host_->ReleaseImage(image);
    return nullptr;
}

// Either appends one complete entry or leaves the list as it was: both images are loaded before
// anything is pushed.
BOOL CSpriteImageList::AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) {
    if (!rgbPath) return 0;
    WCHAR rgb[ZOR_MAX_PATH];
    WCHAR alpha[ZOR_MAX_PATH];
    WideCopy(rgb, ZOR_MAX_PATH, rgbPath);
    WideCopy(alpha, ZOR_MAX_PATH, alphaPath);

    Extra extra;
    CImageHolder* rgbImage = nullptr;
    u32 rgbOwned = 0;
    int slot = options_.dynamicPaths ? DynamicImageSlot(rgb) : -1;
    // Slot 0 means the key is there but names no usable slot, so the path is refused rather than
    // tried as a file; -1 goes on to the file load.
    if (slot == 0) return 0;
    if (slot > 0) {
        extra.slot = slot;
        rgbImage = &dynamicImages_[slot - 1];
    } else {
        rgbImage = LoadChecked(rgb, ViewFor(rgb, mode), true);
        if (!rgbImage) return 0;
        rgbOwned = 1;
    }
    CImageHolder* alphaImage = nullptr;
    u32 alphaOwned = 0;
    if (alpha[0]) {
        alphaImage = LoadChecked(alpha, 0, false);
        if (!alphaImage) {
            // Only a loaded image is given back here. A dynamic one is a holder inside this list
            // and must never reach the host's release.
            if (rgbOwned) host_->ReleaseImage(rgbImage);
            return 0;
        }
        alphaOwned = 1;
    }
    entries_.push_back(ParticleImageEntry(rgbImage, alphaImage, rgb, alpha, rgbOwned, alphaOwned, mode));
    extras_.push_back(extra);
    Changed();
    return 1;
}

BOOL CSpriteImageList::AddImageFromResource(const char* type, int id) {
    // Refused before the host is asked, so this case shows no message, unlike a failed load.
    if (!options_.emptyResourceType && (!type || !type[0])) return 0;
    CImageHolder* image = host_->LoadImageFromResource(type ? type : "", id);
    if (!Loaded(image)) {
        if (image) host_->ReleaseImage(image);
        char message[512];
        std::snprintf(message, sizeof message, "Failed to load image from resource. type(%s), id(%d)",
                      type ? type : "", id);
        MessageBoxA(message);
        return 0;
    }
    entries_.push_back(ParticleImageEntry(image, nullptr, u"", u"", 1, 0, 0));
    Extra extra;
    extra.resourceType = type ? type : "";
    extra.resourceId = id;
    extras_.push_back(extra);
    Changed();
    return 1;
}

void CSpriteImageList::RemoveImage(int index) {
    if (index < 0 || index >= Count()) return;
    EraseImageEntry(entries_, index, host_);
    extras_.erase(extras_.begin() + index);
    Changed();
}

const WCHAR* CSpriteImageList::GetImagePath(int index) const {
    if (index < 0 || index >= Count()) return u"";
    return entries_[index].rgbPath.c_str();
}

BOOL CSpriteImageList::GetImageFilePath(WCHAR* out, int index) const {
    if (!out || index < 0 || index >= Count()) return 0;
    WideCopy(out, ZOR_MAX_PATH, ResolveImagePath(entries_[index].rgbPath.c_str(), host_->GetMediaFolder()).c_str());
    return 1;
}

const DynamicImageData* CSpriteImageList::DynamicData(int slot) const {
    if (slot < 1 || slot > kDynamicImageSlots || !dynamicSet_[slot - 1]) return nullptr;
    return &dynamicData_[slot - 1];
}

void CSpriteImageList::SetDynamicImage(const DynamicImageData* data) {
    if (!data || data->slot < 1 || data->slot > kDynamicImageSlots) return;
    int i = data->slot - 1;
    dynamicData_[i] = *data;
    dynamicSet_[i] = true;
    // Entries store the holder's address, not the buffer's, so attaching again updates every entry
    // of the slot at once, including those added before the host first filled it.
    dynamicImages_[i].Attach(data->pixels, data->width, data->height, data->pitch, host_->GetSimdLevel());
    Changed();
}

void SaveImageInfoPaths(IXMLDOMNode* node, const std::vector<const WString*>& paths, const char* particleId,
                        const WCHAR* emitterId, const WCHAR* mediaFolder) {
    HRESULT hr = S_OK;
    CXmlDocument doc(&hr);
    WString media = mediaFolder ? WString(mediaFolder) : WString();
    for (const WString* path : paths) {
        IXMLDOMNode* element = SettingsAppendElement(doc, node, "Image");
        // A path whose element cannot be made is skipped; the ones after it are still written.
        if (!element) continue;
        WCHAR stored[ZOR_MAX_PATH];
        WideCopy(stored, ZOR_MAX_PATH, path->c_str());
        doc.WriteAttrStringW("Filename", (media + stored).c_str());
        doc.WriteAttrString("ParticleID", particleId ? particleId : "");
        doc.WriteAttrStringW("EmitterID", emitterId ? emitterId : u"");
        SettingsReleaseElement(doc, element);
    }
}

namespace {
// Callback for the file-list helpers, which pass one untyped pointer through. The callers cast
// const away to fit that signature; the folder is only read here.
WString ResolveThroughMedia(const WString& stored, void* media) {
    return ResolveImagePath(stored.c_str(), static_cast<const WCHAR*>(media));
}
}  // namespace

void WriteResolvedFileList(const FilePathSet& paths, FilePath260* out, u32* count, IEffectHost* host) {
    if (!count) return;
    const WCHAR* media = out ? host->GetMediaFolder() : nullptr;
    WriteFileList(paths, out, count, &ResolveThroughMedia, const_cast<WCHAR*>(media));
}

void WriteResolvedFileListEx(const FilePathSet& paths, IParticleFactory2* factory, FileListEntryEx* out,
                             u32* count, IEffectHost* host) {
    if (!count) return;
    const WCHAR* media = out ? host->GetMediaFolder() : nullptr;
    WriteFileListEx(paths, factory, out, count, &ResolveThroughMedia, const_cast<WCHAR*>(media));
}

WString RelinkResolvedPath(const WString& path, const FileReplaceEntry* list, u32 count, const WCHAR* mediaFolder,
                           FileRelink how) {
    return ApplyFileReplacements(path, list, count, &ResolveThroughMedia, const_cast<WCHAR*>(mediaFolder), how);
}

void CSpriteImageList::AppendPaths(std::vector<const WString*>& into) const {
    // The pointers lead into the entries, so they hold only until the list is next changed.
    for (const ParticleImageEntry& entry : entries_) into.push_back(&entry.rgbPath);
}

void CSpriteImageList::SaveImageInfo(IXMLDOMNode* node, const char* particleId, const WCHAR* emitterId) const {
    std::vector<const WString*> paths;
    AppendPaths(paths);
    SaveImageInfoPaths(node, paths, particleId, emitterId, host_->GetMediaFolder());
}

void CSpriteImageList::CollectPaths(FilePathSet& into, bool includeEmpty) const {
    for (const ParticleImageEntry& entry : entries_)
        if (includeEmpty || !entry.rgbPath.empty()) into.insert(entry.rgbPath);
}

FilePathSet CSpriteImageList::DistinctPaths(bool forPacking) const {
    FilePathSet paths;
    // GetFileList always reports an empty path; the packing lists do so only under listEmptyPath.
    // With stored paths a, a and empty, GetFileList counts 2, while packing without that option
    // counts 1.
    CollectPaths(paths, !forPacking || options_.listEmptyPath);
    return paths;
}

void CSpriteImageList::GetFileList(FilePath260* paths, u32* count) const {
    if (!count) return;
    WriteFileList(DistinctPaths(false), paths, count);
}

void CSpriteImageList::GetFileListEx(FileListEntryEx* entries, u32* count, IParticleFactory2* factory) const {
    WriteResolvedFileListEx(DistinctPaths(true), factory, entries, count, host_);
}

void CSpriteImageList::GetPackFile(FilePath260* paths, u32* count) const {
    WriteResolvedFileList(DistinctPaths(true), paths, count, host_);
}

void CSpriteImageList::ReplaceFiles(const FileReplaceEntry* list, u32 count) {
    if (!list) return;
    const WCHAR* media = host_->GetMediaFolder();
    // Only the stored RGB path changes. The loaded image stays in use until ReloadFileImages, or a
    // copy of the list, loads from the new path.
    for (ParticleImageEntry& entry : entries_) entry.rgbPath = RelinkResolvedPath(entry.rgbPath, list, count, media);
    Changed();
}

void CSpriteImageList::ReloadFileImages() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        ParticleImageEntry& entry = entries_[i];
        // Dynamic entries do have a path, the key with its slot, so they need the slot test to
        // keep it from being loaded as a file.
        if (entry.rgbPath.empty() || extras_[i].slot > 0 || !extras_[i].resourceType.empty()) continue;
        if (entry.rgbImage && entry.rgbOwned) host_->ReleaseImage(entry.rgbImage);
        // A failed reload leaves a null image in the entry; PrepareFrame then returns null and the
        // sprite is not drawn.
        entry.rgbImage = LoadChecked(entry.rgbPath.c_str(), ViewFor(entry.rgbPath.c_str(), entry.colorImageMode), true);
    }
    Changed();
}
