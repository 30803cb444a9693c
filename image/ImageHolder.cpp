/*
 * Keeps at most one B,G,R,A image and one V,U,Y,A image and sends each operation to the one that
 * Format selects, 0 or 1. Without a Processor the images do the work themselves; with one,
 * stretching, modulation and drawing are handed to it, while BlendNormal and BlendOver still use
 * the images. SetFormat and Attach publish new image objects with release stores, which the Load
 * methods pair with acquire loads, so a thread that sees a pointer sees a constructed image.
 * Operations on two holders need both to be in the same format, except StretchTo, which gives its
 * target the format of this holder.
 */
#include "ImageHolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "BandRunner.h"
#include "IImageProcessor.h"
#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "Numbers.h"

using ZORImageUtility::CBandRunner;
using ZORImageUtility::CImageARGB;
using ZORImageUtility::CImageAYUV;
using ZORImageUtility::CImageBase;

namespace {

// The frequency of the counter the holder would time itself with: nanoseconds.
constexpr int64_t kCounterFrequency = 1000000000;

// Serialises the one-time AYUV conversion of holders that several particles,
// on several threads, draw with. Constant-initialised; no constructor runs.
std::mutex& ConversionLock() {
    // One lock serves all holders, so conversions of different holders also wait for each other.
    static std::mutex lock;
    return lock;
}

struct BlitEntry {
    int mode;
    i32 operation;
    i32 kind;
};
// Translates a draw mode into the processor's operation and kind. A mode missing here, such as 2,
// draws nothing on the processor route, whereas CImageARGB::DrawImage fills the rectangle for it.
constexpr BlitEntry kBlitModes[] = {{0, 0, 0}, {1, 8, 0}, {5, 4, 0}, {7, 0, 2}, {8, 8, 2}};

struct RotatedEntry {
    int mode;
    i32 operation;
    i32 kind;
    int alphaFlag;
};
// Mode 5 has no rotated form, so it draws nothing here. Mode 8 is not a copy of its blit entry: it
// uses kind 0 and sets alphaFlag.
constexpr RotatedEntry kRotatedModes[] = {{0, 0, 0, 0}, {1, 8, 0, 0}, {7, 0, 2, 0}, {8, 8, 0, 1}};

// Taking the table by reference lets N be deduced, so adding an entry needs no change here. Null
// means the mode is not listed, and the callers then draw nothing.
template <class Entry, size_t N>
const Entry* FindMode(const Entry (&table)[N], int mode) {
    for (const Entry& e : table)
        if (e.mode == mode) return &e;
    return nullptr;
}

ImageSurface MakeSurface(u8* bits, int width, int height, int pitch) {
    ImageSurface surface;
    // Clears the members that are not set below, so the processor does not receive leftover stack
    // bytes.
    std::memset(&surface, 0, sizeof surface);
    surface.bits = bits;
    surface.width = width;
    surface.height = height;
    surface.pitch = pitch;
    surface.bytesPerPixel = 4;
    return surface;
}

ImageSurface MakeSurface(const CImageBase& image) {
    return MakeSurface(image.GetBuffer(), image.GetWidth(), image.GetHeight(), image.GetPitch());
}

BlendParams MakeParams(i32 operation, u8 opacity, i32 kind) {
    BlendParams params;
    // As in MakeSurface, whatever is not set below reaches the processor as zero.
    std::memset(&params, 0, sizeof params);
    params.operation = operation;
    params.opacity = opacity;
    params.kind = kind;
    return params;
}

// Lets the draws drop NaN and infinite coordinates before they are converted to integers or passed
// to the processor.
bool AllFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Largest temporary the processor route stretches a source into.
constexpr int64_t kMaxTemporaryBytes = int64_t(1) << 32;

}  // namespace

CImageHolder::CImageHolder() : CImageHolder(nullptr) {}

// A new holder starts in format 0 with no image. The processor is borrowed: the destructor does
// not delete it, so it has to outlive the holder's use of it.
CImageHolder::CImageHolder(IImageProcessor* processor)
    : Format(0),
      Processor(processor),
      CounterFrequency(kCounterFrequency),
      ImageARGB(nullptr),
      ImageAYUV(nullptr) {}

