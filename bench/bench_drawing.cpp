// Resizes, the rotated draw and the whole sprite path, side by side with
// pixman's bilinear-filtered transforms and, for resizes, libswscale.
//
// Names: <operation>/<implementation>, where the implementation is "zor"
// (this module), "pixman", "swscale_bilinear" or "swscale_area".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <pixman.h>

#ifdef ZOR_HAVE_SWSCALE
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

#include "ImageARGB.h"
#include "ImageHolder.h"

using ZORImageUtility::CImageARGB;

namespace {

// Writes pitch x height bytes, so padding at the row ends is filled too, and alpha is as random as
// the colours. A fixed seed gives the same bytes on every run, so implementations filled with the
// same seed start from equal pixels.
void FillNoise(CImageARGB& image, unsigned seed) {
    std::mt19937 rng(seed);
    u8* p = image.GetBuffer();
    const size_t n = size_t(image.GetPitch()) * image.GetHeight();
    for (size_t i = 0; i < n; ++i) p[i] = u8(rng());
}

// A sprite: a soft disc of colour, transparent outside.
void FillSprite(CImageARGB& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            u8* p = image.GetPixelPtr(x, y);
            // Offsets are taken at pixel centres and doubled below, so d is 1 where the disc
            // touches the image's sides. In a 64 x 64 sprite, pixel (32, 32) has d of about 0.022
            // and alpha 249, and pixel (0, 32) has d of about 0.984 and alpha 3.
            float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
            float d = std::sqrt(dx * dx + dy * dy) * 2;
            int a = d >= 1 ? 0 : int(255 * (1 - d));
            // The colour ramps wrap modulo 256 in larger sprites: at 256 x 256, blue falls to 0 at
            // x = 216 and green jumps to 255 at y = 201.
            p[0] = u8(40 + x), p[1] = u8(200 - y), p[2] = 220, p[3] = u8(a);
        }
}

struct ResizeCase {
    int sw, sh, dw, dh;
};
// Indexed by the benchmark argument, so a new entry also needs the upper end of each DenseRange(0,
// 2) below raised.
const ResizeCase kResizes[] = {{64, 64, 200, 200}, {1280, 720, 1920, 1080}, {3840, 2160, 1920, 1080}};

// Call it after the timing loop, because state.iterations() is still 0 before it. Items are
// destination pixels, 40000 per iteration for 64x64->200x200, which makes the rate one of output
// pixels whatever the source size.
void SetResizeLabel(benchmark::State& state, const ResizeCase& c) {
    state.SetLabel(std::to_string(c.sw) + "x" + std::to_string(c.sh) + "->" +
                   std::to_string(c.dw) + "x" + std::to_string(c.dh));
    state.SetItemsProcessed(state.iterations() * int64_t(c.dw) * c.dh);
}

// Both images are made once outside the loop, so only the resize is timed.
void BM_Resize_Zor(benchmark::State& state, int filter) {
    const ResizeCase& c = kResizes[state.range(0)];
    CImageARGB src(c.sw, c.sh), dst(c.dw, c.dh);
    FillNoise(src, 1);
    for (auto _ : state) {
        src.StretchTo(dst, filter);
        benchmark::DoNotOptimize(dst.GetBuffer());
        benchmark::ClobberMemory();
    }
    SetResizeLabel(state, c);
}

// The pixman image borrows the pixels: image must outlive it, and unref frees only the wrapper. On
// a little-endian machine a8r8g8b8 lies in memory as B, G, R, A, the order FillSprite writes.
pixman_image_t* Wrap(CImageARGB& image) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, image.GetWidth(), image.GetHeight(),
                                    reinterpret_cast<uint32_t*>(image.GetBuffer()),
                                    image.GetPitch());
}

