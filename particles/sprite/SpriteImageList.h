// The image list of a sprite factory: file, resource and dynamic entries,
// the ten host-filled dynamic-image slots, path resolution through the host's
// media folder, the file lists for packing and relinking, and the reloads a
// copy or a new output size needs. Every sprite kind keeps one (the meteor
// two); the kinds differ only in the options below.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "DynamicImageData.h"
#include "FileList.h"
#include "IEffectHost.h"
#include "ImageHolder.h"
#include "ParticleImageEntry.h"
#include "Types.h"

class IParticleFactory2;

constexpr int kDynamicImageSlots = 10;

// Stored path -> path to use: the stored path when it has a drive, a folder
// and names an existing file; otherwise the media folder followed by the
// file name and extension. The result is at most 259 characters.
WString ResolveImagePath(const WCHAR* stored, const WCHAR* mediaFolder);

// The slot (1..10) a dynamic image path names, 0 when it names none, and -1
// when the path is no dynamic path at all (it lacks the key).
int DynamicImageSlot(const WCHAR* path);

// "Image" elements for the host's project packing, one per path in order:
// "Filename" (the media folder followed by the stored path, unchanged),
// "ParticleID", "EmitterID". Nothing is resolved or tested here.
void SaveImageInfoPaths(IXMLDOMNode* node, const std::vector<const WString*>& paths, const char* particleId,
                        const WCHAR* emitterId, const WCHAR* mediaFolder);

// The file-list protocol over a distinct-path set with each path resolved
// against the host's media folder (asked once, and only when records are
// written). A null count does nothing.
void WriteResolvedFileList(const FilePathSet& paths, FilePath260* out, u32* count, IEffectHost* host);
void WriteResolvedFileListEx(const FilePathSet& paths, IParticleFactory2* factory, FileListEntryEx* out,
                             u32* count, IEffectHost* host);
// Relinks one stored path through the list (see ApplyFileReplacements),
// comparing the stored and the resolved form with each old path.
WString RelinkResolvedPath(const WString& path, const FileReplaceEntry* list, u32 count,
                           const WCHAR* mediaFolder, FileRelink how = FileRelink::Chain);

struct SpriteImageOptions {
    bool dynamicPaths = true;        // "MOX_DYNAMIC_IMAGE" names a slot (ball, spring, star)
    bool listEmptyPath = true;       // an empty path appears in GetFileListEx / GetPackFile
    bool emptyResourceType = true;   // an empty resource type is asked for (false: adds nothing, silently)
};

class CSpriteImageList {
public:
    CSpriteImageList(IEffectHost* host, const SpriteImageOptions& options);
    // The copy reloads every image it owns (files and resources), so source
    // and copy never share an owned image; its dynamic slots refer to the same
    // host buffers through holders of its own.
    CSpriteImageList(const CSpriteImageList& source);
    CSpriteImageList& operator=(const CSpriteImageList&) = delete;
    ~CSpriteImageList();
    // Gives back the images the entries own (each RGB image before its
    // alpha image) and empties the list.
    void ReleaseImages();

    BOOL AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode);
    BOOL AddImageFromResource(const char* type, int id);
    // An index outside the list changes nothing.
    void RemoveImage(int index);

    int Count() const { return static_cast<int>(entries_.size()); }
    ParticleImageEntry& Entry(int index) { return entries_[index]; }
    // The stored RGB path; an empty string outside the list.
    const WCHAR* GetImagePath(int index) const;
    // Writes ResolveImagePath of entry index into out[260]; 0 for a null
    // buffer or an index outside the list.
    BOOL GetImageFilePath(WCHAR* out, int index) const;
    // The dynamic slot of an entry (1..10), 0 for file and resource entries.
    int EntrySlot(int index) const { return extras_[index].slot; }
    // The resource type and id of a resource entry; empty and 0 for others.
    const std::string& EntryResourceType(int index) const { return extras_[index].resourceType; }
    int EntryResourceId(int index) const { return extras_[index].resourceId; }
    // What the host last attached to a slot (1..10); null before any.
    const DynamicImageData* DynamicData(int slot) const;

    // "DynamicImage": attaches the slot's holder to the host's buffer; a slot
    // outside 1..10 attaches nothing.
    void SetDynamicImage(const DynamicImageData* data);

    // One "Image" element per entry for the host's project packing.
    void SaveImageInfo(IXMLDOMNode* node, const char* particleId, const WCHAR* emitterId) const;

    // File lists. These interfaces carry no capacity: with an array, the
    // caller must pass room for the count that a call with a null array
    // answered; exactly that many records are written.
    void GetFileList(FilePath260* paths, u32* count) const;
    void GetFileListEx(FileListEntryEx* entries, u32* count, IParticleFactory2* factory) const;
    void GetPackFile(FilePath260* paths, u32* count) const;
    void ReplaceFiles(const FileReplaceEntry* list, u32 count);
    // The stored RGB paths into a set that the caller may share with other
    // lists; empty paths only when includeEmpty.
    void CollectPaths(FilePathSet& into, bool includeEmpty) const;
    // The stored RGB paths in list order (for SaveImageInfoPaths).
    void AppendPaths(std::vector<const WString*>& into) const;

    // Reloads every file entry (not resources, not dynamic entries).
    void ReloadFileImages();

    // The view number LoadImageFileEx gets for a path and mode.
    static int ViewFor(const WCHAR* rgbPath, u32 mode);

    // A number that changes whenever an entry's images may have changed (and
    // differs between lists), so that copies made from the entries' images
    // can tell when they are stale.
    u64 Generation() const { return generation_.load(std::memory_order_acquire); }

private:
    struct Extra {
        int slot = 0;              // dynamic slot, 0 for others
        std::string resourceType;  // non-empty for a resource entry
        int resourceId = 0;
    };

    FilePathSet DistinctPaths(bool forPacking) const;
    CImageHolder* LoadChecked(const WCHAR* path, int view, bool ex);
    void Changed();

    IEffectHost* host_;
    SpriteImageOptions options_;
    ParticleImageList entries_;
    std::vector<Extra> extras_;
    CImageHolder dynamicImages_[kDynamicImageSlots];
    DynamicImageData dynamicData_[kDynamicImageSlots];
    bool dynamicSet_[kDynamicImageSlots];
    std::atomic<u64> generation_;
};
