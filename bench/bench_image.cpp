// Blends and per-pixel operations at 1920x1080 and 64x64, at SIMD levels 1,
// 3 and 5, next to pixman on the closest operations. Every benchmark reports
// pixels per nanosecond ("px_per_ns").
//
// Each iteration works on a fresh copy of the destination: small images cycle
// through a pool of copies that is refilled, outside the timing, once per
// round, so that operations which drive pixels to 0 or 255 (and so into the
// plain code's short cuts) are measured on the same pixels throughout.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ImageARGB.h"
#include "ImageAYUV.h"

using namespace ZORImageUtility;

namespace {

struct Size {
    int w, h;
    const char* name;
};
const Size kSizes[] = {{1920, 1080, "1920x1080"}, {64, 64, "64x64"}};
const int kLevels[] = {1, 3, 5};
constexpr u8 kOpacity = 200;

std::vector<u8> RandomPixels(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<u8> px(static_cast<size_t>(w) * h * 4);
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

// Premultiplies B,G,R by A, for pixman's operators.
std::vector<u8> Premultiplied(std::vector<u8> px) {
    for (size_t i = 0; i < px.size(); i += 4)
        for (int c = 0; c < 3; ++c) px[i + c] = u8((px[i + c] * px[i + 3] + 127) / 255);
    return px;
}

// Destination copies for one benchmark: pool[i] is pixel memory of w x h.
struct Pool {
    std::vector<u8> pristine;
    std::vector<std::vector<u8>> copies;
    Pool(const std::vector<u8>& px, int w, int h) : pristine(px) {
        const size_t bytes = static_cast<size_t>(w) * h * 4;
        const size_t count = bytes >= (1u << 20) ? 1 : (4u << 20) / bytes;
        copies.assign(count, px);
    }
    void Refill() {
        for (auto& c : copies) std::memcpy(c.data(), pristine.data(), pristine.size());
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
void RegisterOp(const std::string& name, ImageOp<Image> op) {
    for (const Size& size : kSizes)
        for (int level : kLevels) {
            const std::string full = name + "/" + size.name + "/level:" + std::to_string(level);
            benchmark::RegisterBenchmark(full.c_str(), [size, level, op](benchmark::State& state) {
                Pool pool(RandomPixels(size.w, size.h, 1), size.w, size.h);
                std::vector<u8> srcPx = RandomPixels(size.w, size.h, 2);
                const Image src(srcPx.data(), size.w, size.h, size.w * 4);
                Run(state, pool, size.w, size.h, [&](size_t i) {
                    Image dst(pool.copies[i].data(), size.w, size.h, size.w * 4);
                    dst.SetSimdLevel(level);
                    op(dst, src);
                });
            });
        }
}

// The conversion runs by its source's level; the destination is the pool.
void RegisterConvert() {
    for (const Size& size : kSizes)
        for (int level : kLevels) {
            const std::string full = std::string("ConvertToAYUV/") + size.name + "/level:" + std::to_string(level);
            benchmark::RegisterBenchmark(full.c_str(), [size, level](benchmark::State& state) {
                Pool pool(RandomPixels(size.w, size.h, 1), size.w, size.h);
                std::vector<u8> srcPx = RandomPixels(size.w, size.h, 2);
                CImageARGB src(srcPx.data(), size.w, size.h, size.w * 4);
                src.SetSimdLevel(level);
                Run(state, pool, size.w, size.h, [&](size_t i) {
                    CImageAYUV dst(pool.copies[i].data(), size.w, size.h, size.w * 4);
                    src.ConvertToAYUV(dst);
                });
            });
        }
}

// pixman_image_composite32 (op, source, mask, destination) over the pool;
// maskAlpha < 0 means no mask.
void RegisterPixman(const std::string& name, pixman_op_t op, int maskAlpha, bool premultiplied) {
    for (const Size& size : kSizes) {
        const std::string full = "pixman " + name + "/" + size.name;
        benchmark::RegisterBenchmark(full.c_str(), [size, op, maskAlpha, premultiplied](benchmark::State& state) {
            std::vector<u8> dstPx = RandomPixels(size.w, size.h, 1), srcPx = RandomPixels(size.w, size.h, 2);
            if (premultiplied) {
                dstPx = Premultiplied(dstPx);
                srcPx = Premultiplied(srcPx);
            }
            Pool pool(dstPx, size.w, size.h);
            pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, size.w, size.h,
                                                           reinterpret_cast<uint32_t*>(srcPx.data()), size.w * 4);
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
                pixman_image_composite32(op, src, mask, dsts[i], 0, 0, 0, 0, 0, 0, size.w, size.h);
            });
            for (pixman_image_t* image : dsts) pixman_image_unref(image);
            if (mask) pixman_image_unref(mask);
            pixman_image_unref(src);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterOp<CImageARGB>("BlendNormal", [](CImageARGB& d, const CImageARGB& s) { d.BlendNormal(s, kOpacity); });
    RegisterOp<CImageARGB>("BlendAdd", [](CImageARGB& d, const CImageARGB& s) { d.BlendAdd(s, kOpacity); });
    RegisterOp<CImageARGB>("BlendScreen", [](CImageARGB& d, const CImageARGB& s) { d.BlendScreen(s); });
    RegisterOp<CImageARGB>("BlendOver", [](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, 255); });
    RegisterOp<CImageARGB>("BlendOverOpacity", [](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, kOpacity); });
    RegisterOp<CImageARGB>("ModulateColor", [](CImageARGB& d, const CImageARGB&) { d.ModulateColor(200, 150, 100, 230); });
    RegisterOp<CImageARGB>("AdjustBrightness", [](CImageARGB& d, const CImageARGB&) { d.AdjustBrightness(-40); });
    RegisterOp<CImageARGB>("AddScaledFraction", [](CImageARGB& d, const CImageARGB& s) { d.AddScaled(s, 0.35f); });
    RegisterOp<CImageARGB>("AddScaledWhole", [](CImageARGB& d, const CImageARGB& s) { d.AddScaled(s, 2.0f); });
    RegisterConvert();
    RegisterOp<CImageAYUV>("AYUV BlendNormal", [](CImageAYUV& d, const CImageAYUV& s) { d.BlendNormal(s, kOpacity); });
    RegisterOp<CImageAYUV>("AYUV BlendOver", [](CImageAYUV& d, const CImageAYUV& s) { d.BlendOver(s, 255); });
    RegisterOp<CImageAYUV>("AYUV ModulateColor", [](CImageAYUV& d, const CImageAYUV&) { d.ModulateColor(200, 150, 100, 230); });

    RegisterPixman("OVER solid mask", PIXMAN_OP_OVER, kOpacity, false);
    RegisterPixman("ADD", PIXMAN_OP_ADD, -1, false);
    RegisterPixman("ADD solid mask", PIXMAN_OP_ADD, kOpacity, false);
    RegisterPixman("SCREEN", PIXMAN_OP_SCREEN, -1, false);
    RegisterPixman("OVER premultiplied", PIXMAN_OP_OVER, -1, true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
