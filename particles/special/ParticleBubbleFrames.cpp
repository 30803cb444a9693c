#include "ParticleBubbleFrames.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <new>

#include "FolderList.h"
#include "IEffectHost.h"
#include "ImageCodec.h"
#include "Numbers.h"
#include "PathUtil.h"
#include "WideString.h"

namespace {

struct Selection {
    u32 count = 0;
    float stride = 0;
};

// Every s-th of n names for a limit (s at most 5); a negative limit keeps none.
Selection SelectionFor(size_t n, i32 limit) {
    Selection s;
    if (n == 0) return s;
    int64_t step = 1;
    if (limit != 0 && static_cast<int64_t>(n) > limit)
        step = std::min<int64_t>(static_cast<int64_t>(std::floor(static_cast<double>(n) / static_cast<double>(limit))), 5);
    s.count = step > 0 ? static_cast<u32>(static_cast<int64_t>(n) / step) : 0;
    s.stride = s.count ? static_cast<float>(n) / static_cast<float>(s.count) : 0.0f;
    return s;
}

// An animated image's own frame count is not trusted beyond this.
const i32 kMaxDecoderFrames = 65536;

bool NoSequence(const char* path) { return !path || !path[0] || std::strcmp(path, "(None)") == 0; }

}  // namespace

CFrameStrip::CFrameStrip(IEffectHost* host) : host_(host), lock_(new CCritSec) {}

CFrameStrip::CFrameStrip(const CFrameStrip& other)
    : host_(other.host_), decoder_(other.decoder_), animated_(other.animated_), names_(other.names_),
      inUse_(other.inUse_), full_(other.full_), archiveName_(other.archiveName_), zip_(other.zip_),
      framesReady_(other.framesReady_), changed_(other.changed_), lock_(new CCritSec) {
    if (decoder_) decoder_->AddRef();
    // No frame is loaded for the copy yet; it preloads its own.
    stop_ = true;
    if (!zip_ || full_.empty()) return;
    // An archive sequence is not preloaded: the copy loads the archive
    // frames of its frames in use now, and is as loaded as the original.
    stop_ = other.stop_.load();
    archiveCache_.assign(full_.size(), nullptr);
    IEffectHostArchive* archive = host_->OpenArchive();
    for (size_t i = 0; i < inUse_.size() && i < full_.size(); ++i)
        if (!inUse_[i].empty()) archiveCache_[i] = host_->LoadArchiveImage(full_[i].c_str(), archive, 0);
}

CFrameStrip::~CFrameStrip() {
    if (!ended_) EndPreload();
    ReleaseFrameCache();
    ReleaseArchiveFrameCache();
    if (decoder_) decoder_->Release();
}

void CFrameStrip::EndPreload() {
    abort_ = true;
    WaitPreloadEvent();
    StopPreload();
    ended_ = true;
}

void CFrameStrip::WaitPreloadEvent() {
    for (;;) {
        Event* event = host_ ? host_->GetPreloadEvent() : nullptr;
        if (!event || event->Wait(100)) return;
    }
}

void CFrameStrip::StopPreload() {
    stop_ = true;
    JoinPreload();
}

void CFrameStrip::JoinPreload() {
    if (thread_) {
        thread_->Join();
        thread_.reset();
    }
}

BOOL CFrameStrip::LoadFromFolder(const char* path) {
    if (NoSequence(path)) return 0;
    changed_ = 1;
    StopPreload();
    WString wide = Utf8ToWideString(path);
    SplitPathResult split = SplitPath(wide.c_str());
    size_t underscore = split.fname.rfind(u'_');
    WString prefix = underscore == WString::npos ? split.fname : split.fname.substr(0, underscore + 1);

    const WCHAR* media = host_->GetMediaFolder();
    WString folder = PathHasDrive(wide.c_str()) ? split.drive + split.dir : WString(media ? media : u"");
    std::vector<WString> found = ListMatchingFiles(folder.c_str(), prefix, split.ext);
    if (found.empty() && PathHasDrive(wide.c_str())) {
        folder = media ? media : u"";
        found = ListMatchingFiles(folder.c_str(), prefix, split.ext);
    }
    if (found.empty()) return 0;
    for (const WString& name : found) names_.push_back(folder + name);
    std::sort(names_.begin(), names_.end());
    return 1;
}

