// The vector row kernels of PixelKernels, written once over V (SimdVec.h).
// PixelOpsSse41.cpp and PixelOpsAvx2.cpp include this inside their target
// regions; include it nowhere else. Each kernel gives the bytes of the plain
// one in PixelOps.cpp.
//
// Kernels work on blocks of whole registers; the pixels after the last whole
// block go through a zero-filled scratch block, so every pixel of a row takes
// the same vector arithmetic and nothing beyond the row is read or written.

namespace ZORImageUtility {
namespace {

template <class V>
using VI = typename V::I;

// The address 2 KB after p, perhaps past the end of its memory.
inline const void* Ahead(const u8* p) { return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 2048); }

// f (dst, src) on blocks of kRegs registers of pixels; src may be null for
// kernels that only change dst.
template <class V, int kRegs, class F>
inline void ForBlocks(u8* dst, const u8* src, int count, const F& f) {
    constexpr int kBlock = kRegs * V::kPixels;
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        // Well ahead of a long run; a hint, which never faults.
        __builtin_prefetch(Ahead(dst + 4 * i), 1);
        if (src) __builtin_prefetch(Ahead(src + 4 * i), 0);
        f(dst + 4 * i, src ? src + 4 * i : nullptr);
    }
    if (i < count) {
        u8 d[4 * kBlock] = {}, s[4 * kBlock] = {};
        const size_t bytes = static_cast<size_t>(count - i) * 4;
        std::memcpy(d, dst + 4 * i, bytes);
        if (src) std::memcpy(s, src + 4 * i, bytes);
        f(d, s);
        std::memcpy(dst + 4 * i, d, bytes);
    }
}

// big on blocks of kBigRegs registers, each 64-byte line of both rows
// fetched well ahead (a long row is bound by memory as much as by
// arithmetic), then small on blocks of kRegs, so that short rows do not pay
// for a whole big block.
template <class V, int kBigRegs, int kRegs, class Big, class Small>
inline void ForBlocks(u8* dst, const u8* src, int count, const Big& big, const Small& small) {
    constexpr int kBig = kBigRegs * V::kPixels;
    int i = 0;
    for (; i + kBig <= count; i += kBig) {
        for (int line = 0; line < kBigRegs * V::kBytes; line += 64) {
            __builtin_prefetch(Ahead(dst + 4 * i + line), 1);
            __builtin_prefetch(Ahead(src + 4 * i + line), 0);
        }
        big(dst + 4 * i, src + 4 * i);
    }
    ForBlocks<V, kRegs>(dst + 4 * i, src + 4 * i, count - i, small);
}

template <class V>
inline VI<V> AlphaMask() {
    return V::Set32(static_cast<int>(0xFF000000u));
}

// Within each 128-bit lane, bytes c, c + 4, c + 8 and c + 12 to 4c..4c + 3:
// four pixels to four channel rows, and back.
template <class V>
inline VI<V> Transpose4x4(VI<V> p) {
    return V::Shuffle8(p, V::Lanes(Bytes16(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)));
}

// The alpha of each pixel in both 16-bit halves of its 32-bit lane; the
// same times 256.
template <class V>
inline VI<V> AlphaPairs(VI<V> p) {
    return V::Shuffle8(p, V::Lanes(Bytes16(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1)));
}

template <class V>
inline VI<V> AlphaHighPairs(VI<V> p) {
    return V::Shuffle8(p, V::Lanes(Bytes16(-1, 3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15)));
}

// f (kOpacity, o1 as a vector) for a blend's two forms: at opacity 255 (o1
// 256, no multiply) as std::false_type with a zero vector, below it as
// std::true_type with o1 in every 16-bit lane.
template <class V, class F>
inline void ByOpacity(int o1, const F& f) {
    if (o1 >= 256)
        f(std::false_type{}, V::Zero());
    else
        f(std::true_type{}, V::Set16(o1));
}

