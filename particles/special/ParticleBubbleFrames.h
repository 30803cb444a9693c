// The bubble kind's animated image sequence: the frame names (numbered
// files, the frames of one animated image, or the entries of the host's zip
// archive), the frames in use under the host's preload limit, the frame
// caches with their lock, and the preload thread that fills the file cache
// ahead of the drawing. Archive frames are loaded on the caller's thread
// (LoadArchiveFrames) into a cache of their own. The thread is always
// joined; its stop and abort flags are atomic. The frame-name lists change
// only while no preload thread runs.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CritSec.h"
#include "Sync.h"
#include "Types.h"

class CImageHolder;
class IAnimatedImageDecoder;
class IArchiveImage;
class IEffectHost;

class CFrameStrip {
public:
    explicit CFrameStrip(IEffectHost* host);
    // The copy has the names and the frames in use, an empty frame cache, a
    // lock of its own and no thread; an archive sequence's copy loads its own
    // archive frames for the frames in use.
    CFrameStrip(const CFrameStrip& other);
    CFrameStrip& operator=(const CFrameStrip&) = delete;
    // Ends the preload (EndPreload, unless it ran), then releases the cached frames.
    ~CFrameStrip();
    // For good: sets the abort flag, waits for the host's preload event and
    // joins the preload thread.
    void EndPreload();

    // Numbered files beside path: every file of its folder whose name starts
    // with the path's name up to its last "_" and has its extension, sorted
    // by code unit. A path without a folder (or whose folder holds no match)
    // is looked up in the host's media folder. 0 for a null, empty or
    // "(None)" path and when nothing matches.
    BOOL LoadFromFolder(const char* path);
    // The frames of one animated image, told apart by position: the path once
    // per frame the decoder counts. 0 for a null, empty or "(None)" path; 1
    // with no frames when no decoder can be had.
    BOOL LoadFromDecoder(const char* path);
    bool IsAnimatedSource() const { return animated_ != 0; }
    // Bytes the frames need: width x height x 4 of the first frame, times
    // the frame count (saturated at 2^32 - 1); 0 without frames.
    u32 EstimateMemory() const;
    // The frames in use for names under limit: every s-th name (s = n /
    // limit, at most 5) with the others left empty; count receives how many.
    void SelectFramesInUse(const std::vector<WString>& names, i32 limit, u32* count);
    // The factory's per-frame step: rebuilds the frames in use after a load
    // and grows the frame cache to the names.
    void RebuildFramesInUse();
    // Starts one preload thread per loaded sequence.
    void StartPreload();
    // Sets the stop flag and joins a running preload thread.
    void StopPreload();
    // Joins a preload thread once it has loaded its frames (nothing without one).
    void JoinPreload();
    // Empties the names and the frames in use (releasing the archive frames
    // of a sequence that had names) and forgets the sequence's source.
    void Clear();

    // Zip archives. The host opens the first ".zip" of baseFolder (else of
    // the folder of path) and lists it; the entries whose names begin like
    // path's file name up to its first "_" (every entry when it has none)
    // become the names and the full frame list. Answers false when no
    // archive was found or it lists no entry; the zip flag is set either way.
    bool ListArchive(const WString& path, const WString& baseFolder);
    // The frames in use of an archive sequence, loaded on this thread; once
    // per listed sequence.
    void LoadArchiveFrames();
    // The stored names of an archive sequence (see Restore), its archive
    // opened through the host's archive object at path.
    void RestoreArchive(const WString& path);
    // Releases every archive frame (takes the lock).
    void ReleaseArchiveFrameCache();
    bool IsZip() const { return zip_ != 0; }
    // Frames come from the archive cache once it is listed or loaded.
    bool ArchiveRoute() const { return zip_ != 0 || framesReady_ != 0; }
    const std::vector<WString>& FullNames() const { return full_; }
    const WString& ArchiveName() const { return archiveName_; }
    // A frame name resolved for the host's image handles: the stored path
    // when it has a drive and a folder and exists, else the archive's name.
    WString ResolveInArchive(const WCHAR* stored) const;
    // Archive frame j from the cache, or loaded now (kept when the cache has
    // its slot; else *owned tells the caller to release it). Null when the
    // host cannot give it.
    IArchiveImage* AcquireArchiveFrame(int j, bool* owned);
    // Empties the full frame list (the archive's names) too.
    void ClearFullNames() { full_.clear(); }
    // Names stored with a settings document (the preload is stopped first).
    void Restore(const std::vector<WString>& names);
    // Relinks every frame name through relink (old name -> new name) and the
    // frames in use with them; a preload thread is stopped first when any
    // name changes (the next StartPreload loads what the cache lacks).
    // Answers whether a name changed.
    bool RelinkNames(const std::function<WString(const WString&)>& relink);
    // Releases every cached frame (takes the lock).
    void ReleaseFrameCache();
    // Waits while the host's preload event is not signalled (100 ms at a time).
    void WaitPreloadEvent();

    const std::vector<WString>& Names() const { return names_; }
    const std::vector<WString>& FramesInUse() const { return inUse_; }
    bool Changed() const { return changed_ != 0; }
    bool StopRequested() const { return stop_.load(); }

    // The frame a particle of age shows for an animation of duration ms (>
    // 0): -1 for none. loop 0 with tailType 0 / 1 holds the last / first
    // frame from the end on; another tailType shows nothing then.
    int ChooseFrame(int age, int duration, int loop, int tailType) const;
    // Frame j from the cache, or loaded now (and kept when the cache has its
    // slot); *owned tells the caller to release an image without a slot.
    // Null when the frame cannot be had.
    CImageHolder* AcquireFrame(int j, bool* owned);
    CCritSec& Lock() { return *lock_; }

private:
    void PreloadThread();
    void ReleaseFrameCacheLocked();

    CImageHolder* LoadFrame(size_t p);

    IEffectHost* host_;
    IAnimatedImageDecoder* decoder_ = nullptr;  // one reference held
    int animated_ = 0;
    std::vector<WString> names_;
    std::vector<WString> inUse_;
    std::vector<CImageHolder*> cache_;
    std::vector<WString> full_;                // the archive's listed names
    std::vector<IArchiveImage*> archiveCache_;  // slot i for full_[i]
    WString archiveName_;
    int zip_ = 0;
    int framesReady_ = 0;
    int changed_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> abort_{false};
    bool ended_ = false;
    std::unique_ptr<CCritSec> lock_;
    std::unique_ptr<Thread> thread_;
};
