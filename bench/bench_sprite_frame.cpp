// A frame of 10,000 sprites through the module's drawing route: spring
// particles with a 64 x 64 image, each resized to 32 x 32, tinted by a colour
// of its own and composed into a 1920 x 1080 frame on one thread, at the best
// SIMD level the processor has. The reference is pixman drawing the same quads
// (a bilinear scale transform and a per-channel solid tint mask, OVER) into a
// frame of the same size, measured in the same run.
//
// Names: sprite_frame/<tints>/<frame layout>/<blend>, where the tints are each
// sprite's own or shared by cohorts of sprites. Each reports its median frame
// time in ms of the thread's processor time ("frame_ms"), the reference's
// ("pixman_ms") and pixman's time over its own ("vs_pixman", the speed-up);
// the AYUV and additive runs also their time over that of the B,G,R,A
// normal-blend run with the same tints, which runs before them
// ("vs_bgra_normal").
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstring>
#include <memory>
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

// Tints: each sprite its own (cohorts 0), or one of `cohorts` colours, as
// particles emitted together share their age and so their colour track's
// colour (100 cohorts: 100 particles emitted per frame over 100 frames).
std::vector<Quad> MakeQuads(int cohorts) {
    std::mt19937 rng(11);
    std::vector<Quad> quads(kSprites);
    for (Quad& q : quads) {
        q.x = float(rng() % 10000) / 10000.0f;
        q.y = float(rng() % 10000) / 10000.0f;
        q.r = u8(rng()), q.g = u8(rng()), q.b = u8(rng()), q.a = u8(128 + rng() % 128);
    }
    for (int k = 0; cohorts > 0 && k < kSprites; ++k) {
        const Quad& first = quads[k % cohorts];
        quads[k].r = first.r, quads[k].g = first.g, quads[k].b = first.b, quads[k].a = first.a;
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

// The calling thread's processor time in ms: the machine may be shared,
// and time spent waiting for a core is not the drawing's.
double ThreadMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The scene: a host with the frame, a spring factory with the image and
// kSprites particles placed and tinted as the quads say.
class SpriteScene {
public:
    SpriteScene(int pixelFormat, bool additive, int cohorts) : source_(MakeSource()) {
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
        for (const Quad& q : MakeQuads(cohorts)) {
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
    PixmanScene() : source_(MakeSource()), frame_(MakeNoise(3)), quads_(MakeQuads(0)) {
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

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Each iteration draws a frame of the scene and one of pixman's, so that both
// are timed under the same load and the module's frames find the caches as
// pixman's frame left them. The time Google Benchmark prints is that of the
// whole iteration; the counters are the medians of each.
double SceneMs(benchmark::State& state, SpriteScene& scene, double* pixmanMs) {
    PixmanScene pixman;
    scene.Frame();  // fills the caches that a steady frame finds filled
    std::vector<double> times, pixmanTimes;
    auto timed = [](std::vector<double>& into, auto&& frame) {
        const double start = ThreadMs();
        frame();
        benchmark::ClobberMemory();
        into.push_back(ThreadMs() - start);
    };
    for (auto _ : state) {
        timed(times, [&] { scene.Frame(); });
        timed(pixmanTimes, [&] { pixman.Frame(); });
    }
    *pixmanMs = Median(pixmanTimes);
    return Median(times);
}

// The B,G,R,A normal-blend run's median by tints, for the other runs' ratio.
double g_bgraNormalMs[2] = {0, 0};

void SpriteFrame(benchmark::State& state, int pixelFormat, bool additive, int cohorts) {
    const bool bgraNormal = pixelFormat == 0 && !additive;
    double pixmanMs = 0;
    double ms = 0;
    {
        SpriteScene scene(pixelFormat, additive, cohorts);
        ms = SceneMs(state, scene, &pixmanMs);
    }
    double& bgraMs = g_bgraNormalMs[cohorts > 0];
    if (bgraNormal) bgraMs = ms;
    state.counters["frame_ms"] = ms;
    state.counters["pixman_ms"] = pixmanMs;
    state.counters["vs_pixman"] = pixmanMs / ms;
    if (!bgraNormal && bgraMs > 0) state.counters["vs_bgra_normal"] = ms / bgraMs;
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

BENCHMARK(Pixman)->Name("sprite_frame/pixman")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(SpriteFrame, a, 0, false, 0)->Name("sprite_frame/own_tints/bgra/normal")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(SpriteFrame, b, 2, false, 0)->Name("sprite_frame/own_tints/ayuv/normal")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(SpriteFrame, c, 0, true, 0)->Name("sprite_frame/own_tints/bgra/additive")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(SpriteFrame, d, 0, false, 100)->Name("sprite_frame/cohort_tints/bgra/normal")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(SpriteFrame, e, 2, false, 100)->Name("sprite_frame/cohort_tints/ayuv/normal")->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(SpriteFrame, f, 0, true, 100)->Name("sprite_frame/cohort_tints/bgra/additive")->Unit(benchmark::kMillisecond)->Iterations(15);

BENCHMARK_MAIN();
