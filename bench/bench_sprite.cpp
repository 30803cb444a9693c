// Drawing spring sprites into a 1280 x 720 frame through the module's route:
// a file image (converted to AYUV once) against a dynamic image (converted
// at every draw in the AYUV formats, so the host's later writes show).
//
// Names: spring_render/<image>/<pixel format>, 64 particles a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "DynamicImageData.h"
#include "ImageHolder.h"
#include "EmitterPoint.h"
#include "ReferenceHost.h"
#include "sprite/ParticleSpring.h"

namespace {

constexpr int kParticles = 64;

void SpringRender(benchmark::State& state, bool dynamic) {
    const int format = static_cast<int>(state.range(0));
    ReferenceHost host;
    host.AllocateFrame(1280, 720, 0, format);
    host.SetFrameAspectFactor(1280.0f / 720.0f);
    std::vector<u32> pixels(64 * 64, 0xC0FF8040u);
    CImageHolder image;
    image.Attach(pixels.data(), 64, 64, 64 * 4, 0);
    host.Images().ServeImage(u"dot.png", &image);

    // Sprites thrown from the centre in every direction.
    CEmitterPoint* emitter = new CEmitterPoint(u"Bench", &host);
    float range = 180;
    emitter->SetValue("EmitRange", &range);
    CParticleSpringFactory* factory = new CParticleSpringFactory("Bench", &host);
    emitter->AttachParticleFactory(factory);
    emitter->Update(0);  // places the emitter (and emits, to the host)
    host.ReleaseAllParticles();
    DynamicImageData data = {1, 0, pixels.data(), 64, 64, 64 * 4};
    factory->SetValue("DynamicImage", &data);
    factory->AddImage(dynamic ? u"MOX_DYNAMIC_IMAGE_1" : u"dot.png", u"", 0);
    float life = 0;
    factory->SetValue("Life", &life);
    std::vector<IParticle*> particles;
    for (int k = 0; k < kParticles; ++k) {
        IParticle* p = factory->CreateParticle();
        p->Init(0, k);
        for (int step = 0; step < 5; ++step) p->Update();
        particles.push_back(p);
    }
    for (auto _ : state) {
        for (IParticle* p : particles) p->Render(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    for (IParticle* p : particles) p->Release();
    factory->Release();
    emitter->Release();
}

void BM_SpringFileImage(benchmark::State& state) { SpringRender(state, false); }
void BM_SpringDynamicImage(benchmark::State& state) { SpringRender(state, true); }

}  // namespace

BENCHMARK(BM_SpringFileImage)->Name("spring_render/file")->Arg(0)->Arg(2);
BENCHMARK(BM_SpringDynamicImage)->Name("spring_render/dynamic")->Arg(0)->Arg(2);

BENCHMARK_MAIN();
