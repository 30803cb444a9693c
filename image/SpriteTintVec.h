// The sprite tint's vector rows, written once over V (SimdVec.h); included
// only inside a target region. Each Blocks function does the whole blocks of
// V::kPixels pixels and answers how many pixels it did; the caller finishes
// the rest with a narrower table.
//
// The AYUV modulation works in 32-bit lanes, one per pixel, with
// multiply-adds of 16-bit halves: (V, Y) and (U, Y) pairs against the
// coefficients to R, G, B, then (r, g) and (b, 32) pairs against those of the
// way back, whose bias 32 x c is the formulas' constant. The prepared form
// starts from R, G, B x 16 kept with the image, where one 16-bit high
// multiply by factor x 16 gives (R x factor) >> 8 and the 0x4000 beside B
// times 128 gives the 32.
// Blocks of transparent pixels, which neither step changes, are skipped.

namespace ZORImageUtility {
namespace {

template <class V>
struct SpriteTintVec {
    using I = typename V::I;

    static I Alpha() { return V::Set32(static_cast<int>(0xFF000000u)); }

    // Every 32-bit lane holding lo in its low half and hi in its high half.
    static I Pair(int lo, int hi) {
        return V::Set32(static_cast<int>(static_cast<u32>(static_cast<u16>(hi)) << 16 | static_cast<u16>(lo)));
    }

    // Pixels whose bytes 0 to 2 are all 100 or less and whose alpha is not 0
    // take colour in bytes 0 to 2.
    static I DarkPass(I p, I colour) {
        const I alpha = Alpha(), zero = V::Zero();
        const I low = V::CmpEq32(V::And(V::SubSatU8(p, V::Set32(0x00646464)), V::Set32(0x00FFFFFF)), zero);
        const I hidden = V::CmpEq32(V::And(p, alpha), zero);
        const I hit = V::Select(low, zero, hidden);
        return V::Select(p, V::Or(V::And(p, alpha), colour), hit);
    }

    // (pair x (c0, c1) + bias) >> 12.
    static I PairSum12(I pair, int c0, int c1, int bias) {
        return V::template Sra32<12>(V::Add32(V::MAdd16(pair, Pair(c0, c1)), V::Set32(bias)));
    }

    static I ToYuv(I rg, I b32, int cr, int cg, int cb, int bias) {
        return V::template Sra32<12>(V::Add32(V::MAdd16(rg, Pair(cr, cg)), V::MAdd16(b32, Pair(cb, bias / 32))));
    }

