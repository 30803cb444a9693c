// What every sprite particle shares: its colour, size, angle, image pick and
// host image handle; the life tracks "LK-Color" and "LK-SizeScale"; the
// module's drawing route (RenderToFrame sizes, tints and fades the entry's
// image, ComposeSprite puts it into one or two views) and the host's route
// (FillDrawRecord). Kinds add their motion and override the hooks where
// they depart.
#pragma once

#include "Particle.h"
#include "SpriteDrawCache.h"

class CImageHolder;
class IImageProcessor;
class CSpriteFactory;
class CSpriteImageList;
namespace ZORImageUtility {
class CImageARGB;
}

// A colour (R, G, B, A) other than opaque white is modulated into the sprite,
// and every pixel whose first three bytes are all 100 or less and whose alpha
// is not 0 takes colour x 100 >> 8 in B, G, R byte order.
void TintSpriteByColor(CImageHolder& sprite, const u8 color[4]);

class CSpriteParticle;

// The drawing steps that a sprite kind may replace. They form an internal
// table of their own: declared in CSpriteParticle they would sit in the
// host's IParticle table ahead of the operations each particle class appends
// to it (ComposeSprite first). The defaults are CSpriteParticle's.
class CSpriteHooks {
protected:
    // The list whose entry (pick modulo its count) is drawn; the factory's
    // image list. The marker block is drawn whenever that list is empty.
    virtual CSpriteImageList& DrawnImages();
    // The fade ramp over FadeInEnd / FadeOutStart as a fraction, 1 outside
    // the spans and for a life of 0; the drawn alpha is its integer part of x 255.
    virtual float FadeFraction();
    // The fade's alpha (0..255) that drawing composes with: the integer part
    // of FadeFraction x 255.
    virtual int FadeAlpha();
    // The drawn opacity (0..255) for the fade's alpha (0..255): alpha x the
    // particle's opacity.
    virtual int OpacityValue(int alpha);
    // The record's opacity: the fade times the particle's opacity.
    virtual void FillDrawOpacity(DrawRecord* record);
    // The record's colour: the colour bytes while "LK-Color" has keys.
    virtual void FillDrawColor(DrawRecord* record);
    // A second sprite composed over the first with the same placement, made
    // from the entry's image once the first is scaled to width x height with
    // filter; answers whether there is one. None by default.
    virtual bool MakeSecondSprite(CImageHolder& /*source*/, int /*width*/, int /*height*/, int /*filter*/,
                                  CImageHolder& /*second*/) {
        return false;
    }
    // Sprite size in frame fractions (sx, sy) and centre (cx, cy) for an
    // image of iw x ih on a W x H frame (size capped at 2.0; AlignedCenter).
    virtual void SpriteGeometry(float iw, float ih, float W, float H, float* sx, float* sy, float* cx, float* cy);
    // Whether drawing records the factory's static-particle placement (without
    // it, FillDrawRecord does not ask the host for the image's size either).
    virtual bool RecordsStaticInfo() { return true; }
    // Whether FillDrawRecord shrinks the described sprite for depth as
    // RenderToFrame does (a shrink that ShrinkForDepth refuses then records
    // nothing).
    virtual bool DescribesDepthShrink() { return false; }
    // Whether FillDrawRecord records a described sprite under one pixel
    // too; by default only one of at least a pixel each way is recorded.
    virtual bool RecordsSubPixelSprites() { return false; }
    // Modulates a colour other than opaque white into the sprite, and gives
    // its dark pixels a dimmed copy of the colour.
    virtual void TintSprite(CImageHolder& sprite);
    // Whether TintSprite is TintSpriteByColor with m_Color, so that drawing
    // may take the tinted sprite from the factory's draw cache.
    virtual bool TintsByColor() { return true; }
    // 0 / 1 (normal / additive) in the formats that keep the frame's alpha,
    // 7 / 8 in those that write it.
    virtual int BlendMode(int pixelFormat);
    // The vertical scale of rotated drawing.
    virtual float VerticalScale(int width, int height);
    // Whether drawing switches the entry's alpha image along with its RGB
    // image. A kind that does not use it (the spiral) also stops before
    // anything is made when the entry has no RGB image.
    virtual bool UsesAlphaImage() { return true; }
    // The depth shrink of a sprite of width sx (frame fractions); answers
    // false when the sprite is then not drawn (wider than 2.0).
    virtual bool ShrinkForDepth(float* sx);
    // The processor that the sized sprites are made with (none by default).
    virtual IImageProcessor* SpriteProcessor() { return nullptr; }
    // A kind that draws the unscaled source at the sprite's size in place of
    // the sized sprite answers true once it has drawn it; filter is the one
    // the sprite was sized with.
    virtual bool ComposeUnscaled(CImageHolder& /*frame*/, CImageHolder& /*source*/, CImageHolder& /*sprite*/,
                                 int /*filter*/, float /*cx*/, float /*cy*/, float /*parallax*/, int /*blendMode*/,
                                 int /*opacity*/, float /*verticalScale*/, int /*renderMode*/) {
        return false;
    }
    // Last change of the sized, tinted sprite's pixels before it is composed.
    virtual void ColorSprite(CImageHolder& /*sprite*/, const FrameRecord* /*frame*/) {}
    // The kind's own life tracks at u = age / life, after the shared ones.
    virtual void ApplyOwnLifeTracks(float /*u*/) {}