// The pixels of two registers as their two 16-bit halves, bg = b | g << 8
// and ra = r | a << 8, interleaved: even 16-bit lanes from the first
// register, odd from the second. Join undoes it. Blends and 32-bit shifts
// only, so nothing moves across 128-bit lanes.
template <class V>
inline void Halves(VI<V> p0, VI<V> p1, VI<V>& bg, VI<V>& ra) {
    bg = V::template Blend16<0xAA>(p0, V::template Sll32<16>(p1));
    ra = V::template Blend16<0xAA>(V::template Srl32<16>(p0), p1);
}

template <class V>
inline void Join(VI<V> bg, VI<V> ra, VI<V>& p0, VI<V>& p1) {
    p0 = V::template Blend16<0xAA>(bg, V::template Sll32<16>(ra));
    p1 = V::template Blend16<0xAA>(V::template Srl32<16>(bg), ra);
}

// x / 255 truncated, for x of 0..65534: ((x + 1) * 257) >> 16.
template <class V>
inline VI<V> Divide255(VI<V> x) {
    return V::MulHiU16(V::Add16(x, V::Set16(1)), V::Set16(257));
}

// 65536 / d truncated, at most 65535, for divisors d of 1..255 in 16-bit
// lanes. The float quotient is correctly rounded, and 65536 / d is either
// whole or at least 1 / d above its integer part, far more than the rounding
// error of 2^-8 / d: truncating it gives the integer part.
template <class V>
inline VI<V> Reciprocal65536(VI<V> d) {
    const VI<V> z = V::Zero();
    const typename V::F scale = V::SetF(65536.0f);
    const auto one = [&](VI<V> x) { return V::Truncate(V::DivF(scale, V::ToFloat(x))); };
    return V::PackU32(one(V::UnpackLo16(d, z)), one(V::UnpackHi16(d, z)));
}

// n / d truncated, for d in 1..255 and n of 16 bits, with m =
// Reciprocal65536 (d) and dm1 = d - 1. m lies within 65536 / d - 1 and
// 65536 / d, so for t = n / d, q0 = (n m) >> 16 lies within t - n / 65536 and
// t: it is the quotient or one below it, and the remainder n - q0 d, in
// 0..2d - 1, says which.
template <class V>
inline VI<V> DivideBy(VI<V> n, VI<V> d, VI<V> m, VI<V> dm1) {
    const VI<V> q0 = V::MulHiU16(n, m);
    const VI<V> r = V::Sub16(n, V::MulLo16(q0, d));
    return V::Sub16(q0, V::CmpGt16(r, dm1));
}

// Straight-alpha over on the halves. With a the effective alpha and dA the
// destination's, one formula covers every branch of Pixel::Over:
//   outA = dA + a - (dA a) / 255,   c = (((d dA (256 - a)) >> 8) + s a) / outA.
// a = 0 gives outA = dA and c = d; a = 255 gives outA = 255 and c = s (the
// first term is below 255); dA = 0 gives outA = a and c = s. Only a = dA = 0
// would divide by 0: there dA is taken as 1, which gives c = d, and the alpha
// stays 0. Every numerator is below 65535 and every quotient at most 255 (the
// tests prove both), so 16-bit lanes hold them; (d x 256) * W >> 16 is
// (d W) >> 8, with W = dA (256 - a) below 65536.
//
// The channels stay in the halves they come in, low byte or high: s a is
// (s_lo) * a for b and r, and ((s x 256) * (a x 256)) >> 16 for g; the
// destination's bytes are taken times 256. Shifts and packs are the scarce
// operations here, so masks and multiplies stand in for them where they can.
//
// A block is kPairs pairs of registers, worked on step by step side by side:
// one pair's chain of dependent steps is long, and the processor overlaps
// independent chains only when they come close together.
template <class V, bool kOpacity, int kPairs>
struct OverBlock {
    static constexpr int kRegs = 2 * kPairs;
    VI<V> o1;

