// A frame of 10,000 sprites through the module's drawing route: spring
// particles with a 64 x 64 image, each resized to 32 x 32, tinted by a colour
// of its own and composed into a 1920 x 1080 frame on one thread, at the best
// SIMD level the processor has. The reference is pixman drawing the same quads
// (a bilinear scale transform and a per-channel solid tint mask, OVER) into a
// frame of the same size, measured in the same run.
//
// Names: sprite_frame/<frame layout>/<blend>; each reports its frame time in
// ms ("frame_ms"), the reference's ("pixman_ms") and pixman's time over its
// own ("vs_pixman", the speed-up). The AYUV and additive runs also report
// their time over the B,G,R,A normal-blend run's ("vs_bgra_normal").
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "EmitterPoint.h"
#include "ImageHolder.h"
#include "PixelOps.h"
#include "ReferenceHost.h"
#include "sprite/ParticleSpring.h"

namespace {

constexpr int kSprites = 10000;
constexpr int kFrameW = 1920, kFrameH = 1080;
constexpr int kSource = 64, kSpriteSize = 32;

struct Quad {
    float x, y;  // frame fractions of the centre
    u8 r, g, b, a;
};

std::vector<Quad> MakeQuads() {
    std::mt19937 rng(11);
    std::vector<Quad> quads(kSprites);
    for (Quad& q : quads) {
        q.x = float(rng() % 10000) / 10000.0f;
        q.y = float(rng() % 10000) / 10000.0f;
        q.r = u8(rng()), q.g = u8(rng()), q.b = u8(rng()), q.a = u8(128 + rng() % 128);
    }
    return quads;
}

// A soft disc, transparent outside, with a dark core that the tint's dark
// pass recolours.
std::vector<u32> MakeSource() {
    std::vector<u32> px(kSource * kSource);
    for (int y = 0; y < kSource; ++y)
        for (int x = 0; x < kSource; ++x) {
            float dx = (x + 0.5f) / kSource - 0.5f, dy = (y + 0.5f) / kSource - 0.5f;
            float d = std::sqrt(dx * dx + dy * dy) * 2;
            u32 a = d >= 1 ? 0 : u32(255 * (1 - d));
            u32 c = d < 0.3f ? 60 : 220;
            px[y * kSource + x] = a << 24 | c << 16 | u32(40 + x) << 8 | u32(200 - y);
        }
    return px;
}

std::vector<u32> MakeNoise(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<u32> px(size_t(kFrameW) * kFrameH);
    for (u32& p : px) p = rng() | 0xFF000000u;
    return px;
}

int BestLevel() {
    if (ZORImageUtility::CpuHasAvx2()) return 5;
    if (ZORImageUtility::CpuHasSse41()) return 3;
    return 1;
}

// Median of the times (ms) of runs of one frame.
double MedianMs(int runs, const std::function<void()>& frame) {
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        auto start = std::chrono::steady_clock::now();
        frame();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The scene: a host with the frame, a spring factory with the image and
// kSprites particles placed and tinted as the quads say.
class SpriteScene {
public:
    SpriteScene(int pixelFormat, bool additive) : source_(MakeSource()) {
        host_.AllocateFrame(kFrameW, kFrameH, 0, pixelFormat);
        const std::vector<u32> noise = MakeNoise(3);
        std::memcpy(host_.Frame().Pixels(), noise.data(), noise.size() * 4);
        host_.SetFrameAspectFactor(float(kFrameW) / float(kFrameH));
        host_.SetSimdLevel(BestLevel());
        image_.Attach(source_.data(), kSource, kSource, kSource * 4, 0);
        host_.Images().ServeImage(u"dot.png", &image_);
        emitter_ = new CEmitterPoint(u"Bench", &host_);
        factory_ = new CParticleSpringFactory("Bench", &host_);
        emitter_->AttachParticleFactory(factory_);
        emitter_->Update(0);
        host_.ReleaseAllParticles();
        factory_->AddImage(u"dot.png", u"", 0);
        float zero = 0, one = 1;
        factory_->SetValue("Life", &zero);
        if (additive) factory_->SetValue("AdditiveAlpha", &one);
        // Just above 32 pixels, so that the float product truncates to 32.
        const float size = (float(kSpriteSize) + 0.5f) / float(kFrameW);
        for (const Quad& q : MakeQuads()) {
            CParticleSpring* p = static_cast<CParticleSpring*>(factory_->CreateParticle());
            p->Init(0, 0);
            p->m_X = q.x;
            p->m_Y = q.y;
            p->m_Size = p->m_BaseSize = size;
            p->m_Color[0] = q.r, p->m_Color[1] = q.g, p->m_Color[2] = q.b, p->m_Color[3] = q.a;
            particles_.push_back(p);
        }
    }
    ~SpriteScene() {
        for (IParticle* p : particles_) p->Release();
        factory_->Release();
        emitter_->Release();
    }
    void Frame() {
        for (IParticle* p : particles_) p->Render(0);
    }

private:
    ReferenceHost host_;
    std::vector<u32> source_;
    CImageHolder image_;
    CEmitterPoint* emitter_ = nullptr;
    CParticleSpringFactory* factory_ = nullptr;
    std::vector<IParticle*> particles_;
};

class PixmanScene {
public:
    PixmanScene() : source_(MakeSource()), frame_(MakeNoise(3)), quads_(MakeQuads()) {
        src_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSource, kSource, source_.data(), kSource * 4);
        dst_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kFrameW, kFrameH, frame_.data(), kFrameW * 4);
        pixman_image_set_filter(src_, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(src_, PIXMAN_REPEAT_PAD);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSource) / kSpriteSize),
                                    pixman_double_to_fixed(double(kSource) / kSpriteSize));
        pixman_image_set_transform(src_, &t);
    }
    ~PixmanScene() {
        pixman_image_unref(src_);
        pixman_image_unref(dst_);
    }
    void Frame() {
        for (const Quad& q : quads_) {
            pixman_color_t tint = {uint16_t(q.r * 257), uint16_t(q.g * 257), uint16_t(q.b * 257),
                                   uint16_t(q.a * 257)};
            pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
            pixman_image_set_component_alpha(mask, 1);
            const int x = int(q.x * kFrameW) - kSpriteSize / 2, y = int(q.y * kFrameH) - kSpriteSize / 2;
            pixman_image_composite32(PIXMAN_OP_OVER, src_, mask, dst_, 0, 0, 0, 0, x, y, kSpriteSize,
                                     kSpriteSize);
            pixman_image_unref(mask);
        }
    }

