/*
 * Draws one sprite particle and describes it to a host that draws by itself. RenderToFrame lets
 * BeginSpriteDraw choose and prepare the source image, then DrawSource turns size and position
 * into pixels, makes a sized and tinted sprite, and blends it into the frame or its stereo views.
 * FillDrawRecord takes the other path and writes size, colour, opacity and image handle into a
 * record. Both use the same geometry and fade steps, whose plain forms are the functions ending in
 * Default, and both may report the placement to the factory. ApplyLifeTracks sets the colour and
 * size they read.
 */
#include "SpriteParticle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "HostFactors.h"
#include "ImageARGB.h"
#include "ImageAYUV.h"
#include "ImageHolder.h"
#include "Numbers.h"
#include "PixelOps.h"
#include "SpriteTint.h"
#include "SpriteFactory.h"
#include "WideString.h"

namespace {

// The reference points into the factory, so it is good only while the factory lives. Its type must
// match the track object, as it tells how many floats an evaluation writes: four here, one for the
// size scale.
TrackRef ColorTrack(CSpriteFactory* f) {
    TrackRef r;
    r.type = TrackType::Float4;
    r.track = &f->m_ColorTrack;
    return r;
}

TrackRef SizeScaleTrack(CSpriteFactory* f) {
    TrackRef r;
    r.type = TrackType::Float;
    r.track = &f->m_SizeScaleTrack;
    return r;
}

u8 ColorByte(float v) { return static_cast<u8>(FloatToInt(v)); }

// Asks the processor to fetch the cache lines of a rectangle of the image.
void PrefetchRect(CImageHolder& image, float x, float y, int width, int height) {
    ZORImageUtility::CImageBase* current = image.GetCurrentImage();
    // The position is tested before it is converted, since a NaN or infinite float has no integer
    // value.
    if (!current || !current->GetBuffer() || !std::isfinite(x) || !std::isfinite(y)) return;
    // The sums are made in 64 bits so that a position near the int limit plus the width cannot
    // overflow. The rectangle is then cut to the image: x -3 with width 10 covers columns 0 to 6.
    const int64_t x0 = FloatToInt(x), y0 = FloatToInt(y);
    const int left = int(std::max<int64_t>(0, x0)), top = int(std::max<int64_t>(0, y0));
    const int right = int(std::min<int64_t>(current->GetWidth(), x0 + width));
    const int bottom = int(std::min<int64_t>(current->GetHeight(), y0 + height));
    if (left >= right || top >= bottom) return;
    for (int row = top; row < bottom; ++row) {
        const u8* first = current->GetPixelPtr(left, row);
        const u8* last = current->GetPixelPtr(right - 1, row);
        for (const u8* p = first; p <= last; p += 64) __builtin_prefetch(p, 1);
        // The 64-byte steps start at the first pixel, which need not begin a cache line, so they
        // can stop short of the line holding the last pixel; it is fetched separately.
        __builtin_prefetch(last, 1);
    }
}

bool DepthEnabled(CParticleFactory* factory) {
    IEmitter2* emitter = factory ? factory->GetEmitterPtr() : nullptr;
    return emitter && emitter->IsDepthEnabled();
}

}  // namespace

CSpriteParticle::CSpriteParticle(CSpriteFactory* factory) : CParticle(factory, 0) {}

CSpriteParticle::CSpriteParticle(const CSpriteParticle& other) : CParticle(other) {
    std::memcpy(m_Color, other.m_Color, sizeof m_Color);
    m_Size = other.m_Size;
    m_BaseSize = other.m_BaseSize;
    m_Angle = other.m_Angle;
    m_ImagePick = other.m_ImagePick;
    m_ImageHandle = other.m_ImageHandle;
    // Both particles release the handle when destroyed, so the copy needs a reference of its own.
    if (m_ImageHandle >= 0 && GetHost()) GetHost()->AddImageHandleRef(m_ImageHandle);
}

CSpriteParticle::~CSpriteParticle() {
    if (m_ImageHandle != -1 && GetHost()) GetHost()->ReleaseImageHandle(m_ImageHandle);
    m_ImageHandle = -1;
}

CSpriteFactory* CSpriteParticle::SpriteFactory() const { return static_cast<CSpriteFactory*>(m_pFactory); }