    CSpriteHooks() = default;
    CSpriteHooks(const CSpriteHooks&) = default;
    CSpriteHooks& operator=(const CSpriteHooks&) = delete;
    ~CSpriteHooks() = default;

private:
    CSpriteParticle& Self();
};

class CSpriteParticle : public CParticle, protected CSpriteHooks {
public:
    explicit CSpriteParticle(CSpriteFactory* factory);
    // A copy of every field; the copy holds one more use of the image handle.
    CSpriteParticle(const CSpriteParticle& other);
    CSpriteParticle& operator=(const CSpriteParticle&) = delete;
    ~CSpriteParticle() override;

    void ApplyLifeTracks() override;
    void RenderToFrame(FrameRecord* frame) override;
    void FillDrawRecord(DrawRecord* record) override;

    // Draws the sized sprite centred on (cx, cy) pixels into one view (render
    // mode 0) or the stereo views (1 left, 2 right, 3 both side by side).
    virtual void ComposeSprite(CImageHolder& frame, CImageHolder& sprite, float cx, float cy, float parallax,
                               int blendMode, int opacity, float angle, float verticalScale, int renderMode);

    // ComposeSprite's drawing of any image at a size of sw x sh pixels.
    void ComposeImage(CImageHolder& frame, CImageHolder& image, float sw, float sh, float cx, float cy,
                      float parallax, int blendMode, int opacity, float angle, float verticalScale, int renderMode);

    CSpriteFactory* SpriteFactory() const;

    u8 m_Color[4] = {255, 255, 255, 255};  // red, green, blue, alpha
    float m_Size = 0, m_BaseSize = 0;       // frame widths
    float m_Angle = 0;                      // radians
    i32 m_ImagePick = 0;
    i32 m_ImageHandle = -1;

    // The holder's current image viewed as B,G,R,A bytes (the blends work
    // per byte, so AYUV pixels compose the same way); false without pixels.
    static bool CurrentAsARGB(CImageHolder& holder, ZORImageUtility::CImageARGB& out);
    // The views a stereo render mode draws into: halves in mode 3, else the whole frame twice.
    static void StereoViews(ZORImageUtility::CImageARGB& whole, int renderMode, ZORImageUtility::CImageARGB& left,
                            ZORImageUtility::CImageARGB& right);

protected:
    // Life = Life x (1 + LifeVariation / 100 x r) with the working values.
    int DrawLife();
    // Integer part of r x 32767.0 with a fresh r.
    int DrawImagePick();
    // Acquires the host's handle for the picked entry when none is held.
    void AcquireImageHandle();
    // The same over another of the factory's lists.
    void AcquireImageHandle(const CSpriteImageList& list);
    // FillDrawRecord up to the static-particle placement: the base fields,
    // size, angle, handle, AlignedCenter, colour and opacity. False without
    // a record or a factory.
    bool FillSpriteFields(DrawRecord* record);
    // The sprite takes its colours from a picture: the record's source image
    // when it carries one, else the emitter's background image. The picture's
    // rectangle of the sprite's size from (x, y) (fractions of the picture),
    // clipped to it, gives bytes 0 to 2 of the sprite pixels it covers (plus
    // adjust, clamped) and, when the picture has alpha, scales their alpha;
    // the sprite pixels beyond it become transparent. A rectangle outside the
    // picture, or no picture, leaves the sprite as it is. An AYUV sprite gets
    // the B,G,R,A picture converted.
    void TakeSourcePicture(const FrameRecord& record, CImageHolder& sprite, float x, float y, int adjust);
    // The record's picture rectangle (a sprite that takes its colours from a
    // picture): the sprite's size from (x, y), in fractions of the picture,
    // its height by the host's aspect ratio (square for a ratio without width).
    void FillPictureRect(DrawRecord* record, float x, float y);
    // After a copy: the copy's opacity from the factory's fade factor.
    void TakeFactoryFade();

