// Blends and per-pixel operations at 1920x1080 and 64x64, at SIMD levels 1,
// 3 and 5, next to pixman on the closest operations. Every benchmark reports
// pixels per nanosecond ("px_per_ns"); after the table come the ratios to
// pixman and of each vector level to the plain one, from the same run: of
// the fastest repetitions, and of the medians beside them.
//
// The images are random pixels (an eighth of the alphas 0, an eighth 255),
// which keeps the over-blend on its general path, and for "Sprite" cases
// cut-out sprites (discs, opaque inside, transparent outside, a soft edge)
// over an opaque frame, which is how sprites are drawn, and for "Frame"
// cases the random pixels over an opaque frame, as a layer over video.
//
// Each iteration works on a fresh copy of the destination: small images cycle
// through a pool of copies that is refilled, outside the timing, once per
// round, so that operations which drive pixels to 0 or 255 (and so into the
// plain code's short cuts) are measured on the same pixels throughout.
//
// The copies of a small image are each of their own random pixels, and its
// sources a set of their own, used in turn: one 64x64 image blended over and
// over is a few thousand branches that a branch predictor learns by heart,
// which would time the predictor rather than the code (the plain over blend
// ran 1.6 times faster so). Cut-out sprites keep their one shape, as sprites
// do; only their colours vary.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageRows.h"
#include "BenchRatios.h"

using namespace ZORImageUtility;

