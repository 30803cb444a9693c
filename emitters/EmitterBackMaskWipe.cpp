// CEmitterBackMask: the wipe mask's builders on the worker pool, the stamping
// of particle images into the mask, and the frame-mask cache operations.
#include <algorithm>
#include <cmath>
#include <new>

#include "BackMaskWipe.h"
#include "EmitterBackMask.h"
#include "HostFactors.h"
#include "ImageARGB.h"
#include "Numbers.h"

using ZORImageUtility::CImageARGB;

namespace {
// Sizes the job arrays on the stack in BuildWipeMask, so the worker count is clamped to it before
// any of them is indexed.
constexpr int kMaxWipeJobs = 8;
}

void CEmitterBackMask::BuildWipeMaskForward(const WipeLine& sweep, const WipeLine& upper,
                                            const WipeLine& lower, int side) {
    BuildWipeMask(sweep, upper, lower, side, false);
}

void CEmitterBackMask::BuildWipeMaskReverse(const WipeLine& sweep, const WipeLine& upper,
                                            const WipeLine& lower, int side) {
    BuildWipeMask(sweep, upper, lower, side, true);
}

// Both directions share everything here except the job function. The mask is created on the first
// call at the host's frame size and then reused; later calls take width and height from the mask
// itself, not from the host.
void CEmitterBackMask::BuildWipeMask(const WipeLine& sweep, const WipeLine& upper,
                                     const WipeLine& lower, int side, bool reverse) {
    // Display mode 1 swaps the two sides: side 0 gives inverse 1 there and 0 in the other modes.
    // Inverse 1 means a fill of 255, inverse 0 a fill of 0.
    int inverse = side ? 1 : 0;
    if (m_ParticleDisplayMode == 1) inverse = side == 0 ? 1 : 0;

    if (!m_maskImage) {
        u32 w = 0, h = 0;
        m_host->GetFrameSize(&w, &h);
        // A row takes four bytes per pixel, so the width limit keeps the row's byte count within a
        // signed int.
        if (w == 0 || h == 0 || w > 0x7FFFFFFFu / 4u || h > 0x7FFFFFFFu) return;
        CImageARGB* mask = new (std::nothrow) CImageARGB(static_cast<int>(w), static_cast<int>(h));
        if (!mask) return;
        // The image object can exist without pixels. m_maskImage is set only once the buffer is
        // there, so the other methods here need to test just the pointer.
        if (!mask->GetBuffer()) {
            delete mask;
            return;
        }
        mask->Clear(inverse == 1 ? 255 : 0);
        m_maskImage = mask;
    }
    const int width = m_maskImage->GetWidth(), height = m_maskImage->GetHeight();
    try {
        // The tables are refilled only when the mask's size differs from theirs. Entries are index
        // / size, so a width of 4 gives 0, 0.25, 0.5 and 0.75, and 1 is never reached.
        if (m_XCoordTable.size() != static_cast<size_t>(width)) {
            m_XCoordTable.resize(static_cast<size_t>(width));
            for (int i = 0; i < width; ++i)
                m_XCoordTable[i] = static_cast<float>(i) / static_cast<float>(width);
        }
        if (m_YCoordTable.size() != static_cast<size_t>(height)) {
            m_YCoordTable.resize(static_cast<size_t>(height));
            for (int j = 0; j < height; ++j)
                m_YCoordTable[j] = static_cast<float>(j) / static_cast<float>(height);
        }
    } catch (const std::bad_alloc&) {
        // Emptying both tables makes the size tests above fail on the next call, so a half-built
        // pair is never used.
        m_XCoordTable.clear();
        m_YCoordTable.clear();
        return;
    }

    // Template for all bands: each job copies it and changes only y0 and y1. It points into the
    // mask and the coordinate tables, which must stay unchanged until the last job has finished.
    WipeMaskJob base{};
    base.pixels = m_maskImage->GetBuffer();
    base.width = width;
    base.height = height;
    base.pitch = m_maskImage->GetPitch();
    base.xCoord = m_XCoordTable.data();
    base.yCoord = m_YCoordTable.data();
    base.x0 = 0;
    base.x1 = width;
    base.norm = std::fabs(std::sqrt(sweep.dx * sweep.dx + sweep.dy * sweep.dy));
    // With a sweep direction of (3, 4) the norm is 5, so k values of 2 and 1 give a band of 0.2.
    base.band = std::fabs(upper.k - lower.k) / base.norm;
    base.fill = inverse ? 255 : 0;
    base.inverse = inverse;
    base.sweep = sweep;
    base.upper = upper;
    base.lower = lower;
    ThreadPoolJobFn run = reverse ? &WipeMaskJobReverse : &WipeMaskJobForward;

    int n = 0;
    if (!m_host->GetWorkerCount(&n)) {
        // No workers: the whole mask on this thread.
        base.y0 = 0;
        base.y1 = height;
        run(&base);
        return;
    }
    n = std::min(n, kMaxWipeJobs);
    if (n < 1) return;
    // The division rounds down and the last band takes the remainder: 1080 rows on 7 workers give
    // six bands of 154 and a last one of 156. With fewer rows than workers, the last band covers
    // the whole mask and the others are empty.
    const int rows = height / n;
    WipeMaskJob jobs[kMaxWipeJobs];
    u32 ids[kMaxWipeJobs];
    bool submitted[kMaxWipeJobs];
    for (int j = 0; j < n; ++j) {
        jobs[j] = base;
        jobs[j].y0 = j * rows;
        jobs[j].y1 = j == n - 1 ? height : (j + 1) * rows;
        // The pool gets a pointer into this stack array, so the function must not return before
        // each submitted job has been waited for.
        submitted[j] = SUCCEEDED(m_workers->SubmitJob(run, &jobs[j], &ids[j], 0));
    }
    // Waiting starts only after all bands are submitted, which lets them run side by side.
    for (int j = 0; j < n; ++j) {
        if (submitted[j]) {
            u32 result = 0;
            m_workers->WaitJob(ids[j], ZOR_INFINITE, &result);
        } else {
            // A band the pool could not take is built here, so the mask is
            // complete when Update returns.
            run(&jobs[j]);
        }
    }
}

