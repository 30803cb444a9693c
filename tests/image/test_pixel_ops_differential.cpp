// Every routine at levels 1, 3 and 5 on random images of widths 1 to 67 whose
// rows end in guard bytes, and on wider images of runs of transparent, opaque
// and mixed pixels, with and without row gaps: all levels must give the same
// bytes, and the guards must be untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "PixelOps.h"
#include "PixelOpsSimd.h"

using namespace ZORImageUtility;

namespace {

constexpr u8 kGuard = 0xA5;
const int kLevels[] = {1, 3, 5};

// Rows of width x 4 pixel bytes followed by guard bytes.
struct GuardedMemory {
    int width = 0, height = 0, pitch = 0;
    std::vector<u8> bytes;

    // kSpriteLike: alphas only 0 and 255, in short runs, as in cut-out
    // sprites. kRuns: runs of 1 to 80 pixels of alpha 0, of alpha 255 and of
    // any alpha, long enough for whole vector blocks of each and for blocks
    // that mix them.
    enum class Fill { kRandom, kSpriteLike, kRuns };

    GuardedMemory(int w, int h, int guardBytes, std::mt19937& rng, Fill fill = Fill::kRandom)
        : width(w), height(h), pitch(w * 4 + guardBytes) {
        bytes.assign(static_cast<size_t>(pitch) * h, kGuard);
        int run = 0, kind = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                u8* p = &bytes[y * pitch + 4 * x];
                RandomPixel(p, rng);
                if (fill == Fill::kSpriteLike) p[3] = ((x / 5 + y) % 3) ? 255 : 0;
                if (fill == Fill::kRuns) {
                    if (run-- == 0) {
                        run = static_cast<int>(rng() % 80);
                        kind = static_cast<int>(rng() % 3);
                    }
                    if (kind < 2) p[3] = kind ? 255 : 0;
                }
            }
    }

    static void RandomPixel(u8* p, std::mt19937& rng) {
        // Alphas 0 and 255 and channels at the extremes take their own
        // branches; give them a fair share.
        auto byte = [&rng] {
            const unsigned r = rng();
            switch (r % 8) {
                case 0: return u8(0);
                case 1: return u8(255);
                default: return u8(r >> 8);
            }
        };
        for (int c = 0; c < 3; ++c) p[c] = byte();
        const unsigned r = rng() % 5;
        p[3] = r == 0 ? 0 : (r == 1 ? 255 : byte());
    }

    bool GuardsIntact(const std::vector<u8>& b) const {
        for (int y = 0; y < height; ++y)
            for (int i = width * 4; i < pitch; ++i)
                if (b[y * pitch + i] != kGuard) return false;
        return true;
    }
};

struct Op {
    std::string name;
    // dst and src are both width x height over the given memory.
    std::function<void(std::vector<u8>& dst, std::vector<u8>& src, const GuardedMemory& g, int level)> run;
};

template <class Image>
Image Wrap(std::vector<u8>& b, const GuardedMemory& g, int level) {
    Image image(b.data(), g.width, g.height, g.pitch);
    image.SetSimdLevel(level);
    return image;
}

