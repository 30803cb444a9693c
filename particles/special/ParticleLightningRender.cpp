// The lightning particle's own drawing into a frame: a glow pass through an
// integer accumulation buffer and a core pass of sprites along the segments,
// both into a pooled scratch image that is brightened by itself and laid
// over the frame with the screen blend. Also the factory's two pools.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "ImageARGB.h"
#include "HostFactors.h"
#include "ImageHolder.h"
#include "ParticleLightningStamp.h"
#include "Numbers.h"
#include "ParticleLightning.h"
#include "PixelOps.h"
#include "PoolBandRunner.h"

using ZORImageUtility::CImageARGB;

// ---- The pools

namespace {

CImageARGB* NewScratchImage(int width, int height) {
    CImageARGB* image = new (std::nothrow) CImageARGB(width, height);
    if (image && !image->GetBuffer()) {
        delete image;
        image = nullptr;
    }
    return image;
}

LightningAccumBuffer* NewAccumBuffer(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    LightningAccumBuffer* buffer = new (std::nothrow) LightningAccumBuffer;
    if (!buffer) return nullptr;
    try {
        buffer->data.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (...) {
        delete buffer;
        return nullptr;
    }
    buffer->width = width;
    buffer->height = height;
    return buffer;
}

// Only the first pooled item decides: the same size is taken out, another
// size empties the pool.
template <class Item, class Make, class Same>
Item* TakeFromPool(std::vector<Item*>& pool, CCritSec& lock, Make make, Same same) {
    Item* item = nullptr;
    {
        ScopedCritSec guard(lock);
        if (!pool.empty()) {
            if (same(*pool.front())) {
                item = pool.front();
                pool.erase(pool.begin());
            } else {
                for (Item* old : pool) delete old;
                pool.clear();
            }
        }
    }
    return item ? item : make();
}

template <class Item>
void GiveToPool(std::vector<Item*>& pool, CCritSec& lock, Item* item) {
    if (!item) return;
    bool kept = true;
    {
        ScopedCritSec guard(lock);
        try {
            pool.push_back(item);
        } catch (...) {
            kept = false;
        }
    }
    if (!kept) delete item;
}

}  // namespace

CImageARGB* CParticleLightningFactory::AcquireScratchImage(int width, int height) {
    return TakeFromPool(
        m_scratchPool, *m_scratchLock, [&] { return NewScratchImage(width, height); },
        [&](const CImageARGB& i) { return i.GetWidth() == width && i.GetHeight() == height; });
}

void CParticleLightningFactory::ReleaseScratchImage(CImageARGB* image) {
    GiveToPool(m_scratchPool, *m_scratchLock, image);
}

LightningAccumBuffer* CParticleLightningFactory::AcquireAccumBuffer(int width, int height) {
    return TakeFromPool(
        m_accumPool, *m_accumLock, [&] { return NewAccumBuffer(width, height); },
        [&](const LightningAccumBuffer& b) { return b.width == width && b.height == height; });
}

CThreadPool* CParticleLightningFactory::DrawWorkers() {
    std::call_once(m_drawWorkersMade, [this] { m_drawWorkers.reset(new (std::nothrow) CThreadPool); });
    return m_drawWorkers.get();
}

void CParticleLightningFactory::ReleaseAccumBuffer(LightningAccumBuffer* buffer) {
    GiveToPool(m_accumPool, *m_accumLock, buffer);
}

size_t CParticleLightningFactory::ScratchPoolSize() {
    ScopedCritSec guard(*m_scratchLock);
    return m_scratchPool.size();
}

size_t CParticleLightningFactory::AccumPoolSize() {
    ScopedCritSec guard(*m_accumLock);
    return m_accumPool.size();
}

void CParticleLightningFactory::ClearPools() {
    // No particle draws any more when this runs: no lock is taken.
    for (CImageARGB* image : m_scratchPool) delete image;
    m_scratchPool.clear();
    for (LightningAccumBuffer* buffer : m_accumPool) delete buffer;
    m_accumPool.clear();
}

// ---- The glow stamps

namespace LightningStamp {

bool g_wholeFrame = false;

int AddRowPlain(i32* cells, const u8* alpha, int count, i32 amount, int previous) {
    int best = previous;
    for (int k = 0; k < count; ++k) {
        long long sum = static_cast<long long>(cells[k]) + static_cast<long long>(alpha[4 * k]) * amount;
        cells[k] = sum > INT_MAX ? INT_MAX : static_cast<i32>(sum);
        best = std::max(best, static_cast<int>(cells[k]));
    }
    return best;
}

void NormalizeRowPlain(const i32* cells, u8* alpha, int count, float m) {
    for (int k = 0; k < count; ++k)
        alpha[4 * k] = static_cast<u8>(FloatToInt(std::min(static_cast<float>(cells[k]) / m, 1.0f) * 255.0f));
}

void Stamp(int x1, int y1, int x2, int y2, i32* data, int width, int height, CImageHolder& brush, int intensity,
           float opacity, int* maximum, RowKernel kernel, long long* budget) {
    CImageARGB* image = brush.ImageARGB;
    if (!image || !image->GetBuffer() || !data || !maximum) return;
    const int rw = image->GetWidth(), rh = image->GetHeight();
    const int step = std::max(rw / 2, 1);
    const int hw = rw / 2, hh = rh / 2;
    // The product with an alpha byte stays inside 32 bits.
    const i32 amount = std::clamp(FloatToInt(static_cast<float>(intensity) * opacity), 0, INT_MAX / 255);
    const bool yMajor = std::abs(static_cast<long long>(y2) - y1) > std::abs(static_cast<long long>(x2) - x1);
    // (major, minor) of the near and far ends.
    long long nearMajor = yMajor ? y1 : x1, nearMinor = yMajor ? x1 : y1;
    long long farMajor = yMajor ? y2 : x2, farMinor = yMajor ? x2 : y2;
    if (nearMajor == farMajor) return;
    if (nearMajor > farMajor) {
        std::swap(nearMajor, farMajor);
        std::swap(nearMinor, farMinor);
    }
    const long long span = farMajor - nearMajor;
    const long long minorDiff = std::abs(farMinor - nearMinor);
    const long long minorStep = nearMinor < farMinor ? step / 2 : -(step / 2);
    long long err = span / 2;
    long long major = nearMajor, minor = nearMinor;
    // A stamp lands only where its centre lies inside the buffer: the walk
    // starts at its first step whose major coordinate is not below 0 and
    // ends at the buffer's far side, so a segment reaching far outside the
    // frame costs no more than one across it. After n steps the minor
    // coordinate has moved m times, the least m that keeps the error term
    // from going below 0 (it gains the span at most once a step, since the
    // minor difference is not above the span).
    const long long majorSize = yMajor ? height : width;
    if (major < 0) {
        const long long n = (-major + step - 1) / step;
        const __int128 debt = static_cast<__int128>(n) * minorDiff - err;
        const long long moves = debt > 0 ? static_cast<long long>((debt + span - 1) / span) : 0;
        err = static_cast<long long>(err - static_cast<__int128>(n) * minorDiff + static_cast<__int128>(moves) * span);
        minor += moves * minorStep;
        major += n * step;
    }
    const long long majorEnd = std::min(farMajor, majorSize);
    int best = *maximum;
    while (major < majorEnd) {
        long long x = yMajor ? minor : major, y = yMajor ? major : minor;
        if (x >= 0 && x < width && y >= 0 && y < height) {
            if (budget) {
                if (*budget < static_cast<long long>(rw) * rh) break;
                *budget -= static_cast<long long>(rw) * rh;
            }
            const int cx = static_cast<int>(x), cy = static_cast<int>(y);
            const int dyFrom = std::max(-hh, -cy), dyTo = std::min(hh, height - cy);
            const int dxFrom = std::max(-hw, -cx), dxTo = std::min(hw, width - cx);
            for (int dy = dyFrom; dy < dyTo; ++dy) {
                i32* cells = data + static_cast<size_t>(cy + dy) * width + (cx + dxFrom);
                const u8* alpha = image->GetPixelPtr(hw + dxFrom, hh + dy) + 3;
                if (dxTo > dxFrom) best = kernel(cells, alpha, dxTo - dxFrom, amount, best);
            }
        }
        err -= minorDiff;
        if (err < 0) {
            minor += minorStep;
            err += span;
        }
        major += step;
    }
    *maximum = best;
}

}  // namespace LightningStamp

void StampLine(int x1, int y1, int x2, int y2, i32* data, int width, int height, CImageHolder& brush,
               int intensity, float opacity, int* maximum, long long* budget) {
    LightningStamp::Stamp(x1, y1, x2, y2, data, width, height, brush, intensity, opacity, maximum,
                          &LightningStamp::AddRowPlain, budget);
}

void StampLineVector(int x1, int y1, int x2, int y2, i32* data, int width, int height, CImageHolder& brush,
                     int intensity, float opacity, int* maximum, long long* budget) {
    LightningStamp::Stamp(x1, y1, x2, y2, data, width, height, brush, intensity, opacity, maximum,
                          &LightningStamp::AddRowSse41, budget);
}

// ---- The particle's drawing

namespace {

// What one pass may compose at most, in sprite pixels (core) or brush cells
// (glow): far above any bolt a frame can show, it bounds a document that asks
// for tens of thousands of segments, each across the whole frame.
constexpr long long kPassBudget = 1LL << 28;
// Stamps gathered before they are composed.
constexpr size_t kStampRun = 4096;

// The pixels of a width x height target that stamps centred on pixels of the
// segments (tw, th: the view's size) can touch, reaching reachX, reachY to
// either side: the segments' bounding box widened by that much (a walk never
// leaves the box of its two ends).
LightningPixelBox SegmentsReach(const std::vector<LightningSegment>& segments, float tw, float th, int reachX,
                                int reachY, int width, int height) {
    LightningPixelBox box;
    if (segments.empty()) return box;
    long long x0 = LLONG_MAX, y0 = LLONG_MAX, x1 = LLONG_MIN, y1 = LLONG_MIN;
    for (const LightningSegment& s : segments) {
        for (float x : {s.x1, s.x2}) {
            const long long px = FloatToInt(tw * x);
            x0 = std::min(x0, px);
            x1 = std::max(x1, px);
        }
        for (float y : {s.y1, s.y2}) {
            const long long py = FloatToInt(th * y);
            y0 = std::min(y0, py);
            y1 = std::max(y1, py);
        }
    }
    box.x0 = static_cast<int>(std::clamp<long long>(x0 - reachX, 0, width));
    box.x1 = static_cast<int>(std::clamp<long long>(x1 + reachX + 1, 0, width));
    box.y0 = static_cast<int>(std::clamp<long long>(y0 - reachY, 0, height));
    box.y1 = static_cast<int>(std::clamp<long long>(y1 + reachY + 1, 0, height));
    return box;
}

LightningPixelBox WholeBox(int width, int height) {
    LightningPixelBox box;
    box.x1 = width;
    box.y1 = height;
    return box;
}

bool DepthEnabled(CParticleFactory* factory) {
    IEmitter2* emitter = factory ? factory->GetEmitterPtr() : nullptr;
    return emitter && emitter->IsDepthEnabled();
}

}  // namespace

void CParticleLightning::RenderToFrame(FrameRecord* frame) {
    CParticleLightningFactory* f = Factory();
    IEffectHost* host = GetHost();
    if (!frame || !f || !host || !frame->pixels) return;
    if (!IsEmitterVisible()) return;
    int format = host->GetPixelFormat();
    if (format == 2 || format == 3) return;
    if (f->Images().Count() == 0) {
        CParticle::RenderToFrame(frame);
        return;
    }
    const int W = static_cast<int>(frame->width), H = static_cast<int>(frame->height);
    const int M = static_cast<int>(frame->renderMode);
    if (W <= 0 || H <= 0) return;
    const int simd = host->GetSimdLevel();
    CImageHolder target;
    target.Attach(frame->pixels, W, H, static_cast<int>(frame->pitch), simd);
    if (target.ImageARGB) target.ImageARGB->SetSimdLevel(simd);

    LightningFlash flash = EvaluateFlash(m_Size, m_CoreSizeValue);
    if (flash.boost != 0 && target.ImageARGB) target.ImageARGB->AdjustBrightness(flash.boost);
    int A = flash.alpha;
    if (m_FlashWindows.empty()) A = FloatToInt(static_cast<float>(A) * m_Opacity * m_Brightness);
    const float v = AspectFactor(host, 0);
    float d = 0;
    if (M >= 1 && M <= 3 && DepthEnabled(f)) {
        float nearDepth = 0, farDepth = 0;
        host->GetDepthRange(&nearDepth, &farDepth);
        float depth = m_Z > 0 ? std::min(farDepth, m_Z * farDepth) : std::max(nearDepth, -m_Z * nearDepth);
        float out = depth;
        host->DepthToParallax(depth, &out);
        d = out;
    }

    CImageHolder scratchHolder;
    CImageARGB* scratch = f->AcquireScratchImage(W, H);
    if (scratch) {
        scratch->SetSimdLevel(simd);
        scratch->Clear(0);
        scratchHolder.Attach(scratch->GetBuffer(), W, H, W * 4, simd);
    }
    if (A != 0 && scratch) {
        LightningPixelBox touched;
        DrawBoltPass(M, scratchHolder, W, H, A, v, d, true, flash.size, &touched);
        DrawBoltPass(M, scratchHolder, W, H, A, v, d, false, flash.coreSize, &touched);
        if (LightningStamp::g_wholeFrame) touched = WholeBox(W, H);
        if (!host->IsDrawCancelled() && !touched.Empty()) {
            // Outside what the passes touched the scratch image is 0, which
            // the brightening keeps.
            if (CImageARGB* copy = f->AcquireScratchImage(W, H)) {
                const int bw = touched.x1 - touched.x0, bh = touched.y1 - touched.y0;
                CImageARGB from, to;
                scratch->GetSubImage(from, touched.x0, touched.y0, bw, bh);
                copy->GetSubImage(to, touched.x0, touched.y0, bw, bh);
                from.SetSimdLevel(simd);
                to.SetSimdLevel(simd);
                to.CopyFrom(from);
                from.AddScaled(to, static_cast<float>(A) * flash.glow / 255.0f);
                f->ReleaseScratchImage(copy);
            }
        }
        if (!host->IsDrawCancelled())
            target.DrawImage(scratchHolder, 5, 0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H), 255);
    }
    f->ReleaseScratchImage(scratch);
}