// Hands out the live buffer, not a copy. Without a mask the outputs are left untouched, so callers
// should initialise them.
void CEmitterBackMask::GetMaskImage(void** bits, u32* width, u32* height, u32* pitch) {
    if (!m_maskImage) return;
    if (bits) *bits = m_maskImage->GetBuffer();
    if (width) *width = static_cast<u32>(m_maskImage->GetWidth());
    if (height) *height = static_cast<u32>(m_maskImage->GetHeight());
    if (pitch) *pitch = static_cast<u32>(m_maskImage->GetPitch());
}

void CEmitterBackMask::SetMaskEnabled(u32 on) { m_maskEnabled = on; }

// Stamps into the mask at a position given as fractions of its size: the image's alpha when bits
// is set, otherwise a solid block. Only pixels still at 255 are changed, so overlapping stamps do
// not add up.
void CEmitterBackMask::DrawMaskImage(void* bits, u32 width, u32 height, u32 pitch, float x, float y,
                                     u8 centred, float size) {
    if (!m_maskImage) return;
    float sw, sh;
    if (bits) {
        // The resampler needs at least 2 x 2 source pixels in whole rows.
        if (width < 2 || height < 2 || width > 0x7FFFFFFFu / 4u || height > 0x7FFFFFFFu ||
            pitch < width * 4u)
            return;
        const float s = std::min(size, 2.0f);
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        // The longer side takes the size and the other follows the image's proportions. With an
        // aspect factor of 1 and size 0.5, a 200 x 100 image gives 0.5 by 0.25.
        if (width > height) {
            sw = s;
            sh = AspectFactor(m_host, 1) * (fh * s / fw);
        } else {
            sw = fw * s / fh;
            sh = s * AspectFactor(m_host, 1);
        }
    } else {
        sw = sh = size;
    }
    if (centred) {
        x -= sw / 2.0f;
        y -= sh / 2.0f;
    }
    const int mw = m_maskImage->GetWidth(), mh = m_maskImage->GetHeight();
    const int x0 = FloatToInt(static_cast<float>(mw) * x);
    const int y0 = FloatToInt(static_cast<float>(mh) * y);
    const int pw = FloatToInt(static_cast<float>(mw) * sw);
    const int ph = FloatToInt(static_cast<float>(mw) * sh);
    if (pw < 1 || ph < 1) return;

    // The covered part of the mask, in stamp coordinates.
    const long long i0 = std::max(0LL, -static_cast<long long>(x0));
    const long long j0 = std::max(0LL, -static_cast<long long>(y0));
    // Computed in 64 bits so that extreme positions cannot overflow. For a mask 100 wide, a stamp
    // 40 wide at x0 = -10 keeps columns 10 to 39.
    const long long i1 = std::min(static_cast<long long>(pw), static_cast<long long>(mw) - x0);
    const long long j1 = std::min(static_cast<long long>(ph), static_cast<long long>(mh) - y0);
    if (i0 >= i1 || j0 >= j1) return;

    if (!bits) {
        for (long long j = j0; j < j1; ++j) {
            u8* row = m_maskImage->GetRow(static_cast<int>(y0 + j));
            for (long long i = i0; i < i1; ++i) {
                u8* p = row + (x0 + i) * 4;
                if (p[0] == 255) p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
        return;
    }
    if (pw < 2 || ph < 2) return;
    CImageARGB source(bits, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch));
    // The stamp is resampled at full size even when partly outside the mask, so i and j index it
    // directly without shifting the picture at the borders.
    CImageARGB stamp(pw, ph);
    if (!stamp.GetBuffer()) return;
    source.StretchTo(stamp, 0);
    for (long long j = j0; j < j1; ++j) {
        u8* row = m_maskImage->GetRow(static_cast<int>(y0 + j));
        const u8* srow = stamp.GetRow(static_cast<int>(j));
        for (long long i = i0; i < i1; ++i) {
            u8* p = row + (x0 + i) * 4;
            if (p[0] != 255) continue;
            // Opaque source pixels clear the mask and transparent ones leave it at 255; an alpha
            // of 64 gives 191.
            const u8 value = static_cast<u8>(255 - srow[i * 4 + 3]);
            p[0] = p[1] = p[2] = p[3] = value;
        }
    }
}

// Passes on whatever mask exists now, which is null until BuildWipeMask has made one.
BOOL CEmitterBackMask::LockFrameMask(int frame) { return m_frameMasks->Lock(frame, m_maskImage); }

void CEmitterBackMask::UnlockFrameMask(int frame) { m_frameMasks->Unlock(frame); }

BOOL CEmitterBackMask::GetFrameMask(int frame, void** bits, u32* width, u32* height, u32* pitch) {
    return m_frameMasks->Get(frame, bits, width, height, pitch);
}