// The variation is a percentage of the base life, scaled by the random number: life 2000,
// variation 50 and a draw of 0.5 give 2000 x 1.25 = 2500.
int CSpriteParticle::DrawLife() {
    CParticleFactory* f = m_pFactory;
    float r = GetHost()->GetRandomFloat();
    return FloatToInt((f->m_LifeVariation / 100.0f * r + 1.0f) * static_cast<float>(f->m_Life));
}

// The pick is drawn without regard to the number of images and reduced to an index only when used,
// so it stays usable when the list grows or shrinks.
int CSpriteParticle::DrawImagePick() {
    float r = GetHost()->GetRandomFloat();
    return FloatToInt(r * 32767.0f);
}

int CSpriteParticle::PickedEntry(int count) const {
    // The remainder takes the sign of the pick, so a negative one is moved up by the count: with 3
    // images, 7 gives 1 and -7 gives -1, then 2. The count must not be 0; callers test for an
    // empty list first.
    int k = m_ImagePick % count;
    return k < 0 ? k + count : k;
}

void CSpriteParticle::AcquireImageHandle() { AcquireImageHandle(SpriteFactory()->Images()); }

void CSpriteParticle::AcquireImageHandle(const CSpriteImageList& list) {
    int count = list.Count();
    // A handle already held is kept, so repeated calls do not take further references that the
    // destructor, which releases once, would leave behind.
    if (m_ImageHandle != -1 || count <= 0) return;
    ImageHandleRequest request;
    std::memset(&request, 0, sizeof request);
    list.GetImageFilePath(request.path, PickedEntry(count));
    request.kind = 0;
    request.one = 1;
    request.frameIndex = 0;
    m_ImageHandle = GetHost()->AcquireImageHandle(request.path, &request);
}

void CSpriteParticle::TakeFactoryFade() {
    SetOpacity(m_pFactory ? m_pFactory->GetFadeFactor() : 1.0f);
}

void CSpriteParticle::ApplyLifeTracks() {
    CSpriteFactory* f = SpriteFactory();
    if (!f || m_Life <= 0) return;
    // Tracks run over the particle's own life: age 500 of 2000 evaluates them at 0.25. A track
    // that yields no value leaves the colour or size as it was.
    float u = static_cast<float>(m_Age) / static_cast<float>(m_Life);
    float color[4];
    if (Tracks::Evaluate(ColorTrack(f), u, color))
        for (int k = 0; k < 4; ++k) m_Color[k] = ColorByte(color[k]);
    float scale = 0;
    // The scale is applied to the base size, not to the current one, so calling this on every step
    // does not compound it.
    if (Tracks::Evaluate(SizeScaleTrack(f), u, &scale)) m_Size = m_BaseSize * scale;
    ApplyOwnLifeTracks(u);
}

float CSpriteParticle::FadeFractionDefault() {
    CSpriteFactory* f = SpriteFactory();
    if (m_Life <= 0) return 1.0f;
    float life = static_cast<float>(m_Life);
    float age = static_cast<float>(m_Age);
    // Each fade is a share of the life but at most 1000: with life 5000 and a fade-in end of 0.1
    // the span is 500, so age 125 gives 0.25. A fade-out start of 0.5 would span 2500 and is cut
    // to 1000, so age 4600 gives 0.4. Where the spans overlap, the fade-in is tested first and
    // wins.
    float fadeIn = std::min(1000.0f, life * f->m_FadeInEnd);
    float fadeOut = std::min(1000.0f, life * (1.0f - f->m_FadeOutStart));
    // A span of 0 (or less) never ramps: the comparisons below stay false.
    // Past its life the ramp would run below 0: it stops at 0.
    if (age < fadeIn) return Clamp01(age / fadeIn);
    if (life - age < fadeOut) return Clamp01((life - age) / fadeOut);
    return 1.0f;
}

int CSpriteParticle::FadeAlphaDefault() { return FloatToInt(FadeFraction() * 255.0f); }