std::vector<Op> AllOps() {
    std::vector<Op> ops;
    auto argb2 = [&ops](std::string name, std::function<void(CImageARGB&, const CImageARGB&)> f) {
        ops.push_back({name, [f](std::vector<u8>& d, std::vector<u8>& s, const GuardedMemory& g, int level) {
                           CImageARGB dst = Wrap<CImageARGB>(d, g, level);
                           const CImageARGB src = Wrap<CImageARGB>(s, g, 1);
                           f(dst, src);
                       }});
    };
    auto argb1 = [&ops](std::string name, std::function<void(CImageARGB&)> f) {
        ops.push_back({name, [f](std::vector<u8>& d, std::vector<u8>&, const GuardedMemory& g, int level) {
                           CImageARGB dst = Wrap<CImageARGB>(d, g, level);
                           f(dst);
                       }});
    };
    auto ayuv2 = [&ops](std::string name, std::function<void(CImageAYUV&, const CImageAYUV&)> f) {
        ops.push_back({name, [f](std::vector<u8>& d, std::vector<u8>& s, const GuardedMemory& g, int level) {
                           CImageAYUV dst = Wrap<CImageAYUV>(d, g, level);
                           const CImageAYUV src = Wrap<CImageAYUV>(s, g, 1);
                           f(dst, src);
                       }});
    };
    for (int o : {0, 1, 127, 128, 254, 255}) {
        const std::string tag = "/" + std::to_string(o);
        const u8 op = static_cast<u8>(o);
        argb2("BlendNormal" + tag, [op](CImageARGB& d, const CImageARGB& s) { d.BlendNormal(s, op); });
        argb2("BlendAdd" + tag, [op](CImageARGB& d, const CImageARGB& s) { d.BlendAdd(s, op); });
        argb2("BlendOver" + tag, [op](CImageARGB& d, const CImageARGB& s) { d.BlendOver(s, op); });
        ayuv2("AYUV BlendNormal" + tag, [op](CImageAYUV& d, const CImageAYUV& s) { d.BlendNormal(s, op); });
        ayuv2("AYUV BlendOver" + tag, [op](CImageAYUV& d, const CImageAYUV& s) { d.BlendOver(s, op); });
    }
    argb2("BlendScreen", [](CImageARGB& d, const CImageARGB& s) { d.BlendScreen(s); });
    const u8 factors[][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {128, 64, 32, 200}, {1, 254, 77, 255}};
    for (const auto& f : factors) {
        const std::string tag = "/" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," +
                                std::to_string(f[2]) + "," + std::to_string(f[3]);
        argb1("ModulateColor" + tag, [f](CImageARGB& d) { d.ModulateColor(f[0], f[1], f[2], f[3]); });
        ops.push_back({"AYUV ModulateColor" + tag,
                       [f](std::vector<u8>& d, std::vector<u8>&, const GuardedMemory& g, int level) {
                           CImageAYUV dst = Wrap<CImageAYUV>(d, g, level);
                           dst.ModulateColor(f[0], f[1], f[2], f[3]);
                       }});
    }
    for (int delta : {-300, -255, -77, -1, 1, 100, 255, 1000})
        argb1("AdjustBrightness/" + std::to_string(delta), [delta](CImageARGB& d) { d.AdjustBrightness(delta); });
    for (float k : {0.0f, 1e-6f, 0.25f, 0.5f, 0.999f, 1.0f, 1.7f, 3.0f, 254.9f, 1e9f, -0.5f})
        argb2("AddScaled/" + std::to_string(k), [k](CImageARGB& d, const CImageARGB& s) { d.AddScaled(s, k); });
    // Buffer operations have one form; they too must keep to the pixels.
    argb1("Clear", [](CImageARGB& d) { d.Clear(0x3C); });
    argb1("FillValue", [](CImageARGB& d) { d.FillValue(0x12345678); });
    argb1("SetAlpha", [](CImageARGB& d) { d.SetAlpha(9); });
    argb1("FillColor", [](CImageARGB& d) { d.FillColor(1, 2, 3); });
    argb2("CopyFrom", [](CImageARGB& d, const CImageARGB& s) { d.CopyFrom(s); });
    // The conversion goes by the level of its source, here the second memory.
    ops.push_back({"ConvertToAYUV", [](std::vector<u8>& d, std::vector<u8>& s, const GuardedMemory& g, int level) {
                       const CImageARGB src = Wrap<CImageARGB>(s, g, level);
                       CImageAYUV dst = Wrap<CImageAYUV>(d, g, 1);
                       src.ConvertToAYUV(dst);
                   }});
    return ops;
}

// The over-blend of a source made by fill (image, 0) onto a destination made
// by fill (image, 1), both width x 256, at each opacity: the same bytes at
// every level.
void ExpectOverAgreesAtEveryLevel(int width, const std::function<void(CImageARGB&, int)>& fill,
                                  std::initializer_list<int> opacities) {
    CImageARGB src(width, 256);
    fill(src, 0);
    for (int o : opacities) {
        std::vector<u8> results[3];
        for (int li = 0; li < 3; ++li) {
            CImageARGB dst(width, 256);
            fill(dst, 1);
            dst.SetSimdLevel(kLevels[li]);
            dst.BlendOver(src, static_cast<u8>(o));
            results[li].assign(dst.GetBuffer(), dst.GetBuffer() + dst.GetPitch() * dst.GetHeight());
        }
        ASSERT_EQ(results[0], results[1]) << "opacity " << o;
        ASSERT_EQ(results[0], results[2]) << "opacity " << o;
    }
}

}  // namespace

