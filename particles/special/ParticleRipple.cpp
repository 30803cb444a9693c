/*
 * Draws circular waves that displace the frame, either on the CPU in RenderToFrame or by passing
 * the wave's values to the host's effect object in DrawEffect. The factory holds the starting
 * values and speeds, which its settings table describes; Init copies them into a particle and
 * Update advances them until the amplitude turns negative. Both drawing routes take the centre
 * from CentrePixels, so they agree on alignment. RenderToFrame reads from the factory's snapshot
 * while it overwrites the frame, and holds the snapshot's lock from the refill to the last sample.
 */
#include "ParticleRipple.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "DlgParticleRipple.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "SpecialDrawing.h"

namespace {

typedef CParticleRippleFactory F;

// A sample coordinate limited to [0, limit]: at or above the limit takes the
// limit, anything not above 0 (NaN included) takes 0.
float Limit(float v, float limit) {
    if (v >= limit) return limit;
    // The negated test is what catches NaN: every comparison with NaN is false, so v < 0.0f would
    // let it pass through.
    if (!(v > 0.0f)) return 0.0f;
    return v;
}

}  // namespace

ZORImageUtility::CImageARGB* RippleSnapshot::Refill(const u8* pixels, int width, int height, int pitch, int x0,
                                                    int y0, int x1, int y1) {
    // One image serves call after call while the frame size stays the same. After a failed
    // allocation image_ is null, so the next call tries again.
    if (!image_ || image_->GetWidth() != width || image_->GetHeight() != height) {
        image_.reset();
        image_.reset(new (std::nothrow) ZORImageUtility::CImageARGB(width, height));
        // The nothrow new covers the object alone; a missing pixel buffer shows up here and counts
        // as a failure too.
        if (image_ && !image_->GetBuffer()) image_.reset();
        if (!image_) return nullptr;
    }
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    // Without this return a negative column count would become a huge size_t in rowBytes. An empty
    // row range needs no test, as the loop then does not run.
    if (x0 >= x1) return image_.get();
    const size_t rowBytes = size_t(x1 - x0) * 4;
    // Rows are copied one at a time because the pitch may exceed the used width. Each pixel keeps
    // its frame coordinates in the snapshot, so samplers need no offset.
    for (int y = y0; y < y1; ++y)
        std::memcpy(image_->GetPixelPtr(x0, y), pixels + ptrdiff_t(y) * pitch + ptrdiff_t(x0) * 4, rowBytes);
    return image_.get();
}

// Lengths are fractions of the view width: the default radius of 100/720 is about 177 pixels in a
// view 1280 wide. The speeds are changes per millisecond.
const SettingsTable<F>& CParticleRippleFactory::Settings() {
    // In the order "ParticleAttribExt" is written, read and applied, and the
    // constructor's defaults are set.
    static const Setting<F> rows[] = {
        SwitchSetting<F>("AdditiveAlpha", &F::m_AdditiveAlpha, 0)
            .Effect(kSpecialEffectAdditiveAlpha)
            .Flags(kSettingNoGet),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 0),
        FloatSetting<F>("Radius", &F::m_Radius, 100.0f / 720.0f),
        FloatSetting<F>("WaveLength", &F::m_WaveLength, 16.0f / 720.0f),
        FloatSetting<F>("Amplitude", &F::m_Amplitude, 30.0f / 720.0f),
        FloatSetting<F>("Phase", &F::m_Phase, 0.0f),
        FloatSetting<F>("RadiusSpeed", &F::m_RadiusSpeed, 0.04f / 720.0f),
        FloatSetting<F>("WaveLengthSpeed", &F::m_WaveLengthSpeed, 0.004f / 720.0f),
        FloatSetting<F>("AmplitudeSpeed", &F::m_AmplitudeSpeed, 0.006f / 720.0f),
        FloatSetting<F>("PhaseSpeed", &F::m_PhaseSpeed, 0.005f),
    };
    static const SettingsTable<F> table(rows);
    return table;
}

const TrackTable<F>& CParticleRippleFactory::Tracks() {
    // Only the colour track is saved; the timeline tracks are open to the
    // key operations alone.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        FloatTrack<F>("TK-EmitInterval", &F::m_EmitIntervalTrack).Flags(kTrackNoSave),
        FloatTrack<F>("TK-MaxCountScale", &F::m_MaxCountScaleTrack).Flags(kTrackNoSave),
        FloatTrack<F>("TK-LifeScale", &F::m_LifeScaleTrack).Flags(kTrackNoSave),
        FloatTrack<F>("TK-LifeVariationScale", &F::m_LifeVariationScaleTrack).Flags(kTrackNoSave),
    };
    static const TrackTable<F> table(slots);
    return table;
}