// Sizes and centre are fractions of the frame, and the longer image side gets the particle's size,
// capped at 2. With size 0.5 and an aspect factor of 1.5, a 200 x 100 image gives sx 0.5 and sy
// 0.375. In both branches sy equals aspect x ih x sx / iw, which callers use to rebuild sy after
// changing sx. Both image sides must be nonzero.
void CSpriteParticle::SpriteGeometryDefault(float iw, float ih, float W, float H, float* sx, float* sy,
                                            float* cx, float* cy) {
    CSpriteFactory* f = SpriteFactory();
    IEffectHost* host = GetHost();
    float s = std::min(m_Size, 2.0f);
    float aspect = FrameAspectFactor(host, FloatToInt(W), FloatToInt(H), 1);
    if (iw > ih) {
        *sx = s;
        *sy = aspect * ih * s / iw;
    } else {
        *sx = iw * s / ih;
        *sy = aspect * s;
    }
    // With AlignedCenter 0 the position is the sprite's top left corner, so half the size is
    // added: x 0.1 with sx 0.5 puts the centre at 0.35.
    if (f->m_AlignedCenter == 0) {
        *cx = m_X + *sx / 2.0f;
        *cy = m_Y + *sy / 2.0f;
    } else {
        *cx = m_X;
        *cy = m_Y;
    }
}

// Brings source and frame to the format of the host's pixels, attaches frame to the record's
// buffer, and returns the image to draw or null. The result may be freshDynamic, so the caller
// must keep that holder alive while drawing.
CImageHolder* CSpriteParticle::PrepareFrame(FrameRecord* record, CSpriteImageList& images, int index, int pixelFormat,
                                            CImageHolder& frame, CImageHolder& freshDynamic) {
    IEffectHost* host = GetHost();
    ParticleImageEntry& entry = images.Entry(index);
    bool ayuv = pixelFormat == 2 || pixelFormat == 3;

    // A dynamic image is the host's live buffer: in the AYUV formats it is
    // converted anew at every draw, so what the host writes there later shows.
    CImageHolder* source = entry.rgbImage;
    const DynamicImageData* dynamic = images.EntrySlot(index) > 0 ? images.DynamicData(images.EntrySlot(index)) : nullptr;
    if (images.EntrySlot(index) > 0 && ayuv) {
        source = nullptr;
        if (dynamic && dynamic->pixels) {
            freshDynamic.Attach(dynamic->pixels, dynamic->width, dynamic->height, dynamic->pitch, host->GetSimdLevel());
            freshDynamic.SetFormat(1);
            source = &freshDynamic;
        }
    }

    bool alpha = UsesAlphaImage();
    // A particle that uses the alpha image goes on without a source: formats are still set and the
    // frame attached, although the return is then null.
    if (!alpha && !source) return nullptr;
    if (ayuv) {
        // freshDynamic got its format above; only the entry's own image still needs it here.
        if (source && source == entry.rgbImage) source->SetFormat(1);
        if (alpha && entry.alphaImage) entry.alphaImage->SetFormat(1);
        frame.SetFormat(1);
    } else if (pixelFormat == 0 || pixelFormat == 1) {
        if (source) source->SetFormat(0);
        if (alpha && entry.alphaImage) entry.alphaImage->SetFormat(0);
        frame.SetFormat(0);
    }
    frame.Attach(record->pixels, static_cast<int>(record->width), static_cast<int>(record->height),
                 static_cast<int>(record->pitch), host->GetSimdLevel());
    if (!source || !source->GetBuffer()) return nullptr;
    return source;
}

float CSpriteParticle::StereoParallax(int renderMode) {
    if (renderMode < 1 || renderMode > 3 || !DepthEnabled(m_pFactory)) return 0;
    float nearDepth = 0, farDepth = 0;
    IEffectHost* host = GetHost();
    host->GetDepthRange(&nearDepth, &farDepth);
    // A positive z runs towards the far depth and a negative one towards the near depth, neither
    // going past it. With far 10, z 0.4 gives 4 and z 2 gives 10; with near -5, z -0.4 gives -2.
    // The host then turns the depth into a parallax in place.
    float v = m_Z > 0 ? std::min(farDepth, m_Z * farDepth) : std::max(nearDepth, -m_Z * nearDepth);
    host->DepthToParallax(v, &v);
    return v;
}

bool CSpriteParticle::EmitterDepthEnabled() const { return DepthEnabled(m_pFactory); }