CImageHolder::~CImageHolder() {
    // Deleting an image frees its pixels only if it owns them, so memory given to Attach stays
    // with the caller.
    delete ImageARGB;
    delete ImageAYUV;
}

// These acquire loads pair with the release stores in SetFormat and Attach.
int CImageHolder::CurrentFormat() const { return __atomic_load_n(&Format, __ATOMIC_ACQUIRE); }
CImageARGB* CImageHolder::LoadARGB() const { return __atomic_load_n(&ImageARGB, __ATOMIC_ACQUIRE); }
CImageAYUV* CImageHolder::LoadAYUV() const { return __atomic_load_n(&ImageAYUV, __ATOMIC_ACQUIRE); }

// Points the current format's image at the caller's pixels and creates the image object on first
// use. That object is reused by later calls, so simdLevel counts only in the call that creates it,
// and 0 keeps the image's default. The answer is pitch, even when the object could not be
// allocated, or the format itself when it is neither 0 nor 1.
int CImageHolder::Attach(void* bits, int width, int height, int pitch, int simdLevel) {
    const int format = CurrentFormat();
    CImageBase* image = nullptr;
    if (format == 0) {
        if (!ImageARGB) {
            CImageARGB* made = new (std::nothrow) CImageARGB();
            if (!made) return pitch;
            if (simdLevel != 0) made->SetSimdLevel(simdLevel);
            __atomic_store_n(&ImageARGB, made, __ATOMIC_RELEASE);
        }
        image = ImageARGB;
    } else if (format == 1) {
        if (!ImageAYUV) {
            CImageAYUV* made = new (std::nothrow) CImageAYUV();
            if (!made) return pitch;
            if (simdLevel != 0) made->SetSimdLevel(simdLevel);
            __atomic_store_n(&ImageAYUV, made, __ATOMIC_RELEASE);
        }
        image = ImageAYUV;
    } else {
        return format;
    }
    image->Attach(bits, width, height, pitch);
    return pitch;
}

// The first switch to format 1 converts the B,G,R,A image; later calls find the result and do not
// take the lock. Switching back to 0 converts nothing, so changes made to the V,U,Y,A image do not
// reach the B,G,R,A one. Format is stored after the conversion, so a thread that reads the new
// value can already load the converted image if its allocation succeeded.
void CImageHolder::SetFormat(int format) {
    if (format == 1 && !LoadAYUV() && LoadARGB()) {
        std::lock_guard<std::mutex> guard(ConversionLock());
        // Tested again under the lock, because another thread may have converted while this one
        // waited; a second conversion would overwrite the pointer and leak the first image.
        if (!LoadAYUV()) {
            CImageARGB* argb = LoadARGB();
            CImageAYUV* made = new (std::nothrow) CImageAYUV(argb->GetWidth(), argb->GetHeight());
            if (made) {
                argb->ConvertToAYUV(*made);
                // Published only once it is complete: a thread that sees the
                // pointer sees the converted pixels.
                __atomic_store_n(&ImageAYUV, made, __ATOMIC_RELEASE);
            }
        }
    }
    // Particles sharing a holder all set the frame's format; only a change is
    // written, so their calls do not race.
    if (CurrentFormat() != format) __atomic_store_n(&Format, format, __ATOMIC_RELEASE);
}

// A missing image answers null here and 0 in GetWidth and GetHeight. None of the three creates or
// converts an image.
u8* CImageHolder::GetBuffer() {
    const int format = CurrentFormat();
    if (format == 0) return LoadARGB() ? LoadARGB()->GetBuffer() : nullptr;
    if (format == 1) return LoadAYUV() ? LoadAYUV()->GetBuffer() : nullptr;
    return nullptr;
}

int CImageHolder::GetWidth() {
    const int format = CurrentFormat();
    if (format == 0) return LoadARGB() ? LoadARGB()->GetWidth() : 0;
    if (format == 1) return LoadAYUV() ? LoadAYUV()->GetWidth() : 0;
    return 0;
}

