// The lightning particle's other drawing route: its bolt as point lists in
// a record that the host's effect object draws.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ParticleLightningSegment.h"
#include "Numbers.h"
#include "ParticleLightning.h"

namespace {

// A bolt far outside the frame could otherwise ask for billions of core
// points; the list stops growing here.
constexpr size_t kMaxCorePoints = size_t(1) << 22;

// media + stored, cut to 259 characters.
void JoinPath(WCHAR (&out)[ZOR_MAX_PATH], const WCHAR* media, const WString& stored) {
    // A null media folder counts as an empty prefix, so the stored path is then used alone.
    WString joined(media ? media : u"");
    joined += stored;
    size_t n = std::min(joined.size(), size_t(ZOR_MAX_PATH - 1));
    std::memcpy(out, joined.data(), n * sizeof(WCHAR));
    // n is at most ZOR_MAX_PATH - 1, so the terminator stays inside the array even when the path
    // was cut.
    out[n] = 0;
}

// The clamp comes after the scaling, so a component of 1.2 gives 306 and then 255 instead of
// wrapping round in the byte.
u8 ColorByte(float component) { return static_cast<u8>(std::clamp(FloatToInt(component * 255.0f), 0, 255)); }

}  // namespace

// Lists at most one point per segment, placed at the segment's start. The flash is evaluated once,
// before the loop, because it can draw a random number and all points of one list must share the
// same state.
void CParticleLightning::BuildGlowPoints(u32 width, u32 height) {
    m_GlowPoints.clear();
    IEffectHost* host = GetHost();
    if (!host) return;
    LightningFlash flash = EvaluateFlash(m_Size, m_CoreSizeValue);
    const float boost = static_cast<float>(flash.boost) / 255.0f;
    int prevX = -1, prevY = -1;
    for (const LightningSegment& s : m_Segments) {
        if (host->IsDrawCancelled() == 1) break;
        int X1 = FloatToInt(static_cast<float>(width) * s.x1), Y1 = FloatToInt(static_cast<float>(height) * s.y1);
        int X2 = FloatToInt(static_cast<float>(width) * s.x2), Y2 = FloatToInt(static_cast<float>(height) * s.y2);
        // Drops a short segment that starts on the pixel where the last kept one ended, as its
        // glow would pile up there. A skipped segment leaves prevX and prevY alone, while one too
        // faint to be listed still updates them.
        if (X1 == prevX && Y1 == prevY && s.distance < 0.1f) continue;
        prevX = X2;
        prevY = Y2;
        // With decay2 0.5 and a flash alpha of 128, i is 64: the point gets alpha 64 / 255, about
        // 0.25, and at a flash glow of 1.5 a glow of about 0.38.
        int i = std::clamp(FloatToInt((1.0f - s.decay2) * static_cast<float>(flash.alpha)), 0, 255);
        if (i <= 0) continue;
        LightningPoint p;
        p.x = s.x1;
        p.y = s.y1;
        p.alpha = static_cast<float>(i) / 255.0f;
        p.size = flash.size;
        p.glow = static_cast<float>(i) * flash.glow / 255.0f;
        p.boost = boost;
        m_GlowPoints.push_back(p);
    }
}

// Unlike the glow list, this one gets a point for each pixel that the walk reports along a
// segment, so its length grows with the frame size.
void CParticleLightning::BuildCorePoints(u32 width, u32 height) {
    m_CorePoints.clear();
    IEffectHost* host = GetHost();
    CParticleLightningFactory* f = Factory();
    if (!host || !f) return;
    LightningFlash flash = EvaluateFlash(m_Size, m_CoreSizeValue);
    const float boost = static_cast<float>(flash.boost) / 255.0f;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (const LightningSegment& s : m_Segments) {
        if (host->IsDrawCancelled() == 1) break;
        if (m_CorePoints.size() >= kMaxCorePoints) break;
        // The product is the same for all segments, so a zero here ends the whole list and not
        // just this segment.
        if (FloatToInt(static_cast<float>(flash.alpha) * f->m_CoreOpacity) == 0) break;
        // A frame without pixels has no pixel to list.
        if (width == 0 || height == 0) break;
        int X1 = FloatToInt(w * s.x1), Y1 = FloatToInt(h * s.y1);
        int X2 = FloatToInt(w * s.x2), Y2 = FloatToInt(h * s.y2);
        // Segments with a decay above 0 get a core three quarters as wide.
        const float factor = s.decay > 0 ? 0.75f : 1.0f;
        const int i = FloatToInt((1.0f - s.decay2) * static_cast<float>(flash.alpha));
        LightningPoint p;
        // A core opacity outside 0..1 (or an intensity below 0) would hand
        // the host an alpha it cannot draw.
        p.alpha = std::clamp(static_cast<float>(i) / 255.0f * f->m_CoreOpacity, 0.0f, 1.0f);
        // A NaN passes through std::clamp unchanged and fails this comparison, so it ends as 0.
        if (!(p.alpha >= 0.0f)) p.alpha = 0.0f;
        p.size = flash.coreSize * factor;
        p.glow = static_cast<float>(i) * flash.glow / 255.0f;
        p.boost = boost;
        // Points from which the core cannot reach the frame are not listed.
        const long long reach = FloatToInt(std::fabs(p.size) * std::max(w, h)) + 2LL;
        // The ranges widen the frame by the core's reach on each side. For a size of 0.1 in a 1920
        // x 1080 frame the reach is 192 + 2 = 194, so x runs from -194 to 2114.
        PixelRange xs, ys;
        xs.lo = ys.lo = -reach;
        xs.hi = static_cast<long long>(width) + reach;
        ys.hi = static_cast<long long>(height) + reach;
        WalkSegmentPixels(
            X1, Y1, X2, Y2,
            [&](int px, int py) {
                // The callback cannot stop the walk, so the cap is tested again per pixel; the
                // loop above ends at the next segment.
                if (m_CorePoints.size() >= kMaxCorePoints) return;
                p.x = static_cast<float>(px) / w;
                p.y = static_cast<float>(py) / h;
                m_CorePoints.push_back(p);
            },
            xs, ys);
    }
}