CImageHolder* CSpriteParticle::BeginSpriteDraw(FrameRecord* record, CImageHolder& frame, CImageHolder& freshDynamic,
                                               int* index, int* pixelFormat) {
    CSpriteFactory* f = SpriteFactory();
    if (!f || !record || !record->pixels || record->width == 0 || record->height == 0) return nullptr;
    if (!IsEmitterVisible()) return nullptr;
    // This tests the factory's own list, and an empty one hands the draw to the base particle.
    // DrawnImages may name another list, where emptiness draws nothing; that test must come before
    // PickedEntry, which divides by the count.
    if (f->Images().Count() == 0) {
        CParticle::RenderToFrame(record);
        return nullptr;
    }
    CSpriteImageList& images = DrawnImages();
    if (images.Count() == 0) return nullptr;
    *pixelFormat = GetHost()->GetPixelFormat();
    *index = PickedEntry(images.Count());
    return PrepareFrame(record, images, *index, *pixelFormat, frame, freshDynamic);
}

void CSpriteParticle::RenderToFrame(FrameRecord* record) {
    CImageHolder frame, freshDynamic;
    int index = 0, pixelFormat = 0;
    CImageHolder* source = BeginSpriteDraw(record, frame, freshDynamic, &index, &pixelFormat);
    if (!source) return;
    // A dynamic image is the host's live buffer: it is resized at every draw.
    CSpriteImageList& images = DrawnImages();
    const bool stable = source != &freshDynamic && images.EntrySlot(index) == 0;
    // A generation of 0 stands for pixels that may change without the list noticing, so a sized
    // copy of them must not be reused.
    DrawSource(record, frame, *source, pixelFormat, stable ? images.Generation() : 0);
}

void CSpriteParticle::DrawSource(FrameRecord* record, CImageHolder& frame, CImageHolder& sourceImage, int pixelFormat,
                                 u64 sourceGeneration) {
    CImageHolder* source = &sourceImage;
    CSpriteFactory* f = SpriteFactory();
    IEffectHost* host = GetHost();

    float iw = static_cast<float>(source->GetWidth());
    float ih = static_cast<float>(source->GetHeight());
    if (iw <= 0 || ih <= 0) return;
    float W = static_cast<float>(record->width);
    float H = static_cast<float>(record->height);
    float sx, sy, cx, cy;
    SpriteGeometry(iw, ih, W, H, &sx, &sy, &cx, &cy);
    if (m_Z != 0 && DepthEnabled(f)) {
        // The shrink changes only the width, so the height is derived again from it to keep the
        // picture's proportions.
        if (!ShrinkForDepth(&sx)) return;
        sy = FrameAspectFactor(host, static_cast<int>(record->width), static_cast<int>(record->height), 1) * ih *
             sx / iw;
    }
    int renderMode = static_cast<int>(record->renderMode);
    // In render mode 3 the frame holds two views side by side, so positions and widths refer to
    // half of it: with a 720 wide frame, sx 0.25 gives 90 pixels rather than 180.
    float Wv = renderMode == 3 ? W / 2.0f : W;
    float px = Wv * cx, py = H * cy;
    float pw = Wv * sx, ph = H * sy;
    int width = FloatToInt(pw), height = FloatToInt(ph);
    // This also catches a width that the depth shrink took to 0 or below. It comes before the
    // placement is recorded, so a sprite that is not drawn reports none.
    if (width <= 0 || height <= 0) return;
    if (RecordsStaticInfo()) f->RecordStaticInfo(px, py, pw, ph);

    // Filter 2 is used only at quality level 3 and when a side shrinks to less than half: an image
    // 400 wide drawn at 180 gets it, at exactly 200 it does not on that side's account.
    int filter = (host->GetQualityLevel() == 3 && (2.0f * pw < iw || 2.0f * ph < ih)) ? 2 : 0;
    // The frame's pixels under the sprite are fetched while the sprite is made.
    if (renderMode == 0) PrefetchRect(frame, px - float(width) / 2.0f, py - float(height) / 2.0f, width, height);
    // The sprite may live in this lease or in fresh below, so both must stay in scope until the
    // last compose call.
    CSpriteDrawCache::Lease scratch(f->DrawCache());
    CImageHolder fresh(SpriteProcessor());
    CImageHolder* tinted = MakeTintedSprite(*source, sourceGeneration, width, height, filter, frame.GetSimdLevel(),
                                            scratch, fresh);
    if (!tinted) return;
    CImageHolder& sprite = *tinted;

    CImageHolder second(SpriteProcessor());
    bool hasSecond = MakeSecondSprite(*source, width, height, filter, second);

    int blendMode = BlendMode(pixelFormat);
    // Fade and particle opacity multiply: a fade of 0.4 is 102, and with opacity 0.5 the blend
    // gets 51.
    int opacity = OpacityValue(FadeAlpha());
    float verticalScale = VerticalScale(static_cast<int>(record->width), static_cast<int>(record->height));

    float parallax = StereoParallax(renderMode);
    ColorSprite(sprite, record);
    // ComposeUnscaled is offered the unsized source first. Only when it declines is the sized
    // sprite composed, so the picture is not blended twice; a second sprite goes on top either
    // way.
    if (!ComposeUnscaled(frame, *source, sprite, filter, px, py, parallax, blendMode, opacity, verticalScale,
                         renderMode))
        ComposeSprite(frame, sprite, px, py, parallax, blendMode, opacity, m_Angle, verticalScale, renderMode);
    if (hasSecond)
        ComposeSprite(frame, second, px, py, parallax, blendMode, opacity, m_Angle, verticalScale, renderMode);
}