TEST(PixelOpsDifferential, AllLevelsGiveTheSameBytesAndKeepGuards) {
    std::mt19937 rng(20261227);
    const std::vector<Op> ops = AllOps();
    using Fill = GuardedMemory::Fill;
    struct Round {
        Fill fill;
        int widthScale;
        bool gaps;
    } rounds[] = {{Fill::kRandom, 1, true}, {Fill::kSpriteLike, 1, true}, {Fill::kRuns, 3, true}, {Fill::kRuns, 3, false}};
    for (const Round& round : rounds)
    for (int w = 1; w <= 67; ++w) {
        const int width = w * round.widthScale;
        const int height = 1 + w % 4;
        const int guardBytes = round.gaps ? 4 + 4 * (w % 3) + (w % 2) * 2 : 0;
        const GuardedMemory dst(width, height, guardBytes, rng, round.fill), src(width, height, guardBytes, rng, round.fill);
        for (const Op& op : ops) {
            std::vector<u8> results[3];
            for (int li = 0; li < 3; ++li) {
                results[li] = dst.bytes;
                std::vector<u8> source = src.bytes;
                op.run(results[li], source, dst, kLevels[li]);
                ASSERT_EQ(source, src.bytes) << op.name << " changed its source";
                ASSERT_TRUE(dst.GuardsIntact(results[li])) << op.name << " width " << width << " level " << kLevels[li];
            }
            ASSERT_EQ(results[0], results[1]) << op.name << " width " << width << ": level 3 differs from plain";
            ASSERT_EQ(results[0], results[2]) << op.name << " width " << width << ": level 5 differs from plain";
        }
    }
}

TEST(PixelOpsDifferential, LevelsBeyondTheProcessorRunTheBestSupported) {
    std::mt19937 rng(7);
    const GuardedMemory dst(33, 2, 8, rng), src(33, 2, 8, rng);
    std::vector<u8> plain = dst.bytes, high = dst.bytes, s = src.bytes;
    CImageARGB a = Wrap<CImageARGB>(plain, dst, 1), b = Wrap<CImageARGB>(high, dst, 1000);
    const CImageARGB source = Wrap<CImageARGB>(s, src, 1);
    a.BlendOver(source, 200);
    b.BlendOver(source, 200);
    EXPECT_EQ(plain, high);
    EXPECT_EQ(&KernelsForLevel(-5), &PlainKernels());
    EXPECT_EQ(&KernelsForLevel(2), &PlainKernels());
    if (!CpuHasSse41()) {
        EXPECT_EQ(&KernelsForLevel(5), &PlainKernels());
    }
}

// The over-blend divides n = ((d x dA x (256 - a)) >> 8) + s x a by
// A' = dA - (dA x a) / 255 + a. Its quotient never exceeds 255: n grows with
// d and s, so the largest is at d = s = 255, for every pair of a and dA that
// reaches the division.
TEST(PixelOpsDifferential, OverQuotientIsAtMost255) {
    for (int a = 1; a < 255; ++a)
        for (int dA = 1; dA < 256; ++dA) {
            const int outA = dA - (dA * a) / 255 + a;
            const int n = ((255 * dA * (256 - a)) >> 8) + 255 * a;
            ASSERT_LE(n / outA, 255) << "a " << a << " dA " << dA;
        }
}

// The over-blend's divisions, exhaustively: every divisor 1..255 with every
// 16-bit numerator (all that the over-blend can divide, and more), and every
// numerator below 65535 divided by 255 (divisor 0 here).
TEST(PixelOpsDifferential, OverDivisionIsExactEverywhere) {
    struct Variant {
        const char* name;
        bool supported;
        void (*divide)(const u16*, const u16*, u16*, int);
    } variants[] = {{"SSE4.1", CpuHasSse41(), OverDivideSse41}, {"AVX2", CpuHasAvx2(), OverDivideAvx2}};
    std::vector<u16> n, d, q;
    for (const Variant& v : variants) {
        if (!v.supported) continue;
        for (int divisor = 0; divisor <= 255; ++divisor) {
            const int count = divisor ? 65536 : 65535;
            n.resize(count);
            d.assign(count, static_cast<u16>(divisor));
            q.assign(count, 0xFFFF);
            for (int i = 0; i < count; ++i) n[i] = static_cast<u16>(i);
            v.divide(n.data(), d.data(), q.data(), count);
            for (int i = 0; i < count; ++i)
                if (q[i] != i / (divisor ? divisor : 255))
                    FAIL() << v.name << ": " << i << " / " << (divisor ? divisor : 255) << " gave " << q[i];
        }
    }
}

