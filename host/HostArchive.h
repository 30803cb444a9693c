// The reference host's zip archive service: the one archive that bubble
// sequences draw their frames from (IEffectHostArchive), its entry list in
// the slots the module reads, and the entries decoded into images on demand.
// Every operation takes the service's lock, so preload and drawing threads
// may load and release entries while the host's thread opens archives.
// Failures are reported as messages (kept, and sent to the debugger output).
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "IEffectHost.h"
#include "ZipArchive.h"

class HostArchive : public IEffectHostArchive {
public:
    HostArchive() = default;
    explicit HostArchive(const ZipArchive::Limits& limits) : zip_(limits) {}
    HostArchive(const HostArchive&) = delete;
    HostArchive& operator=(const HostArchive&) = delete;
    virtual ~HostArchive();

    // Caps for the next archive opened.
    void SetLimits(const ZipArchive::Limits& limits);

    int Open(const WCHAR* path) override;
    // fileName is joined to folder (a separator put between them when missing).
    int OpenFile(const WCHAR* fileName, const WCHAR* folder);
    void Close();
    int EntryList(const WCHAR** list, int* count);
    // Null, with a message, for an entry that is missing, too large or no image.
    IArchiveImage* LoadImage(const WCHAR* name);
    void ReleaseImage(IArchiveImage* image);
    // The pixel size of an entry's image; false when it cannot be decoded.
    bool ImageSize(const WCHAR* name, u32* width, u32* height);

    std::string OpenPath() const;
    std::vector<std::string> Messages() const;
    int LoadedCount() const;
    int OutstandingCount() const;

private:
    struct Image;
    Image* Decode(const WCHAR* name);
    void Report(const std::string& message);

    mutable std::mutex lock_;
    ZipArchive zip_;
    std::vector<WCHAR> slots_;  // ZOR_MAX_PATH characters per listed name
    std::set<Image*> images_;
    std::vector<std::string> messages_;
    int loaded_ = 0;
};