// Returns a sprite that has been sized and tinted once, or null when there are no pixels. The
// cache may do both steps, only the sizing, or neither, and what it left undone is done here.
CImageHolder* CSpriteParticle::MakeTintedSprite(CImageHolder& source, u64 generation, int width, int height,
                                               int filter, int level, CSpriteDrawCache::Lease& scratch,
                                               CImageHolder& fresh) {
    CSpriteDrawCache::Result kept = CSpriteDrawCache::kNotKept;
    // Sprites made through a kind's processor are that processor's to make.
    if (scratch.Get() && !fresh.Processor)
        kept = SpriteFactory()->DrawCache().SizedSprite(source, generation, width, height, filter,
                                                        TintsByColor() ? m_Color : nullptr, level, *scratch.Get());
    CImageHolder* sprite = &fresh;
    if (kept != CSpriteDrawCache::kNotKept) {
        sprite = &scratch.Get()->holder;
    } else {
        source.StretchTo(fresh, width, height, filter);
        // Every level gives the same bytes: the sprite follows the frame's.
        fresh.SetSimdLevel(level);
    }
    if (!sprite->GetBuffer()) return nullptr;
    // Skipping the tint here matters: a second pass over a sprite the cache tinted would apply the
    // colour twice.
    if (kept != CSpriteDrawCache::kTinted) TintSprite(*sprite);
    return sprite;
}

bool CSpriteParticle::ShrinkForDepthDefault(float* sx) {
    *sx = *sx - m_Z / 50.0f;
    // A negative z enlarges the sprite: width 1.95 at z -5 becomes 2.05, and the false answer
    // tells callers to give the sprite up. One width unit is 50 units of z.
    return !(*sx > 2.0f);
}

CSpriteImageList& CSpriteParticle::DrawnImagesDefault() { return SpriteFactory()->Images(); }

int CSpriteParticle::OpacityValueDefault(int alpha) { return FloatToInt(static_cast<float>(alpha) * m_Opacity); }

void TintSpriteByColor(CImageHolder& sprite, const u8 color[4]) {
    const u8 r = color[0], g = color[1], b = color[2], a = color[3];
    // Full white at full alpha changes nothing, so the pixels are left untouched.
    if (r == 255 && g == 255 && b == 255 && a == 255) return;
    ZORImageUtility::CImageBase* image = sprite.GetCurrentImage();
    if (!image || !image->GetBuffer()) return;
    const u32 dark = ZORImageUtility::DarkColour(r, g, b);
    const ZORImageUtility::SpriteTintKernels& k = ZORImageUtility::SpriteTintKernelsForLevel(image->GetSimdLevel());
    const int width = image->GetWidth(), height = image->GetHeight();
    if (sprite.Processor) {
        // The host's processor modulates; the dark pass follows.
        sprite.ModulateColor(r, g, b, a);
        // The processor's modulation does not include the dark step, so it is added row by row
        // here; the kernels used further down do both in one pass.
        for (int y = 0; y < height; ++y) k.darkPass(image->GetRow(y), width, dark);
        return;
    }
    // The four bytes of a pixel mean different things in the two formats, so the kernel must
    // follow the format PrepareFrame gave the source.
    auto tint = sprite.GetFormat() == 1 ? k.tintAyuv : k.tint;
    const u32 factors = ZORImageUtility::PackFactors(r, g, b, a);
    for (int y = 0; y < height; ++y) tint(image->GetRow(y), width, factors, dark);
}

