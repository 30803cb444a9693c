// particle-render end to end on a 1920 x 1080 document of 10,000 sprites
// (32-pixel sprites resized from a 64 x 64 picture, tinted, normal blend),
// eight frames written as PNG files:
//  - render/project:   the host's best SIMD level, each PNG compressed once
//                      with the fast settings on worker threads while the next
//                      frame is drawn;
//  - render/reference: the way it was, measured in the same run: SIMD level 0
//                      and every frame encoded with zlib's default level and
//                      libpng's own filter choice on the drawing thread.
// After the runs it prints the reference's time over the project's, and how
// the project's time splits between drawing and writing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "EffectRenderer.h"
#include "ImageFiles.h"
#include "support/TempFolder.h"

namespace {

constexpr int kFrames = 8;

struct Figures {
    double wall = 0, draw = 0, write = 0;
    int runs = 0;
};
std::map<std::string, Figures> gFigures;

// A soft round dot with falling alpha.
void WriteSprite(const std::string& path) {
    std::vector<u8> px(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::sqrt(float((x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f))) / 32.0f;
            u8* p = &px[(y * 64 + x) * 4];
            p[0] = u8(200), p[1] = u8(230), p[2] = u8(255);
            p[3] = u8(d >= 1 ? 0 : 255 * (1 - d));
        }
    ImageFiles::WritePng(path, px.data(), 64, 64, 256);
}

// 10,000 still springs spread over the whole frame at once (fill mode),
// 32 pixels wide (1.6667 percent of 1920), tinted orange, normal blend.
std::string Document() {
    return "<Effect Width=\"1920\" Height=\"1080\" Duration=\"" + std::to_string(kFrames * 40) +
           "\" Background=\"#102030\" Seed=\"3\">"
           "<Emitter Type=\"Rectangle\" Name=\"Field\">"
           "<Particle Type=\"Spring\" ID=\"S\">"
           "<ParticleAttrib ParticleMaxCount=\"10000\" EmitInterval=\"0\" Life=\"100000\" LifeVariation=\"0\"/>"
           "<ParticleAttribExt Size=\"1.6667\" SizeVariation=\"0\" Speed=\"0\" SpeedVariation=\"0\" Distance=\"0\" "
           "AdditiveAlpha=\"0\" AlignedCenter=\"1\" FadeInEnd=\"0\" FadeOutStart=\"1\"/>"
           "<Image RGBFile=\"sprite.png\"/>"
           "<LK-Color Pos=\"0\" C1=\"255\" C2=\"180\" C3=\"90\" C4=\"230\"/>"
           "</Particle>"
           "<EmitterAttrib PosX=\"0.5\" PosY=\"0.5\" Visible=\"1\" EndProgress=\"1\" FadeOutStart=\"1\"/>"
           "<EmitterAttribExt RectangleWidth=\"1\" RectangleHeight=\"1\"/>"
           "</Emitter></Effect>";
}

void Render(benchmark::State& state, const char* name, const EffectRenderOptions& options) {
    TempFolder folder("zor_bench_render_");
    const std::string dir = folder.Path().string();
    WriteSprite(dir + "/sprite.png");
    const std::string doc = dir + "/effect.xml";
    std::ofstream(doc) << Document();
    Figures& f = gFigures[name];
    for (auto _ : state) {
        EffectRenderResult result;
        const auto start = std::chrono::steady_clock::now();
        if (!RenderEffect(doc, dir + "/out", options, result)) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        f.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.draw += result.drawSeconds;
        f.write += result.writeSeconds;
        ++f.runs;
        state.counters["particles/frame"] = double(result.particlesDrawn) / kFrames;
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Project(benchmark::State& state) { Render(state, "project", EffectRenderOptions()); }

void BM_Reference(benchmark::State& state) {
    EffectRenderOptions options;
    options.simdLevel = 0;
    options.encoderThreads = 0;
    options.fastPng = false;
    Render(state, "reference", options);
}

BENCHMARK(BM_Project)->Name("render/project")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Reference)->Name("render/reference")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void PrintRatio() {
    const Figures& p = gFigures["project"];
    const Figures& r = gFigures["reference"];
    if (p.runs == 0 || r.runs == 0) return;
    const double pf = p.wall / p.runs / kFrames * 1e3, rf = r.wall / r.runs / kFrames * 1e3;
    std::printf("\nparticle-render, 1080p, 10k sprites, per frame: project %.1f ms, reference %.1f ms, ratio %.2fx\n",
                pf, rf, rf / pf);
    std::printf("  project:   drawing %.1f ms (%.0f%% of the wall time), writing %.1f ms of work on other threads\n",
                p.draw / p.runs / kFrames * 1e3, 100 * p.draw / p.wall, p.write / p.runs / kFrames * 1e3);
    std::printf("  reference: drawing %.1f ms (%.0f%%), writing %.1f ms (%.0f%%)\n", r.draw / r.runs / kFrames * 1e3,
                100 * r.draw / r.wall, r.write / r.runs / kFrames * 1e3, 100 * r.write / r.wall);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio();
    return 0;
}
