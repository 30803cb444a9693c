// A thin vector abstraction, so that a kernel is written once and compiled
// for both register widths: V128 (SSE4.1, 16 bytes) and V256 (AVX2, 32
// bytes). Every operation that moves bytes between lanes (shuffles, packs,
// unpacks) works within 128-bit lanes, as the instructions do, so a kernel
// whose data stays within those lanes behaves the same at both widths.
//
// How to write a kernel with it:
//  1. Write it as a template over V (template <class V> ..., in an unnamed
//     namespace) in a header of its own, using only V's operations and plain
//     C++. Include nothing from inside that header.
//  2. In one .cpp file per instruction set, include every other header
//     first, then open the target region, include the kernel header,
//     define the non-template entry points that instantiate it, and close
//     the region:
//         #include "SimdVec.h"        // and the plain headers
//         ZOR_SIMD_REGION_AVX2
//         #include "MyKernelsVec.h"
//         void MyKernelAvx2(...) { MyKernel<V256>(...); }
//         ZOR_SIMD_REGION_END
//     The region gives every function defined in it (template instances
//     and lambdas too) the instruction set, so the compiler inlines V's
//     operations; what is defined outside it stays baseline x86-64.
//  3. Choose between the entry points at run time with CpuHasSse41 () and
//     CpuHasAvx2 () (PixelOps.h), as KernelsForLevel does; never call one
//     the processor lacks.
// Nothing compiled in a region may be shared with code outside it through
// an inline function of external linkage, hence the unnamed namespace.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ZorTypes.h"

#define ZOR_V128 __attribute__((target("sse4.1"), always_inline)) static inline
#define ZOR_V256 __attribute__((target("avx2"), always_inline)) static inline

#if defined(__clang__)
#define ZOR_SIMD_REGION_SSE41 \
    _Pragma("clang attribute push(__attribute__((target(\"sse4.1\"))), apply_to = function)")
#define ZOR_SIMD_REGION_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ZOR_SIMD_REGION_END _Pragma("clang attribute pop")
#else
#define ZOR_SIMD_REGION_SSE41 _Pragma("GCC push_options") _Pragma("GCC target(\"sse4.1\")")
#define ZOR_SIMD_REGION_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ZOR_SIMD_REGION_END _Pragma("GCC pop_options")
#endif

// Before a short loop over registers, so that its registers stay registers.
#define ZOR_UNROLL _Pragma("GCC unroll 8")

namespace ZORImageUtility {

// Lane types are named by their use: I holds integers of any lane size, F
// 32-bit floats. Shift counts are template arguments (immediates).
struct V128 {
    using I = __m128i;
    using F = __m128;
    static constexpr int kBytes = 16;
    static constexpr int kPixels = 4;

