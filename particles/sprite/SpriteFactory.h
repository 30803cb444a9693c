// What every sprite factory (meteor, spiral, ball, spring, star) shares: the
// image list with its commands, dynamic images and file lists; the settings
// that sprite drawing reads (AlignedCenter, AdditiveAlpha, the fade spans,
// the "LK-Color" and "LK-SizeScale" tracks); and, in CSpriteFactoryOf, the
// named values, settings document and timeline tracks walked over the
// kind's own tables.
//
// A kind derives from CSpriteFactoryOf<Kind> and declares:
//   static const SettingsTable<Kind>& Settings();     "ParticleAttribExt"
//   static const TrackTable<Kind>& Tracks();          save order, "LK-Color" first
//   static const SpriteTimeline<Kind>& Timeline();    "TK-" tracks in evaluation order
// and writes only its particle, its motion and its departures.
#pragma once

#include <vector>

#include "CritSec.h"
#include "KeyframeTrack.h"
#include "ParticleFactory.h"
#include "SpriteDrawCache.h"
#include "SpriteImageList.h"
#include "TableFactory.h"

// Effect codes of sprite settings rows; kinds number theirs from kSpriteEffectKind.
enum : u16 {
    kSpriteEffectAdditiveAlpha = 1,  // the host's blend calls when switched on
    kSpriteEffectAngle = 2,          // mirrored into the static-particle angle
    kSpriteEffectKind = 16,
};

struct SpriteKindOptions {
    SpriteImageOptions images;
    bool reloadOnOutputSize = false;  // spiral, spring, star
    bool resourceNeedsId = false;     // "ResourceID" >= 0 for resource images (spiral, spring, star)
    bool alphaBeforeMode = false;     // "Image": "AlphaFile" before "ColorImageMode" (spiral)
};

class CSpriteFactory : public CParticleFactory {
public:
    CSpriteFactory(const char* id, const char* type, IEffectHost* host, const SpriteKindOptions& options);
    // Copies settings, tracks and images; owned images are loaded anew for
    // the copy (see CSpriteImageList).
    CSpriteFactory(const CSpriteFactory& other);

    // "AddImage", "AddImageW", "AddImageWExt", "RemoveImage" after the base's
    // commands; they and the settings loader add to the image list itself,
    // whatever a kind's AddImage answers.
    BOOL SetData(const char* name, void* data) override;
    BOOL AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override;
    BOOL AddImageFromResource(const char* type, int id);
    BOOL GetImageFilePath(WCHAR* out, int index) { return m_Images.GetImageFilePath(out, index); }
    // GetImageCount and GetImagePath answer the image list.
    int ImageCount() { return m_Images.Count(); }
    const WCHAR* ImagePath(int index) { return m_Images.GetImagePath(index); }

    bool SaveImageInfo(IXMLDOMNode* node) override;
    void SetOutputSize(int time, u32 width, u32 height) override;
    // The arrays carry no capacity: pass room for the count a call with a
    // null array answered.
    void GetFileList(FilePath260* paths, u32* count) override;
    void GetFileListEx(FileListEntryEx* entries, u32* count) override;
    void ReplaceFiles(FileReplaceEntry* list, u32 count) override;
    void GetPackFile(FilePath260* paths, u32* count) override;
    bool IsAdditiveAlpha() override { return m_AdditiveAlpha != 0; }
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    CSpriteImageList& Images() { return m_Images; }
    CSpriteDrawCache& DrawCache() { return m_drawCache; }
    // Particles draw on several threads and each records the factory's
    // static-particle placement: the writes, the host's reads and copies of
    // the factory all hold this lock.
    void RecordStaticInfo(float centerX, float centerY, float width, float height);
    // The dynamic-image value for the kinds that take it.
    bool SetValueBeforeTable(const char* name, const void* value) {
        return m_options.images.dynamicPaths && SetDynamicImageValue(name, value);
    }
    const SpriteKindOptions& Options() const { return m_options; }

