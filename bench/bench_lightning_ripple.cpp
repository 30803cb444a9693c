// One lightning bolt and one ripple drawn into a 1920 x 1080 B,G,R,A frame
// through the module's own route, each beside a reference measured in the
// same run.
//
// lightning/<core size>/<simd level>/<workers>: one bolt across the frame
// (glow and core passes, brightening, screen blend), the host granting the
// module so many workers. Reference: pixman compositing one full-frame
// a8r8g8b8 layer OVER the frame, the area the bolt's final screen blend
// covers. The "ratio" counter is the bolt's time over the reference's.
//
// ripple/<side>: one ripple of the given side in pixels at the centre.
// Reference: pixman compositing a side x side a8r8g8b8 square OVER the
// frame, the area the ripple distorts. "ratio" as above; a ripple whose cost
// follows its square keeps the ratio flat as the frame stays the same.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include <pixman.h>

#include "EmitterPoint.h"
#include "ImageHolder.h"
#include "ReferenceHost.h"
#include "special/ParticleLightning.h"
#include "special/ParticleRipple.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// A soft white disc, transparent outside.
std::vector<u32> SoftDisc(int side) {
    std::vector<u32> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
            float d = std::sqrt(dx * dx + dy * dy) * 2;
            u32 a = d >= 1 ? 0 : u32(255 * (1 - d));
            pixels[size_t(y) * side + x] = (a << 24) | 0x00FFFFFFu;
        }
    return pixels;
}

void Noise(ReferenceHost& host) {
    u8* p = static_cast<u8*>(host.Frame().Pixels());
    const size_t n = size_t(host.Frame().Pitch()) * kH;
    u32 s = 12345;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        p[i] = u8(s >> 24);
    }
}

// Seconds per composite of a w x h layer OVER the frame with pixman.
double PixmanOverSeconds(ReferenceHost& host, int w, int h) {
    std::vector<u32> layer(size_t(w) * h, 0x80C0A060u);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, layer.data(), w * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH,
                                                   reinterpret_cast<uint32_t*>(host.Frame().Pixels()),
                                                   static_cast<int>(host.Frame().Pitch()));
    const int x = (kW - w) / 2, y = (kH - h) / 2;
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, x, y, w, h);
        ++runs;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < 0.2 || runs < 5);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return elapsed / runs;
}

// Times the particle's drawing, then the reference over a w x h area, and
// reports the reference's time and the ratio of the two.
void DrawAndReport(benchmark::State& state, ReferenceHost& host, IParticle* p, int w, int h) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        p->Render(0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    const double seconds = total / double(state.iterations());
    const double reference = PixmanOverSeconds(host, w, h);
    state.counters["ref_ms"] = reference * 1e3;
    state.counters["ratio"] = reference > 0 ? seconds / reference : 0;
}

// One particle of the factory, emitted at (x, y) and updated so many times at
// full opacity, drawn and reported; then the objects are released.
void DrawOneParticle(benchmark::State& state, ReferenceHost& host, CEmitterPoint* emitter,
                     IParticleFactory2* factory, float x, float y, int updates, int w, int h) {
    emitter->SetValue("PosX", &x);
    emitter->SetValue("PosY", &y);
    emitter->Update(0);
    host.ReleaseAllParticles();
    IParticle* p = factory->CreateParticle();
    p->Init(0, 0);
    for (int k = 0; k < updates; ++k) p->Update();
    p->SetOpacity(1.0f);
    DrawAndReport(state, host, p, w, h);
    p->Release();
    factory->Release();
    emitter->Release();
}

void BM_Lightning(benchmark::State& state) {
    ReferenceHost host;
    host.AllocateFrame(kW, kH, 0, 0);
    host.SetSimdLevel(static_cast<int>(state.range(1)));
    host.SetWorkerCount(static_cast<int>(state.range(2)));
    host.SetFrameAspectFactor(float(kW) / float(kH));
    Noise(host);
    std::vector<u32> disc = SoftDisc(64);
    CImageHolder image;
    image.Attach(disc.data(), 64, 64, 64 * 4, 0);
    host.Images().ServeImage(u"core.png", &image);

    CEmitterPoint* emitter = new CEmitterPoint(u"Bench", &host);
    CParticleLightningFactory* factory = new CParticleLightningFactory("Bench", &host);
    emitter->AttachParticleFactory(factory);
    factory->AddImage(u"core.png", u"", 0);
    auto set = [&](const char* name, float v) { factory->SetValue(name, &v); };
    i32 one = 1, detail = 5;
    factory->SetValue("FixedDest", &one);
    factory->SetValue("DetailLevels", &detail);
    set("DestPosX", 0.9f);
    set("DestPosY", 0.5f);
    set("CoreSize", static_cast<float>(state.range(0)));
    set("Life", 0);
    set("ChangeInterval", 0);
    DrawOneParticle(state, host, emitter, factory, 0.1f, 0.5f, 1, kW, kH);
}

void BM_Ripple(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    ReferenceHost host;
    host.AllocateFrame(kW, kH, 0, 0);
    host.SetFrameAspectFactor(float(kW) / float(kH));
    Noise(host);
    CEmitterPoint* emitter = new CEmitterPoint(u"Bench", &host);
    CParticleRippleFactory* factory = new CParticleRippleFactory("Bench", &host);
    emitter->AttachParticleFactory(factory);
    auto set = [&](const char* name, float v) { factory->SetValue(name, &v); };
    set("Radius", 0.5f * float(side) / float(kW));
    set("RadiusSpeed", 0);
    set("Life", 0);
    DrawOneParticle(state, host, emitter, factory, 0.5f, 0.5f, 5, side, side);
}

}  // namespace

BENCHMARK(BM_Lightning)
    ->Name("lightning")
    ->ArgNames({"core", "simd", "workers"})
    ->ArgsProduct({{1, 5, 25}, {0, 6}, {0, 8}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripple)->Name("ripple")->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