    // Index of the entry the pick names among count entries.
    int PickedEntry(int count) const;

    // Steps of RenderToFrame for kinds that draw in their own way.
    // Switches the list entry's images and the frame holder to the host's pixel
    // format and wraps the record's pixels in the frame holder; answers the
    // image to draw from (the entry's RGB image, or in the AYUV formats a
    // fresh conversion of a dynamic slot's buffer into freshDynamic), null
    // when it has no pixels.
    CImageHolder* PrepareFrame(FrameRecord* record, CSpriteImageList& images, int index, int pixelFormat,
                               CImageHolder& frame, CImageHolder& freshDynamic);
    // The opening of RenderToFrame: nothing for an invisible emitter or an
    // empty record, the marker block when the factory has no images, else
    // PrepareFrame for the picked entry of DrawnImages (index and pixelFormat
    // receive them).
    // Answers the image to draw from; null when nothing more is to be drawn.
    CImageHolder* BeginSpriteDraw(FrameRecord* record, CImageHolder& frame, CImageHolder& freshDynamic, int* index,
                                  int* pixelFormat);
    // The rest of RenderToFrame once the frame holder wraps the record and
    // the source is in the frame's format: size, tint, fade and compose. A
    // source whose pixels stay as they are while sourceGeneration (its image
    // list's generation) stays is resized once per size through the
    // factory's draw cache; 0 resizes it at every draw.
    void DrawSource(FrameRecord* record, CImageHolder& frame, CImageHolder& source, int pixelFormat,
                    u64 sourceGeneration = 0);
    // The sized and tinted sprite of width x height pixels from source, at
    // the frame's SIMD level: from the factory's draw cache into the
    // scratch sprite where the source is stable (a generation other than 0,
    // see DrawSource) and fresh has no processor, else resized into fresh and
    // then tinted (TintSprite). Null when it has no pixels.
    CImageHolder* MakeTintedSprite(CImageHolder& source, u64 generation, int width, int height, int filter,
                                   int level, CSpriteDrawCache::Lease& scratch, CImageHolder& fresh);
    // The stereo shift in pixels for the render mode (0 without depth).
    float StereoParallax(int renderMode);
    bool EmitterDepthEnabled() const;

private:
    friend class CSpriteHooks;
    // The defaults of the hooks of the same names (CSpriteHooks).
    CSpriteImageList& DrawnImagesDefault();
    float FadeFractionDefault();
    int FadeAlphaDefault();
    int OpacityValueDefault(int alpha);
    void FillDrawOpacityDefault(DrawRecord* record);
    void FillDrawColorDefault(DrawRecord* record);
    void SpriteGeometryDefault(float iw, float ih, float W, float H, float* sx, float* sy, float* cx, float* cy);
    void TintSpriteDefault(CImageHolder& sprite);
    int BlendModeDefault(int pixelFormat);
    float VerticalScaleDefault(int width, int height);
    bool ShrinkForDepthDefault(float* sx);
};

inline CSpriteParticle& CSpriteHooks::Self() { return static_cast<CSpriteParticle&>(*this); }
inline CSpriteImageList& CSpriteHooks::DrawnImages() { return Self().DrawnImagesDefault(); }
inline float CSpriteHooks::FadeFraction() { return Self().FadeFractionDefault(); }
inline int CSpriteHooks::FadeAlpha() { return Self().FadeAlphaDefault(); }
inline int CSpriteHooks::OpacityValue(int alpha) { return Self().OpacityValueDefault(alpha); }
inline void CSpriteHooks::FillDrawOpacity(DrawRecord* record) { Self().FillDrawOpacityDefault(record); }
inline void CSpriteHooks::FillDrawColor(DrawRecord* record) { Self().FillDrawColorDefault(record); }
inline void CSpriteHooks::SpriteGeometry(float iw, float ih, float W, float H, float* sx, float* sy, float* cx,
                                         float* cy) {
    Self().SpriteGeometryDefault(iw, ih, W, H, sx, sy, cx, cy);
}
inline void CSpriteHooks::TintSprite(CImageHolder& sprite) { Self().TintSpriteDefault(sprite); }
inline int CSpriteHooks::BlendMode(int pixelFormat) { return Self().BlendModeDefault(pixelFormat); }
inline float CSpriteHooks::VerticalScale(int width, int height) { return Self().VerticalScaleDefault(width, height); }
inline bool CSpriteHooks::ShrinkForDepth(float* sx) { return Self().ShrinkForDepthDefault(sx); }
