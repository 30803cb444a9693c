/*
 * Writes the data to a uniquely named sibling of the target, flushes and closes it, then renames
 * it over the target, so path holds either its old contents or the complete new ones. Each step
 * runs only after the one before succeeded, and a failure once the temporary file exists removes
 * it before Fail reports.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& what, int code) {
    if (error)
        *error = "cannot save " + path + ": " + what + " (" + std::strerror(code) + "); the file on disk is unchanged";
    return false;
}

// umask can only be read by setting it, so it is put straight back; with 022 a new file gets 0644.
mode_t NewFileMode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error, FileWriteFn write) {
    if (!write) write = &::write;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return Fail(error, path, "cannot make a file in " + folder, errno);
    auto abandon = [&](const std::string& what, int code) {
        close(fd);
        unlink(temp.c_str());
        return Fail(error, path, what, code);
    };
    // mkstemp makes the file 0600, which the rename would otherwise carry over to the target.
    if (fchmod(fd, NewFileMode(path)) != 0) return abandon("cannot set the permissions of " + temp, errno);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno, so EIO stands in.
        if (n <= 0) return abandon("writing " + temp + " failed", n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) return abandon("writing " + temp + " failed", errno);
    if (close(fd) != 0) {
        // Kept before unlink can overwrite errno.
        int code = errno;
        unlink(temp.c_str());
        return Fail(error, path, "writing " + temp + " failed", code);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        unlink(temp.c_str());
        return Fail(error, path, "cannot put the new file in place", code);
    }
    return true;
}