    // From the (r, g) and (b, 32) pairs after modulation and the source
    // pixels: the tinted V, U, Y, A pixels, transparent ones kept.
    static I FromRgb(I rg, I b32, I px, I ka, I colour) {
        const I y = ToYuv(rg, b32, 1053, 2064, 401, 67584);
        const I u = ToYuv(rg, b32, -606, -1192, 1798, 526336);
        const I v = ToYuv(rg, b32, 1798, -1507, -291, 526336);
        const I a = V::template Srl32<24>(px);
        const I aOut = V::template Srl32<8>(V::MAdd16(a, ka));
        // Packing saturates to 0..255; the shuffle restores the pixel order.
        const I planes = V::PackU16(V::PackU32(v, u), V::PackU32(y, aOut));
        const I order = V::Lanes(Bytes16(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
        const I out = V::Select(V::Shuffle8(planes, order), px, V::CmpEq32(a, V::Zero()));
        return DarkPass(out, colour);
    }

    static int Tint(u8* dst, int count, u32 factors, u32 dark) {
        const I zero = V::Zero(), alpha = Alpha();
        const I k = V::UnpackLo8(V::Set32(static_cast<int>(factors)), zero);
        const I colour = V::Set32(static_cast<int>(dark & 0x00FFFFFFu));
        int i = 0;
        for (; i + V::kPixels <= count; i += V::kPixels) {
            const I d = V::Load(dst + 4 * i);
            if (V::NoneOf(d, alpha)) continue;
            const I lo = V::template Srl16<8>(V::MulLo16(V::UnpackLo8(d, zero), k));
            const I hi = V::template Srl16<8>(V::MulLo16(V::UnpackHi8(d, zero), k));
            const I hidden = V::CmpEq32(V::And(d, alpha), zero);
            V::Store(dst + 4 * i, DarkPass(V::Select(V::PackU16(lo, hi), d, hidden), colour));
        }
        return i;
    }

    static int TintAyuv(u8* dst, int count, u32 factors, u32 dark) {
        const I kb = V::Set32(factors & 0xFF), kg = V::Set32((factors >> 8) & 0xFF);
        const I kr = V::Set32((factors >> 16) & 0xFF), ka = V::Set32(factors >> 24);
        const I low16 = V::Set32(0xFFFF), b32 = V::Set32(32 << 16), lowAndThird = V::Set32(0x00FF00FF);
        const I pickUY = V::Lanes(Bytes16(1, -1, 2, -1, 5, -1, 6, -1, 9, -1, 10, -1, 13, -1, 14, -1));
        const I colour = V::Set32(static_cast<int>(dark & 0x00FFFFFFu)), alpha = Alpha();
        int i = 0;
        for (; i + V::kPixels <= count; i += V::kPixels) {
            const I px = V::Load(dst + 4 * i);
            if (V::NoneOf(px, alpha)) continue;
            // (V, Y) and (U, Y) as 16-bit pairs in each pixel's lane.
            const I vy = V::And(px, lowAndThird), uy = V::Shuffle8(px, pickUY);
            // R, G, B lie within -277..535, so each is its own low 16 bits,
            // and a multiply-add against a factor with a zero high half is
            // the product.
            const I r = V::template Sra32<8>(V::MAdd16(PairSum12(vy, 6537, 4768, -910976), kr));
            const I gSum = V::Add32(V::MAdd16(uy, Pair(-1602, 4768)), V::MAdd16(vy, Pair(-3330, 0)));
            const I g = V::template Sra32<8>(
                V::MAdd16(V::template Sra32<12>(V::Add32(gSum, V::Set32(557056))), kg));
            const I b = V::template Sra32<8>(V::MAdd16(PairSum12(uy, 8266, 4768, -1132288), kb));
            const I rg = V::Or(V::And(r, low16), V::template Sll32<16>(g));
            const I bb = V::Or(V::And(b, low16), b32);
            V::Store(dst + 4 * i, FromRgb(rg, bb, px, ka, colour));
        }
        return i;
    }

    static int TintAyuvFrom(u8* dst, const u8* src, const u32* rgRow, const u32* bRow, int count, u32 factors,
                            u32 dark) {
        const int kb = factors & 0xFF, kg = (factors >> 8) & 0xFF, kr = (factors >> 16) & 0xFF;
        const I kRG = Pair(kr * 16, kg * 16), kB = Pair(kb * 16, 128), ka = V::Set32(factors >> 24);
        const I colour = V::Set32(static_cast<int>(dark & 0x00FFFFFFu)), alpha = Alpha();
        int i = 0;
        for (; i + V::kPixels <= count; i += V::kPixels) {
            const I px = V::Load(src + 4 * i);
            if (V::NoneOf(px, alpha)) {
                V::Store(dst + 4 * i, px);
                continue;
            }
            const I rg = V::MulHi16(V::Load(rgRow + i), kRG), bb = V::MulHi16(V::Load(bRow + i), kB);
            V::Store(dst + 4 * i, FromRgb(rg, bb, px, ka, colour));
        }
        return i;
    }

    static int DarkPassRow(u8* dst, int count, u32 dark) {
        const I colour = V::Set32(static_cast<int>(dark & 0x00FFFFFFu));
        int i = 0;
        for (; i + V::kPixels <= count; i += V::kPixels) V::Store(dst + 4 * i, DarkPass(V::Load(dst + 4 * i), colour));
        return i;
    }
};

}  // namespace
}  // namespace ZORImageUtility