void CSpriteParticle::TintSpriteDefault(CImageHolder& sprite) { TintSpriteByColor(sprite, m_Color); }

// Formats 1 and 3 need a mode that also writes the frame's alpha: 7 instead of 0 for normal
// blending, 8 instead of 1 for additive.
int CSpriteParticle::BlendModeDefault(int pixelFormat) {
    bool writesAlpha = pixelFormat == 1 || pixelFormat == 3;
    return SpriteFactory()->m_AdditiveAlpha == 0 ? (writesAlpha ? 7 : 0) : (writesAlpha ? 8 : 1);
}

float CSpriteParticle::VerticalScaleDefault(int /*width*/, int /*height*/) { return AspectFactor(GetHost(), 0); }

// Makes a borrowed view of the holder's pixels, so the holder must outlive it and drawing into the
// view changes the holder. AYUV pixels pass through the same type, as they also take 4 bytes each.
bool CSpriteParticle::CurrentAsARGB(CImageHolder& holder, ZORImageUtility::CImageARGB& out) {
    u8* bits = holder.GetBuffer();
    if (!bits) return false;
    // Without an image object the rows are taken as tightly packed, 400 bytes for a width of 100.
    // Otherwise the image's own pitch is used, since its rows may be longer.
    int pitch = holder.GetWidth() * 4;
    if (holder.Format == 0 && holder.ImageARGB) pitch = holder.ImageARGB->GetPitch();
    if (holder.Format == 1 && holder.ImageAYUV) pitch = holder.ImageAYUV->GetPitch();
    out.Attach(bits, holder.GetWidth(), holder.GetHeight(), pitch);
    return true;
}

void CSpriteParticle::StereoViews(ZORImageUtility::CImageARGB& whole, int renderMode, ZORImageUtility::CImageARGB& left,
                                  ZORImageUtility::CImageARGB& right) {
    int W = whole.GetWidth(), H = whole.GetHeight();
    // Each eye gets half the width, rounded down: a frame 721 wide gives two views of 360 and
    // leaves the last column alone. In the other modes both views cover the whole frame and the
    // caller draws into one.
    if (renderMode == 3) {
        whole.GetSubImage(left, 0, 0, W / 2, H);
        whole.GetSubImage(right, W / 2, 0, W / 2, H);
    } else {
        whole.GetSubImage(left, 0, 0, W, H);
        whole.GetSubImage(right, 0, 0, W, H);
    }
}

void CSpriteParticle::ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax,
                                    int blendMode, int opacity, float angle, float verticalScale, int renderMode) {
    ComposeImage(frame, sprite, static_cast<float>(sprite.GetWidth()), static_cast<float>(sprite.GetHeight()), cx, cy,
                 parallax, blendMode, opacity, angle, verticalScale, renderMode);
}