// The over-blend's numerators ((d x dA x (256 - a)) >> 8) + s x a stay below
// 65535 (the largest is at d = s = 255), so 16-bit lanes hold them and the
// division by 255 onto an opaque destination, exact below 65535, holds too.
TEST(PixelOpsDifferential, OverNumeratorFitsSixteenBits) {
    for (int a = 0; a < 256; ++a)
        for (int dA = 0; dA < 256; ++dA) ASSERT_LT(((255 * dA * (256 - a)) >> 8) + 255 * a, 65535) << a << " " << dA;
}

// Every pair of source and destination alpha, for channel pairs at and near
// the extremes: row sA, column 3 dA + k holds channel pair k.
TEST(PixelOpsDifferential, OverAgreesForEveryAlphaPair) {
    const u8 channels[][2] = {{0, 0}, {255, 255}, {255, 0}, {0, 255}, {1, 254}, {128, 127}, {254, 1}, {77, 200}, {200, 77}};
    const int width = 256 * 3;
    // side 0 fills the source (alpha sA), side 1 the destination (alpha dA).
    auto fill = [&](CImageARGB& image, int side) {
        for (int sA = 0; sA < 256; ++sA)
            for (int dA = 0; dA < 256; ++dA)
                for (int k = 0; k < 3; ++k) {
                    u8* p = image.GetPixelPtr(dA * 3 + k, sA);
                    for (int c = 0; c < 3; ++c) p[c] = channels[k * 3 + c][side];
                    p[3] = static_cast<u8>(side ? dA : sA);
                }
    };
    ExpectOverAgreesAtEveryLevel(width, fill, {255, 128, 1});
}

// Onto an opaque destination the over-blend divides by 255: every source
// alpha (row) with every pair of destination and source channel (column k
// holds pairs 3k..3k + 2), at three opacities.
TEST(PixelOpsDifferential, OverOntoOpaqueAgreesForEverySourceAlphaAndChannelPair) {
    const int width = 65536 / 3 + 1;
    auto fill = [&](CImageARGB& image, int side) {
        for (int sA = 0; sA < 256; ++sA)
            for (int x = 0; x < width; ++x) {
                u8* p = image.GetPixelPtr(x, sA);
                for (int c = 0; c < 3; ++c) {
                    const int pair = (3 * x + c) & 0xFFFF;
                    p[c] = static_cast<u8>(side ? pair >> 8 : pair);
                }
                p[3] = static_cast<u8>(side ? 255 : sA);
            }
    };
    ExpectOverAgreesAtEveryLevel(width, fill, {255, 200, 1});
}

// The conversion to V,U,Y,A for every colour (row r, column g x 256 + b),
// with alphas 0..255 along the row, at every level; widths not a multiple of
// a vector block run the tail too.
TEST(PixelOpsDifferential, ConversionAgreesForEveryColour) {
    const int width = 65536;
    std::vector<u8> src(4 * width), plain(4 * width), vector(4 * width);
    for (int r = 0; r < 256; ++r) {
        for (int x = 0; x < width; ++x) {
            u8* p = &src[4 * x];
            p[0] = static_cast<u8>(x);
            p[1] = static_cast<u8>(x >> 8);
            p[2] = static_cast<u8>(r);
            p[3] = static_cast<u8>(x * 7 + r);
        }
        PlainKernels().toAYUV(plain.data(), src.data(), width);
        for (int level : {3, 5}) {
            std::fill(vector.begin(), vector.end(), kGuard);
            KernelsForLevel(level).toAYUV(vector.data(), src.data(), width - 3);
            ASSERT_EQ(0, std::memcmp(plain.data(), vector.data(), 4 * (width - 3))) << "r " << r << " level " << level;
            ASSERT_EQ(kGuard, vector[4 * (width - 3)]) << level;
            KernelsForLevel(level).toAYUV(vector.data(), src.data(), width);
            ASSERT_EQ(0, std::memcmp(plain.data(), vector.data(), 4 * width)) << "r " << r << " level " << level;
        }
    }
}