CParticleRippleFactory::CParticleRippleFactory(const char* id, IEffectHost* host)
    : CSpecialFactoryOf<F>(id, GetClassTypeName(), host, SpecialKindOptions()), m_ColorTrack(0, this),
      m_EmitIntervalTrack(0, this), m_MaxCountScaleTrack(0, this), m_LifeScaleTrack(0, this),
      m_LifeVariationScaleTrack(0, this) {
    float unlimited = -1.0f;
    SetValue("ParticleMaxCount", &unlimited);
    PutDefaults();
}

// Handles a name that has no row in Settings. False tells the caller that the name is not handled
// here; a match changes the emission counters and must notify the host itself.
bool CParticleRippleFactory::SetValueBeforeTable(const char* name, const void* value) {
    if (std::strcmp(name, "RippleDensity") != 0) return false;
    float density = 0;
    std::memcpy(&density, value, sizeof density);
    SetRippleDensity(density);
    m_host->NotifyChanged(1);
    return true;
}

// Turns a density into whole frames per emission or whole particles per frame. With 40 ms frames,
// density 0 gives 1500 ms, so one particle every 37 frames; density 1 gives 500 ms, so one every
// 12.
void CParticleRippleFactory::SetRippleDensity(float density) {
    const int interval = FloatToInt((1.0f - density) * 1000.0f + 500.0f);
    const int frame = m_host->GetFrameDurationMs();
    // A density of 1.5 or more brings the interval to 0 or below, which stops the emission.
    if (interval < 1 || frame <= 0) {
        // Nothing to emit (a frame length of 0 would divide by zero below).
        m_FramesPerEmission = 1;
        m_ParticlesPerEmission = 0;
    } else if (interval < frame) {
        // Several particles fall due within one frame: an interval of 10 ms with 40 ms frames
        // emits four each time.
        m_FramesPerEmission = 1;
        m_ParticlesPerEmission = frame / interval;
    } else {
        m_FramesPerEmission = interval / frame;
        m_ParticlesPerEmission = 1;
    }
}

IParticle* CParticleRippleFactory::CreateParticle() { return NewGuardedParticle<CParticleRipple>(this); }

IParticleFactory2* MakeParticleRippleFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleRippleFactory>(id, host);
}

CParticleRipple::CParticleRipple(CParticleRippleFactory* factory) : CParticle(factory, 0) {}

