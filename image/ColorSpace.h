// Colour-space conversion shared by every AYUV path: BT.601 limited range in
// 12-bit fixed point, and HSL to RGB in 16-bit units (hue circle of 65532).
#pragma once

#include "ZorTypes.h"

namespace ZORImageUtility {

// Results are not clamped; they may fall outside 0..255.
void RGBToYUV(int r, int g, int b, int* y, int* u, int* v);
void YUVToRGB(int y, int u, int v, int* r, int* g, int* b);

// Byte HSL; note the argument order of the 16-bit routine (hue, lightness,
// saturation).
void HSLToRGB(u8 h, u8 s, u8 l, u8* r, u8* g, u8* b);
void HSLToRGB16(int hue, int lightness, int saturation, u8* r, u8* g, u8* b);
int HueToRGB16(int m1, int m2, int hue);

// The inline forms the pixel kernels use; the functions above call them.
inline int YFromRGB(int r, int g, int b) { return (1053 * r + 2064 * g + 401 * b + 67584) >> 12; }
inline int UFromRGB(int r, int g, int b) { return (-606 * r - 1192 * g + 1798 * b + 526336) >> 12; }
inline int VFromRGB(int r, int g, int b) { return (1798 * r - 1507 * g - 291 * b + 526336) >> 12; }
inline int RFromYUV(int y, int, int v) { return (4768 * y + 6537 * v - 910976) >> 12; }
inline int GFromYUV(int y, int u, int v) { return (4768 * y - 1602 * u - 3330 * v + 557056) >> 12; }
inline int BFromYUV(int y, int u, int) { return (4768 * y + 8266 * u - 1132288) >> 12; }

}  // namespace ZORImageUtility
