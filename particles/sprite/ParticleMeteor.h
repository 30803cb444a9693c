// The meteor kind: image sprites thrown from the emitter, pulled down by
// gravity and slowed by drag, that spin, brighten and fade along a sine ramp
// and, with "NeedGenTail", drop a trail of tail sparks (MeteorTail.h). The
// heads of one emission may share one random colour family. One particle
// class serves the heads (sub-kind 0) and the sparks (sub-kind 1).
#pragma once

#include <array>
#include <vector>

#include "SpriteFactory.h"
#include "SpriteParticle.h"

struct SparkSpawnRecord;

class CParticleMeteorFactory : public CSpriteFactoryOf<CParticleMeteorFactory> {
public:
    CParticleMeteorFactory(const char* id, IEffectHost* host);
    CParticleMeteorFactory(const CParticleMeteorFactory& other);

    static const char* GetClassTypeName() { return "Meteor"; }
    // "ParticleAttribExt": its rows in save order.
    static const SettingsTable<CParticleMeteorFactory>& Settings();
    // "TailAttrib": its rows in save order.
    static const SettingsTable<CParticleMeteorFactory>& TailSettings();
    static const TrackTable<CParticleMeteorFactory>& Tracks();
    static const SpriteTimeline<CParticleMeteorFactory>& Timeline();

    // Named values of both elements.
    // A "TailSparksOffset" of 0 or less (NaN included) is taken and ignored:
    // the spacing of the sparks must stay above 0 or the placing loop would
    // not end. Other names go to the sprite factory's.
    bool SetValueBeforeTable(const char* name, const void* value);
    void Update(int time) override;
    BOOL SaveSettings(IXMLDOMNode* node) override;
    BOOL LoadSettings(IXMLDOMNode* node) override;
    int EstimateParticleCount() override;
    bool HasChildParticles() override { return m_NeedGenTail == 1; }
    // The meteor adds through AddImageEx: the plain operation of the factory
    // interface gives the base's answer and adds nothing.
    BOOL AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) override {
        return CParticleFactory::AddImage(rgbPath, alphaPath, mode);
    }
    // list not 0: the tail list, else the main list. Does not notify.
    BOOL AddImageEx(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode, int list) override;
    void BeforeEmit(int count) override;
    IParticle* CreateParticle() override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    BOOL AddImageFromResource(const char* type, int id, int toTail);
    BOOL GetTailImageFilePath(WCHAR* out, int index) { return m_TailImages.GetImageFilePath(out, index); }
    CSpriteImageList& TailImages() { return m_TailImages; }
    // A saturated colour of three draws: one channel 255, one up to 254, one up to 49.
    std::array<u8, 3> RandomHueColor();

    // Working and base copies where a "TK-" track scales the value.
    float m_Size = 0, m_SizeSet = 0;                        // percent of the frame width
    float m_SizeVariation = 0, m_SizeVariationSet = 0;      // percent
    float m_Speed = 0, m_SpeedPerFrame = 0;                 // percent of the frame per second / frame
    float m_SpeedVariation = 0, m_SpeedVariationSet = 0;    // percent
    float m_RadianSpeed = 0, m_RadianSpeedPerFrame = 0;     // radians per second / frame
    float m_RadianSpeedVar = 0, m_RadianSpeedVarSet = 0;    // percent
    float m_Gravity = 0, m_GravityPerFrame = 0;
    i32 m_NeedGenTail = 0;
    float m_InitSparkTailLength = 0;                        // frame fractions
    float m_TailBaseLifePercent = 0, m_TailBaseLifeVar = 0;  // percent
    float m_TailSpeedDifference = 0, m_TailSparksOffset = 0;  // percent
    i32 m_TailColorBase = 0, m_TailColorVar = 0;            // 1/256 steps
    float m_DragForce = 0, m_DragForceVar = 0, m_TailDragForce = 0;
    float m_MostBrightStartTime = 0, m_MostBrightEndTime = 0, m_TailBrightWeakTime = 0;  // percent of a life
    float m_TailFinalSizeAsOriginal = 0;
    i32 m_AdjustColor = 0, m_AdjustBright = 0, m_NeedMoreBrightSpot = 0;
    i32 m_TailAdjustColor = 0, m_TailAdjustBright = 0, m_TailNeedMoreBrightSpot = 0;
    i32 m_TailAdditiveAlpha = 0;
    i32 m_UseGroupColor = 0, m_UseGroupRandomColor = 0;
    std::vector<std::array<u8, 3>> m_GroupColors;  // R, G, B; refilled before each emission
    i32 m_GroupBaseColor = 0, m_GroupOffsetColor = 0;  // 1/256 steps
    i32 m_DragMode = 0;
    float m_DragRatio = 0;

    CKeyframeTrackFloat m_SizeScaleTimeTrack;          // "TK-SizeScale"
    CKeyframeTrackFloat m_SpeedScaleTrack;             // "LK-SpeedScale"
    CKeyframeTrackFloat m_EmitIntervalTrack;           // "TK-EmitInterval"
    CKeyframeTrackFloat m_GravityScaleTrack;           // "LK-GravityScale"
    CKeyframeTrackFloat m_RadianScaleTrack;            // "LK-RadianScale"
    CKeyframeTrackFloat m_RadianVariationScaleTrack;   // "LK-RadianVariationScale", on the timeline
    CKeyframeTrackFloat m_MaxCountScaleTrack;          // "TK-MaxCountScale"
    CKeyframeTrackFloat m_LifeScaleTrack;              // "TK-LifeScale"
    CKeyframeTrackFloat m_LifeVariationScaleTrack;     // "TK-LifeVariationScale"
    CKeyframeTrackFloat m_SpeedVariationScaleTrack;    // "TK-SpeedVariationScale"
    CKeyframeTrackFloat m_SizeVariationScaleTrack;     // "TK-SizeVariationScale"