    // Read by the sprite particles.
    i32 m_AlignedCenter = 0;
    float m_FadeInEnd = 0, m_FadeOutStart = 0;
    float m_Angle = 0;
    CKeyframeTrackFloat4 m_ColorTrack;       // "LK-Color"
    CKeyframeTrackFloat m_SizeScaleTrack;    // "LK-SizeScale"
    u32 m_OutputWidth = 0, m_OutputHeight = 0;

protected:
    // Side effects of a stored row; kinds extend it for their own codes.
    void OnSettingEffect(u16 effect);
    template <class Kind, class Base>
    friend class CTableFactoryOf;
    // "DynamicImage" for the kinds that take it; answers whether the name was it.
    bool SetDynamicImageValue(const char* name, const void* value);
    // Output size from the host, 720 x 480 when it reports 0 x 0.
    void StoreOutputSize();
    // One "Image" (or elementName) element per entry of a list (null: the image list).
    void SaveImageElements(IXMLDOMNode* node, CSpriteImageList* list = nullptr,
                           const char* elementName = "Image");
    // The "Image" (or elementName) children of node into a list (null: the
    // image list). Without resources, "ResourceType" is not read and only
    // "RGBFile" adds. The paths and the type are read into room characters,
    // the terminator included (at most 260); a longer value reads as empty.
    void LoadImageElements(IXMLDOMNode* node, CSpriteImageList* list = nullptr,
                           const char* elementName = "Image", bool resources = true, u32 room = ZOR_MAX_PATH);

    CSpriteImageList m_Images;
    SpriteKindOptions m_options;

private:
    CSpriteDrawCache m_drawCache;   // a copy starts empty
};

// A kind's "TK-" tracks in evaluation order. A row with a base and working
// member scales working = base x value; a row without names a base track
// (ApplyBaseTimelineTrack).
template <class Kind>
struct SpriteTimelineRow {
    const char* track;
    float Kind::*base;
    float Kind::*working;
};

template <class Kind>
class SpriteTimeline {
public:
    template <size_t N>
    explicit SpriteTimeline(const SpriteTimelineRow<Kind> (&rows)[N]) : rows_(rows), count_(N) {}
    size_t Count() const { return count_; }
    const SpriteTimelineRow<Kind>& Row(size_t k) const { return rows_[k]; }

private:
    const SpriteTimelineRow<Kind>* rows_;
    size_t count_;
};

template <class Kind>
class CSpriteFactoryOf : public CTableFactoryOf<Kind, CSpriteFactory> {
public:
    using CTableFactoryOf<Kind, CSpriteFactory>::CTableFactoryOf;
    using CSpriteFactory::m_host;

    void Update(int time) override {
        ApplyTimeline(time);
        CParticleFactory::Update(time);
    }

    // The "TK-" tracks at time / effect duration (none when the host reports
    // no duration); kinds with a step between them and the emission call it
    // from their own Update.
    void ApplyTimeline(int time) {
        float duration = static_cast<float>(m_host->GetEffectDurationMs());
        if (duration > 0) {
            float u = static_cast<float>(time) / duration;
            const SpriteTimeline<Kind>& timeline = Kind::Timeline();
            for (size_t k = 0; k < timeline.Count(); ++k) {
                const SpriteTimelineRow<Kind>& row = timeline.Row(k);
                float value = 0;
                if (!Tracks::Evaluate(Kind::Tracks().Find(Self(), row.track), u, &value)) continue;
                if (row.base)
                    Self().*row.working = Self().*row.base * value;
                else
                    this->ApplyBaseTimelineTrack(row.track, value);
            }
        }
    }

    // The kind's copy, made while no draw writes the placement it copies.
    IParticleFactory2* Clone() override {
        ScopedCritSec hold(this->StaticInfoLock());
        return CTableFactoryOf<Kind, CSpriteFactory>::Clone();
    }

    BOOL SaveSettings(IXMLDOMNode* node) override {
        CParticleFactory::SaveSettings(node);
        this->SaveExtElement(node);
        this->SaveImageElements(node);
        Kind::Tracks().Save(Self(), node);
        return 1;
    }

    BOOL LoadSettings(IXMLDOMNode* node) override {
        CParticleFactory::LoadSettings(node);
        this->LoadExtElement(node);
        this->LoadImageElements(node);
        this->LoadTrackElements(node);
        return 1;
    }

protected:
    using CTableFactoryOf<Kind, CSpriteFactory>::Self;
};