int CImageHolder::GetHeight() {
    const int format = CurrentFormat();
    if (format == 0) return LoadARGB() ? LoadARGB()->GetHeight() : 0;
    if (format == 1) return LoadAYUV() ? LoadAYUV()->GetHeight() : 0;
    return 0;
}

// Answers 0 when the current format has no image; a new image starts at level 1.
int CImageHolder::GetSimdLevel() {
    CImageBase* image = CurrentImage();
    return image ? image->GetSimdLevel() : 0;
}

// Reaches both images whatever the format is, but only those that exist at the time of the call.
void CImageHolder::SetSimdLevel(int level) {
    if (CImageARGB* argb = LoadARGB()) argb->SetSimdLevel(level);
    if (CImageAYUV* ayuv = LoadAYUV()) ayuv->SetSimdLevel(level);
}

CImageBase* CImageHolder::CurrentImage() const {
    const int format = CurrentFormat();
    if (format == 0) return LoadARGB();
    if (format == 1) return LoadAYUV();
    return nullptr;
}

// Gives target a new image of the requested size in this holder's format and resizes into it.
// Without a Processor both of target's images are dropped first, even when this holder has no
// image to offer. With one, only the image of the current format is replaced, and target stays as
// it was when there is no source.
void CImageHolder::StretchTo(CImageHolder& target, int width, int height, int filter) {
    if (width <= 0 || height <= 0) return;
    // The target's images are replaced; a holder cannot be its own target.
    if (&target == this) return;
    const int format = CurrentFormat();
    if (!Processor) {
        delete target.ImageARGB;
        delete target.ImageAYUV;
        // Nulled at once, so that target is left empty and not dangling when no new image follows.
        target.ImageARGB = nullptr;
        target.ImageAYUV = nullptr;
        target.Format = format;
        if (format == 0 && LoadARGB()) {
            // A new image is zero-filled, so a resize that cannot run leaves
            // transparent black.
            target.ImageARGB = new (std::nothrow) CImageARGB(width, height);
            if (target.ImageARGB) LoadARGB()->StretchTo(*target.ImageARGB, filter);
        } else if (format == 1 && LoadAYUV()) {
            target.ImageAYUV = new (std::nothrow) CImageAYUV(width, height);
            if (target.ImageAYUV) LoadAYUV()->StretchTo(*target.ImageAYUV, filter);
        }
        return;
    }

    CImageBase* source = CurrentImage();
    if (!source) return;
    CImageBase* made = nullptr;
    if (format == 0) {
        delete target.ImageARGB;
        target.ImageARGB = new (std::nothrow) CImageARGB(width, height);
        made = target.ImageARGB;
    } else {
        delete target.ImageAYUV;
        target.ImageAYUV = new (std::nothrow) CImageAYUV(width, height);
        made = target.ImageAYUV;
    }
    target.Format = format;
    // Target has its new format by now, so a failed allocation leaves it in that format without
    // pixels.
    if (!made || !made->GetBuffer() || !source->GetBuffer()) return;
    u8* dst = made->GetBuffer();
    const u8* src = source->GetBuffer();
    const int sw = source->GetWidth(), sh = source->GetHeight(), sp = source->GetPitch();
    // The new image is packed. Its buffer exists, so width has passed the PackedPitch limit and
    // this product fits in an int.
    const int tp = width * 4;
    // Equal sizes are copied whatever the filter, even an unknown one.
    if (sw == width && sh == height) {
        if (sp == tp) {
            std::memcpy(dst, src, size_t(tp) * size_t(height));
        } else {
            // The source has bytes between its rows, so each row is copied from its own pitch
            // offset.
            for (int y = 0; y < height; ++y)
                std::memcpy(dst + size_t(y) * tp, src + ptrdiff_t(y) * sp, size_t(tp));
        }
        return;
    }
    switch (filter) {
    case 0: Processor->StretchBilinear(dst, width, height, tp, src, sw, sh, sp, 0); break;
    case 1: Processor->StretchRows(dst, width, height, tp, src, sw, sh, sp); break;
    case 2: Processor->StretchArea(dst, width, height, tp, src, sw, sh, sp, 0); break;
    default: break;  // the new image stays zero
    }
}