protected:
    void OnSettingEffect(u16 effect);
    template <class, class>
    friend class CTableFactoryOf;

private:
    CSpriteImageList m_TailImages;
};

class CParticleMeteor : public CSpriteParticle {
public:
    // subKind 0: a head; 1: a tail spark.
    CParticleMeteor(CParticleMeteorFactory* factory, int subKind);
    CParticleMeteor(const CParticleMeteor& other) = default;

    void Init(int time, int index) override;
    void Update() override;
    void Move(int elapsed) override;
    IParticle* Clone() override;
    // MeteorTail.cpp: the sparks a head owes, and both kinds' drawing.
    int SpawnChildParticles() override;
    int GetSpriteCount() override { return m_NeedMoreBrightSpot != 0 ? 2 : 1; }
    // Index 1 is the bright spot: white at half the size.
    void GetSpriteInfo(int index, void* info) override;
    // Fills a new spark.
    void InitSpark(const SparkSpawnRecord& record);

    bool IsSpark() const { return m_SubKind == 1; }

    float m_RadianSpeedBase = 0, m_RadianSpeed = 0;  // radians per frame
    float m_GravityBase[3] = {0, 0, 0}, m_Gravity[3] = {0, 0, 0};  // per frame
    float m_GravitySpeed[3] = {0, 0, 0};             // gravity summed since Init
    float m_VelocityBase[3] = {0, 0, 0}, m_Velocity[3] = {0, 0, 0};  // frame fractions per frame
    float m_Brightness = 0;                          // 0..1
    float m_Drag = 0;
    float m_PendingTail = 0;                         // frame fractions owed to the tail
    i32 m_AdjustColor = 0, m_AdjustBright = 0, m_NeedMoreBrightSpot = 0;
    float m_Prev[3] = {0, 0, 0};                     // position before the last Update

protected:
    void ApplyOwnLifeTracks(float u) override;
    CSpriteImageList& DrawnImages() override;
    float FadeFraction() override;
    int OpacityValue(int alpha) override;
    void FillDrawOpacity(DrawRecord* record) override;
    void FillDrawColor(DrawRecord* record) override;
    bool RecordsStaticInfo() override { return false; }
    void TintSprite(CImageHolder& sprite) override;
    bool TintsByColor() override { return false; }
    int BlendMode(int pixelFormat) override;
    float VerticalScale(int width, int height) override;
    bool MakeSecondSprite(CImageHolder& source, int width, int height, int filter, CImageHolder& second) override;

private:
    CParticleMeteorFactory* Meteor() const;
    // Velocity x the drag factor of one frame.
    void ApplyDrag(float frameMs);
    // A spark's steps of Update after the base ageing.
    void UpdateSpark();
    bool IsWhite() const;
};

IParticleFactory2* MakeParticleMeteorFactory(const char* id, IEffectHost* host);
