/*
 * Sends debug text and message boxes through replaceable function pointers kept in atomics, with
 * stderr as the last resort; a message box tries its fallback pointer before that.
 */
#include "Sinks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

void StderrDebug(const char* text) { std::fputs(text, stderr); }

void StderrMessage(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

std::atomic<ZorTextSink>& DebugSink() {
    static std::atomic<ZorTextSink> sink{nullptr};
    return sink;
}

std::atomic<ZorTextSink>& MessageSink() {
    static std::atomic<ZorTextSink> sink{nullptr};
    return sink;
}

std::atomic<ZorTextSink>& MessageFallback() {
    static std::atomic<ZorTextSink> sink{nullptr};
    return sink;
}

}  // namespace

void OutputDebugStringA(const char* text) {
    // A single load, so a sink cleared by another thread between the test and the call cannot lead
    // to a null call.
    ZorTextSink s = DebugSink().load();
    (s ? s : StderrDebug)(text ? text : "");
}

void MessageBoxA(const char* text) {
    ZorTextSink s = MessageSink().load();
    if (!s) s = MessageFallback().load();
    (s ? s : StderrMessage)(text ? text : "");
}

void DebugPrintf(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    // Longer results are cut to 1023 characters plus the terminator.
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    OutputDebugStringA(buf);
}

void SetDebugOutputSink(ZorTextSink sink) { DebugSink().store(sink); }
void SetMessageBoxSink(ZorTextSink sink) { MessageSink().store(sink); }
void SetMessageBoxFallback(ZorTextSink fallback) { MessageFallback().store(fallback); }