void CImageHolder::ModulateColor(u8 r, u8 g, u8 b, u8 a) {
    const int format = CurrentFormat();
    if (!Processor) {
        if (format == 0 && LoadARGB()) LoadARGB()->ModulateColor(r, g, b, a);
        else if (format == 1 && LoadAYUV()) LoadAYUV()->ModulateColor(r, g, b, a);
        return;
    }
    if (format == 0) {
        CImageARGB* image = LoadARGB();
        if (!image || !image->GetBuffer()) return;
        Processor->ModulateColor(image->GetBuffer(), image->GetWidth(), image->GetHeight(),
                                 image->GetPitch(), a, r, g, b);
    } else if (format == 1) {
        CImageAYUV* image = LoadAYUV();
        if (!image || !image->GetBuffer()) return;
        const int w = image->GetWidth(), h = image->GetHeight(), pitch = image->GetPitch();
        // The temporary below is pitch x h bytes, so a pitch shorter than a row would not leave
        // room for the last one.
        if (w <= 0 || h <= 0 || pitch < w * 4) return;
        // The processor's modulation is applied to B,G,R,A, so the pixels are converted, modulated
        // and converted back. The temporary shares the image's pitch, which gives the three calls
        // one geometry. If it cannot be allocated, the image stays unchanged.
        u8* temporary = new (std::nothrow) u8[size_t(pitch) * size_t(h)];
        if (!temporary) return;
        Processor->AYUVToARGB(image->GetBuffer(), w, h, pitch, temporary, pitch);
        Processor->ModulateColor(temporary, w, h, pitch, a, r, g, b);
        Processor->ARGBToAYUV(temporary, w, h, pitch, image->GetBuffer(), pitch);
        delete[] temporary;
    }
}

// Uses the images even when a Processor is set. Holders in different formats are not converted to
// match; the call then does nothing.
void CImageHolder::BlendNormal(CImageHolder& source, u8 opacity) {
    const int format = CurrentFormat();
    if (format != source.CurrentFormat()) return;
    if (format == 0 && LoadARGB() && source.LoadARGB())
        LoadARGB()->BlendNormal(*source.LoadARGB(), opacity);
    else if (format == 1 && LoadAYUV() && source.LoadAYUV())
        LoadAYUV()->BlendNormal(*source.LoadAYUV(), opacity);
}

// Follows the same rules as BlendNormal for formats, missing images and the Processor.
void CImageHolder::BlendOver(CImageHolder& source, u8 opacity) {
    const int format = CurrentFormat();
    if (format != source.CurrentFormat()) return;
    if (format == 0 && LoadARGB() && source.LoadARGB())
        LoadARGB()->BlendOver(*source.LoadARGB(), opacity);
    else if (format == 1 && LoadAYUV() && source.LoadAYUV())
        LoadAYUV()->BlendOver(*source.LoadAYUV(), opacity);
}