    void operator()(u8* dst, const u8* src) const {
        // The tests for a transparent or opaque source and an opaque
        // destination look at the alpha halves: one register per pair
        // instead of every pixel register.
        const VI<V> high = V::Set16(0xFF00), low = V::Set16(0xFF);
        VI<V> sp[kRegs], sbg[kPairs], sra[kPairs];
        ZOR_UNROLL
        for (int r = 0; r < kRegs; ++r) sp[r] = V::Load(src + r * V::kBytes);
        ZOR_UNROLL
        for (int p = 0; p < kPairs; ++p) Halves<V>(sp[2 * p], sp[2 * p + 1], sbg[p], sra[p]);
        VI<V> any = sra[0], all = sra[0];
        ZOR_UNROLL
        for (int p = 1; p < kPairs; ++p) {
            any = V::Or(any, sra[p]);
            all = V::And(all, sra[p]);
        }
        if (V::NoneOf(any, high)) return;
        if (!kOpacity && V::AllOf(all, high)) {
            ZOR_UNROLL
            for (int r = 0; r < kRegs; ++r) V::Store(dst + r * V::kBytes, sp[r]);
            return;
        }
        // s a for b, g, r; the destination's b, g, r times 256 and its alpha.
        VI<V> sa[kPairs][3], d[kPairs][3], dA[kPairs], a[kPairs];
        ZOR_UNROLL
        for (int p = 0; p < kPairs; ++p) {
            const VI<V> a256 = V::And(sra[p], high);
            VI<V> aHigh;
            if (kOpacity) {
                a[p] = V::MulHiU16(a256, o1);
                aHigh = V::template Sll16<8>(a[p]);
            } else {
                a[p] = V::template Srl16<8>(sra[p]);
                aHigh = a256;
            }
            sa[p][0] = V::MulLo16(V::And(sbg[p], low), a[p]);
            sa[p][1] = V::MulHiU16(V::And(sbg[p], high), aHigh);
            sa[p][2] = V::MulLo16(V::And(sra[p], low), a[p]);
            VI<V> bg, ra;
            Halves<V>(V::Load(dst + 2 * p * V::kBytes), V::Load(dst + (2 * p + 1) * V::kBytes), bg, ra);
            d[p][0] = V::template Sll16<8>(bg);
            d[p][1] = V::And(bg, high);
            d[p][2] = V::template Sll16<8>(ra);
            dA[p] = V::template Srl16<8>(ra);
        }
        VI<V> q[kPairs][4];
        VI<V> dAll = dA[0];
        ZOR_UNROLL
        for (int p = 1; p < kPairs; ++p) dAll = V::And(dAll, dA[p]);
        if (V::AllOf(dAll, low)) {
            // An opaque destination stays opaque and divides by 255.
            ZOR_UNROLL
            for (int p = 0; p < kPairs; ++p) {
                const VI<V> w = V::MulLo16(V::Sub16(V::Set16(256), a[p]), V::Set16(255));
                ZOR_UNROLL
                for (int c = 0; c < 3; ++c) q[p][c] = Divide255<V>(V::Add16(V::MulHiU16(d[p][c], w), sa[p][c]));
                q[p][3] = low;
            }
        } else {
            VI<V> outA[kPairs], m[kPairs], w[kPairs], bothZero[kPairs];
            ZOR_UNROLL
            for (int p = 0; p < kPairs; ++p) {
                bothZero[p] = V::CmpEq16(V::Or(dA[p], a[p]), V::Zero());
                const VI<V> dA1 = V::Sub16(dA[p], bothZero[p]);
                const VI<V> x = V::MulLo16(dA1, a[p]);
                outA[p] = V::Sub16(V::Add16(dA1, a[p]), Divide255<V>(x));
                w[p] = V::Sub16(V::template Sll16<8>(dA1), x);
            }
            ZOR_UNROLL
            for (int p = 0; p < kPairs; ++p) m[p] = Reciprocal65536<V>(outA[p]);
            ZOR_UNROLL
            for (int p = 0; p < kPairs; ++p) {
                const VI<V> outAm1 = V::Sub16(outA[p], V::Set16(1));
                ZOR_UNROLL
                for (int c = 0; c < 3; ++c)
                    q[p][c] = DivideBy<V>(V::Add16(V::MulHiU16(d[p][c], w[p]), sa[p][c]), outA[p], m[p], outAm1);
                q[p][3] = V::Add16(outA[p], bothZero[p]);
            }
        }
        ZOR_UNROLL
        for (int p = 0; p < kPairs; ++p) {
            VI<V> r0, r1;
            Join<V>(V::Or(q[p][0], V::template Sll16<8>(q[p][1])), V::Or(q[p][2], V::template Sll16<8>(q[p][3])), r0,
                    r1);
            V::Store(dst + 2 * p * V::kBytes, r0);
            V::Store(dst + (2 * p + 1) * V::kBytes, r1);
        }
    }
};

