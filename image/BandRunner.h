// Work on a target's rows that may be split into bands and run side by side
// by whoever owns the threads (the image classes own none).
#pragma once

namespace ZORImageUtility {

class CBandRunner {
public:
    virtual ~CBandRunner() = default;
    // How many bands may run at once; 1 or fewer: run them on this thread.
    virtual int Width() = 0;
    // band (context, i) for every i in 0 .. count - 1, on this thread and on
    // others, returning once every band has run.
    virtual void Run(int count, void (*band)(void* context, int index), void* context) = 0;
};

}  // namespace ZORImageUtility