BOOL CFrameStrip::LoadFromDecoder(const char* path) {
    if (NoSequence(path)) return 0;
    animated_ = 1;
    changed_ = 1;
    StopPreload();
    if (!decoder_) decoder_ = CreateAnimatedImageDecoder();
    if (!decoder_) return 1;
    WString wide = Utf8ToWideString(path);
    if (wide.size() > 259) wide.resize(259);
    decoder_->Open(wide.c_str());
    const i32 frames = std::min(decoder_->GetFrameCount(), kMaxDecoderFrames);
    for (i32 k = 0; k < frames; ++k) names_.push_back(wide);
    return 1;
}

u32 CFrameStrip::EstimateMemory() const {
    if (names_.empty()) return 0;
    u32 width = 0, height = 0;
    MeasureImageFile(names_.front().c_str(), &width, &height);
    const uint64_t bytes = uint64_t(width) * height * names_.size() * 4;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(bytes);
}

CImageHolder* CFrameStrip::LoadFrame(size_t p) {
    if (animated_) return host_->LoadImageWithDecoder(names_[p].c_str(), static_cast<int>(p), decoder_);
    return host_->LoadImageFile(names_[p].c_str());
}

void CFrameStrip::SelectFramesInUse(const std::vector<WString>& names, i32 limit, u32* count) {
    if (names.empty()) return;
    Selection s = SelectionFor(names.size(), limit);
    if (count) *count = s.count;
    for (u32 i = 0; i < s.count; ++i) {
        size_t p = static_cast<size_t>(FloatToInt(static_cast<float>(i) * s.stride));
        if (p >= names.size()) break;
        while (inUse_.size() < p) inUse_.emplace_back();
        inUse_.push_back(names[p]);
    }
    while (inUse_.size() < names.size()) inUse_.emplace_back();
    changed_ = 0;
}

void CFrameStrip::RebuildFramesInUse() {
    // An archive sequence gets its frames in use when its frames are loaded.
    if (changed_ != 1 || zip_) return;
    inUse_.clear();
    if (host_->GetFeatureLevel() >= 2.0f) {
        inUse_ = names_;
        changed_ = 0;
    } else {
        u32 count = 0;
        std::vector<WString> copy = names_;
        SelectFramesInUse(copy, host_->GetPreloadFrameLimit(), &count);
    }
    ScopedCritSec hold(*lock_);
    if (cache_.size() < names_.size()) cache_.resize(names_.size(), nullptr);
}

void CFrameStrip::StartPreload() {
    if (zip_ || names_.empty() || !stop_.load()) return;
    JoinPreload();
    {
        // The host may start the preload before the first Update has grown
        // the cache; without its slots the thread would load nothing.
        ScopedCritSec hold(*lock_);
        if (cache_.size() < names_.size()) cache_.resize(names_.size(), nullptr);
    }
    stop_ = false;
    thread_.reset(new (std::nothrow) Thread);
    // Without a thread the frames load on demand when drawn.
    if (thread_ && !thread_->Start([this] { PreloadThread(); })) thread_.reset();
}

void CFrameStrip::PreloadThread() {
    Selection s = SelectionFor(names_.size(), host_->GetPreloadFrameLimit());
    if (s.count == 0) return;
    {
        ScopedCritSec hold(*lock_);
        size_t last = static_cast<size_t>(FloatToInt(static_cast<float>(s.count - 1) * s.stride));
        if (cache_.size() <= last) return;
    }
    for (u32 i = 0; i < s.count; ++i) {
        if (stop_.load()) break;
        size_t p = static_cast<size_t>(FloatToInt(static_cast<float>(i) * s.stride));
        {
            ScopedCritSec hold(*lock_);
            if (p >= cache_.size() || p >= names_.size()) break;
            if (!cache_[p]) {
                CImageHolder* image = LoadFrame(p);
                if (!image) continue;
                cache_[p] = image;
            }
        }
        if (abort_.load()) break;
    }
}