// Four pairs side by side, and one at a time for the rest of a row.
template <class V>
void BlendOverRow(u8* dst, const u8* src, int count, int o1) {
    ByOpacity<V>(o1, [&](auto opacity, VI<V> k) {
        constexpr bool kOpacity = decltype(opacity)::value;
        ForBlocks<V, 8, 2>(dst, src, count, OverBlock<V, kOpacity, 4>{k}, OverBlock<V, kOpacity, 1>{k});
    });
}

// Add, on each pixel's 32-bit lane: b and r (bytes 0 and 2) times a x 256,
// >> 16, is (s a) >> 8 in place; g (byte 1, as g x 256) times a x 256, >> 16,
// is g a, whose upper byte is ((g a) >> 8) in place. Masks instead of shifts;
// the alpha byte of the addend is 0.
template <class V, bool kOpacity>
struct AddBlock {
    static constexpr int kRegs = 2;
    VI<V> o1;

    // The effective alpha x 256 of each pixel in both 16-bit halves of its
    // lane.
    VI<V> Alpha256(VI<V> s) const {
        if (kOpacity) return V::And(V::MulLo16(AlphaPairs<V>(s), o1), V::Set16(0xFF00));
        return AlphaHighPairs<V>(s);
    }

    VI<V> Addend(VI<V> s) const {
        const VI<V> a256 = Alpha256(s);
        const VI<V> br = V::MulHiU16(V::And(s, V::Set32(0x00FF00FF)), a256);
        const VI<V> g = V::And(V::MulHiU16(V::And(s, V::Set32(0xFF00)), a256), V::Set32(0xFF00));
        return V::Or(br, g);
    }

    void operator()(u8* dst, const u8* src) const {
        VI<V> s[kRegs];
        ZOR_UNROLL
        for (int r = 0; r < kRegs; ++r) s[r] = V::Load(src + r * V::kBytes);
        if (V::NoneOf(V::Or(s[0], s[1]), AlphaMask<V>())) return;
        ZOR_UNROLL
        for (int r = 0; r < kRegs; ++r)
            V::Store(dst + r * V::kBytes, V::AddSatU8(V::Load(dst + r * V::kBytes), Addend(s[r])));
    }
};

template <class V>
void BlendAddRow(u8* dst, const u8* src, int count, int o1) {
    ByOpacity<V>(o1, [&](auto opacity, VI<V> k) {
        ForBlocks<V, 2>(dst, src, count, AddBlock<V, decltype(opacity)::value>{k});
    });
}

// The pattern that moves byte 1 (g) of each pixel down to byte 0, alone in
// its 32-bit lane.
template <class V>
inline VI<V> GreenAlone() {
    return V::Lanes(Bytes16(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1));
}

// The effective alpha of each pixel in both 16-bit halves of its lane.
template <class V, bool kOpacity>
inline VI<V> NormalAlphaPairs(VI<V> s, VI<V> o1) {
    if (!kOpacity) return AlphaPairs<V>(s);
    // (a x 256) * o1 >> 16 is (a o1) >> 8.
    return V::MulHiU16(AlphaHighPairs<V>(s), o1);
}

// Normal as d + delta on each byte, delta = ((s - d) a) >> 8 (arithmetic),
// which is ((s a + d (256 - a)) >> 8) - d: the sum stays within 0..255, so a
// byte add modulo 256 needs only delta's low byte, the high byte of the
// 16-bit product (s - d) a, which wrapping to 16 bits leaves intact. b and r
// multiply in place, their products then moved down; g moves down alone, so
// that the alpha adds 0.
template <class V, bool kOpacity, int kRegs>
struct NormalBlock {
    VI<V> o1;

