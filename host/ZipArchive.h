// A zip archive read into memory, never extracted: the reference host serves
// the frames of bubble sequences from it. Entries are listed and read by
// their stored names; nothing is ever written to disk, so an entry's name
// cannot reach a file outside the archive.
//
// An entry is listed only when its name is safe to show and to look up: not
// empty, no folder entry, no absolute name ("/x", "\x", "C:x"), no ".."
// component and at most 259 characters. An entry is read only when its
// declared size is within the cap, and reading stops at the cap whatever the
// entry claims, so a bomb costs at most the cap. Failures leave a message in
// Error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Types.h"

struct zip;

class ZipArchive {
public:
    struct Limits {
        size_t maxEntryBytes = size_t(64) << 20;  // one entry, uncompressed
        size_t maxEntries = 65536;                // entries listed
        size_t maxArchiveBytes = size_t(1) << 30; // the archive file
    };

    ZipArchive() = default;
    explicit ZipArchive(const Limits& limits) : limits_(limits) {}
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // For the next archive opened.
    void SetLimits(const Limits& limits) { limits_ = limits; }

    // Opens a regular file (a missing, truncated or damaged archive answers
    // false); a second Open closes the first archive.
    bool Open(const std::string& path);
    // The same over bytes the caller keeps alive while the archive is open.
    bool OpenMemory(const u8* data, size_t size);
    void Close();
    bool IsOpen() const { return zip_ != nullptr; }
    const std::string& Path() const { return path_; }

    // The listed entries, in the archive's order.
    const std::vector<std::string>& Names() const { return names_; }
    // The whole entry of that exact name into out; false (with a message)
    // for an unlisted name, an entry above the cap, an encrypted or damaged one.
    bool Read(const std::string& name, std::vector<u8>& out);

    const std::string& Error() const { return error_; }

    // Whether a stored entry name is one the archive would list.
    static bool IsSafeName(const std::string& name);

private:
    bool Fail(const std::string& message);
    bool List();

    Limits limits_;
    struct zip* zip_ = nullptr;
    std::vector<u8> bytes_;  // the archive file, read whole
    std::string path_;
    std::vector<std::string> names_;
    std::vector<int64_t> indices_;  // the archive index of each listed name
    std::string error_;
};