// Without a Processor the image draws itself. With one, the rectangle is clipped here, the source
// is stretched to the full rectangle if its size differs, and the visible part is sent as a blit
// between two surfaces of equal size.
void CImageHolder::DrawImage(CImageHolder& source, int mode, float x, float y, float w, float h,
                             u8 opacity) {
    const int format = CurrentFormat();
    if (format != source.CurrentFormat()) return;
    if (!Processor) {
        if (format == 0) {
            if (LoadARGB() && source.LoadARGB())
                LoadARGB()->DrawImage(*source.LoadARGB(), mode, x, y, w, h, opacity);
        } else if (format == 1) {
            CImageAYUV* dst = LoadAYUV();
            CImageAYUV* src = source.LoadAYUV();
            if (!dst || !src) return;
            // The B,G,R,A formulas applied to V, U, Y, A.
            CImageARGB dstView(dst->GetBuffer(), dst->GetWidth(), dst->GetHeight(),
                               dst->GetPitch());
            // The view starts at level 1, so the level is carried over; DrawImage passes the
            // destination's level on to the view it blends into.
            dstView.SetSimdLevel(dst->GetSimdLevel());
            CImageARGB srcView(src->GetBuffer(), src->GetWidth(), src->GetHeight(),
                               src->GetPitch());
            dstView.DrawImage(srcView, mode, x, y, w, h, opacity);
        }
        return;
    }

    const BlitEntry* entry = FindMode(kBlitModes, mode);
    if (!entry) return;
    CImageBase* dst = CurrentImage();
    CImageBase* src = source.CurrentImage();
    if (!dst || !src || !dst->GetBuffer() || !src->GetBuffer()) return;
    if (!AllFinite({x, y, w, h})) return;
    // Held in 64 bits so that xi + wi cannot overflow below.
    const int64_t xi = FloatToInt(x), yi = FloatToInt(y), wi = FloatToInt(w), hi = FloatToInt(h);
    if (wi < 1 || hi < 1) return;
    // With xi = -10, wi = 50 and a target 100 wide, left is 0 and right is 40. The blit is then 40
    // wide and skipColumns is 10, so source columns 10 to 49 land on target columns 0 to 39.
    const int64_t left = std::max<int64_t>(xi, 0), top = std::max<int64_t>(yi, 0);
    const int64_t right = std::min<int64_t>(xi + wi, dst->GetWidth());
    const int64_t bottom = std::min<int64_t>(yi + hi, dst->GetHeight());
    if (left >= right || top >= bottom) return;

    u8* temporary = nullptr;
    const u8* blitSource = src->GetBuffer();
    int blitPitch = src->GetPitch();
    // The stretch covers the whole rectangle and not just the visible part, so the skip offsets
    // below can be counted in destination pixels.
    if (src->GetWidth() != wi || src->GetHeight() != hi) {
        // The limit applies to the whole rectangle, however little of it is visible. A 12000 x
        // 10000 rectangle needs 480000000 bytes and passes.
        if (wi * 4 * hi > kMaxTemporaryBytes) return;
        // Zero-filled, so a Stretch that writes nothing blits transparent
        // black rather than stale heap bytes.
        temporary = new (std::nothrow) u8[size_t(wi * 4 * hi)]();
        if (!temporary) return;
        Processor->Stretch(temporary, int(wi), int(hi), int(wi * 4), src->GetBuffer(),
                           src->GetWidth(), src->GetHeight(), src->GetPitch(), 0, 0);
        blitSource = temporary;
        blitPitch = int(wi * 4);
    }
    const int64_t skipRows = std::max<int64_t>(-yi, 0), skipColumns = std::max<int64_t>(-xi, 0);
    const int bw = int(right - left), bh = int(bottom - top);
    // Without a stretch these are the source image's own pixels and not a copy. The cast is there
    // because MakeSurface takes a non-const pointer.
    ImageSurface srcSurface =
        MakeSurface(const_cast<u8*>(blitSource) + skipRows * blitPitch + skipColumns * 4, bw, bh,
                    blitPitch);
    // Starts at the visible corner, so both surfaces are already clipped and Blit needs no
    // offsets.
    ImageSurface dstSurface = MakeSurface(dst->GetPixelPtr(int(left), int(top)), bw, bh,
                                          dst->GetPitch());
    BlendParams params = MakeParams(entry->operation, opacity, entry->kind);
    Processor->Blit(&dstSurface, &srcSurface, &params);
    // Freed only after the blit, since srcSurface points into it. It is null when no stretch was
    // needed, which delete[] accepts.
    delete[] temporary;
}