private:
    std::vector<u32> source_, frame_;
    std::vector<Quad> quads_;
    pixman_image_t* src_ = nullptr;
    pixman_image_t* dst_ = nullptr;
};

double PixmanMs() {
    static const double ms = [] {
        PixmanScene scene;
        scene.Frame();
        return MedianMs(15, [&] { scene.Frame(); });
    }();
    return ms;
}

double BgraNormalMs() {
    static const double ms = [] {
        SpriteScene scene(0, false);
        scene.Frame();
        return MedianMs(15, [&] { scene.Frame(); });
    }();
    return ms;
}

void SpriteFrame(benchmark::State& state, int pixelFormat, bool additive) {
    const double pixman = PixmanMs();
    const bool bgraNormal = pixelFormat == 0 && !additive;
    const double bgra = bgraNormal ? 0 : BgraNormalMs();
    SpriteScene scene(pixelFormat, additive);
    scene.Frame();  // fills the caches a steady frame finds filled
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scene.Frame();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = total / double(state.iterations());
    state.counters["frame_ms"] = ms;
    state.counters["pixman_ms"] = pixman;
    state.counters["vs_pixman"] = pixman / ms;
    if (!bgraNormal) state.counters["vs_bgra_normal"] = ms / bgra;
    state.SetItemsProcessed(state.iterations() * kSprites);
}

void Pixman(benchmark::State& state) {
    PixmanScene scene;
    for (auto _ : state) {
        scene.Frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

}  // namespace

BENCHMARK(Pixman)->Name("sprite_frame/pixman")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpriteFrame, bgra_normal, 0, false)->Name("sprite_frame/bgra/normal")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpriteFrame, ayuv_normal, 2, false)->Name("sprite_frame/ayuv/normal")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpriteFrame, bgra_additive, 0, true)->Name("sprite_frame/bgra/additive")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
