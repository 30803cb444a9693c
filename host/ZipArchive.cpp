/*
 * Serves the entries of a zip archive from bytes in memory, through libzip. Open checks the file
 * and loads it whole, then passes the buffer to OpenMemory, whose call to List fills two parallel
 * vectors with names and archive indices. Read finds a name in the first and reads by the index in
 * the second. Failures pass through Fail, which stores the message and answers false, but List can
 * leave a message while answering true.
 */
#include "ZipArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include "ImageFiles.h"

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
    // Must precede the clearing of bytes_, which the open archive may still be reading from.
    if (zip_) zip_discard(zip_);
    zip_ = nullptr;
    bytes_.clear();
    bytes_.shrink_to_fit();
    names_.clear();
    indices_.clear();
    path_.clear();
}

bool ZipArchive::Fail(const std::string& message) {
    error_ = message;
    return false;
}

bool ZipArchive::IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > 259) return false;
    const char last = name.back();
    if (last == '/' || last == '\\') return false;  // a folder entry
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive
    // No ".." component, whichever separator the archive's maker used.
    size_t start = 0;
    // Runs one step past the end so the last component is tested too. In "a/../b" the separator at
    // 4 closes the component starting at 2, which equals ".."; "a..b" passes, as only whole
    // components are compared.
    for (size_t k = 0; k <= name.size(); ++k) {
        if (k == name.size() || name[k] == '/' || name[k] == '\\') {
            if (name.compare(start, k - start, "..") == 0) return false;
            start = k + 1;
        }
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and count as control
    // characters.
    for (unsigned char c : name)
        if (c < 0x20) return false;
    return true;
}

bool ZipArchive::Open(const std::string& path) {
    Close();
    error_.clear();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Fail("zip archive not found: " + path);
    // Only a regular file: a FIFO or a device would never end.
    if (!S_ISREG(info.st_mode)) return Fail("zip archive is not a regular file: " + path);
    if (static_cast<uint64_t>(info.st_size) > limits_.maxArchiveBytes)
        return Fail("zip archive too large: " + path);
    std::vector<u8> bytes;
    if (!ImageFiles::ReadFile(path, bytes, limits_.maxArchiveBytes)) return Fail("cannot read zip archive: " + path);
    bytes_.swap(bytes);
    if (!OpenMemory(bytes_.data(), bytes_.size())) {
        std::string message = error_ + ": " + path;
        Close();
        return Fail(message);
    }
    path_ = path;
    return true;
}

bool ZipArchive::OpenMemory(const u8* data, size_t size) {
    // Not Close(), which would free bytes_: when Open calls, data points into it.
    if (zip_) {
        zip_discard(zip_);
        zip_ = nullptr;
        names_.clear();
        indices_.clear();
    }
    error_.clear();
    if (!data || size == 0) return Fail("empty zip archive");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with its owner; libzip neither copies nor frees it.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return Fail("cannot read zip archive");
    }
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip_) {
        // Only a successful open takes over the source, so here it is still ours to free.
        zip_source_free(source);
        std::string message = std::string("damaged or truncated zip archive (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        return Fail(message);
    }
    zip_error_fini(&error);
    return List();
}

bool ZipArchive::List() {
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    size_t skipped = 0;
    for (zip_int64_t k = 0; k < count; ++k) {
        const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(k), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        if (!IsSafeName(name)) {
            ++skipped;
            continue;
        }
        if (names_.size() >= limits_.maxEntries) {
            error_ = "zip archive lists too many entries; the rest are ignored";
            break;
        }
        names_.push_back(name);
        // Skipped entries shift positions: if entry 0 is a folder and entry 1 a listed image,
        // names_[0] pairs with index 1.
        indices_.push_back(k);
    }
    if (skipped) error_ = "zip archive entries with unsafe names ignored: " + std::to_string(skipped);
    return true;
}

bool ZipArchive::Read(const std::string& name, std::vector<u8>& out) {
    out.clear();
    if (!zip_) return Fail("no zip archive open");
    // Among duplicate names the first listed one wins.
    size_t at = 0;
    while (at < names_.size() && names_[at] != name) ++at;
    if (at == names_.size()) return Fail("no such entry in the zip archive: " + name);
    const zip_uint64_t index = static_cast<zip_uint64_t>(indices_[at]);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip_, index, 0, &stat) != 0) return Fail("damaged zip entry: " + name);
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits_.maxEntryBytes)
        return Fail("zip entry too large: " + name);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return Fail("zip entry is encrypted: " + name);
    zip_file_t* file = zip_fopen_index(zip_, index, 0);
    if (!file) return Fail("cannot open zip entry: " + name);
    // Read in chunks up to one byte past the cap: an entry that inflates
    // beyond what it declared stops there.
    u8 chunk[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        // Damage such as a checksum mismatch may surface only here, after earlier chunks were
        // already stored.
        if (got < 0) {
            ok = Fail("damaged zip entry: " + name);
            break;
        }
        if (got == 0) break;
        // Tested before the insert, so out never exceeds the cap; an entry of exactly the cap
        // passes.
        if (out.size() + static_cast<size_t>(got) > limits_.maxEntryBytes) {
            ok = Fail("zip entry too large: " + name);
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    zip_fclose(file);
    if (!ok) out.clear();
    return ok;
}