// Draws many sources with one mode. With a Processor, each stamp becomes a DrawImage call, in
// order, and runner is not used. Otherwise the usable stamps are gathered and passed to the target
// image in a single call together with runner.
void CImageHolder::DrawImageStamps(int mode, const ImageHolderStamp* stamps, size_t count, CBandRunner* runner) {
    if (!stamps) return;
    const int format = CurrentFormat();
    if (Processor || (format != 0 && format != 1)) {
        for (size_t i = 0; i < count; ++i) {
            const ImageHolderStamp& s = stamps[i];
            if (s.source) DrawImage(*s.source, mode, s.x, s.y, s.w, s.h, s.opacity);
        }
        return;
    }
    // In AYUV the B,G,R,A formulas apply to V, U, Y, A, through views as in
    // DrawImage; one view serves every stamp of the same source.
    CImageARGB* target = nullptr;
    std::unique_ptr<CImageARGB> targetView;
    // Owns the source views until the draw at the end has returned, because run holds plain
    // pointers to them. Through unique_ptr each view keeps its address while the vector grows.
    std::vector<std::pair<CImageHolder*, std::unique_ptr<CImageARGB>>> views;
    if (format == 0) {
        target = LoadARGB();
    } else if (CImageAYUV* dst = LoadAYUV()) {
        targetView.reset(new CImageARGB(dst->GetBuffer(), dst->GetWidth(), dst->GetHeight(), dst->GetPitch()));
        targetView->SetSimdLevel(dst->GetSimdLevel());
        target = targetView.get();
    }
    if (!target) return;
    std::vector<ZORImageUtility::ImageStamp> run;
    run.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const ImageHolderStamp& s = stamps[i];
        // A stamp without a source or in another format is skipped; the others keep their order.
        if (!s.source || s.source->CurrentFormat() != format) continue;
        CImageARGB* source = nullptr;
        if (format == 0) {
            source = s.source->LoadARGB();
        } else {
            // Looks for a view made for an earlier stamp, so ten stamps of one source create one
            // view.
            for (auto& v : views)
                if (v.first == s.source) source = v.second.get();
            CImageAYUV* src = s.source->LoadAYUV();
            if (!source && src) {
                views.emplace_back(s.source, std::unique_ptr<CImageARGB>(new CImageARGB(
                                                 src->GetBuffer(), src->GetWidth(), src->GetHeight(), src->GetPitch())));
                source = views.back().second.get();
            }
        }
        // A source that has no image in this format is dropped here.
        if (source) run.push_back({source, s.x, s.y, s.w, s.h, s.opacity});
    }
    target->DrawImageStamps(mode, run.data(), run.size(), runner);
}

// The checks on format, opacity, finite values and zero sizes come before the choice of route, so
// they hold for the images and the processor alike. Without a Processor both layouts reach the
// same rotated draw.
void CImageHolder::DrawImageRotated(CImageHolder& source, int mode, float cx, float cy, float w,
                                    float h, float verticalScale, float angle, u8 opacity) {
    const int format = CurrentFormat();
    if (format != source.CurrentFormat() || opacity == 0) return;
    if (!AllFinite({cx, cy, w, h, verticalScale, angle})) return;
    if (w == 0.0f || h == 0.0f || verticalScale == 0.0f) return;
    if (!Processor) {
        if (format == 0 && LoadARGB() && source.LoadARGB())
            LoadARGB()->DrawImageRotated(*source.LoadARGB(), mode, cx, cy, w, h, verticalScale,
                                         angle, opacity);
        else if (format == 1 && LoadAYUV() && source.LoadAYUV())
            LoadAYUV()->DrawImageRotated(*source.LoadAYUV(), mode, cx, cy, w, h, verticalScale,
                                         angle, opacity);
        return;
    }
    const RotatedEntry* entry = FindMode(kRotatedModes, mode);
    if (!entry) return;
    CImageBase* dst = CurrentImage();
    CImageBase* src = source.CurrentImage();
    if (!dst || !src) return;
    // Unlike in DrawImage nothing is clipped here: both surfaces span their whole images, and the
    // rectangle is passed on as given.
    ImageSurface srcSurface = MakeSurface(*src);
    ImageSurface dstSurface = MakeSurface(*dst);
    BlendParams params = MakeParams(entry->operation, opacity, entry->kind);
    // The argument order differs from its neighbours: the source surface comes first here but
    // second in Blit, and angle precedes verticalScale, the reverse of this method's own
    // parameters.
    Processor->BlitRotated(&srcSurface, &dstSurface, cx, cy, w, h, angle, verticalScale, &params,
                           entry->alphaFlag);
}