    void operator()(u8* dst, const u8* src) const {
        const VI<V> low = V::Set32(0x00FF00FF), odd = V::Set16(0xFF00);
        const VI<V> green = GreenAlone<V>();
        ZOR_UNROLL
        for (int r = 0; r < kRegs; ++r) {
            const VI<V> s = V::Load(src + r * V::kBytes), d = V::Load(dst + r * V::kBytes);
            const VI<V> a = NormalAlphaPairs<V, kOpacity>(s, o1);
            const VI<V> br = V::MulLo16(V::Sub16(V::And(s, low), V::And(d, low)), a);
            const VI<V> g = V::MulLo16(V::Sub16(V::Shuffle8(s, green), V::Shuffle8(d, green)), a);
            V::Store(dst + r * V::kBytes, V::Add8(d, V::Select(V::template Srl16<8>(br), g, odd)));
        }
    }
};

template <class V>
void BlendNormalRow(u8* dst, const u8* src, int count, int o1) {
    ByOpacity<V>(o1, [&](auto opacity, VI<V> k) {
        constexpr bool kOpacity = decltype(opacity)::value;
        ForBlocks<V, 4, 1>(dst, src, count, NormalBlock<V, kOpacity, 4>{k}, NormalBlock<V, kOpacity, 1>{k});
    });
}

// Screen as the complement of (~s ~d) >> 8, the alpha kept: for bytes 0 and
// 2, (~s x 256) * ~d >> 16 in the low byte; for byte 1, ~g of s moved down
// alone times ~d moved down, in the high byte, where the alpha's lane
// multiplies ~dA by 256 so that the complement gives dA back.
template <class V, int kRegs>
struct ScreenBlock {
    void operator()(u8* dst, const u8* src) const {
        const VI<V> ones = V::Set32(-1), low = V::Set32(0x00FF00FF), odd = V::Set16(0xFF00);
        // 255 for g and 256 for the alpha, in the two halves of each pixel.
        const VI<V> bias = V::Set32(0x010000FF);
        const VI<V> green = GreenAlone<V>();
        ZOR_UNROLL
        for (int r = 0; r < kRegs; ++r) {
            const VI<V> s = V::Load(src + r * V::kBytes), id = V::Xor(V::Load(dst + r * V::kBytes), ones);
            const VI<V> br = V::MulHiU16(V::template Sll16<8>(V::Xor(s, ones)), V::And(id, low));
            const VI<V> g = V::MulLo16(V::Sub16(bias, V::Shuffle8(s, green)), V::template Srl16<8>(id));
            V::Store(dst + r * V::kBytes, V::Xor(V::Select(br, g, odd), ones));
        }
    }
};

template <class V>
void BlendScreenRow(u8* dst, const u8* src, int count) {
    ForBlocks<V, 4, 1>(dst, src, count, ScreenBlock<V, 4>{}, ScreenBlock<V, 1>{});
}

template <class V>
void ModulateRow(u8* dst, int count, u32 factors) {
    const VI<V> k = V::UnpackLo8(V::Set32(static_cast<int>(factors)), V::Zero());
    ForBlocks<V, 1>(dst, nullptr, count, [k](u8* dp, const u8*) {
        const VI<V> z = V::Zero(), d = V::Load(dp);
        const VI<V> lo = V::template Srl16<8>(V::MulLo16(V::UnpackLo8(d, z), k));
        const VI<V> hi = V::template Srl16<8>(V::MulLo16(V::UnpackHi8(d, z), k));
        const VI<V> hidden = V::CmpEq32(V::And(d, AlphaMask<V>()), z);
        V::Store(dp, V::Select(V::PackU16(lo, hi), d, hidden));
    });
}

template <class V>
inline VI<V> MulBy(VI<V> x, int c) {
    return V::MulLo32(x, V::Set32(c));
}