// Takes the wave values from the factory once, so later changes to those settings affect new
// ripples and not living ones. AlignedCenter is the exception: CentrePixels reads it from the
// factory at each drawing.
void CParticleRipple::Init(int /*time*/, int index) {
    CParticleRippleFactory* f = Factory();
    if (!f) return;
    if (IEmitter2* emitter = f->GetEmitterPtr()) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        float dx = 0, dy = 0, dz = 0;
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    const float r = f->GetHost()->GetRandomFloat();
    // The variation is a percentage of the base life: life 2000, variation 20 and r = 0.5 give
    // about 2200.
    m_Life = FloatToInt((f->m_LifeVariation / 100.0f * r + 1.0f) * static_cast<float>(f->m_Life));
    m_WaveLength = f->m_WaveLength;
    m_Amplitude = f->m_Amplitude;
    m_Radius = f->m_Radius;
    m_Phase = f->m_Phase;
    m_WaveLengthSpeed = f->m_WaveLengthSpeed;
    m_AmplitudeSpeed = f->m_AmplitudeSpeed;
    m_RadiusSpeed = f->m_RadiusSpeed;
    m_PhaseSpeed = f->m_PhaseSpeed;
    m_ZOrder = f->m_ZOrder;
    std::memset(m_Color, 255, sizeof m_Color);
    // Must come last: it divides by m_Life, and the white set above would overwrite the track's
    // colour.
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

// Advances the wave by one frame's duration. With the default values and 40 ms frames, the
// amplitude loses 0.24/720 per frame from 30/720 and so reaches zero after about 125 frames, or 5
// seconds.
void CParticleRipple::Update() {
    CParticle::Update();
    IEffectHost* host = GetHost();
    if (!host) return;
    const float f = static_cast<float>(host->GetFrameDurationMs());
    // A falling phase moves the crests outward, since the same angle in RenderToFrame is then
    // found at a larger distance.
    m_Phase -= f * m_PhaseSpeed;
    m_Amplitude -= f * m_AmplitudeSpeed;
    m_Radius += f * m_RadiusSpeed;
    m_WaveLength += f * m_WaveLengthSpeed;
    // An amplitude of exactly 0 does not end the ripple. If AmplitudeSpeed is 0 or negative, an
    // amplitude that starts at 0 or above never meets this test.
    if (m_Amplitude < 0.0f) m_Dead = 1;
}

void CParticleRipple::ApplyLifeTracks() {
    CParticleRippleFactory* f = Factory();
    // The track is read at the fraction age / life, so a life of 0 has no position on it.
    if (!f || m_Life <= 0) return;
    float rgba[4];
    if (!f->m_ColorTrack.Evaluate(static_cast<float>(m_Age) / static_cast<float>(m_Life), &rgba[0], &rgba[1],
                                  &rgba[2], &rgba[3]))
        return;
    for (int k = 0; k < 4; ++k) {
        // Limited before the narrowing, because a cast alone would wrap 300 to 44.
        const int v = FloatToInt(rgba[k]);
        m_Color[k] = static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// The copy continues from the wave's present state instead of the factory's starting values. Its
// opacity is set from the factory's fade factor, or to 1 without a factory.
IParticle* CParticleRipple::Clone() {
    CParticleRipple* copy = NewGuardedParticle<CParticleRipple>(*this);
    if (copy) copy->SetOpacity(m_pFactory ? m_pFactory->GetFadeFactor() : 1.0f);
    return copy;
}

// Treats the position as the upper left corner of a box 2r wide and high, and returns the box's
// middle. With AlignedCenter the box is first moved back by r, which cancels out and leaves the
// position itself as the centre. Unaligned, r = 0.1 in a 1280 x 720 view puts the centre 128
// pixels right of and 72 below the position.
void CParticleRipple::CentrePixels(float w, float h, float* cx, float* cy) const {
    const float r = m_Radius;
    float x = m_X, y = m_Y;
    if (Factory() && Factory()->m_AlignedCenter) {
        x -= r;
        y -= r;
    }
    *cx = w * x + (r + r) * w * 0.5f;
    *cy = h * y + (r + r) * h * 0.5f;
}

void CParticleRipple::RenderToFrame(FrameRecord* frame) {
    CParticleRippleFactory* f = Factory();
    if (!f || !frame || !frame->pixels || !IsEmitterVisible()) return;
    // Both pixel formats keep alpha in byte 3, so the distortion works on
    // the bytes of a B,G,R,A and of an AYUV frame alike.
    const int width = static_cast<int>(frame->width), height = static_cast<int>(frame->height);
    const int pitch = static_cast<int>(frame->pitch);
    // Row addressing below relies on a pitch that covers a full row of 4-byte pixels; this also
    // turns away negative pitches.
    if (width <= 0 || height <= 0 || pitch < width * 4) return;
    // Mode 3 holds two views side by side, so fractions of the view width refer to half the frame.
    const int viewWidth = frame->renderMode == 3 ? width / 2 : width;
    const float w = static_cast<float>(viewWidth), h = static_cast<float>(height);

    const int rp = FloatToInt(w * m_Radius);
    float cxf = 0, cyf = 0;
    CentrePixels(w, h, &cxf, &cyf);
    const int cx = FloatToInt(cxf), cy = FloatToInt(cyf);
    const float lp = w * m_WaveLength, ap = w * m_Amplitude, phase = m_Phase;
    // Besides having nothing to draw, a radius of 0 would be a divisor in the falloff below.
    if (rp <= 0) return;

    // The square around the centre, limited to the frame: the pixels outside
    // are skipped anyway, and a huge radius costs no more than the frame.
    const int64_t x0 = std::max<int64_t>(int64_t(cx) - rp, 0), x1 = std::min<int64_t>(int64_t(cx) + rp, width);
    const int64_t y0 = std::max<int64_t>(int64_t(cy) - rp, 0), y1 = std::min<int64_t>(int64_t(cy) + rp, height);
    if (x0 >= x1 || y0 >= y1) return;

    u8* pixels = static_cast<u8*>(frame->pixels);
    const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
    const float rpf = static_cast<float>(rp);
    // Every sample lies within |offset| <= |Ap| of the square, and the
    // bilinear sample reads one pixel further: only that much is copied.
    const float reachF = std::fabs(ap) + 2.0f;
    // A huge or NaN amplitude fails the comparison and takes a reach beyond any frame, which the
    // limits below cut to the whole frame. Converting such a float directly would be undefined.
    const int64_t reach = reachF < 1e9f ? static_cast<int64_t>(reachF) : int64_t(1) << 32;
    const int sx0 = static_cast<int>(std::max<int64_t>(x0 - reach, 0));
    const int sy0 = static_cast<int>(std::max<int64_t>(y0 - reach, 0));
    const int sx1 = static_cast<int>(std::min<int64_t>(x1 + reach, width));
    const int sy1 = static_cast<int>(std::min<int64_t>(y1 + reach, height));
    // Held until the function returns: another ripple of this factory refilling the snapshot
    // during the loop would change the pixels being sampled.
    ScopedCritSec hold(f->Snapshot().Lock());
    // The loop writes to the frame it displaces, so it must read from a copy; otherwise samples
    // would pick up pixels already moved.
    ZORImageUtility::CImageARGB* snapshot = f->Snapshot().Refill(pixels, width, height, pitch, sx0, sy0, sx1, sy1);
    if (!snapshot) return;
    for (int64_t yy = y0; yy < y1; ++yy) {
        u8* row = pixels + yy * pitch;
        const int64_t dy = yy - cy;
        for (int64_t xx = x0; xx < x1; ++xx) {
            const int64_t dx = xx - cx;
            const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            // The strength falls from 1 at the centre to 0 at the rim, so the wave joins the still
            // surroundings without an edge. Corners of the square beyond the circle get 0 as well.
            const float k = (rpf - d >= 0.0f) ? (rpf - d) / rpf : 0.0f;
            // A wavelength of 0 has no wave, and a wave that is not a number
            // moves nothing: the pixel keeps its own colour.
            float offset = 0.0f;
            if (lp != 0.0f) {
                // s counts wavelengths from the centre, and one wavelength is a full turn. With lp
                // 16, d 4 and phase 0 the sine is 1; radius 100 gives k = 0.96, so an amplitude of
                // 30 shifts the sample by 28.8 pixels.
                const float s = d / lp;
                const float angle = (s + s) * 3.1415927f + phase;
                offset = std::sin(angle) * (k * ap);
                if (!std::isfinite(offset)) offset = 0.0f;
            }
            // The same offset is added to x and y, so samples shift along the diagonal, not along
            // the radius. Past the frame's border the edge pixel is repeated.
            const float sx = Limit(static_cast<float>(xx) + offset, maxX);
            const float sy = Limit(static_cast<float>(yy) + offset, maxY);
            u8* out = row + xx * 4;
            u8 sample[4] = {0, 0, 0, 0};
            // Coordinates are passed in 16.16 fixed point: 10.5 becomes 688128.
            snapshot->SampleBilinear(FloatToInt(sx * 65536.0f), FloatToInt(sy * 65536.0f), sample);
            out[0] = sample[0];
            out[1] = sample[1];
            out[2] = sample[2];
            // Alpha becomes 0 over the whole clipped square, including corners where the colour
            // stays as it was.
            out[3] = 0;
        }
    }
}

// Sends the wave to the host's effect object, with no use of the snapshot or its lock. A failed
// call is only reported to the debugger; there is no fallback to RenderToFrame from here.
void CParticleRipple::DrawEffect(void* context) {
    IEffectHost* host = GetHost();
    if (!host || !context) return;
    u32 width = 0, height = 0;
    host->GetFrameSize(&width, &height);
    IEffectHostEffect* effect = host->GetEffectObject();
    if (!effect) return;
    const u32 viewWidth = EffectContextRenderMode(context) == 3 ? width / 2 : width;
    // Without a frame size the centre and aspect would be divisions by zero.
    if (viewWidth == 0 || height == 0) return;
    const float w = static_cast<float>(viewWidth), h = static_cast<float>(height);
    RippleEffectParams params;
    float cx = 0, cy = 0;
    CentrePixels(w, h, &cx, &cy);
    // Turns the pixel centre back into fractions of the view. It is not truncated to whole pixels
    // as in RenderToFrame.
    params.centerX = cx / w;
    params.centerY = cy / h;
    params.radius = m_Radius;
    params.amplitude = m_Amplitude;
    params.waveLength = m_WaveLength;
    params.phase = m_Phase;
    // Radius, amplitude and wavelength are fractions of the width but centerY is one of the
    // height; the aspect relates the two scales.
    params.aspect = w / h;
    ApplyHostEffect(effect, 1, &params, context, "Particle draw ripple effect failed\r\n");
}

CDialog* CParticleRippleFactory::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgParticleRipple(hostWindow, this, nullptr);
}

// Passes no right-eye image, so both eyes share the sprite, and false for plainWhenStraight, so
// even an upright sprite takes the rotated drawing.
void CParticleRipple::ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax,
                                    int blendMode, int opacity, float angle, float verticalScale, int renderMode) {
    ComposeSpriteViews(frame, sprite, nullptr, cx, cy, parallax, blendMode, opacity, angle, verticalScale, renderMode,
                       false);
}
