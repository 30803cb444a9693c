// particle-render EFFECT.xml OUTDIR: renders an effect document through the
// module and writes its frames as PNG files into OUTDIR.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "EffectRenderer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: particle-render EFFECT.xml OUTDIR\n");
        return 2;
    }
    EffectRenderOptions options;
    options.progress = isatty(STDOUT_FILENO) != 0;
    EffectRenderResult result;
    if (!RenderEffect(argv[1], argv[2], options, result)) {
        std::fprintf(stderr, "particle-render: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("particle-render: %d frames written to %s\n", result.frames, argv[2]);
    return 0;
}