// (x + y + z + bias) >> 12, arithmetic.
template <class V>
inline VI<V> Sum12(VI<V> x, VI<V> y, VI<V> z, int bias) {
    return V::template Sra32<12>(V::Add32(V::Add32(x, y), V::Add32(z, V::Set32(bias))));
}

// V,U,Y,A pixels modulated through RGB in 32-bit lanes (the conversions of
// ColorSpace.h); k holds the factors b, g, r, a, each in every lane. Packing
// saturates to bytes: v0..3, u0..3, y0..3, a0..3 per 128-bit lane, which the
// transposition puts back in pixel order.
template <class V>
void ModulateAyuvRow(u8* dst, int count, u32 factors) {
    const VI<V> k[4] = {V::Set32(factors & 0xFF), V::Set32((factors >> 8) & 0xFF), V::Set32((factors >> 16) & 0xFF),
                        V::Set32(static_cast<int>(factors >> 24))};
    ForBlocks<V, 1>(dst, nullptr, count, [&k](u8* dp, const u8*) {
        const VI<V> px = V::Load(dp), byteMask = V::Set32(0xFF), z = V::Zero();
        const VI<V> v = V::And(px, byteMask), u = V::And(V::template Srl32<8>(px), byteMask);
        const VI<V> y = V::And(V::template Srl32<16>(px), byteMask), a = V::template Srl32<24>(px);
        const VI<V> y4768 = MulBy<V>(y, 4768);
        const VI<V> r = V::template Sra32<8>(V::MulLo32(Sum12<V>(y4768, MulBy<V>(v, 6537), z, -910976), k[2]));
        const VI<V> g =
            V::template Sra32<8>(V::MulLo32(Sum12<V>(y4768, MulBy<V>(u, -1602), MulBy<V>(v, -3330), 557056), k[1]));
        const VI<V> b = V::template Sra32<8>(V::MulLo32(Sum12<V>(y4768, MulBy<V>(u, 8266), z, -1132288), k[0]));
        const VI<V> yOut = Sum12<V>(MulBy<V>(r, 1053), MulBy<V>(g, 2064), MulBy<V>(b, 401), 67584);
        const VI<V> uOut = Sum12<V>(MulBy<V>(r, -606), MulBy<V>(g, -1192), MulBy<V>(b, 1798), 526336);
        const VI<V> vOut = Sum12<V>(MulBy<V>(r, 1798), MulBy<V>(g, -1507), MulBy<V>(b, -291), 526336);
        const VI<V> aOut = V::template Srl32<8>(V::MulLo32(a, k[3]));
        const VI<V> planes = V::PackU16(V::PackU32(vOut, uOut), V::PackU32(yOut, aOut));
        V::Store(dp, V::Select(Transpose4x4<V>(planes), px, V::CmpEq32(a, z)));
    });
}

template <class V>
void BrightnessRow(u8* dst, int count, int delta) {
    const int m = delta > 0 ? delta : -delta;
    const VI<V> step = V::Set32(m | (m << 8) | (m << 16));
    if (delta > 0)
        ForBlocks<V, 1>(dst, nullptr, count, [step](u8* dp, const u8*) { V::Store(dp, V::AddSatU8(V::Load(dp), step)); });
    else
        ForBlocks<V, 1>(dst, nullptr, count, [step](u8* dp, const u8*) { V::Store(dp, V::SubSatU8(V::Load(dp), step)); });
}

template <class V, bool kWhole>
struct AddScaledBlock {
    VI<V> k;

    VI<V> Term(VI<V> s16) const { return kWhole ? V::MulLo16(s16, k) : V::MulHiU16(s16, k); }

    void operator()(u8* dp, const u8* sp) const {
        const VI<V> s = V::Load(sp), d = V::Load(dp), z = V::Zero(), max = V::Set16(255);
        const VI<V> lo = V::MinU16(V::Add16(V::UnpackLo8(d, z), Term(V::UnpackLo8(s, z))), max);
        const VI<V> hi = V::MinU16(V::Add16(V::UnpackHi8(d, z), Term(V::UnpackHi8(s, z))), max);
        V::Store(dp, V::Select(V::PackU16(lo, hi), d, AlphaMask<V>()));
    }
};