    ZOR_V128 I Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    ZOR_V128 void Store(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    ZOR_V128 I Zero() { return _mm_setzero_si128(); }
    ZOR_V128 I Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    ZOR_V128 I Set32(int v) { return _mm_set1_epi32(v); }
    // The same 16 bytes in every 128-bit lane.
    ZOR_V128 I Lanes(const I& pattern) { return pattern; }

    ZOR_V128 I And(I a, I b) { return _mm_and_si128(a, b); }
    ZOR_V128 I Or(I a, I b) { return _mm_or_si128(a, b); }
    ZOR_V128 I Xor(I a, I b) { return _mm_xor_si128(a, b); }

    ZOR_V128 I Add16(I a, I b) { return _mm_add_epi16(a, b); }
    ZOR_V128 I Sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    ZOR_V128 I MulLo16(I a, I b) { return _mm_mullo_epi16(a, b); }
    ZOR_V128 I MulHiU16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    ZOR_V128 I MulHi16(I a, I b) { return _mm_mulhi_epi16(a, b); }
    ZOR_V128 I MinU16(I a, I b) { return _mm_min_epu16(a, b); }
    ZOR_V128 I CmpEq16(I a, I b) { return _mm_cmpeq_epi16(a, b); }
    ZOR_V128 I CmpGt16(I a, I b) { return _mm_cmpgt_epi16(a, b); }
    template <int n> ZOR_V128 I Srl16(I a) { return _mm_srli_epi16(a, n); }
    template <int n> ZOR_V128 I Sll16(I a) { return _mm_slli_epi16(a, n); }

    ZOR_V128 I Add32(I a, I b) { return _mm_add_epi32(a, b); }
    ZOR_V128 I MulLo32(I a, I b) { return _mm_mullo_epi32(a, b); }
    ZOR_V128 I Min32(I a, I b) { return _mm_min_epi32(a, b); }
    ZOR_V128 I Max32(I a, I b) { return _mm_max_epi32(a, b); }
    ZOR_V128 I CmpEq32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    template <int n> ZOR_V128 I Srl32(I a) { return _mm_srli_epi32(a, n); }
    template <int n> ZOR_V128 I Sra32(I a) { return _mm_srai_epi32(a, n); }
    template <int n> ZOR_V128 I Sll32(I a) { return _mm_slli_epi32(a, n); }
    ZOR_V128 I MAdd16(I a, I b) { return _mm_madd_epi16(a, b); }
    ZOR_V128 I HAdd32(I a, I b) { return _mm_hadd_epi32(a, b); }

    ZOR_V128 I Add8(I a, I b) { return _mm_add_epi8(a, b); }
    ZOR_V128 I AddSatU8(I a, I b) { return _mm_adds_epu8(a, b); }
    ZOR_V128 I SubSatU8(I a, I b) { return _mm_subs_epu8(a, b); }
    // Bytes of b where the byte of mask has its top bit set, else of a.
    ZOR_V128 I Select(I a, I b, I mask) { return _mm_blendv_epi8(a, b, mask); }
    // 16-bit lanes of b where bit i of imm (i = lane mod 8) is set, else of a.
    template <int imm> ZOR_V128 I Blend16(I a, I b) { return _mm_blend_epi16(a, b, imm); }
    ZOR_V128 I Shuffle8(I a, I pattern) { return _mm_shuffle_epi8(a, pattern); }
    ZOR_V128 I PackU16(I a, I b) { return _mm_packus_epi16(a, b); }
    ZOR_V128 I PackU32(I a, I b) { return _mm_packus_epi32(a, b); }
    ZOR_V128 I PackS32(I a, I b) { return _mm_packs_epi32(a, b); }
    ZOR_V128 I UnpackLo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    ZOR_V128 I UnpackHi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
    ZOR_V128 I UnpackLo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    ZOR_V128 I UnpackHi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    ZOR_V128 I UnpackLo32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
    ZOR_V128 I UnpackHi32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
    // True when a & b is zero; when b & ~a is zero.
    ZOR_V128 bool NoneOf(I a, I b) { return _mm_testz_si128(a, b) != 0; }
    ZOR_V128 bool AllOf(I a, I b) { return _mm_testc_si128(a, b) != 0; }

    ZOR_V128 F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
    ZOR_V128 I Truncate(F a) { return _mm_cvttps_epi32(a); }
    ZOR_V128 F SetF(float v) { return _mm_set1_ps(v); }
    // Correctly rounded.
    ZOR_V128 F DivF(F a, F b) { return _mm_div_ps(a, b); }
};

struct V256 {
    using I = __m256i;
    using F = __m256;
    static constexpr int kBytes = 32;
    static constexpr int kPixels = 8;

