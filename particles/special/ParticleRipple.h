// The ripple kind: circular water ripples that displace the frame around a
// centre. Each frame a ripple widens, its wavelength grows, its amplitude and
// phase fall, and it dies once the amplitude drops below zero. The particles
// of one factory sample one shared snapshot of the frame, used under the
// factory's lock; a host with an effect object may draw them instead.
#pragma once

#include <memory>

#include "CritSec.h"
#include "ImageARGB.h"
#include "KeyframeTrack.h"
#include "Particle.h"
#include "SpecialFactory.h"

class CImageHolder;

// What DrawEffect hands to the host's effect object (kind 1).
struct RippleEffectParams {
    float centerX;  // fraction of the view width
    float centerY;  // fraction of the frame height
    float radius;
    float amplitude;
    float waveLength;
    float phase;
    float aspect;   // view width / frame height
};
static_assert(sizeof(RippleEffectParams) == 28, "RippleEffectParams layout");

// The frame copy all ripples of one factory sample from, with its lock. A
// copied factory starts without a snapshot and with a lock of its own.
class RippleSnapshot {
public:
    RippleSnapshot() = default;
    RippleSnapshot(const RippleSnapshot&) {}
    RippleSnapshot& operator=(const RippleSnapshot&) = delete;

    CCritSec& Lock() { return lock_; }
    // Under Lock(): the snapshot, made anew when the size differs, refilled
    // from the frame's pixels in columns [x0, x1) of rows [y0, y1) (the rest
    // keeps whatever it held); null when no image of that size can be made.
    ZORImageUtility::CImageARGB* Refill(const u8* pixels, int width, int height, int pitch, int x0, int y0, int x1,
                                        int y1);
    ZORImageUtility::CImageARGB* Image() { return image_.get(); }

private:
    CCritSec lock_;
    std::unique_ptr<ZORImageUtility::CImageARGB> image_;
};

class CParticleRippleFactory : public CSpecialFactoryOf<CParticleRippleFactory> {
public:
    CParticleRippleFactory(const char* id, IEffectHost* host);
    CParticleRippleFactory(const CParticleRippleFactory& other) = default;

    static const char* GetClassTypeName() { return "Ripple"; }
    static const SettingsTable<CParticleRippleFactory>& Settings();
    static const TrackTable<CParticleRippleFactory>& Tracks();

    // "RippleDensity": sets the emission counters, and is not kept.
    bool SetValueBeforeTable(const char* name, const void* value);
    // The emission counters for an interval of (1 - density) x 1000 + 500 ms.
    void SetRippleDensity(float density);

    // The base emission, no track applied.
    void Update(int time) override { CParticleFactory::Update(time); }
    bool IsSizeTrackSimple() override { return false; }
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    RippleSnapshot& Snapshot() { return m_Snapshot; }

    CKeyframeTrackFloat4 m_ColorTrack;              // "LK-Color", R, G, B, A 0..255 over a life
    CKeyframeTrackFloat m_EmitIntervalTrack;        // "TK-EmitInterval"
    CKeyframeTrackFloat m_MaxCountScaleTrack;       // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;           // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;  // "TK-LifeVariationScale"
    // Fractions of the view width, radians, and their changes per ms.
    float m_WaveLength = 0, m_Amplitude = 0, m_Radius = 0, m_Phase = 0;
    float m_RadiusSpeed = 0, m_AmplitudeSpeed = 0, m_WaveLengthSpeed = 0, m_PhaseSpeed = 0;
    i32 m_AlignedCenter = 0;  // 0: the centre lies Radius right of and below the position

private:
    RippleSnapshot m_Snapshot;
};

class CParticleRipple : public CParticle {
public:
    explicit CParticleRipple(CParticleRippleFactory* factory);

    void Move(int /*elapsed*/) override {}
    void Update() override;
    void ApplyLifeTracks() override;
    void Init(int time, int index) override;
    IParticle* Clone() override;
    void FillDrawRecord(DrawRecord* /*record*/) override {}
    void GetSpriteInfo(int /*index*/, void* /*info*/) override {}
    int GetSpriteCount() override { return 0; }
    void DrawEffect(void* context) override;
    void RenderToFrame(FrameRecord* frame) override;
    int GetBlendKind() override { return 2; }
    // The operation every particle class appends to its table: the two-view
    // composition of a sprite (the ripple itself draws through DrawEffect and
    // RenderToFrame and never calls it).
    virtual void ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax,
                               int blendMode, int opacity, float angle, float verticalScale, int renderMode);

    // The centre in pixels, before truncation, for a view width w and a
    // frame height h.
    void CentrePixels(float w, float h, float* cx, float* cy) const;

    u8 m_Color[4] = {255, 255, 255, 255};  // R, G, B, A
    float m_WaveLength = 0, m_Amplitude = 0, m_Radius = 0, m_Phase = 0;
    float m_WaveLengthSpeed = 0, m_AmplitudeSpeed = 0, m_RadiusSpeed = 0, m_PhaseSpeed = 0;

private:
    CParticleRippleFactory* Factory() const { return static_cast<CParticleRippleFactory*>(m_pFactory); }
};

IParticleFactory2* MakeParticleRippleFactory(const char* id, IEffectHost* host);