void BM_Resize_Pixman(benchmark::State& state) {
    const ResizeCase& c = kResizes[state.range(0)];
    CImageARGB src(c.sw, c.sh), dst(c.dw, c.dh);
    FillNoise(src, 1);
    pixman_image_t* s = Wrap(src);
    pixman_image_t* d = Wrap(dst);
    pixman_transform_t t;
    // A pixman transform maps destination to source, so the scale is source over destination: 64 /
    // 200 = 0.32 for the first case, 3840 / 1920 = 2 for the last.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(c.sw) / c.dw),
                                pixman_double_to_fixed(double(c.sh) / c.dh));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // When enlarging, the first destination centre falls at 0.5 * 0.32 = 0.16, left of the first
    // source centre, so the filter reaches outside the image. PAD repeats the edge pixel there;
    // the default would mix in transparency.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        // SRC replaces the destination, so no iteration depends on the result of the one before.
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, c.dw, c.dh);
        benchmark::DoNotOptimize(dst.GetBuffer());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    SetResizeLabel(state, c);
}

#ifdef ZOR_HAVE_SWSCALE
// flags picks the swscale filter. The context is built before the loop, which keeps its setup out
// of the time.
void BM_Resize_Swscale(benchmark::State& state, int flags) {
    const ResizeCase& c = kResizes[state.range(0)];
    CImageARGB src(c.sw, c.sh), dst(c.dw, c.dh);
    FillNoise(src, 1);
    SwsContext* ctx = sws_getContext(c.sw, c.sh, AV_PIX_FMT_BGRA, c.dw, c.dh, AV_PIX_FMT_BGRA,
                                     flags, nullptr, nullptr, nullptr);
    // The loop must not run without a context, and there is nothing to free yet.
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const uint8_t* srcPlanes[1] = {src.GetBuffer()};
    const int srcStride[1] = {src.GetPitch()};
    uint8_t* dstPlanes[1] = {dst.GetBuffer()};
    const int dstStride[1] = {dst.GetPitch()};
    for (auto _ : state) {
        sws_scale(ctx, srcPlanes, srcStride, 0, c.sh, dstPlanes, dstStride);
        benchmark::DoNotOptimize(dst.GetBuffer());
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    SetResizeLabel(state, c);
}
#endif

// ---------------------------------------------------------------------------
// A 256 x 256 sprite rotated by 30 degrees into a 1080p frame, normal blend.

constexpr float kAngle = 30.0f / 180.0f * 3.14159265f;

// The frame is not restored between iterations, so each draw blends over the result of the last;
// the pixman counterpart does the same.
void BM_Rotate_Zor(benchmark::State& state) {
    CImageARGB sprite(256, 256), frame(1920, 1080);
    FillSprite(sprite);
    FillNoise(frame, 2);
    frame.SetSimdLevel(3);  // as a host that reports SSE4.1 sets its frames
    for (auto _ : state) {
        frame.DrawImageRotated(sprite, 0, 960.0f, 540.0f, 256.0f, 256.0f, 1.0f, kAngle, 255);
        benchmark::ClobberMemory();
    }
}

void BM_Rotate_Pixman(benchmark::State& state) {
    CImageARGB sprite(256, 256), frame(1920, 1080);
    FillSprite(sprite);
    FillNoise(frame, 2);
    pixman_image_t* s = Wrap(sprite);
    pixman_image_t* d = Wrap(frame);
    const double c = std::cos(double(kAngle)), sn = std::sin(double(kAngle));
    // Side of the upright box around the rotated square: 256 * 0.866 + 256 * 0.5 = 349.7, cut to
    // 349. The box then starts at 960 - 174 = 786 across and 540 - 174 = 366 down.
    const int W = int(std::fabs(c * 256) + std::fabs(sn * 256));
    const int H = W;
    const int x0 = 960 - W / 2, y0 = 540 - H / 2;
    // Box-local destination coordinates to source coordinates.
    pixman_f_transform_t f;
    // Each step is applied after the ones before it, so the order matters: move the box centre to
    // the origin, turn, then move the origin to the sprite's centre at (128, 128). The sine is
    // negated because the mapping runs from destination back to source.
    pixman_f_transform_init_identity(&f);
    pixman_f_transform_translate(&f, nullptr, -W / 2.0, -H / 2.0);
    pixman_f_transform_rotate(&f, nullptr, c, -sn);
    pixman_f_transform_translate(&f, nullptr, 128.0, 128.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(s, &t);
    // No repeat is set here, so samples outside the sprite are transparent and the box's corners
    // leave the frame as it was.
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, x0, y0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

// ---------------------------------------------------------------------------
// The sprite path of a particle: resize a 64 x 64 sprite to its size, tint
// it, draw it into the frame; 2000 sprites per iteration.

struct SpriteSpec {
    float x, y;
    int size;
    u8 r, g, b, a;
};

// The fixed seed gives both sprite benchmarks the same list, in the same order.
std::vector<SpriteSpec> MakeSprites() {
    std::mt19937 rng(7);
    std::vector<SpriteSpec> out(2000);
    for (SpriteSpec& s : out) {
        s.size = 24 + int(rng() % 57);  // 24..80 pixels
        // x runs from -40 to 1919 and y from -40 to 1079, so some sprites cross the frame's edges
        // and clipping is part of the work.
        s.x = float(rng() % 1960) - 40.0f;
        s.y = float(rng() % 1120) - 40.0f;
        s.r = u8(rng()), s.g = u8(rng()), s.b = u8(rng()), s.a = u8(128 + rng() % 128);
    }
    return out;
}

void BM_Sprites_Zor(benchmark::State& state) {
    CImageARGB sprite(64, 64), frame(1920, 1080);
    FillSprite(sprite);
    FillNoise(frame, 3);
    CImageHolder image, frameHolder;
    image.Attach(sprite.GetBuffer(), 64, 64, 256, 0);
    frameHolder.Attach(frame.GetBuffer(), 1920, 1080, frame.GetPitch(), 3);
    const std::vector<SpriteSpec> sprites = MakeSprites();
    for (auto _ : state) {
        for (const SpriteSpec& s : sprites) {
            // A new holder for each sprite puts its creation and release inside the measured time.
            // The tint goes on this resized image, not on the source that the next sprite resizes
            // again.
            CImageHolder sized;
            image.StretchTo(sized, s.size, s.size, 0);
            sized.ModulateColor(s.r, s.g, s.b, s.a);
            frameHolder.DrawImage(sized, 0, s.x, s.y, float(s.size), float(s.size), 255);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sprites.size()));
}

// Resize, tint and blend happen in a single composite per sprite, with no intermediate image.
void BM_Sprites_Pixman(benchmark::State& state) {
    CImageARGB sprite(64, 64), frame(1920, 1080);
    FillSprite(sprite);
    FillNoise(frame, 3);
    pixman_image_t* s = Wrap(sprite);
    pixman_image_t* d = Wrap(frame);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    const std::vector<SpriteSpec> sprites = MakeSprites();
    for (auto _ : state) {
        for (const SpriteSpec& sp : sprites) {
            // The tint as a per-channel (component-alpha) solid mask.
            pixman_color_t tint = {uint16_t(sp.r * 257), uint16_t(sp.g * 257),
                                   uint16_t(sp.b * 257), uint16_t(sp.a * 257)};
            // Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535 and 128 becomes
            // 32896.
            pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
            // Without component alpha only the mask's alpha would count and the r, g, b tint would
            // be lost.
            pixman_image_set_component_alpha(mask, 1);
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed(64.0 / sp.size),
                                        pixman_double_to_fixed(64.0 / sp.size));
            // All sprites share s, so its transform must be set again before each composite; the
            // scale runs from 64 / 24 = 2.67 to 64 / 80 = 0.8.
            pixman_image_set_transform(s, &t);
            pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, int(sp.x), int(sp.y),
                                     sp.size, sp.size);
            pixman_image_unref(mask);
        }
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * int64_t(sprites.size()));
}

}  // namespace

// The captured word and the case index both enter the name, as in BM_Resize_Zor/filter0/0.
BENCHMARK_CAPTURE(BM_Resize_Zor, filter0, 0)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Resize_Zor, filter2, 2)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resize_Pixman)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#ifdef ZOR_HAVE_SWSCALE
BENCHMARK_CAPTURE(BM_Resize_Swscale, bilinear, SWS_BILINEAR)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Resize_Swscale, area, SWS_AREA)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Rotate_Zor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rotate_Pixman)->Unit(benchmark::kMicrosecond);
// Milliseconds, since one iteration draws all 2000 sprites.
BENCHMARK(BM_Sprites_Zor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sprites_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