void CParticleLightning::DrawBoltPass(int mode, CImageHolder& target, int width, int height, int alpha,
                                      float verticalScale, float parallax, bool glowPass, float size,
                                      LightningPixelBox* touched) {
    CParticleLightningFactory* f = Factory();
    IEffectHost* host = GetHost();
    CSpriteImageList* list = &f->Images();
    if (glowPass && f->GlowImages().Count() > 0) list = &f->GlowImages();
    if (list->Count() == 0) return;
    ParticleImageEntry& entry = list->Entry(PickedEntry(list->Count()));
    CImageHolder* image = entry.rgbImage;
    if (!image) return;
    image->SetFormat(0);
    if (entry.alphaImage) entry.alphaImage->SetFormat(0);
    if (!image->GetBuffer()) return;

    const float aspect = AspectFactor(host, 1);
    float iw = static_cast<float>(mode == 3 ? image->GetWidth() / 2 : image->GetWidth());
    float ih = static_cast<float>(image->GetHeight());
    if (iw <= 0 || ih <= 0) return;
    float s = std::min(size, 2.0f);
    float sw, sh;
    if (iw > ih) {
        sw = s;
        sh = aspect * ih * s / iw;
    } else {
        sw = iw * s / ih;
        sh = s * aspect;
    }
    if (m_Z != 0 && DepthEnabled(f)) {
        sw = sw - m_Z / 50.0f;
        if (sw > 2.0f) return;
        sh = aspect * ih * sw / iw;
    }
    float pw = sw * static_cast<float>(width) * (mode == 3 ? 0.5f : 1.0f);
    float ph = sh * static_cast<float>(height);
    const int pwi = FloatToInt(pw), phi = FloatToInt(ph);
    if (pwi < 1 || phi < 1) return;
    int filter = 0;
    if (host->GetQualityLevel() == 3 &&
        (static_cast<float>(image->GetWidth()) > 2 * pw || static_cast<float>(image->GetHeight()) > 2 * ph))
        filter = 2;
    CImageHolder P, Q;
    image->StretchTo(P, pwi, phi, filter);
    image->StretchTo(Q, FloatToInt(pw * 3 * 0.25f), FloatToInt(ph * 3 * 0.25f), filter);
    if (!P.GetBuffer() || !Q.GetBuffer()) return;
    if (glowPass) {
        P.ModulateColor(255, 255, 255, m_Color[3]);
        Q.ModulateColor(255, 255, 255, m_Color[3]);
    } else if (!(m_CoreColor[0] == 255 && m_CoreColor[1] == 255 && m_CoreColor[2] == 255 && m_CoreColor[3] == 255)) {
        P.ModulateColor(m_CoreColor[0], m_CoreColor[1], m_CoreColor[2], m_CoreColor[3]);
        Q.ModulateColor(m_CoreColor[0], m_CoreColor[1], m_CoreColor[2], m_CoreColor[3]);
    }
    const int format = host->GetPixelFormat();
    const bool writesAlpha = format == 1 || format == 3;
    const int blend = f->m_AdditiveAlpha != 0 ? (writesAlpha ? 8 : 1) : (writesAlpha ? 7 : 0);
    const int targetWidth = target.GetWidth(), targetHeight = target.GetHeight();
    const float tw = static_cast<float>(mode == 3 ? targetWidth / 2 : targetWidth);
    const float th = static_cast<float>(targetHeight);

    // Straight draws into one view reach no further than the sprite's half
    // sizes from the segments; any other draw may reach the whole target.
    const bool straight = mode == 0 && verticalScale == 1.0f && !LightningStamp::g_wholeFrame;
    if (!glowPass) {
        if (touched)
            touched->Add(straight ? SegmentsReach(m_Segments, tw, th, std::max(P.GetWidth(), Q.GetWidth()) / 2 + 2,
                                                  std::max(P.GetHeight(), Q.GetHeight()) / 2 + 2, targetWidth,
                                                  targetHeight)
                                  : WholeBox(targetWidth, targetHeight));
        long long budget = kPassBudget;
        // Unrotated stamps into one view are gathered and composed together.
        std::vector<ImageHolderStamp> run;
        const bool gather = mode == 0 && verticalScale == 1.0f;
        for (const LightningSegment& s : m_Segments) {
            if (host->IsDrawCancelled() == 1 || budget <= 0) break;
            CImageHolder& sprite = s.decay <= 0 ? P : Q;
            if (sprite.GetWidth() <= 0 || sprite.GetHeight() <= 0) continue;
            StampSpriteAlongSegment(FloatToInt(s.x1 * tw), FloatToInt(s.y1 * th), FloatToInt(s.x2 * tw),
                                    FloatToInt(s.y2 * th), target, sprite, parallax, blend,
                                    FloatToInt((1.0f - s.decay2) * static_cast<float>(alpha)), verticalScale, mode,
                                    f->m_CoreOpacity, &budget, gather ? &run : nullptr);
        }
        CPoolBandRunner bands(f->DrawWorkers(), host);
        target.DrawImageStamps(blend, run.data(), run.size(), &bands);
        return;
    }

    // The glow reaches the brush's half sizes around the segments; in a
    // straight draw with a blend that leaves pixels under alpha 0 alone, the
    // layer is made and composed there only (mode 8 also sets the alpha of
    // every pixel it covers).
    const bool boxed = straight && blend != 8;
    const LightningPixelBox reach =
        boxed ? SegmentsReach(m_Segments, tw, th, P.GetWidth() / 2 + 1, P.GetHeight() / 2 + 1, targetWidth,
                              targetHeight)
              : WholeBox(targetWidth, targetHeight);
    if (touched) touched->Add(reach);
    if (reach.Empty()) return;
    LightningAccumBuffer* buffer = f->AcquireAccumBuffer(targetWidth, targetHeight);
    if (!buffer) return;
    for (int y = reach.y0; y < reach.y1; ++y) {
        i32* row = buffer->data.data() + static_cast<size_t>(y) * targetWidth;
        std::fill(row + reach.x0, row + reach.x1, 0);
    }
    int maximum = 0;
    int prevX = -1, prevY = -1;
    // The four-wide stamp needs SSE4.1, whatever level the host reports.
    const bool vector = host->GetSimdLevel() >= 6 && ZORImageUtility::CpuHasSse41();
    long long budget = kPassBudget;
    for (const LightningSegment& s : m_Segments) {
        if (host->IsDrawCancelled() == 1 || budget <= 0) break;
        int X1 = FloatToInt(tw * s.x1), Y1 = FloatToInt(th * s.y1);
        int X2 = FloatToInt(tw * s.x2), Y2 = FloatToInt(th * s.y2);
        if (X1 == prevX && Y1 == prevY && s.distance < 0.1f) continue;
        prevX = X2;
        prevY = Y2;
        int i = std::clamp(FloatToInt(static_cast<float>(alpha) * (1.0f - s.decay2)), 0, 255);
        if (i <= 0) continue;
        if (vector)
            StampLineVector(X1, Y1, X2, Y2, buffer->data.data(), targetWidth, targetHeight, P, i, f->m_GlowOpacity,
                            &maximum, &budget);
        else
            StampLine(X1, Y1, X2, Y2, buffer->data.data(), targetWidth, targetHeight, P, i, f->m_GlowOpacity,
                      &maximum, &budget);
    }
    CImageARGB* layer = f->AcquireScratchImage(targetWidth, targetHeight);
    if (layer) {
        CImageARGB part;
        layer->GetSubImage(part, reach.x0, reach.y0, reach.x1 - reach.x0, reach.y1 - reach.y0);
        part.FillColor(m_Color[0], m_Color[1], m_Color[2]);
        if (maximum > 0) {
            const float m = static_cast<float>(maximum);
            const bool quad = host->GetSimdLevel() >= 3;
            for (int y = reach.y0; y < reach.y1; ++y) {
                if (host->IsDrawCancelled() == 1) break;
                const i32* cells = buffer->data.data() + static_cast<size_t>(y) * targetWidth + reach.x0;
                u8* alphaBytes = layer->GetPixelPtr(reach.x0, y) + 3;
                if (quad)
                    LightningStamp::NormalizeRowSse2(cells, alphaBytes, reach.x1 - reach.x0, m);
                else
                    LightningStamp::NormalizeRowPlain(cells, alphaBytes, reach.x1 - reach.x0, m);
            }
        } else {
            part.SetAlpha(0);
        }
    }
    f->ReleaseAccumBuffer(buffer);
    if (!layer) return;
    CImageHolder layerHolder;
    if (!host->IsDrawCancelled()) {
        if (boxed) {
            // The layer's pixels outside the reach have alpha 0 and would change nothing.
            layerHolder.Attach(layer->GetPixelPtr(reach.x0, reach.y0), reach.x1 - reach.x0, reach.y1 - reach.y0,
                               targetWidth * 4, host->GetSimdLevel());
            target.DrawImage(layerHolder, blend, static_cast<float>(reach.x0), static_cast<float>(reach.y0),
                             static_cast<float>(reach.x1 - reach.x0), static_cast<float>(reach.y1 - reach.y0), 255);
        } else {
            layerHolder.Attach(layer->GetBuffer(), FloatToInt(tw), targetHeight, targetWidth * 4,
                               host->GetSimdLevel());
            ComposeSprite(target, layerHolder, tw * 0.5f, th * 0.5f, parallax, blend, 255, 0.0f, verticalScale,
                          mode);
        }
    }
    f->ReleaseScratchImage(layer);
}