namespace {

// run (kernels, dst, width) on copies of dst by the plain kernels and by
// those of levels 3 and 5: the same bytes.
testing::AssertionResult LevelsAgreeOnRow(const std::vector<u8>& dst,
                                          const std::function<void(const PixelKernels&, u8*, int)>& run) {
    const int width = static_cast<int>(dst.size() / 4);
    std::vector<u8> plain = dst;
    run(PlainKernels(), plain.data(), width);
    for (int level : {3, 5}) {
        std::vector<u8> vector = dst;
        run(KernelsForLevel(level), vector.data(), width);
        if (vector != plain) return testing::AssertionFailure() << "level " << level;
    }
    return testing::AssertionSuccess();
}

// Every pair of source and destination channel, pixel x holding pairs
// 3x..3x + 2, on a row that ends in a partial vector block; source alpha sA,
// destination alphas of all values.
constexpr int kPairsWidth = 65536 / 3 + 1;
void FillChannelPairs(std::vector<u8>& src, std::vector<u8>& dst, int sA) {
    src.resize(4 * kPairsWidth);
    dst.resize(4 * kPairsWidth);
    for (int x = 0; x < kPairsWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
            const int pair = (3 * x + c) & 0xFFFF;
            src[4 * x + c] = static_cast<u8>(pair);
            dst[4 * x + c] = static_cast<u8>(pair >> 8);
        }
        src[4 * x + 3] = static_cast<u8>(sA);
        dst[4 * x + 3] = static_cast<u8>(x * 7);
    }
}

}  // namespace

// The normal blend's vector kernels add a wrapped 16-bit product to each
// byte, so every case is checked against plain through the row kernels:
// every source alpha with every channel pair at six opacities; then every
// opacity with every source alpha, over s = 0 onto d = 255, which gives a
// different byte for each effective alpha.
TEST(PixelOpsDifferential, NormalAgreesForEveryAlphaAndChannelPair) {
    auto normal = [](const std::vector<u8>& src, int o1) {
        return [&src, o1](const PixelKernels& k, u8* d, int n) { k.blendNormal(d, src.data(), n, o1); };
    };
    std::vector<u8> src, dst;
    for (int sA = 0; sA < 256; ++sA) {
        FillChannelPairs(src, dst, sA);
        for (int o1 : {256, 255, 201, 129, 2, 1})
            ASSERT_TRUE(LevelsAgreeOnRow(dst, normal(src, o1))) << "sA " << sA << " o1 " << o1;
    }
    std::vector<u8> alphas(4 * 256), white(4 * 256, 255);
    for (int a = 0; a < 256; ++a) alphas[4 * a + 3] = static_cast<u8>(a);
    for (int o1 = 1; o1 <= 256; ++o1) ASSERT_TRUE(LevelsAgreeOnRow(white, normal(alphas, o1))) << "o1 " << o1;
}

// The screen blend's vector kernels multiply complements in 16-bit lanes and
// carry the destination alpha through a product: every channel pair.
TEST(PixelOpsDifferential, ScreenAgreesForEveryChannelPair) {
    std::vector<u8> src, dst;
    FillChannelPairs(src, dst, 0x5A);
    EXPECT_TRUE(LevelsAgreeOnRow(dst, [&src](const PixelKernels& k, u8* d, int n) { k.blendScreen(d, src.data(), n); }));
}

// The add blend's vector kernels take each channel's product with the alpha
// from a multiply of the byte in place, masked: every source alpha with every
// channel pair, at and without an opacity.
TEST(PixelOpsDifferential, AddAgreesForEveryAlphaAndChannelPair) {
    std::vector<u8> src, dst;
    for (int sA = 0; sA < 256; ++sA) {
        FillChannelPairs(src, dst, sA);
        for (int o1 : {256, 255, 129, 1})
            ASSERT_TRUE(LevelsAgreeOnRow(dst, [&src, o1](const PixelKernels& k, u8* d, int n) {
                k.blendAdd(d, src.data(), n, o1);
            })) << "sA " << sA << " o1 " << o1;
    }
}
