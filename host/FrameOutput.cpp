/*
 * Stores rendered frames as numbered PNG files, encoding them on worker threads when there are
 * any. Submit puts frames into a bounded queue, workers take them out, convert, compress and write
 * them through the output folder, and Finish waits until nothing is queued or in progress. One
 * mutex guards the queue, the busy count, the first error and the totals; encoding and file work
 * happen outside it. The folder works relative to an open directory descriptor and gives a file
 * its final name once its bytes are written.
 */
#include "FrameOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "FramePixels.h"

namespace {

// A frame file's number, or -1 for any other name.
int FrameNumber(const char* name) {
    // The %n is not counted in sscanf's result, and end stays 0 when ".png" does not match, so
    // name[end] is then 'f' and the name is refused.
    int index = -1, end = 0;
    if (std::sscanf(name, "frame_%d.png%n", &index, &end) != 1 || name[end] != 0 || index < 0) return -1;
    // Formatting the number again rejects other spellings: frame_00012.png gives 12, but
    // frame_12.png gives -1.
    return FrameFileName(index) == name ? index : -1;
}

// Shared by the encoder threads so that their temporary names differ; the process id in the name
// separates processes.
std::atomic<unsigned> gTempCounter{0};

}  // namespace

std::string FrameFileName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", index);
    return name;
}

// ---- OutputFolder -----------------------------------------------------------

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) close(fd_);
}

bool OutputFolder::Open(const std::string& path, std::string* error) {
    if (fd_ >= 0) close(fd_);
    path_ = path;
    // An existing folder is fine. A plain file of that name also gives EEXIST here, but then fails
    // the O_DIRECTORY open below.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        if (error) *error = "cannot make the output folder " + path + ": " + std::strerror(errno);
        return false;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        if (error) *error = "cannot open the output folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Writes to a temporary file in the same folder and renames it, so a half-written frame does not
// appear under its final name.
bool OutputFolder::WriteFile(const std::string& name, const std::vector<u8>& bytes, std::string* error) {
    auto fail = [&](const std::string& what, int code) {
        if (error) {
            *error = "cannot write " + path_ + "/" + name;
            if (!what.empty()) *error += ": " + what;
            if (code != 0) *error += std::string(": ") + std::strerror(code);
        }
        return false;
    };
    if (fd_ < 0) return fail("no output folder", 0);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", int(getpid()), gTempCounter.fetch_add(1));
        temp = "." + name + suffix;
        // O_EXCL refuses a name already in use; that case moves on to the next counter value, up
        // to 100 times, while other errors end the attempt.
        fd = openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail("cannot create a temporary file", errno);
    }
    if (fd < 0) return fail("cannot create a temporary file", EEXIST);
    size_t done = 0;
    int code = 0;
    // write may take part of the bytes, so the loop goes on from done. An answer of 0 is treated
    // as a full disk, which keeps the loop from spinning.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(n);
    }
    // close can report a late write error, so it is checked before the rename; an earlier error
    // code is kept.
    if (close(fd) != 0 && code == 0) code = errno;
    // rename replaces a link of that name itself, never the file it points to.
    if (code == 0 && renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) code = errno;
    if (code != 0) {
        unlinkat(fd_, temp.c_str(), 0);
        return fail("", code);
    }
    return true;
}

// With count 10, frame_00010.png goes and frame_00009.png stays. Other names number -1 and so are
// kept for any count from 0 up.
int OutputFolder::RemoveFramesFrom(int count) {
    if (fd_ < 0) return 0;
    // closedir closes the descriptor it was given, so a duplicate is used and fd_ stays open.
    const int listing = dup(fd_);
    if (listing < 0) return 0;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return 0;
    }
    // The duplicate shares its read position with fd_, so an earlier listing would have left it at
    // the end.
    rewinddir(dir);
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir))
        if (FrameNumber(entry->d_name) >= count) stale.push_back(entry->d_name);
    closedir(dir);
    int removed = 0;
    for (const std::string& name : stale) removed += unlinkat(fd_, name.c_str(), 0) == 0;
    return removed;
}

// ---- FrameWriter ------------------------------------------------------------

FrameWriter::FrameWriter(OutputFolder& folder, int threads, const ImageFiles::PngOptions& options)
    : folder_(folder), options_(options) {
    // At least 1, or Submit could wait forever for room. With 4 threads, up to 4 frames wait while
    // 4 are being encoded, which bounds the memory held.
    limit_ = size_t(std::max(threads, 1));
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&FrameWriter::Work, this);
        } catch (const std::exception&) {
            break;  // fewer threads; none at all encodes in Submit
        }
    }
}

// Workers leave only when the queue is empty, so frames already submitted are still processed
// before the joins return.
FrameWriter::~FrameWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool FrameWriter::Write(Frame& frame, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    try {
        std::vector<u8> bgra(frame.pixels.size());
        FramePixels::ToBGRA(frame.pixels.data(), frame.width, frame.height, frame.width * 4, frame.ayuv, bgra.data());
        // Frees the raw pixels before compression; clear would keep their memory.
        std::vector<u8>().swap(frame.pixels);
        std::vector<u8> png;
        if (!ImageFiles::EncodePng(bgra.data(), int(frame.width), int(frame.height), int(frame.width * 4), png,
                                   options_))
            *error = "cannot encode " + FrameFileName(frame.index);
        else
            ok = folder_.WriteFile(FrameFileName(frame.index), png, error);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> lock(mutex_);
    seconds_ += seconds;
    written_ += ok;
    return ok;
}

void FrameWriter::Work() {
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Empty at this point means stopping_ ended the wait.
            if (queue_.empty()) return;
            frame = std::move(queue_.front());
            queue_.pop_front();
            // Raised under the same lock as the pop, so Finish cannot see an empty queue and no
            // busy worker while this frame is in hand.
            ++busy_;
        }
        // A queue slot is free, so a waiting Submit can go on before the encoding starts.
        drained_.notify_all();
        std::string error;
        const bool ok = Write(frame, &error);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            if (!ok && error_.empty()) error_.swap(error);  // no allocation that could throw here
        }
        drained_.notify_all();
    }
}

bool FrameWriter::Submit(Frame&& frame) {
    // Without threads the frame is encoded right here, and after the first failure later frames
    // are refused untried.
    if (threads_.empty()) {
        std::string error;
        if (!error_.empty()) return false;
        if (!Write(frame, &error)) error_ = error;
        return error_.empty();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // An error also ends the wait, and the frame is then not queued.
    drained_.wait(lock, [&] { return queue_.size() < limit_ || !error_.empty(); });
    if (!error_.empty()) return false;
    queue_.push_back(std::move(frame));
    lock.unlock();
    ready_.notify_one();
    return true;
}

// Frames queued before an error are still attempted. The threads stay alive afterwards, until the
// destructor. Without threads the condition holds at once.
bool FrameWriter::Finish(std::string* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
    if (error_.empty()) return true;
    if (error) *error = error_;
    return false;
}

// Workers add to this sum as they go, so it is final once Finish has returned.
double FrameWriter::WorkSeconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seconds_;
}

int FrameWriter::Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}