    ZOR_V256 I Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    ZOR_V256 void Store(void* p, I v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    ZOR_V256 I Zero() { return _mm256_setzero_si256(); }
    ZOR_V256 I Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    ZOR_V256 I Set32(int v) { return _mm256_set1_epi32(v); }
    ZOR_V256 I Lanes(const __m128i& pattern) { return _mm256_broadcastsi128_si256(pattern); }

    ZOR_V256 I And(I a, I b) { return _mm256_and_si256(a, b); }
    ZOR_V256 I Or(I a, I b) { return _mm256_or_si256(a, b); }
    ZOR_V256 I Xor(I a, I b) { return _mm256_xor_si256(a, b); }

    ZOR_V256 I Add16(I a, I b) { return _mm256_add_epi16(a, b); }
    ZOR_V256 I Sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    ZOR_V256 I MulLo16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    ZOR_V256 I MulHiU16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    ZOR_V256 I MulHi16(I a, I b) { return _mm256_mulhi_epi16(a, b); }
    ZOR_V256 I MinU16(I a, I b) { return _mm256_min_epu16(a, b); }
    ZOR_V256 I CmpEq16(I a, I b) { return _mm256_cmpeq_epi16(a, b); }
    ZOR_V256 I CmpGt16(I a, I b) { return _mm256_cmpgt_epi16(a, b); }
    template <int n> ZOR_V256 I Srl16(I a) { return _mm256_srli_epi16(a, n); }
    template <int n> ZOR_V256 I Sll16(I a) { return _mm256_slli_epi16(a, n); }

    ZOR_V256 I Add32(I a, I b) { return _mm256_add_epi32(a, b); }
    ZOR_V256 I MulLo32(I a, I b) { return _mm256_mullo_epi32(a, b); }
    ZOR_V256 I Min32(I a, I b) { return _mm256_min_epi32(a, b); }
    ZOR_V256 I Max32(I a, I b) { return _mm256_max_epi32(a, b); }
    ZOR_V256 I CmpEq32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    template <int n> ZOR_V256 I Srl32(I a) { return _mm256_srli_epi32(a, n); }
    template <int n> ZOR_V256 I Sra32(I a) { return _mm256_srai_epi32(a, n); }
    template <int n> ZOR_V256 I Sll32(I a) { return _mm256_slli_epi32(a, n); }
    ZOR_V256 I MAdd16(I a, I b) { return _mm256_madd_epi16(a, b); }
    ZOR_V256 I HAdd32(I a, I b) { return _mm256_hadd_epi32(a, b); }

    ZOR_V256 I Add8(I a, I b) { return _mm256_add_epi8(a, b); }
    ZOR_V256 I AddSatU8(I a, I b) { return _mm256_adds_epu8(a, b); }
    ZOR_V256 I SubSatU8(I a, I b) { return _mm256_subs_epu8(a, b); }
    ZOR_V256 I Select(I a, I b, I mask) { return _mm256_blendv_epi8(a, b, mask); }
    template <int imm> ZOR_V256 I Blend16(I a, I b) { return _mm256_blend_epi16(a, b, imm); }
    ZOR_V256 I Shuffle8(I a, I pattern) { return _mm256_shuffle_epi8(a, pattern); }
    ZOR_V256 I PackU16(I a, I b) { return _mm256_packus_epi16(a, b); }
    ZOR_V256 I PackU32(I a, I b) { return _mm256_packus_epi32(a, b); }
    ZOR_V256 I PackS32(I a, I b) { return _mm256_packs_epi32(a, b); }
    ZOR_V256 I UnpackLo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
    ZOR_V256 I UnpackHi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
    ZOR_V256 I UnpackLo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    ZOR_V256 I UnpackHi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    ZOR_V256 I UnpackLo32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
    ZOR_V256 I UnpackHi32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
    ZOR_V256 bool NoneOf(I a, I b) { return _mm256_testz_si256(a, b) != 0; }
    ZOR_V256 bool AllOf(I a, I b) { return _mm256_testc_si256(a, b) != 0; }

    ZOR_V256 F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    ZOR_V256 I Truncate(F a) { return _mm256_cvttps_epi32(a); }
    ZOR_V256 F SetF(float v) { return _mm256_set1_ps(v); }
    ZOR_V256 F DivF(F a, F b) { return _mm256_div_ps(a, b); }
};

// A 16-byte pattern for V::Lanes, given as bytes.
__attribute__((target("sse4.1"), always_inline)) inline __m128i Bytes16(char b0, char b1, char b2, char b3, char b4,
                                                                       char b5, char b6, char b7, char b8, char b9,
                                                                       char b10, char b11, char b12, char b13,
                                                                       char b14, char b15) {
    return _mm_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}

}  // namespace ZORImageUtility