void CSpriteParticle::ComposeImage(CImageHolder& frame, CImageHolder& sprite, float sw, float sh, float cx, float cy,
                                   float parallax, int blendMode, int opacity, float angle, float verticalScale,
                                   int renderMode) {
    // The opacity is clamped before the cast, which would otherwise wrap: 256 would become 0.
    u8 alpha = static_cast<u8>(std::clamp(opacity, 0, 255));
    // An upright, unscaled sprite can take the plain draw, which wants the top left corner; the
    // rotated draw wants the centre. That is why only the first form subtracts half the size.
    bool straight = angle == 0.0f && verticalScale == 1.0f;
    if (renderMode == 0) {
        if (straight)
            frame.DrawImage(sprite, blendMode, cx - sw / 2.0f, cy - sh / 2.0f, sw, sh, alpha);
        else
            frame.DrawImageRotated(sprite, blendMode, cx, cy, sw, sh, verticalScale, angle, alpha);
        return;
    }
    if (renderMode < 1 || renderMode > 3) return;
    ZORImageUtility::CImageARGB whole, image;
    if (!CurrentAsARGB(frame, whole) || !CurrentAsARGB(sprite, image)) return;
    ZORImageUtility::CImageARGB left, right;
    StereoViews(whole, renderMode, left, right);
    auto draw = [&](ZORImageUtility::CImageARGB& view, float x) {
        if (straight)
            view.DrawImage(image, blendMode, x - sw / 2.0f, cy - sh / 2.0f, sw, sh, alpha);
        else
            view.DrawImageRotated(image, blendMode, x, cy, sw, sh, verticalScale, angle, alpha);
    };
    // The views are shifted in opposite directions: centre 90 with parallax 4 draws at 86 on the
    // left and 94 on the right. Mode 3 draws both, modes 1 and 2 one each.
    if (renderMode == 1 || renderMode == 3) draw(left, cx - parallax);
    if (renderMode == 2 || renderMode == 3) draw(right, cx + parallax);
}

bool CSpriteParticle::FillSpriteFields(DrawRecord* record) {
    if (!record) return false;
    // The base fills the record first; the sprite's values then overwrite its fields, so the order
    // cannot be swapped.
    CParticle::FillDrawRecord(record);
    CSpriteFactory* f = SpriteFactory();
    if (!f) return false;
    float size = m_Size;
    // The size is reduced by the same z / 50 as the plain depth shrink, so that a host drawing
    // from the record matches the sprite drawn here.
    if (m_Z != 0 && DepthEnabled(f)) size -= m_Z / 50.0f;
    record->size = size;
    // The float's bits are copied unchanged, with no numeric conversion to the field's type.
    std::memcpy(&record->rotation, &m_Angle, sizeof m_Angle);
    record->imageHandle = m_ImageHandle;
    record->alignedCenter = static_cast<u32>(f->m_AlignedCenter);
    FillDrawColor(record);
    FillDrawOpacity(record);
    // A dead particle's fade runs below 0 (to -infinity for a fade-out span
    // of 0): what the host reads is kept to 0..1.
    record->opacity = Clamp01(record->opacity);
    for (float& c : record->color) c = Clamp01(c);
    return true;
}

// After the fields are filled, this works out the placement as DrawSource does, but from the
// host's frame size and the size of the image behind the handle, as no frame is being drawn.
void CSpriteParticle::FillDrawRecord(DrawRecord* record) {
    if (!FillSpriteFields(record)) return;
    if (!RecordsStaticInfo()) return;
    CSpriteFactory* f = SpriteFactory();
    IEffectHost* host = GetHost();

    u32 W = 0, H = 0;
    host->GetFrameSize(&W, &H);
    u32 iw = 0, ih = 0;
    // A zero side is refused because the geometry divides by it. The record stays filled in that
    // case; only the placement is not reported.
    if (host->GetHandleImage(m_ImageHandle, &iw, &ih) >= 0 && iw != 0 && ih != 0) {
        float sx, sy, cx, cy;
        SpriteGeometry(static_cast<float>(iw), static_cast<float>(ih), static_cast<float>(W), static_cast<float>(H),
                       &sx, &sy, &cx, &cy);
        if (DescribesDepthShrink() && m_Z != 0 && DepthEnabled(f)) {
            if (!ShrinkForDepth(&sx)) return;
            sy = FrameAspectFactor(host, static_cast<int>(W), static_cast<int>(H), 1) * static_cast<float>(ih) *
                 sx / static_cast<float>(iw);
        }
        float pw = static_cast<float>(W) * sx, ph = static_cast<float>(H) * sy;
        // Sprites under one pixel are left out, as in DrawSource, unless the kind asks for them.
        if (RecordsSubPixelSprites() || (FloatToInt(pw) >= 1 && FloatToInt(ph) >= 1))
            f->RecordStaticInfo(static_cast<float>(W) * cx, static_cast<float>(H) * cy, pw, ph);
    }
}