namespace {

// Pixel memory on 64-byte boundaries, so that every implementation meets
// the same alignment, as in frames and images the allocator hands out.
template <class T>
struct Aligned64 {
    using value_type = T;
    Aligned64() = default;
    template <class U>
    Aligned64(const Aligned64<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    bool operator==(const Aligned64&) const { return true; }
    bool operator!=(const Aligned64&) const { return false; }
};
using Pixels = std::vector<u8, Aligned64<u8>>;

struct Size {
    int w, h;
    const char* name;
};
const Size kSizes[] = {{1920, 1080, "1920x1080"}, {64, 64, "64x64"}};
const int kLevels[] = {1, 3, 5};
constexpr u8 kOpacity = 200;

Pixels RandomPixels(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Pixels px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        const u32 r = rng();
        px[i] = u8(r);
        px[i + 1] = u8(r >> 8);
        px[i + 2] = u8(r >> 16);
        const u32 k = rng() % 8;
        px[i + 3] = k == 0 ? 0 : (k == 1 ? 255 : u8(r >> 24));
    }
    return px;
}

// Discs 32 pixels apart with random colours: alpha 255 within radius 11,
// falling to 0 at radius 15.
Pixels SpritePixels(int w, int h, unsigned seed) {
    Pixels px = RandomPixels(w, h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x % 32 - 16, dy = y % 32 - 16, r2 = dx * dx + dy * dy;
            const int a = r2 <= 121 ? 255 : (r2 >= 225 ? 0 : 255 * (225 - r2) / 104);
            px[(static_cast<size_t>(y) * w + x) * 4 + 3] = static_cast<u8>(a);
        }
    return px;
}

// An opaque random frame.
Pixels OpaquePixels(int w, int h, unsigned seed) {
    Pixels px = RandomPixels(w, h, seed);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

// The destination's and the source's pixels, variant k of them.
enum class Data { kRandom, kSprite, kFrame };
Pixels DestinationPixels(Data data, int w, int h, size_t k) {
    const unsigned seed = static_cast<unsigned>(1 + 2 * k);
    return data == Data::kRandom ? RandomPixels(w, h, seed) : OpaquePixels(w, h, seed);
}
Pixels SourcePixels(Data data, int w, int h, size_t k) {
    const unsigned seed = static_cast<unsigned>(2 + 2 * k);
    return data == Data::kSprite ? SpritePixels(w, h, seed) : RandomPixels(w, h, seed);
}

// How many destination copies, and how many sources, a benchmark of w x h
// cycles through.
bool IsSmall(int w, int h) { return static_cast<size_t>(w) * h * 4 < (1u << 20); }
size_t CopyCount(int w, int h) { return IsSmall(w, h) ? (4u << 20) / (static_cast<size_t>(w) * h * 4) : 1; }
size_t SourceCount(int w, int h) { return IsSmall(w, h) ? 16 : 1; }

std::vector<Pixels> Sources(Data data, int w, int h) {
    std::vector<Pixels> sources;
    for (size_t k = 0; k < SourceCount(w, h); ++k) sources.push_back(SourcePixels(data, w, h, k));
    return sources;
}

// Premultiplies B,G,R by A, for pixman's operators.
Pixels Premultiplied(Pixels px) {
    for (size_t i = 0; i < px.size(); i += 4)
        for (int c = 0; c < 3; ++c) px[i + c] = u8((px[i + c] * px[i + 3] + 127) / 255);
    return px;
}

// Destination copies for one benchmark: copies[i] is pixel memory of w x h,
// made by make (i) and restored to it by Refill.
struct Pool {
    std::vector<Pixels> pristine, copies;
    Pool(const std::function<Pixels(size_t)>& make, int w, int h) {
        for (size_t i = 0; i < CopyCount(w, h); ++i) pristine.push_back(make(i));
        copies = pristine;
    }
    void Refill() {
        for (size_t i = 0; i < copies.size(); ++i)
            std::memcpy(copies[i].data(), pristine[i].data(), pristine[i].size());
    }
};

// Runs op (index of a destination copy) over the pool, refilling between
// rounds.
void Run(benchmark::State& state, Pool& pool, int w, int h, const std::function<void(size_t)>& op) {
    size_t next = 0;
    for (auto _ : state) {
        if (next == pool.copies.size()) {
            state.PauseTiming();
            pool.Refill();
            next = 0;
            state.ResumeTiming();
        }
        op(next);
        benchmark::ClobberMemory();
        ++next;
    }
    state.counters["px_per_ns"] =
        benchmark::Counter(static_cast<double>(w) * h * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

template <class Image>
using ImageOp = std::function<void(Image& dst, const Image& src)>;

// op on a destination of the pool and a fixed source, both of Image's kind.
template <class Image>
void RegisterOp(const std::string& name, ImageOp<Image> op, Data data = Data::kRandom) {
    for (const Size& size : kSizes)
        for (int level : kLevels) {
            const std::string full = name + "/" + size.name + "/level:" + std::to_string(level);
            WithFastest(benchmark::RegisterBenchmark(full.c_str(), [size, level, op, data](benchmark::State& state) {
                Pool pool([&](size_t k) { return DestinationPixels(data, size.w, size.h, k); }, size.w, size.h);
                std::vector<Pixels> srcPx = Sources(data, size.w, size.h);
                std::vector<std::unique_ptr<Image>> src;
                for (Pixels& px : srcPx) src.push_back(std::make_unique<Image>(px.data(), size.w, size.h, size.w * 4));
                Run(state, pool, size.w, size.h, [&](size_t i) {
                    Image dst(pool.copies[i].data(), size.w, size.h, size.w * 4);
                    dst.SetSimdLevel(level);
                    op(dst, *src[i % src.size()]);
                });
            }));
        }
}

// The conversion runs by its source's level; the destination is the pool.
void RegisterConvert() {
    for (const Size& size : kSizes)
        for (int level : kLevels) {
            const std::string full = std::string("ConvertToAYUV/") + size.name + "/level:" + std::to_string(level);
            WithFastest(benchmark::RegisterBenchmark(full.c_str(), [size, level](benchmark::State& state) {
                Pool pool([&](size_t k) { return DestinationPixels(Data::kRandom, size.w, size.h, k); }, size.w,
                          size.h);
                std::vector<Pixels> srcPx = Sources(Data::kRandom, size.w, size.h);
                std::vector<std::unique_ptr<CImageARGB>> src;
                for (Pixels& px : srcPx) {
                    src.push_back(std::make_unique<CImageARGB>(px.data(), size.w, size.h, size.w * 4));
                    src.back()->SetSimdLevel(level);
                }
                Run(state, pool, size.w, size.h, [&](size_t i) {
                    CImageAYUV dst(pool.copies[i].data(), size.w, size.h, size.w * 4);
                    src[i % src.size()]->ConvertToAYUV(dst);
                });
            }));
        }
}

// pixman_image_composite32 (op, source, mask, destination) over the pool;
// maskAlpha < 0 means no mask.
void RegisterPixman(const std::string& name, pixman_op_t op, int maskAlpha, bool premultiplied,
                    Data data = Data::kRandom) {
    for (const Size& size : kSizes) {
        const std::string full = "pixman " + name + "/" + size.name;
        WithFastest(benchmark::RegisterBenchmark(full.c_str(), [size, op, maskAlpha, premultiplied, data](benchmark::State& state) {
            const auto prepared = [premultiplied](Pixels px) { return premultiplied ? Premultiplied(px) : px; };
            Pool pool([&](size_t k) { return prepared(DestinationPixels(data, size.w, size.h, k)); }, size.w, size.h);
            std::vector<Pixels> srcPx = Sources(data, size.w, size.h);
            std::vector<pixman_image_t*> src;
            for (Pixels& px : srcPx) {
                px = prepared(px);
                src.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h,
                                                       reinterpret_cast<uint32_t*>(px.data()), size.w * 4));
            }
            pixman_image_t* mask = nullptr;
            if (maskAlpha >= 0) {
                const uint16_t a = static_cast<uint16_t>(maskAlpha * 257);
                const pixman_color_t colour = {a, a, a, a};
                mask = pixman_image_create_solid_fill(&colour);
            }
            std::vector<pixman_image_t*> dsts;
            for (auto& c : pool.copies)
                dsts.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h,
                                                        reinterpret_cast<uint32_t*>(c.data()), size.w * 4));
            Run(state, pool, size.w, size.h, [&](size_t i) {
                pixman_image_composite32(op, src[i % src.size()], mask, dsts[i], 0, 0, 0, 0, 0, 0, size.w, size.h);
            });
            for (pixman_image_t* image : dsts) pixman_image_unref(image);
            if (mask) pixman_image_unref(mask);
            for (pixman_image_t* image : src) pixman_image_unref(image);
        }));
    }
}