template <class V>
void AddScaledRow(u8* dst, const u8* src, int count, int mult, int frac) {
    if (mult)
        ForBlocks<V, 1>(dst, src, count, AddScaledBlock<V, true>{V::Set16(mult)});
    else
        ForBlocks<V, 1>(dst, src, count, AddScaledBlock<V, false>{V::Set16(frac)});
}

// lo and hi as the low and high halves of a 32-bit lane.
constexpr int Pair16(int lo, int hi) {
    return static_cast<int>(static_cast<u32>(static_cast<u16>(hi)) << 16 | static_cast<u16>(lo));
}

// One of Y, U, V of each pixel, unclamped, in its 32-bit lane: multiply-adds
// of the (b, r) and (g, 64) halves of the lane, so no horizontal sums; the 64
// carries the bias, a multiple of 64 for all three.
template <class V>
inline VI<V> YuvChannel(VI<V> br, VI<V> g64, int cb, int cg, int cr, int bias) {
    const VI<V> sum = V::Add32(V::MAdd16(br, V::Set32(Pair16(cb, cr))), V::MAdd16(g64, V::Set32(Pair16(cg, bias / 64))));
    return V::template Sra32<12>(sum);
}

template <class V>
void ToAyuvRow(u8* dst, const u8* src, int count) {
    static_assert(67584 % 64 == 0 && 526336 % 64 == 0, "biases ride on the 64");
    ForBlocks<V, 1>(dst, src, count, [](u8* dp, const u8* sp) {
        const VI<V> s = V::Load(sp), low = V::Set32(0x00FF00FF);
        const VI<V> br = V::And(s, low);
        const VI<V> g64 = V::Or(V::And(V::template Srl32<8>(s), V::Set32(0xFF)), V::Set32(64 << 16));
        const VI<V> y = YuvChannel<V>(br, g64, 401, 2064, 1053, 67584);
        const VI<V> u = YuvChannel<V>(br, g64, 1798, -1192, -606, 526336);
        const VI<V> v = YuvChannel<V>(br, g64, -291, -1507, 1798, 526336);
        // The packs saturate to 0..255 (signed to 16 bits, then unsigned to
        // 8), which is the clamp; the transpose puts each pixel's V, U, Y, A
        // together.
        const VI<V> planes =
            V::PackU16(V::PackS32(v, u), V::PackS32(y, V::template Srl32<24>(s)));
        V::Store(dp, Transpose4x4<V>(planes));
    });
}

template <class V>
constexpr PixelKernels VectorKernels() {
    return {BlendNormalRow<V>,  BlendAddRow<V>,   BlendScreenRow<V>, BlendOverRow<V>, ModulateRow<V>,
            ModulateAyuvRow<V>, BrightnessRow<V>, AddScaledRow<V>,   ToAyuvRow<V>};
}

// The over-blend's two divisions, for the exhaustive tests: lanes with d in
// 1..255 divide n by d through Reciprocal65536 and DivideBy; lanes with d =
// 0 divide n by 255 through Divide255.
template <class V>
void OverDivideRow(const u16* n, const u16* d, u16* q, int count) {
    constexpr int kLanes = V::kBytes / 2;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const VI<V> nv = V::Load(n + i), dv = V::Load(d + i), z = V::Zero();
        const VI<V> byAlpha =
            DivideBy<V>(nv, dv, Reciprocal65536<V>(V::Select(dv, V::Set16(1), V::CmpEq16(dv, z))), V::Sub16(dv, V::Set16(1)));
        V::Store(q + i, V::Select(byAlpha, Divide255<V>(nv), V::CmpEq16(dv, z)));
    }
    for (; i < count; ++i) q[i] = static_cast<u16>(d[i] ? n[i] / d[i] : n[i] / 255);
}

}  // namespace
}  // namespace ZORImageUtility