void CFrameStrip::Clear() {
    if (!names_.empty()) {
        changed_ = 1;
        StopPreload();
        ReleaseArchiveFrameCache();
    }
    names_.clear();
    inUse_.clear();
    animated_ = 0;
    zip_ = 0;
    framesReady_ = 0;
}

void CFrameStrip::Restore(const std::vector<WString>& names) {
    changed_ = 1;
    StopPreload();
    ReleaseArchiveFrameCache();
    names_ = names;
    full_ = names;
}

void CFrameStrip::RestoreArchive(const WString& path) {
    zip_ = 1;
    IEffectHostArchive* archive = host_->OpenArchive();
    if (archive && archive->Open(path.c_str()) >= 0) archiveName_ = path;
}

bool CFrameStrip::ListArchive(const WString& path, const WString& baseFolder) {
    changed_ = 1;
    stop_ = true;
    ReleaseArchiveFrameCache();
    zip_ = 1;
    const SplitPathResult split = SplitPath(path.c_str());
    WString folder = baseFolder;
    std::vector<WString> zips = ListMatchingFiles(folder.c_str(), u"", u".zip");
    if (zips.empty()) {
        folder = split.drive + split.dir;
        zips = ListMatchingFiles(folder.c_str(), u"", u".zip");
    }
    const WCHAR* list = nullptr;
    int count = 0;
    if (zips.empty() || host_->OpenArchiveFile(zips.front().c_str(), folder.c_str()) < 0 ||
        host_->GetArchiveEntryList(&list, &count) < 0 || count <= 0 || !list) {
        // Numbered files are looked for next; they are no archive's.
        zip_ = 0;
        return false;
    }
    archiveName_ = zips.front();
    // Entries that begin like the file name up to its first "_" (lower-cased).
    WString lower = split.fname;
    for (WCHAR& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    const size_t underscore = lower.find(u'_');
    const size_t n = underscore == WString::npos ? 0 : underscore + 1;
    for (int e = 0; e < count; ++e) {
        const WCHAR* slot = list + static_cast<size_t>(e) * ZOR_MAX_PATH;
        size_t length = 0;
        while (length < ZOR_MAX_PATH - 1 && slot[length]) ++length;
        WString name(slot, length);
        if (n == 0 || name.compare(0, n, lower, 0, n) == 0) names_.push_back(name);
    }
    full_ = names_;
    return true;
}

void CFrameStrip::LoadArchiveFrames() {
    if (!zip_ || !stop_.load()) return;
    IEffectHostArchive* archive = host_->OpenArchive();
    if (!archive) return;
    const size_t n = full_.size();
    {
        ScopedCritSec hold(*lock_);
        if (archiveCache_.size() < n) archiveCache_.resize(n, nullptr);
    }
    inUse_.clear();
    u32 count = 0;
    float stride = 1.0f;
    if (host_->GetFeatureLevel() >= 2.0f) {
        inUse_ = full_;
        changed_ = 0;
        count = static_cast<u32>(n);
    } else {
        std::vector<WString> copy = full_;
        SelectFramesInUse(copy, host_->GetPreloadFrameLimit(), &count);
        stride = count ? static_cast<float>(n) / static_cast<float>(count) : 0.0f;
        ScopedCritSec hold(*lock_);
        if (count && archiveCache_.size() <= static_cast<size_t>(FloatToInt(static_cast<float>(count - 1) * stride)))
            count = 0;
    }
    for (u32 i = 0; i < count; ++i) {
        {
            ScopedCritSec hold(*lock_);
            const size_t p = static_cast<size_t>(FloatToInt(static_cast<float>(i) * stride));
            if (p >= archiveCache_.size() || p >= full_.size()) break;
            if (!archiveCache_[p]) {
                IArchiveImage* image = host_->LoadArchiveImage(full_[p].c_str(), archive, 0);
                if (!image) {
                    if (abort_.load()) break;
                    continue;
                }
                archiveCache_[p] = image;
            }
        }
        if (abort_.load()) break;
    }
    framesReady_ = 1;
    stop_ = false;
}

WString CFrameStrip::ResolveInArchive(const WCHAR* stored) const {
    WCHAR bounded[ZOR_MAX_PATH];
    WideCopy(bounded, ZOR_MAX_PATH, stored);
    if (PathHasDrive(bounded) && !SplitPath(bounded).dir.empty() && FileExists(bounded)) return WString(bounded);
    return archiveName_;
}

IArchiveImage* CFrameStrip::AcquireArchiveFrame(int j, bool* owned) {
    *owned = false;
    if (j < 0 || static_cast<size_t>(j) >= inUse_.size()) return nullptr;
    ScopedCritSec hold(*lock_);
    const size_t slot = static_cast<size_t>(j);
    if (slot < archiveCache_.size() && archiveCache_[slot]) return archiveCache_[slot];
    IArchiveImage* image = host_->LoadArchiveImage(inUse_[slot].c_str(), host_->OpenArchive(), 0);
    if (!image) return nullptr;
    if (slot < archiveCache_.size())
        archiveCache_[slot] = image;
    else
        *owned = true;
    return image;
}

void CFrameStrip::ReleaseArchiveFrameCache() {
    ScopedCritSec hold(*lock_);
    for (IArchiveImage*& image : archiveCache_) {
        if (image) host_->ReleaseArchiveImage(image);
        image = nullptr;
    }
    archiveCache_.clear();
}

bool CFrameStrip::RelinkNames(const std::function<WString(const WString&)>& relink) {
    std::vector<WString> relinked;
    relinked.reserve(names_.size());
    for (const WString& name : names_) relinked.push_back(relink(name));
    if (relinked == names_) return false;
    StopPreload();
    // A frame in use is its name's copy (or empty); a rebuild still pending
    // makes them anew from the relinked names.
    for (size_t i = 0; i < inUse_.size() && i < relinked.size(); ++i)
        if (!inUse_[i].empty()) inUse_[i] = relinked[i];
    names_.swap(relinked);
    return true;
}

void CFrameStrip::ReleaseFrameCache() {
    ScopedCritSec hold(*lock_);
    ReleaseFrameCacheLocked();
}

void CFrameStrip::ReleaseFrameCacheLocked() {
    for (CImageHolder*& image : cache_) {
        if (image) host_->ReleaseImage(image);
        image = nullptr;
    }
    cache_.clear();
}

int CFrameStrip::ChooseFrame(int age, int duration, int loop, int tailType) const {
    const int n = static_cast<int>(inUse_.size());
    if (n <= 0 || duration <= 0) return -1;
    int i = 0;
    if (animated_) {
        if (decoder_)
            i = decoder_->FrameAtPosition(static_cast<float>(age % duration) / static_cast<float>(duration));
    } else {
        i = FloatToInt(static_cast<float>(age) / (static_cast<float>(duration) / static_cast<float>(n))) % n;
        if (i < 0) i += n;
    }
    if (i >= n) return -1;
    if (loop == 0 && age >= duration) {
        if (tailType == 0)
            i = n - 1;
        else if (tailType == 1)
            i = 0;
        else
            return -1;
    }
    for (; i >= 0; --i)
        if (!inUse_[static_cast<size_t>(i)].empty()) return i;
    return -1;
}

CImageHolder* CFrameStrip::AcquireFrame(int j, bool* owned) {
    *owned = false;
    if (j < 0 || static_cast<size_t>(j) >= inUse_.size()) return nullptr;
    ScopedCritSec hold(*lock_);
    const size_t slot = static_cast<size_t>(j);
    if (slot < cache_.size() && cache_[slot]) return cache_[slot];
    CImageHolder* image = animated_ ? host_->LoadImageWithDecoder(inUse_[slot].c_str(), j, decoder_)
                                    : host_->LoadImageFile(inUse_[slot].c_str());
    if (!image) return nullptr;
    if (slot < cache_.size())
        cache_[slot] = image;
    else
        *owned = true;
    return image;
}