void CSpriteParticle::FillPictureRect(DrawRecord* record, float x, float y) {
    int ax = 1, ay = 1;
    GetHost()->GetAspectRatio(&ax, &ay);
    // The height follows the host's aspect ratio: size 0.32 at 16 to 9 gives 0.18. A ratio with 0
    // first would divide by zero, so the height then equals the size.
    float height = ax != 0 ? m_Size * static_cast<float>(ay) / static_cast<float>(ax) : m_Size;
    record->fullFrame = 0;
    record->rect[0] = x;
    record->rect[1] = y;
    record->rect[2] = x + m_Size;
    record->rect[3] = y + height;
}

void CSpriteParticle::FillDrawColorDefault(DrawRecord* record) {
    // Without colour keys the record keeps the colour the base particle wrote. With them, bytes
    // become fractions, 51 giving 0.2.
    if (Tracks::Count(ColorTrack(SpriteFactory())) > 0)
        for (int k = 0; k < 4; ++k) record->color[k] = static_cast<float>(m_Color[k]) / 255.0f;
}

void CSpriteParticle::FillDrawOpacityDefault(DrawRecord* record) {
    record->opacity = FadeFraction() * m_Opacity;
}

namespace {

ZORImageUtility::CImageBase* CurrentImage(CImageHolder& holder) {
    if (holder.Format == 1) return holder.ImageAYUV;
    return holder.ImageARGB;
}

}  // namespace

// Replaces the sprite's colours with the part of the background picture at x, y, given as
// fractions of that picture, and adds adjust to them. The sprite's own alpha is kept as its shape,
// and any early return leaves the sprite as it was.
void CSpriteParticle::TakeSourcePicture(const FrameRecord& record, CImageHolder& sprite, float x, float y,
                                        int adjust) {
    void* bits = record.backPixels;
    u32 width = record.backWidth, height = record.backHeight, pitch = record.backPitch, alpha = record.backHasAlpha;
    if (!bits) {
        IEmitter2* emitter = m_pFactory ? m_pFactory->GetEmitterPtr() : nullptr;
        // The record's size fields belong to a picture it does not have, so they are cleared; with
        // no emitter to fill them, the test below then stops the work.
        width = height = pitch = alpha = 0;
        if (emitter) emitter->GetBackImage(&bits, &width, &height, &pitch, &alpha);
    }
    ZORImageUtility::CImageBase* image = CurrentImage(sprite);
    // A picture whose rows do not hold its pixels is not read.
    if (!bits || width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX || pitch > INT32_MAX ||
        pitch < width * 4 || !image || !image->GetBuffer() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    ZORImageUtility::CImageARGB source, view;
    source.Attach(bits, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch));
    const int sw = image->GetWidth(), sh = image->GetHeight();
    // The offset is in pixels of the background picture, not of the frame: x 0.25 of a width of
    // 720 starts at column 180.
    const int left = FloatToInt(x * static_cast<float>(width));
    const int top = FloatToInt(y * static_cast<float>(height));
    if (!source.GetSubImage(view, left, top, sw, sh)) return;
    // An AYUV sprite takes the B,G,R,A picture converted to its own bytes.
    const bool ayuv = sprite.Format == 1;
    const ZORImageUtility::PixelKernels& kernels = ZORImageUtility::PlainKernels();
    for (int i = 0; i < sh; ++i) {
        u8* row = image->GetRow(i);
        for (int j = 0; j < sw; ++j) {
            u8* p = row + 4 * j;
            // The view can be smaller than the sprite where the picture ends. Pixels beyond it
            // have no colour to take and are made transparent.
            if (i >= view.GetHeight() || j >= view.GetWidth()) {
                p[3] = 0;
                continue;
            }
            const u8* s = view.GetPixelPtr(j, i);
            // The pixel is copied first, so the conversion writes into the copy and the background
            // picture is only read.
            u8 taken[4] = {s[0], s[1], s[2], s[3]};
            if (ayuv) kernels.toAYUV(taken, s, 1);
            // Only the three bytes before alpha change. In AYUV the adjustment is added after
            // conversion, and the sum is clamped, so 250 + 20 gives 255 instead of wrapping.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<u8>(std::clamp(static_cast<int64_t>(taken[k]) + adjust, int64_t(0), int64_t(255)));
            // When the picture has its own alpha, the two are multiplied: 128 and 200 give 25600 /
            // 255, cut to 100.
            if (alpha != 0) p[3] = static_cast<u8>(s[3] * p[3] / 255);
        }
    }
}