// Every vector level against the plain one, for each operation; and the
// blends against their closest pixman operation: pixman works on
// premultiplied pixels, so its OVER and ADD stand for the straight forms at
// opacity 255, and with a solid mask for the forms with an opacity.
void CompareAll(RatioReporter& reporter, const std::vector<std::string>& ops,
                const std::vector<std::pair<std::string, std::string>>& references) {
    for (const Size& size : kSizes)
        for (int level : {3, 5}) {
            const std::string tail = std::string("/") + size.name + "/level:" + std::to_string(level);
            for (const auto& r : references)
                reporter.Compare(r.first + tail + " vs " + r.second, r.first + tail,
                                 "pixman " + r.second + "/" + size.name);
            for (const std::string& op : ops)
                reporter.Compare(op + tail + " vs plain", op + tail,
                                 op + "/" + size.name + "/level:1");
        }
}

void AyuvAdd(CImageAYUV& d, const CImageAYUV& s, u8 opacity) { BlendRows(d, s, &PixelKernels::blendAdd, opacity); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> ops;
    auto argb = [&ops](const std::string& name, ImageOp<CImageARGB> op, Data data = Data::kRandom) {
        RegisterOp<CImageARGB>(name, op, data);
        ops.push_back(name);
    };
    auto ayuv = [&ops](const std::string& name, ImageOp<CImageAYUV> op, Data data = Data::kRandom) {
        RegisterOp<CImageAYUV>(name, op, data);
        ops.push_back(name);
    };
    argb("BlendNormal", [](CImageARGB& d, const CImageARGB& s) { d.BlendNormal(s, kOpacity); });
    argb("BlendAdd", [](CImageARGB& d, const CImageARGB& s) { d.BlendAdd(s, 255); });
    argb("BlendAddOpacity", [](CImageARGB& d, const CImageARGB& s) { d.BlendAdd(s, kOpacity); });
    argb("BlendScreen", [](CImageARGB& d, const CImageARGB& s) { d.BlendScreen(s); });
    argb("BlendOver", [](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, 255); });
    argb("BlendOverOpacity", [](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, kOpacity); });
    argb("BlendOverSprite", [](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, 255); }, Data::kSprite);
    argb("BlendOverFrame", [](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, 255); }, Data::kFrame);
    argb("ModulateColor", [](CImageARGB& d, const CImageARGB&) { d.ModulateColor(200, 150, 100, 230); });
    argb("AdjustBrightness", [](CImageARGB& d, const CImageARGB&) { d.AdjustBrightness(-40); });
    argb("AddScaledFraction", [](CImageARGB& d, const CImageARGB& s) { d.AddScaled(s, 0.35f); });
    argb("AddScaledWhole", [](CImageARGB& d, const CImageARGB& s) { d.AddScaled(s, 2.0f); });
    RegisterConvert();
    ops.push_back("ConvertToAYUV");
    ayuv("AYUV BlendNormal", [](CImageAYUV& d, const CImageAYUV& s) { d.BlendNormal(s, kOpacity); });
    ayuv("AYUV BlendOver", [](CImageAYUV& d, const CImageAYUV& s) { d.BlendOver(s, 255); });
    ayuv("AYUV BlendOverFrame", [](CImageAYUV& d, const CImageAYUV& s) { d.BlendOver(s, 255); }, Data::kFrame);
    ayuv("AYUV BlendOverOpacity", [](CImageAYUV& d, const CImageAYUV& s) { d.BlendOver(s, kOpacity); });
    ayuv("AYUV BlendAdd", [](CImageAYUV& d, const CImageAYUV& s) { AyuvAdd(d, s, 255); });
    ayuv("AYUV BlendAddOpacity", [](CImageAYUV& d, const CImageAYUV& s) { AyuvAdd(d, s, kOpacity); });
    ayuv("AYUV ModulateColor", [](CImageAYUV& d, const CImageAYUV&) { d.ModulateColor(200, 150, 100, 230); });

    RegisterPixman("OVER solid mask", PIXMAN_OP_OVER, kOpacity, true);
    RegisterPixman("ADD", PIXMAN_OP_ADD, -1, true);
    RegisterPixman("ADD solid mask", PIXMAN_OP_ADD, kOpacity, true);
    RegisterPixman("SCREEN", PIXMAN_OP_SCREEN, -1, true);
    RegisterPixman("OVER premultiplied", PIXMAN_OP_OVER, -1, true);
    RegisterPixman("OVER premultiplied sprite", PIXMAN_OP_OVER, -1, true, Data::kSprite);
    RegisterPixman("OVER premultiplied frame", PIXMAN_OP_OVER, -1, true, Data::kFrame);

    RatioReporter reporter;
    CompareAll(reporter, ops,
               {{"BlendOver", "OVER premultiplied"},
                {"BlendOverOpacity", "OVER solid mask"},
                {"BlendOverSprite", "OVER premultiplied sprite"},
                {"BlendOverFrame", "OVER premultiplied frame"},
                {"BlendAdd", "ADD"},
                {"BlendAddOpacity", "ADD solid mask"},
                {"BlendScreen", "SCREEN"},
                {"AYUV BlendOver", "OVER premultiplied"},
                {"AYUV BlendOverFrame", "OVER premultiplied frame"},
                {"AYUV BlendOverOpacity", "OVER solid mask"},
                {"AYUV BlendAdd", "ADD"},
                {"AYUV BlendAddOpacity", "ADD solid mask"}});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