void CParticleLightning::StampSpriteAlongSegment(int x1, int y1, int x2, int y2, CImageHolder& target,
                                                 CImageHolder& sprite, float parallax, int blendMode, int intensity,
                                                 float verticalScale, int mode, float coreOpacity,
                                                 long long* budget, std::vector<ImageHolderStamp>* run) {
    if (sprite.GetWidth() <= 0 || sprite.GetHeight() <= 0) return;
    int q = std::min(FloatToInt(static_cast<float>(intensity) * coreOpacity), 255);
    if (q <= 0) return;
    const long long area = static_cast<long long>(sprite.GetWidth()) * sprite.GetHeight();
    auto compose = [&](int px, int py) {
        if (budget) {
            if (*budget < area) return;
            *budget -= area;
        }
        if (!run) {
            ComposeSprite(target, sprite, static_cast<float>(px), static_cast<float>(py), parallax, blendMode, q, 0.0f,
                          verticalScale, mode);
            return;
        }
        // ComposeSprite's unrotated draw into one view, gathered; drawn in
        // parts so that a walk of many small stamps stays bounded in memory.
        const float sw = static_cast<float>(sprite.GetWidth()), sh = static_cast<float>(sprite.GetHeight());
        run->push_back({&sprite, static_cast<float>(px) - sw / 2.0f, static_cast<float>(py) - sh / 2.0f, sw, sh,
                        static_cast<u8>(q)});
        if (run->size() >= kStampRun) {
            CPoolBandRunner bands(Factory()->DrawWorkers(), GetHost());
            target.DrawImageStamps(blendMode, run->data(), run->size(), &bands);
            run->clear();
        }
    };
    // Every pixel of the walk: each stamp blends over the ones before it, so
    // no fewer stamps give the same pixels.
    auto visit = [&](int px, int py) { compose(px, py); };
    // Centres from which the sprite cannot reach the target are not walked.
    const float reachX = static_cast<float>(sprite.GetWidth()) + std::fabs(parallax) + 2.0f;
    const float reachY = static_cast<float>(sprite.GetHeight()) * std::max(1.0f, std::fabs(verticalScale)) + 2.0f;
    PixelRange xs, ys;
    xs.lo = -static_cast<long long>(reachX);
    xs.hi = target.GetWidth() + static_cast<long long>(reachX);
    ys.lo = -static_cast<long long>(reachY);
    ys.hi = target.GetHeight() + static_cast<long long>(reachY);
    if (!WalkSegmentPixels(x1, y1, x2, y2, visit, xs, ys)) compose(x1, y1);
}
