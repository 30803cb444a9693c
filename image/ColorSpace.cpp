/*
 * Converts between RGB and YUV through the header's inline formulas, and from HSL to RGB in
 * integers. The byte form of HSL widens its values and calls the 16-bit form. That one derives a
 * low and a high level, then reads red, green and blue off the same ramp at hues a third of the
 * circle apart.
 */
#include "ColorSpace.h"

#include <cstdint>

namespace ZORImageUtility {

namespace {

constexpr int64_t kHueCircle = 65532;
constexpr int64_t kHueSixth = 10922;
constexpr int64_t kHueThird = 21844;
constexpr int64_t kHueHalf = 32766;
constexpr int64_t kHueTwoThirds = 43688;

// Products of 16-bit lightness and saturation exceed 32 bits, so the whole
// computation runs in 64 bits; where 32 bits sufficed the results are equal.
int64_t HueToRGB64(int64_t m1, int64_t m2, int64_t h) {
    if (h < 0) h += kHueCircle;
    if (h >= kHueCircle + 1) h -= kHueCircle;
    // Adding 5461, half of 10922, rounds the division to nearest.
    if (h < kHueSixth) return m1 + ((m2 - m1) * h + 5461) / kHueSixth;
    if (h < kHueHalf) return m2;
    if (h < kHueTwoThirds) return m1 + ((m2 - m1) * (kHueTwoThirds - h) + 5461) / kHueSixth;
    return m1;
}

u8 ToByte(int64_t channel) { return static_cast<u8>((channel * 255 + 32766) / 65535); }

}  // namespace

void RGBToYUV(int r, int g, int b, int* y, int* u, int* v) {
    *y = YFromRGB(r, g, b);
    *u = UFromRGB(r, g, b);
    *v = VFromRGB(r, g, b);
}

void YUVToRGB(int y, int u, int v, int* r, int* g, int* b) {
    *r = RFromYUV(y, u, v);
    *g = GFromYUV(y, u, v);
    *b = BFromYUV(y, u, v);
}

// A byte of 255 widens to 65280, not 65535, so lightness 255 with saturation 0 comes out as grey
// 254.
void HSLToRGB(u8 h, u8 s, u8 l, u8* r, u8* g, u8* b) { HSLToRGB16(h * 256, l * 256, s * 256, r, g, b); }

void HSLToRGB16(int hue, int lightness, int saturation, u8* r, u8* g, u8* b) {
    const int64_t h = hue, l = lightness, s = saturation;
    if (s == 0) {
        const u8 grey = static_cast<u8>((l * 255) / 65535);
        *r = *g = *b = grey;
        return;
    }
    const int64_t m2 = l > kHueHalf ? l + s - (l * s + 32766) / 65535 : ((s + 65532) * l + 32766) / 65535;
    // Puts m1 as far below the lightness as m2 is above it.
    const int64_t m1 = 2 * l - m2;
    *r = ToByte(HueToRGB64(m1, m2, h + kHueThird));
    *g = ToByte(HueToRGB64(m1, m2, h));
    *b = ToByte(HueToRGB64(m1, m2, h - kHueThird));
}

int HueToRGB16(int m1, int m2, int hue) { return static_cast<int>(HueToRGB64(m1, m2, hue)); }

}  // namespace ZORImageUtility