void CParticleLightning::DrawEffect(void* context) {
    IEffectHost* host = GetHost();
    CParticleLightningFactory* f = Factory();
    if (!host || !f) return;
    u32 width = 0, height = 0;
    host->GetFrameSize(&width, &height);
    // Both lists are rebuilt for each draw, and each evaluates the flash itself, so in the last
    // flash window their random parts can differ.
    BuildGlowPoints(width, height);
    BuildCorePoints(width, height);
    const float aspect = width > height ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    IEffectHostEffect* effect = host->GetEffectObject();
    if (!effect) return;

    LightningEffectRecord record;
    // Whatever is not filled in below stays an empty path, a zero count or a null pointer.
    std::memset(&record, 0, sizeof record);
    if (f->GlowImages().Count() > 0)
        JoinPath(record.glowImagePath, host->GetMediaFolder(), WString(f->GlowImages().GetImagePath(0)));
    if (f->Images().Count() > 0)
        JoinPath(record.imagePath, host->GetMediaFolder(), WString(f->Images().GetImagePath(0)));
    // A size of 0.05 gives 0.15 / 0.05 / 6 = 0.5; the test keeps a zero size out of the division.
    record.glowSizeFactor = m_Size > 0 ? 0.15f / m_Size / 6.0f : 1.0f;

    // Arrays that cannot be had go over as a count of 0.
    auto makePoints = [](size_t n) -> LightningEffectPoint* {
        if (n == 0) return nullptr;
        LightningEffectPoint* points = new (std::nothrow) LightningEffectPoint[n];
        if (points) std::memset(points, 0, n * sizeof(LightningEffectPoint));
        return points;
    };
    LightningEffectPoint* glow = makePoints(m_GlowPoints.size());
    if (glow) {
        record.glowPointCount = static_cast<i32>(m_GlowPoints.size());
        record.glowPoints = glow;
        for (size_t k = 0; k < m_GlowPoints.size(); ++k) {
            const LightningPoint& p = m_GlowPoints[k];
            LightningEffectPoint& e = glow[k];
            e.r = e.g = e.b = 1.0f;
            host->MapEffectColor(&e.r, &e.g, &e.b);
            e.a = p.alpha;
            e.x = p.x;
            e.y = p.y;
            e.size = p.size * aspect;
        }
    }
    // Without colour keys the record keeps plain white, which does not go through the host's
    // colour mapping.
    u8 color[4] = {255, 255, 255, 255};
    if (f->m_ColorTrack.GetKeyCount() > 0) {
        float r = m_Color[0] / 255.0f, g = m_Color[1] / 255.0f, b = m_Color[2] / 255.0f;
        host->MapEffectColor(&r, &g, &b);
        color[0] = ColorByte(r);
        color[1] = ColorByte(g);
        color[2] = ColorByte(b);
    }
    std::memcpy(&record.color, color, sizeof color);
    const bool coreColored = f->m_CoreColorTrack.GetKeyCount() > 0;
    LightningEffectPoint* core = makePoints(m_CorePoints.size());
    if (core) {
        record.corePointCount = static_cast<i32>(m_CorePoints.size());
        record.corePoints = core;
        for (size_t k = 0; k < m_CorePoints.size(); ++k) {
            const LightningPoint& p = m_CorePoints[k];
            LightningEffectPoint& e = core[k];
            e.r = e.g = e.b = 1.0f;
            host->MapEffectColor(&e.r, &e.g, &e.b);
            if (coreColored) {
                // Starts again from the unmapped core colour, so that the mapping is applied to it
                // once and not on top of the mapped white.
                e.r = m_CoreColor[0] / 255.0f;
                e.g = m_CoreColor[1] / 255.0f;
                e.b = m_CoreColor[2] / 255.0f;
                host->MapEffectColor(&e.r, &e.g, &e.b);
            }
            e.a = p.alpha;
            e.x = p.x;
            e.y = p.y;
            e.size = p.size * aspect;
        }
    }
    record.one = 1.0f;
    // The record holds one glow strength and one boost for the whole bolt. They come from the last
    // core point, or from the last glow point when there is no core; with both lists empty they
    // stay 0.
    const LightningPoint* last = !m_CorePoints.empty()   ? &m_CorePoints.back()
                                 : !m_GlowPoints.empty() ? &m_GlowPoints.back()
                                                         : nullptr;
    if (last) {
        record.glowStrength = last->glow;
        record.backgroundBoost = last->boost;
    }
    EffectDrawRequest request;
    request.kind = 2;
    request.unused = 0;
    request.record = &record;
    // The first eight bytes at context are handed on by value, or 0 for a null context.
    u64 first = 0;
    if (context) std::memcpy(&first, context, sizeof first);
    effect->Apply(&request, first);
    // The record and both arrays last only until here, so their pointers must not be used after
    // Apply returns.
    delete[] glow;
    delete[] core;
}
