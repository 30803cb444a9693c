// Where particle-render's frames go. The output folder is opened once and
// every file is created inside it by name (openat), never through a link that
// is already there: a frame is written to a fresh temporary file (O_EXCL,
// O_NOFOLLOW) and renamed over its final name only when it is complete, so a
// failed write leaves the previous file as it was. Frames are encoded and
// written on worker threads while the caller draws the next one.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImageFiles.h"
#include "ZorTypes.h"

// "frame_00042.png" for 42.
std::string FrameFileName(int index);

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder, making it when it is missing (its parent must exist).
    bool Open(const std::string& path, std::string* error);
    // Writes bytes as the file name in the folder; false (and no file left
    // behind under either name) when any step fails.
    bool WriteFile(const std::string& name, const std::vector<u8>& bytes, std::string* error);
    // Removes the frame files (FrameFileName) numbered count or above, left
    // by an earlier, longer render; answers how many went.
    int RemoveFramesFrom(int count);

private:
    int fd_ = -1;
    std::string path_;
};

// Encodes frames into PNG files of an output folder on worker threads; with
// no threads every frame is encoded when it is handed over.
class FrameWriter {
public:
    struct Frame {
        int index = 0;
        u32 width = 0, height = 0;
        bool ayuv = false;
        std::vector<u8> pixels;  // the frame's rows, width x 4 bytes each
    };

    FrameWriter(OutputFolder& folder, int threads, const ImageFiles::PngOptions& options);
    ~FrameWriter();  // waits for the frames handed over
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Takes a frame; waits while as many frames as there are threads are
    // queued. False once any frame has failed.
    bool Submit(Frame&& frame);
    // Waits for every frame handed over; false with the first failure's
    // message when one failed.
    bool Finish(std::string* error);
    // Seconds spent converting, compressing and writing, over all threads.
    double WorkSeconds();
    // Frames written in full so far.
    int Written();

private:
    void Work();
    bool Write(Frame& frame, std::string* error);

    OutputFolder& folder_;
    const ImageFiles::PngOptions options_;
    std::mutex mutex_;
    std::condition_variable ready_;    // a frame is queued, or stopping
    std::condition_variable drained_;  // a frame left the queue or was written
    std::deque<Frame> queue_;
    size_t limit_ = 1;
    int busy_ = 0;
    bool stopping_ = false;
    std::string error_;
    double seconds_ = 0;
    int written_ = 0;
    std::vector<std::thread> threads_;
};
