// particle-render [--particle-limit N] EFFECT.xml OUTDIR: renders an effect
// document through the module and writes its frames as PNG files into OUTDIR.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "EffectRenderer.h"

namespace {

// The signal that asked the render to stop, or 0.
volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) { gStopSignal = signal; }

// A first interrupt ends the render after the frames already drawn are
// written, so that no partial or temporary file stays behind; a second one
// ends the process at once.
void CatchStopSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: particle-render [--particle-limit N] EFFECT.xml OUTDIR\n"
                 "  --particle-limit N  at most N particles alive at once (default %d; -1: no limit)\n",
                 ReferenceHost::kDefaultParticleLimit);
    return 2;
}

// A whole number from -1 to 2^31 - 1.
bool ParseLimit(const char* text, int* out) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || v < -1 || v > 0x7FFFFFFF) return false;
    *out = static_cast<int>(v);
    return true;
}

int Run(int argc, char** argv) {
    EffectRenderOptions options;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--particle-limit") == 0) {
            if (i + 1 >= argc || !ParseLimit(argv[i + 1], &options.particleLimit)) return Usage();
            ++i;
        } else if (count < 2) {
            paths[count++] = argv[i];
        } else {
            return Usage();
        }
    }
    if (count != 2) return Usage();
    options.progress = isatty(STDOUT_FILENO) != 0;
    options.stop = &gStopSignal;
    CatchStopSignals();
    EffectRenderResult result;
    if (!RenderEffect(paths[0], paths[1], options, result)) {
        std::fprintf(stderr, "particle-render: %s\n", result.error.c_str());
        return result.stopped ? 128 + gStopSignal : 1;
    }
    if (result.staleFramesRemoved > 0)
        std::printf("particle-render: removed %d frames of an earlier, longer render from %s\n",
                    result.staleFramesRemoved, paths[1]);
    std::printf("particle-render: %d frames written to %s\n", result.frames, paths[1]);
    // A report that could not be given (stdout on a full disk) is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "particle-render: cannot write to the standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("particle-render: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "particle-render: %s\n", e.what());
    }
    return 1;
}
