/*
 * Moves and draws particles that leave their emitter, sway across their path, fall, turn and may
 * bounce off the frame's edges, showing a picture, an image sequence or a piece of the frame
 * itself. The factory holds what its particles share: settings, tracks, image and mask lists, the
 * frame sequence and the background's edge map. Init draws a particle's random start values and
 * keeps base copies for the life tracks to scale, then Update advances it frame by frame. Drawing
 * has two routes: RenderToFrame composes into the frame's pixels, while FillDrawRecord and
 * GetSpriteInfo describe the sprites by image handles that the particle has to release.
 */
#include "ParticleBubble.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "DlgParticleBubble.h"
#include "FolderList.h"
#include "HostFactors.h"
#include "IEffectHost.h"
#include "ImageCodec.h"
#include "ImageHolder.h"
#include "InterfaceGuard.h"
#include "Numbers.h"
#include "PathUtil.h"
#include "SpecialFactory.h"
#include "sprite/BallEdgeMap.h"
#include "WideString.h"
#include "XmlDocument.h"

using ZORImageUtility::CImageBase;

namespace {

typedef CParticleBubbleFactory F;

// Collected in a function because the options must be complete when the factory's constructor
// hands them to its base class, before any body of its own runs.
SpriteKindOptions BubbleOptions() {
    SpriteKindOptions options;
    options.images = kBubbleImageOptions;
    options.reloadOnOutputSize = true;
    options.resourceNeedsId = true;
    options.alphaBeforeMode = true;
    return options;
}

// Numbering goes on from kSpriteEffectKind, so that these values can share OnSettingEffect with
// the base class's own effects: what the switch there does not know is passed down.
enum : u16 {
    // Flags count as on only when the first byte received is 1.
    kBubbleEffectImageFromEmitter = kSpriteEffectKind,
    kBubbleEffectReflectionBack,
    kBubbleEffectGravity,  // the per-frame gravity against the host's gravity reference
};

// Counts bytes without the terminator: a text of full length fills 260 bytes.
const std::size_t kAnimationImageMax = 259;

// On a little-endian machine the first byte is the lowest one: 1 and 257 give 1, while 2 and 256
// give 0. The memcpy looks at the raw bytes as they were received, whatever the rest of the number
// holds.
i32 FirstByteFlag(i32 raw) {
    u8 first = 0;
    std::memcpy(&first, &raw, 1);
    return first == 1 ? 1 : 0;
}

}  // namespace

// The names are keys as well as labels: the two order lists below, SaveSettings and the document's
// attributes all find a row by its exact text, so a renamed row has to be renamed in each of them
// and no longer matches documents saved before. The static locals are built on the first call and
// shared by all factories of this kind.
const SettingsTable<F>& CParticleBubbleFactory::Settings() {
    // Rows in the order "ParticleAttribExt" is written; "AnimationImage"
    // follows "RadianSpeedRandomInverse" (see SaveSettings).
    static const Setting<F> rows[] = {
        FloatSetting<F>("Asymmetric", &F::m_Asymmetric, 0.0f),
        FloatPairSetting<F>("Size", &F::m_SizeSet, &F::m_Size, 3.0f).Flags(kSettingGetWorking),
        FloatPairSetting<F>("SizeVariation", &F::m_SizeVariationSet, &F::m_SizeVariation, 200.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Speed", &F::m_Speed, &F::m_SpeedPerFrame, 5.0f),
        FloatPairSetting<F>("SpeedVariation", &F::m_SpeedVariationSet, &F::m_SpeedVariation, 100.0f)
            .Flags(kSettingGetWorking),
        MsFramesSetting<F>("WavePeriod", &F::m_WavePeriod, &F::m_WavePeriodFrames, 1000.0f),
        FloatPairSetting<F>("WavePeriodVariation", &F::m_WavePeriodVariationSet, &F::m_WavePeriodVariation, 100.0f)
            .Flags(kSettingGetWorking),
        PerSecondSetting<F>("Acceleration", &F::m_Acceleration, &F::m_AccelerationPerFrame, 0.15f),
        FloatPairSetting<F>("AccelerationVariation", &F::m_AccelerationVariationSet, &F::m_AccelerationVariation,
                            70.0f)
            .Flags(kSettingGetWorking),
        FloatSetting<F>("Gravity", &F::m_Gravity, 0.0f).Effect(kBubbleEffectGravity),
        SwitchSetting<F>("AdditiveAlpha", &F::m_AdditiveAlpha, 0).Effect(kSpriteEffectAdditiveAlpha),
        SwitchSetting<F>("AlignedCenter", &F::m_AlignedCenter, 1),
        FloatSetting<F>("Bounce", &F::m_Bounce, 0.0f).Flags(kSettingDefaultDirect),
        FloatSetting<F>("BounceR", &F::m_BounceR, 0.0f).Flags(kSettingDefaultDirect),
        FloatSetting<F>("BounceL", &F::m_BounceL, 0.0f).Flags(kSettingDefaultDirect),
        PerSecondSetting<F>("RadianSpeed", &F::m_RadianSpeed, &F::m_RadianSpeedPerFrame, 0.0f),
        FloatPairSetting<F>("RadianSpeedVar", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar, 0.0f)
            .Flags(kSettingGetWorking),
        SwitchSetting<F>("RadianSpeedRandomInverse", &F::m_RadianSpeedRandomInverse, 0),
        IntSetting<F>("AnimationDuration", &F::m_AnimationDuration, 1000.0f),
        SwitchSetting<F>("InteractiveWithBG", &F::m_InteractiveWithBG, 0),
        RawIntSetting<F>("EdgeType", &F::m_EdgeType, 0),
        SwitchSetting<F>("AnimationLoop", &F::m_AnimationLoop, 1).Flags(kSettingDefaultDirect).FallbackInt(1),
        RawIntSetting<F>("AnimationTailStillType", &F::m_AnimationTailStillType, 0).Flags(kSettingDefaultDirect),
        FloatSetting<F>("FadeInEnd", &F::m_FadeInEnd, 0.2f).Fallback(0.2f).Flags(kSettingOwnNegativeFallback),
        FloatSetting<F>("FadeOutStart", &F::m_FadeOutStart, 0.8f).Fallback(0.8f).Flags(kSettingOwnNegativeFallback),
        FloatSetting<F>("Angle", &F::m_Angle, 0.0f).Effect(kSpriteEffectAngle),
        SwitchSetting<F>("GetImageFromEmitter", &F::m_GetImageFromEmitter, 0)
            .Flags(kSettingDefaultDirect)
            .Effect(kBubbleEffectImageFromEmitter),
        SwitchSetting<F>("ReflectionBack", &F::m_ReflectionBack, 0)
            .Flags(kSettingDefaultDirect)
            .Effect(kBubbleEffectReflectionBack),
        RawIntSetting<F>("SizeMode", &F::m_SizeMode, 0).Flags(kSettingDefaultDirect),
        FloatSetting<F>("MinSize", &F::m_MinSize, 1.0f).Flags(kSettingDefaultDirect),
        FloatSetting<F>("MaxSize", &F::m_MaxSize, 1.0f).Flags(kSettingDefaultDirect),
        SwitchSetting<F>("ApplyWind", &F::m_ApplyWind, 0).Flags(kSettingDefaultDirect),
        FloatSetting<F>("Wind", &F::m_Wind, 0.5f).Flags(kSettingDefaultDirect).Fallback(0.5f),
    };
    // Names each of the 33 rows once, in an order of its own that differs from the saved one. A
    // row added above needs its name here too if the list is to stay complete.
    static const char* const applyOrder[] = {
        "AnimationDuration", "Asymmetric",     "Size",          "SizeVariation",     "WavePeriod",
        "WavePeriodVariation", "Speed",        "SpeedVariation", "Acceleration",     "AccelerationVariation",
        "Gravity",           "AdditiveAlpha",  "AlignedCenter", "Bounce",            "BounceR",
        "BounceL",           "RadianSpeed",    "RadianSpeedVar", "RadianSpeedRandomInverse", "InteractiveWithBG",
        "EdgeType",          "AnimationLoop",  "AnimationTailStillType", "FadeInEnd", "FadeOutStart",
        "Angle",             "GetImageFromEmitter", "ReflectionBack", "SizeMode",    "MinSize",
        "MaxSize",           "ApplyWind",      "Wind",
    };
    // Holds 21 of the 33 rows. The other 12, from "Bounce" to "Wind", are exactly those flagged
    // kSettingDefaultDirect, so a new row belongs either in this list or under that flag.
    static const char* const defaultOrder[] = {
        "WavePeriod", "WavePeriodVariation", "Speed",       "SpeedVariation", "Acceleration",
        "AccelerationVariation", "Gravity",  "Size",        "SizeVariation",  "Asymmetric",
        "AlignedCenter", "AdditiveAlpha",    "RadianSpeed", "RadianSpeedVar", "RadianSpeedRandomInverse",
        "AnimationDuration", "InteractiveWithBG", "EdgeType", "FadeInEnd",    "FadeOutStart",
        "Angle",
    };
    static const SettingsTable<F> table(rows, applyOrder, defaultOrder);
    return table;
}

// FindTrack looks a track up by these names, in ApplyOwnLifeTracks, Update, GetSpriteInfo and
// IsSingleStaticParticle, and the timeline rows repeat them. A changed name has to be changed in
// all of those places.
const TrackTable<F>& CParticleBubbleFactory::Tracks() {
    // In the order the tracks are saved.
    static const TrackSlot<F> slots[] = {
        Float4Track<F>("LK-Color", &F::m_ColorTrack),
        FloatTrack<F>("LK-SizeScale", &F::m_SizeScaleTrack),
        FloatTrack<F>("TK-SizeScale", &F::m_SizeScaleTimeTrack),
        FloatTrack<F>("TK-SizeVariationScale", &F::m_SizeVariationScaleTrack),
        FloatTrack<F>("LK-WaveScale", &F::m_WaveScaleTrack),
        FloatTrack<F>("TK-WaveVariationScale", &F::m_WaveVariationScaleTrack),
        FloatTrack<F>("LK-SpeedScale", &F::m_SpeedScaleTrack),
        FloatTrack<F>("TK-SpeedVariationScale", &F::m_SpeedVariationScaleTrack),
        FloatTrack<F>("LK-Angle", &F::m_AngleTrack),
        FloatTrack<F>("TK-EmitInterval", &F::m_EmitIntervalTrack),
        FloatTrack<F>("LK-GravityScale", &F::m_GravityScaleTrack),
        FloatTrack<F>("LK-RadianScale", &F::m_RadianScaleTrack),
        FloatTrack<F>("LK-RadianVariationScale", &F::m_RadianVariationScaleTrack),
        FloatTrack<F>("TK-MaxCountScale", &F::m_MaxCountScaleTrack),
        FloatTrack<F>("TK-LifeScale", &F::m_LifeScaleTrack),
        FloatTrack<F>("TK-LifeVariationScale", &F::m_LifeVariationScaleTrack),
        FloatTrack<F>("LK-OrthogonalAccScale", &F::m_OrthogonalAccScaleTrack),
        FloatTrack<F>("LK-AsymmetricScale", &F::m_AsymmetricScaleTrack),
        FloatTrack<F>("LK-OrthogonalAccVariationScale", &F::m_OrthogonalAccVarScaleTrack),
    };
    static const TrackTable<F> table(slots);
    return table;
}

// Rows with two members name a setting and the working value beside it; the particles read the
// second one, as InitialSize does with m_Size. Keeping the two apart leaves the setting untouched
// while the working value follows the track. Rows with null members have no such pair in this
// class.
const SpriteTimeline<F>& CParticleBubbleFactory::Timeline() {
    // The two "LK-" rows scale factory values, so they run over the effect's
    // timeline like the "TK-" rows.
    static const SpriteTimelineRow<F> rows[] = {
        {"TK-EmitInterval", nullptr, nullptr},
        {"TK-MaxCountScale", nullptr, nullptr},
        {"TK-LifeScale", nullptr, nullptr},
        {"TK-LifeVariationScale", nullptr, nullptr},
        {"TK-SpeedVariationScale", &F::m_SpeedVariationSet, &F::m_SpeedVariation},
        {"LK-OrthogonalAccVariationScale", &F::m_AccelerationVariationSet, &F::m_AccelerationVariation},
        {"TK-SizeScale", &F::m_SizeSet, &F::m_Size},
        {"TK-SizeVariationScale", &F::m_SizeVariationSet, &F::m_SizeVariation},
        {"TK-WaveVariationScale", &F::m_WavePeriodVariationSet, &F::m_WavePeriodVariation},
        {"LK-RadianVariationScale", &F::m_RadianSpeedVarSet, &F::m_RadianSpeedVar},
    };
    static const SpriteTimeline<F> timeline(rows);
    return timeline;
}

// Each track is given this factory as its owner, and the mask list is set up with the same options
// as the main image list, so both treat their files alike.
CParticleBubbleFactory::CParticleBubbleFactory(const char* id, IEffectHost* host)
    : CSpriteFactoryOf<F>(id, GetClassTypeName(), host, BubbleOptions()), m_SizeScaleTimeTrack(0, this),
      m_SizeVariationScaleTrack(0, this), m_WaveScaleTrack(0, this), m_WaveVariationScaleTrack(0, this),
      m_SpeedScaleTrack(0, this), m_SpeedVariationScaleTrack(0, this), m_AngleTrack(0, this),
      m_EmitIntervalTrack(0, this), m_GravityScaleTrack(0, this), m_RadianScaleTrack(0, this),
      m_RadianVariationScaleTrack(0, this), m_MaxCountScaleTrack(0, this), m_LifeScaleTrack(0, this),
      m_LifeVariationScaleTrack(0, this), m_OrthogonalAccScaleTrack(0, this), m_AsymmetricScaleTrack(0, this),
      m_OrthogonalAccVarScaleTrack(0, this), m_MaskImages(host, kBubbleImageOptions), m_Sequence(host) {
    // Runs in the body, when the tracks, lists and the sequence are already constructed, since
    // setting a value may reach into them.
    PutDefaults();
    // The host's frame size now, so that a first SetOutputSize at that size reloads nothing.
    StoreOutputSize();
    // RefreshBackground hands both to BallEdgeMap::Grab, the time by address so that it can be
    // brought up to date there. -1 stands for no grab yet, as it is no frame's time.
    m_RefreshPeriod = 3;
    m_LastRefreshTime = -1;
}

// Images are reloaded for the copy, the edge map's pixels copied.
CParticleBubbleFactory::CParticleBubbleFactory(const CParticleBubbleFactory& other) = default;

// The preload is ended first, so that no frame is still being loaded while the image lists are
// released and the members are destroyed.
CParticleBubbleFactory::~CParticleBubbleFactory() {
    m_Sequence.EndPreload();
    m_Images.ReleaseImages();
    m_MaskImages.ReleaseImages();
    // m_Sequence's own end releases the frame caches and the decoder.
}

// Derived values are worked out here when a setting arrives, not when a particle reads it. The two
// switches are normalized in place, so later code can test them against 0.
void CParticleBubbleFactory::OnSettingEffect(u16 effect) {
    switch (effect) {
        case kBubbleEffectImageFromEmitter: m_GetImageFromEmitter = FirstByteFlag(m_GetImageFromEmitter); return;
        case kBubbleEffectReflectionBack: m_ReflectionBack = FirstByteFlag(m_ReflectionBack); return;
        case kBubbleEffectGravity: {
            // The frame length enters twice because the result is a change of speed per frame for
            // each frame. With m_Gravity 10, 40 ms frames and a reference of 1000 it is 10 / 1000
            // * 40 * (40 / 1000) = 0.016; Init takes a hundredth of that as the particle's
            // acceleration.
            const float d = static_cast<float>(m_host->GetFrameDurationMs());
            const int g = m_host->GetGravityReference();
            // Without a reference (or a frame length) there is nothing to scale by: no fall.
            m_GravityPerFrame = (g > 0 && d > 0) ? m_Gravity / 1000.0f * d * (d / static_cast<float>(g)) : 0.0f;
            return;
        }
        default: CSpriteFactory::OnSettingEffect(effect);
    }
}

// "AnimationImage" is text and no row of the table, so it is answered before the table is asked.
// The caller's buffer must hold 260 bytes: up to 259 of the path and the terminator, which is
// written even when the path is cut.
BOOL CParticleBubbleFactory::GetValue(const char* name, void* out) {
    if (!name || !out) return 0;
    if (std::strcmp(name, "AnimationImage") == 0) {
        char* text = static_cast<char*>(out);
        std::size_t n = std::min(m_AnimationImage.size(), kAnimationImageMax);
        std::memcpy(text, m_AnimationImage.data(), n);
        text[n] = 0;
        return 1;
    }
    return CSpriteFactoryOf<F>::GetValue(name, out);
}

// The name decides what data points to: an i32, a narrow string or a wide one. The common factory
// is asked first, then the names of this kind, and the sprite factory last, so a name known to an
// earlier stage never reaches a later one.
BOOL CParticleBubbleFactory::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    if (CParticleFactory::SetData(name, data)) return 1;
    i32 number = 0;
    if (std::strcmp(name, "AnimationLoop") == 0) {
        // Copied as bytes, so data needs no alignment. This name and the next return at once and
        // skip the NotifyChanged that the image commands below run into.
        std::memcpy(&m_AnimationLoop, data, sizeof m_AnimationLoop);
        return 1;
    }
    if (std::strcmp(name, "AnimationTailStillType") == 0) {
        std::memcpy(&m_AnimationTailStillType, data, sizeof m_AnimationTailStillType);
        return 1;
    }
    if (std::strcmp(name, "AddMaskImagW") == 0) {
        AddMaskImage(static_cast<const WCHAR*>(data), u"", 0);
    } else if (std::strcmp(name, "RemoveMaskImage") == 0) {
        // The number is the entry's index in the mask list, not in the main image list.
        std::memcpy(&number, data, sizeof number);
        m_MaskImages.RemoveImage(number);
    } else if (std::strcmp(name, "SetAnimationImage") == 0) {
        SetAnimationImage(static_cast<const char*>(data));
    } else if (std::strcmp(name, "SetAnimationImageW") == 0) {
        // An archive whose entries do not match the name gives no sequence.
        if (!SetAnimationImageW(static_cast<const WCHAR*>(data))) return 0;
    } else {
        return CSpriteFactory::SetData(name, data);
    }
    // Reached only by the mask and sequence commands handled above; the names passed on to the
    // sprite factory have returned already.
    m_host->NotifyChanged(1);
    return 1;
}

// Takes numbered files from a folder. The preload is stopped before the list is cleared, because
// it works on the very frames that are about to go.
void CParticleBubbleFactory::SetAnimationImage(const char* path) {
    m_Sequence.StopPreload();
    m_Sequence.Clear();
    // The loader keeps the path even when no file matches it.
    if (path && path[0] && std::strcmp(path, "(None)") != 0)
        m_AnimationImage.assign(path, strnlen(path, kAnimationImageMax));
    m_Sequence.LoadFromFolder(path);
    // The cached frames are dropped only when the new list differs from the old one, so setting
    // the same path again does not cost a reload.
    if (m_Sequence.Changed()) m_Sequence.ReleaseFrameCache();
}

// Finds out which of three sources a path names: entries of a zip archive when no such file
// exists, one animated picture, or numbered files. The path as given wins over the media folder:
// "C:/a/x1.png" is used when it exists, and otherwise "D:/m/x1.png" is tried if the media folder
// is "D:/m".
BOOL CParticleBubbleFactory::SetAnimationImageW(const WCHAR* path) {
    m_Sequence.StopPreload();
    m_Sequence.Clear();
    m_Sequence.ClearFullNames();
    // The path itself, or its file in the media folder (else in its own folder).
    SplitPathResult split = SplitPath(path);
    const WCHAR* media = m_host->GetMediaFolder();
    WString base = (media && media[0]) ? WString(media) : split.drive + split.dir;
    WString joined = base;
    // An empty base gets no separator, because "/x1.png" would point at the root instead of the
    // current folder.
    if (!joined.empty() && !IsPathSeparator(joined.back())) joined += u'/';
    joined += split.fname + split.ext;
    const bool pathExists = FileExists(path);
    if (!pathExists && !FileExists(joined.c_str())) {
        // Neither exists: the frames are the entries of a zip archive.
        if (!m_Sequence.ListArchive(path, base)) {
            // With no archive to list, the path still goes the way of numbered files, which keeps
            // its text for saving even though nothing was found.
            SetAnimationImage(WideToUtf8String(path).c_str());
            return 1;
        }
        // An archive was listed but no entry fits the name. Clearing the path makes the later
        // checks treat the factory as having no sequence, and the 0 reaches SetData's caller as a
        // failure.
        if (m_Sequence.Names().empty()) {
            m_AnimationImage.clear();
            return 0;
        }
        std::string narrow = WideToUtf8String(joined.c_str());
        m_AnimationImage.assign(narrow, 0, std::min(narrow.size(), kAnimationImageMax));
        return 1;
    }
    WString chosen = pathExists ? WString(path) : joined;
    std::string narrow = WideToUtf8String(chosen.c_str());
    WString ext = SplitPath(chosen.c_str()).ext;
    // Lowers the ASCII letters only, which is enough to make ".PNG" and ".png" compare equal
    // without depending on a locale.
    for (WCHAR& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    bool animated = false;
    if (ext == u".png") {
        // A .png file can hold one still picture or a whole animation, and its name does not tell
        // which, so a decoder is asked and released again at once. Without a decoder the file
        // counts as a still picture.
        if (IAnimatedImageDecoder* probe = CreateAnimatedImageDecoder()) {
            animated = probe->IsAnimated(chosen.c_str());
            probe->Release();
        }
    }
    if (!animated) {
        SetAnimationImage(narrow.c_str());
        return 1;
    }
    if (!narrow.empty()) m_AnimationImage.assign(narrow, 0, std::min(narrow.size(), kAnimationImageMax));
    // The frames come out of this one file, so the sequence is given the file itself instead of a
    // search for its numbered neighbours.
    m_Sequence.LoadFromDecoder(narrow.c_str());
    if (m_Sequence.Changed()) m_Sequence.ReleaseFrameCache();
    return 1;
}

// Writes the count and the bare file names. An animated picture needs neither, since its path
// alone brings all frames back. Hosts below feature level 2 get no list, and RestoreSequence then
// falls back to the path.
void CParticleBubbleFactory::SaveSequenceAttributes(CXmlDocument& doc) {
    const std::vector<WString>& names = m_Sequence.Names();
    if (m_host->GetFeatureLevel() < 2.0f || names.empty() || m_Sequence.IsAnimatedSource()) return;
    doc.WriteAttrInt("AnimationImgCount", static_cast<int>(names.size()));
    WString list;
    // The separator follows the last name too: two frames give "a1.png, a2.png, ". RestoreSequence
    // steps over two characters at each comma, so the comma and the space belong together on both
    // sides.
    for (const WString& name : names) list += PathFileName(name.c_str()) + u", ";
    doc.WriteAttrStringW("AnimationImgList", list.c_str());
}

// Reads both forms SaveSettings can write. With a count of at least 1 the frames are taken from
// the name list and looked for in the media folder, or else in the stored path's folder; otherwise
// the path alone is set as if a user had chosen it.
void CParticleBubbleFactory::RestoreSequence(CXmlDocument* doc) {
    if (!doc) {
        m_AnimationImage = "(None)";
        return;
    }
    // The size tells the reader how many characters fit. The last one is set to zero in any case,
    // so a text that fills the buffer still ends.
    WCHAR storedText[259] = {0};
    u32 size = 259;
    if (FAILED(doc->ReadAttrStringW("AnimationImage", storedText, &size))) storedText[0] = 0;
    storedText[258] = 0;
    WString stored = storedText;
    int count = 0;
    if (SUCCEEDED(doc->ReadAttrInt("AnimationImgCount", &count)) && count >= 1) {
        // A buffer of this length is kept on the heap, not on the stack. Its last character is
        // forced to zero for the same reason as above.
        std::vector<WCHAR> listText(76800, 0);
        u32 listSize = static_cast<u32>(listText.size());
        if (FAILED(doc->ReadAttrStringW("AnimationImgList", listText.data(), &listSize))) listText[0] = 0;
        listText.back() = 0;
        WString list = listText.data();
        std::vector<WString> names;
        size_t at = 0;
        // The count comes from the document: names beyond the list are not made.
        for (int k = 0; k < count && at <= list.size(); ++k) {
            // For "a1.png, a2.png, " with a count of 2 the first comma is at 6, so the next name
            // starts at 8; the second comma is at 14 and the loop ends with at = 16, the length of
            // the list. The loop's test of at also keeps find and substr from starting beyond the
            // end when the text stops right after a comma.
            size_t comma = list.find(u',', at);
            if (comma == WString::npos) {
                names.push_back(list.substr(at));
                break;
            }
            names.push_back(list.substr(at, comma - at));
            at = comma + 2;
        }
        if (!names.empty()) m_host->NoteSequenceFile(names.front().c_str());
        const WCHAR* media = m_host->GetMediaFolder();
        SplitPathResult split = SplitPath(stored.c_str());
        WString folder = (media && media[0]) ? WString(media) : split.drive + split.dir;
        // Told to the host only when it has no media folder of its own, in which case the stored
        // path's folder is the one being used.
        if (!(media && media[0])) m_host->NoteSequenceFolder(folder.c_str());
        if (!folder.empty() && !IsPathSeparator(folder.back())) folder += u'/';
        const WString first = folder + (names.empty() ? WString() : names.front());
        std::string narrow = WideToUtf8String(first.c_str());
        // Cut after the conversion, because the limit counts bytes and one wide character can
        // become several of them.
        if (narrow.size() > kAnimationImageMax) narrow.resize(kAnimationImageMax);
        m_AnimationImage = narrow;
        std::vector<WString> zips;
        // Archives are looked for only when the first frame is not there as a loose file, so
        // unpacked frames win over a zip beside them. Of several archives the first one listed is
        // taken.
        if (!FileExists(first.c_str())) zips = ListMatchingFiles(folder.c_str(), u"", u".zip");
        if (!zips.empty()) {
            // The frames are entries of the folder's archive: names as listed.
            m_Sequence.Restore(names);
            m_Sequence.RestoreArchive(folder + zips.front());
            return;
        }
        if (!FileExists(first.c_str())) m_host->NoteSequenceFolder((split.drive + split.dir).c_str());
        // Numbered files are kept with their folder, so that they load from it.
        std::vector<WString> full;
        for (const WString& name : names) full.push_back(folder + name);
        m_Sequence.Restore(full);
        return;
    }
    // The document's path replaces the one this factory had before the load.
    m_AnimationImage = stored.empty() ? std::string("(None)") : WideToUtf8String(stored.c_str());
    if (m_AnimationImage.size() > kAnimationImageMax) m_AnimationImage.resize(kAnimationImageMax);
    if (!stored.empty() && stored != u"(None)") {
        m_host->NoteSequenceFile(stored.c_str());
        // Goes through SetData so that the path takes the same decisions as one set by hand and
        // the host is notified. SetData reads this text through a const pointer, so the cast lets
        // nothing write to it.
        SetData("SetAnimationImageW", const_cast<WCHAR*>(stored.c_str()));
    }
}

BOOL CParticleBubbleFactory::AddMaskImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) {
    return m_MaskImages.AddImage(rgbPath, alphaPath, mode);
}

// Starts with the common factory's part and then writes its own elements itself: attributes,
// images, masks and tracks, in this order.
BOOL CParticleBubbleFactory::SaveSettings(IXMLDOMNode* node) {
    CParticleFactory::SaveSettings(node);
    {
        // The inner block ends the element's life before the image elements are written to the
        // same node.
        SettingsElement element(node, "ParticleAttribExt", SettingsElement::Append);
        if (CXmlDocument* doc = element.Document()) {
            const SettingsTable<F>& table = Settings();
            for (std::size_t k = 0; k < table.Count(); ++k) {
                const Setting<F>& row = table.Row(k);
                SettingWriteAttr(*doc, row.name, row.Resolve(*this));
                // The sequence attributes are no table rows, so they are slipped in by the name of
                // the row before them. If that row were renamed here or in Settings alone, the
                // sequence would silently be left out of the document.
                if (std::strcmp(row.name, "RadianSpeedRandomInverse") == 0) {
                    doc->WriteAttrString("AnimationImage", m_AnimationImage.c_str());
                    SaveSequenceAttributes(*doc);
                }
            }
        }
    }
    SaveImageElements(node);
    SaveImageElements(node, &m_MaskImages, "ImageSrcMask");
    Tracks().Save(*this, node);
    return 1;
}

// Clears the old sequence before anything of the new one is read. The attributes are read while
// the element is open, and the values are applied after it is closed, each through SetValue so
// that derived values such as m_GravityPerFrame are worked out as for any other change.
BOOL CParticleBubbleFactory::LoadSettings(IXMLDOMNode* node) {
    CParticleFactory::LoadSettings(node);
    ClearSequence();
    // Room for 257 characters and the terminator; the mask list takes no resources.
    LoadImageElements(node, nullptr, "Image", true, 258);
    LoadImageElements(node, &m_MaskImages, "ImageSrcMask", false, 258);
    std::vector<SettingValue> values;
    std::vector<bool> present;
    {
        SettingsElement element(node, "ParticleAttribExt", SettingsElement::Find);
        Settings().Read(element.Document(), values, present);
        RestoreSequence(element.Document());
    }
    // Has to stand between Read and Apply: it gets the values as they were read, before any of
    // them reaches a member. Rows flagged kSettingOwnNegativeFallback, the two fade limits, depend
    // on it.
    Settings().TakeOwnFallbacks(*this, values);
    Settings().Apply(values, [this](const char* name, const void* v) { SetValue(name, v); });
    LoadTrackElements(node);
    return 1;
}

// Prepares what the particles share before the common Update runs: the list of frames in use, the
// working values scaled by the timeline, and the edge map for this time.
void CParticleBubbleFactory::Update(int time) {
    m_Sequence.RebuildFramesInUse();
    ApplyTimeline(time);
    RefreshBackground(time);
    CParticleFactory::Update(time);
}

// The base class goes first because it may reload images for the new size; the preload then starts
// with that size in place.
void CParticleBubbleFactory::SetOutputSize(int time, u32 width, u32 height) {
    CSpriteFactory::SetOutputSize(time, width, height);
    StartFramePreload(time);
}

// An empty path and "(None)" both mean that no sequence was chosen.
void CParticleBubbleFactory::StartFramePreload(int /*time*/) {
    if (m_AnimationImage.empty() || m_AnimationImage == "(None)") return;
    m_Sequence.StartPreload();
}

HRESULT CParticleBubbleFactory::EstimateMemory(u32* out) {
    if (out) *out = m_Sequence.EstimateMemory();
    return 0;
}

void CParticleBubbleFactory::LoadSequenceFrames() {
    if (m_AnimationImage.empty() || m_AnimationImage == "(None)") return;
    m_Sequence.LoadArchiveFrames();
}

// Empties the frame list but leaves m_AnimationImage alone; during a load RestoreSequence replaces
// the path afterwards.
int CParticleBubbleFactory::ClearSequence() {
    m_Sequence.Clear();
    return 0;
}

// Costs nothing unless both the setting and the host ask for interaction. Particles of the same
// frame then share one edge map instead of each looking at the background.
void CParticleBubbleFactory::RefreshBackground(int time) {
    if (m_InteractiveWithBG == 0 || !m_host->IsBackgroundInteractive()) return;
    BallEdgeMap::Grab(m_host, m_Background, time, m_RefreshPeriod, &m_LastRefreshTime, m_EdgeType);
}

// Works on the image's own buffer, so the picture passed in is turned into the edge map. The last
// argument only says whether the host's processor level allows the faster path.
void CParticleBubbleFactory::BuildEdgeMap(CImageBase& image) {
    BallEdgeMap::Build(image.GetBuffer(), image.GetWidth(), image.GetHeight(), image.GetPitch(), m_EdgeType,
                       m_host->GetSimdLevel() >= 3);
}

bool CParticleBubbleFactory::IsEdgeAt(float x, float y) const { return BallEdgeMap::IsEdgeAt(m_Background, x, y); }

// True only when one particle at most exists and nothing can change its place, size or angle.
// Variations of speed, acceleration and turning are not tested because they multiply values
// already known to be 0; the size variation is, as the size itself is not 0.
bool CParticleBubbleFactory::IsSingleStaticParticle() {
    if (m_ParticleMaxCount != 1) return false;
    const float motion[] = {m_SizeVariation, m_RadianSpeed, m_Speed, m_Acceleration,
                            m_Gravity,       m_Bounce,      m_BounceR, m_BounceL};
    // Written as a negated comparison so that a NaN also counts as motion.
    for (float v : motion)
        if (!(v == 0.0f)) return false;
    if (m_WavePeriod != 0) return false;
    // Leaves out "LK-Color", "TK-EmitInterval" and the two life tracks, which do not move, scale
    // or turn a particle. A new track that does must be added here, or a changing particle would
    // be reported as static.
    static const char* const tracks[] = {
        "LK-SizeScale",      "LK-SpeedScale",     "LK-WaveScale",          "LK-Angle",
        "LK-GravityScale",   "LK-RadianScale",    "LK-OrthogonalAccScale", "LK-AsymmetricScale",
        "LK-OrthogonalAccVariationScale", "LK-RadianVariationScale", "TK-MaxCountScale",
        "TK-SpeedVariationScale", "TK-SizeScale", "TK-SizeVariationScale", "TK-WaveVariationScale",
    };
    for (const char* name : tracks)
        if (Tracks::Count(FindTrack(name)) > 0) return false;
    return true;
}

IParticle* CParticleBubbleFactory::CreateParticle() { return NewGuardedParticle<CParticleBubble>(this); }

// The nothrow form gives null when memory runs out, so the caller has to check the result.
CDialog* CParticleBubbleFactory::CreatePropertyDialog(CWnd* hostWindow) {
    return new (std::nothrow) CDlgParticleBubble(hostWindow, this, nullptr);
}

IParticleFactory2* MakeParticleBubbleFactory(const char* id, IEffectHost* host) {
    return NewGuardedFactory<CParticleBubbleFactory>(id, host);
}

// ---------------------------------------------------------------------------

CParticleBubble::CParticleBubble(CParticleBubbleFactory* factory) : CSpriteParticle(factory) {}

// Copies the motion state as it stands, so the copy goes on from the same point of its sway. The
// mask handle is shared by both particles and each destructor releases it once, which is why the
// copy has to add a reference of its own.
CParticleBubble::CParticleBubble(const CParticleBubble& other)
    : CSpriteParticle(other), m_RadianSpeed(other.m_RadianSpeed), m_BaseRadianSpeed(other.m_BaseRadianSpeed),
      m_SwayReload(other.m_SwayReload), m_BaseSwayReload(other.m_BaseSwayReload),
      m_SwayCountdown(other.m_SwayCountdown), m_InitialVelocity(other.m_InitialVelocity),
      m_Velocity(other.m_Velocity), m_SwayVelocity(other.m_SwayVelocity),
      m_BaseSwayAcceleration(other.m_BaseSwayAcceleration), m_SwayAcceleration(other.m_SwayAcceleration),
      m_BaseAcceleration(other.m_BaseAcceleration), m_Acceleration(other.m_Acceleration),
      m_AccumulatedAcceleration(other.m_AccumulatedAcceleration), m_AccumulatedVertical(other.m_AccumulatedVertical),
      m_Asymmetry(other.m_Asymmetry), m_BaseAsymmetry(other.m_BaseAsymmetry),
      m_ImageFromEmitter(other.m_ImageFromEmitter), m_Target(other.m_Target), m_Reflection(other.m_Reflection),
      m_MaskHandle(other.m_MaskHandle), m_FrameIndex(other.m_FrameIndex) {
    if (m_MaskHandle >= 0 && GetHost()) GetHost()->AddImageHandleRef(m_MaskHandle);
}

// Gives back both handles and sets them to -1, so that nothing running later in the destruction
// can release them a second time.
CParticleBubble::~CParticleBubble() {
    IEffectHost* host = GetHost();
    if (m_ImageHandle != -1 && host) host->ReleaseImageHandle(m_ImageHandle);
    m_ImageHandle = -1;
    if (m_MaskHandle != -1 && host) host->ReleaseImageHandle(m_MaskHandle);
    m_MaskHandle = -1;
}

// The cast holds because the constructor accepts no other kind of factory. A null m_pFactory stays
// null, which is what the callers test for.
CParticleBubbleFactory* CParticleBubble::Bubble() const { return static_cast<CParticleBubbleFactory*>(m_pFactory); }

// Turns a random number r into a size in frame fractions. With the defaults, size 3 and variation
// 200, mode 0 runs from 0.03 at r = 0 to 0.09 at r = 1. Modes 1 and 2 raise the upper limit to the
// lower one when the limits are reversed, so the size is then constant. Any other mode takes
// MinSize and MaxSize as they are.
float CParticleBubble::InitialSize(float r) const {
    const CParticleBubbleFactory* f = Bubble();
    switch (f->m_SizeMode) {
        case 0: return (f->m_SizeVariation / 100.0f * r + 1.0f) * f->m_Size * 0.01f;
        case 1: {
            float lo = (f->m_SizeVariation * f->m_MinSize + f->m_Size) * 0.01f / 10.0f;
            float hi = std::max(lo, (f->m_SizeVariation * f->m_MaxSize + f->m_Size) * 0.01f / 10.0f);
            return lo + r * (hi - lo);
        }
        case 2: {
            float lo = (f->m_MinSize + 3.0f) * 0.01f / 5.0f;
            float hi = std::max(lo, (f->m_MaxSize + 3.0f) * 0.01f / 5.0f);
            return lo + r * (hi - lo);
        }
        default: return f->m_MinSize + r * (f->m_MaxSize - f->m_MinSize);
    }
}

// The order matters in two ways. Each call to GetRandomFloat takes the host's next number, so an
// added or moved draw changes all values drawn after it. And the base copies must exist before
// ApplyLifeTracks at the end, which scales them.
void CParticleBubble::Init(int /*time*/, int index) {
    CParticleBubbleFactory* f = Bubble();
    IEffectHost* host = GetHost();
    IEmitter2* emitter = f->GetEmitterPtr();
    m_ImageFromEmitter = (f->m_GetImageFromEmitter != 0 && emitter && emitter->HasOwnParticleCount()) ? 1 : 0;
    // No frame index equals -1, so the AcquireSequenceFrame below does not mistake its first frame
    // for one already held.
    m_FrameIndex = -1;

    float dx = 0, dy = 0, dz = 0;
    m_X = m_Y = m_Z = 0;
    if (emitter) {
        emitter->GetEmitPosition(index, &m_X, &m_Y, &m_Z);
        emitter->GetEmitDirection(index, &dx, &dy, &dz, nullptr);
    }
    m_ZOrder = f->m_ZOrder;

    m_Size = InitialSize(host->GetRandomFloat());

    const float s = f->m_SpeedPerFrame;
    // With wind the emit direction is ignored: Wind 0.5 gives no sideways speed, 1 gives half of s
    // to the right and 0 the same to the left, each with a small constant part along y.
    if (f->m_ApplyWind == 0)
        m_Velocity = {s * dx, s * dy, s * dz};
    else
        m_Velocity = {(f->m_Wind - 0.5f) * s, 0.05f * s, 0.0f};
    // The variation is a percentage and only ever adds: with 100 and a random 0.5 the speed is
    // multiplied by 1.5. The 0.01 turns the speed from percent of the frame into a fraction of it.
    const float speedFactor = 0.01f * (f->m_SpeedVariation / 100.0f * host->GetRandomFloat() + 1.0f);
    m_Velocity.x *= speedFactor;
    m_Velocity.y *= speedFactor;
    m_Velocity.z *= speedFactor;

    // (dy, -dx) is at right angles to the emit direction within the frame, so the particle sways
    // across its path. A second random number picks the side on which it starts.
    BubbleVector side = {dy, -dx, dz};
    if (host->GetRandomFloat() > 0.5f) side = {-dy, dx, -dz};
    // Each component times the variation, the per-frame acceleration and
    // 0.01, in that order (the float products round differently when grouped).
    const float variation = f->m_AccelerationVariation / 100.0f * host->GetRandomFloat() + 1.0f;
    const float accel = f->m_AccelerationPerFrame;
    m_SwayAcceleration = {side.x * variation * accel * 0.01f, side.y * variation * accel * 0.01f,
                          side.z * variation * accel * 0.01f};

    m_Life = DrawLife();

    // The countdown is twice h and the first sway speed is -h times the acceleration, so the swing
    // is centred. For h = 10 the speed starts at -10a, passes 0 after ten frames and reaches +10a
    // after twenty, when Update flips the acceleration. The doubling is done in 64 bits and
    // clamped, as h can be large.
    const int h = FloatToInt((f->m_WavePeriodVariation / 100.0f * host->GetRandomFloat() + 1.0f) *
                             static_cast<float>(f->m_WavePeriodFrames));
    m_SwayReload = m_BaseSwayReload = m_SwayCountdown = Clamp32(2 * int64_t(h));
    for (u8& c : m_Color) c = 255;
    const float back = -static_cast<float>(h);
    m_SwayVelocity = {m_SwayAcceleration.x * back, m_SwayAcceleration.y * back, m_SwayAcceleration.z * back};

    m_Angle = f->m_Angle;
    m_RadianSpeed = (f->m_RadianSpeedVar / 100.0f * host->GetRandomFloat() + 1.0f) * f->m_RadianSpeedPerFrame;
    if (f->m_RadianSpeedRandomInverse != 0 && host->GetRandomFloat() > 0.5f) m_RadianSpeed = -m_RadianSpeed;
    m_ImagePick = DrawImagePick();

    // From here on the drawn values are copied into their base members. The life tracks multiply
    // the base and not the current value, so a scale of 0.5 applied on many frames stays 0.5
    // instead of shrinking again each time.
    m_BaseSize = m_Size;
    m_Acceleration = {0.0f, f->m_GravityPerFrame * 0.01f, 0.0f};
    m_BaseAcceleration = m_Acceleration;
    m_InitialVelocity = m_Velocity;
    m_AccumulatedAcceleration = BubbleVector();
    m_AccumulatedVertical = 0;
    m_Asymmetry = m_BaseAsymmetry = f->m_Asymmetric;
    m_BaseRadianSpeed = m_RadianSpeed;
    m_BaseSwayAcceleration = m_SwayAcceleration;
    m_Reflection = f->m_ReflectionBack;

    // Without a mask display the target is the start point itself; ColorSprite and FillDrawRecord
    // use it as the place the picture is taken from.
    m_Target = {m_X, m_Y, m_Z};
    // Comes after the life is drawn, because AimAtSample needs m_Life, and after the base copies,
    // which it replaces for velocity and acceleration.
    if (emitter && emitter->IsMaskDisplayMode()) AimAtSample(index);

    if (f->UsesSequence())
        AcquireSequenceFrame();
    else
        AcquireImageHandle();
    CSpriteImageList& masks = f->MaskImages();
    // A mask handle already held is kept, so no reference is lost when Init meets a particle that
    // has one. The request is zeroed first so that fields not set here have a defined value.
    if (m_MaskHandle == -1 && masks.Count() > 0) {
        ImageHandleRequest request;
        std::memset(&request, 0, sizeof request);
        f->GetMaskImageFilePath(request.path, PickedEntry(masks.Count()));
        request.kind = 0;
        request.one = 1;
        request.frameIndex = 0;
        m_MaskHandle = host->AcquireImageHandle(request.path, &request);
    }
    // Puts the particle in the state of its tracks before its first drawing, instead of showing it
    // unscaled for one frame.
    if (f->IsKeyframeEnabled()) ApplyLifeTracks();
}

// Needs an emitter, which Init has checked. Replaces the velocity from Init by one towards the
// sample and derives an acceleration from the way that this velocity leaves uncovered.
void CParticleBubble::AimAtSample(int index) {
    CParticleBubbleFactory* f = Bubble();
    IEffectHost* host = GetHost();
    float tx = 0, ty = 0, tz = 0;
    f->GetEmitterPtr()->GetSampleSource(index, &tx, &ty, &tz);
    m_Target = {tx, ty, tz};
    const float ddx = tx - m_X, ddy = ty - m_Y, ddz = tz - m_Z;
    // Calculated in double because squares of small frame fractions lose digits quickly in float.
    const double length = std::sqrt(double(ddx) * ddx + double(ddy) * ddy + double(ddz) * ddz);
    const float k = (f->m_SpeedVariation / 100.0f * host->GetRandomFloat() + 1.0f) * f->m_SpeedPerFrame * 0.01f;
    // A sample at the start point gives no direction: the particle stays.
    if (length > 0) {
        m_Velocity = {static_cast<float>(ddx / length * k), static_cast<float>(ddy / length * k), 0.0f};
    } else {
        m_Velocity = BubbleVector();
    }
    // Init has stored its own velocity here before the call; without this line "LK-SpeedScale"
    // would bring the old direction back.
    m_InitialVelocity = m_Velocity;
    const int frameMs = host->GetFrameDurationMs();
    const double T = double(m_Life) + double(frameMs);
    if (frameMs > 0 && T != 0) {
        // T / f0 is the number of frames and T * v / f0 the way covered in them at constant speed.
        // With T = 2000, f0 = 40, v = 0.002 and ddx = 0.5, 50 frames cover 0.1, 0.4 is left, and
        // the acceleration is 2 * 0.4 * 1000 / 4000000 = 0.0002.
        const double f0 = frameMs, T2 = T * T;
        m_Acceleration = {static_cast<float>(2.0 * (ddx - T * m_Velocity.x / f0) * 1000.0 / T2),
                          static_cast<float>(2.0 * (ddy - T * m_Velocity.y / f0) * 1000.0 / T2), 0.0f};
    } else {
        m_Acceleration = BubbleVector();
    }
    m_BaseAcceleration = m_Acceleration;
}

// One frame's step: sway first, then the velocity, then the position, and the frame's edges last.
// Sway speed is kept apart from m_Velocity, so neither a bounce nor a speed track disturbs the
// swing.
void CParticleBubble::Update() {
    CSpriteParticle::Update();
    CParticleBubbleFactory* f = Bubble();
    if (!f) return;
    IEffectHost* host = GetHost();

    // A reload of 0 means no swaying; "LK-WaveScale" can bring it to 0 during the particle's life.
    if (m_SwayReload > 0) {
        m_SwayVelocity.x += m_SwayAcceleration.x;
        m_SwayVelocity.y += m_SwayAcceleration.y;
        m_SwayVelocity.z += m_SwayAcceleration.z;
        // A countdown drawn below 1 (an asymmetry above 100 %) flips on the next frame.
        if (--m_SwayCountdown <= 0) {
            m_SwayAcceleration = {-m_SwayAcceleration.x, -m_SwayAcceleration.y, -m_SwayAcceleration.z};
            m_BaseSwayAcceleration = m_SwayAcceleration;
            // The next half swing lasts between 1 - a and 1 + a times the reload. With an
            // asymmetry of 50 and a reload of 20 that is 10 to 30 frames; with 0 it is always 20.
            const float a = m_Asymmetry / 100.0f;
            m_SwayCountdown =
                FloatToInt(static_cast<float>(m_SwayReload) * (host->GetRandomFloat() * 2.0f * a + 1.0f - a));
        }
    }

    bool move = true;
    // The edge map covers only the frame, so the position must lie within 0 to 1 on both axes
    // before IsEdgeAt is asked. Outside it the particle moves as if there were no background.
    if (f->m_InteractiveWithBG != 0 && host->IsBackgroundInteractive() && m_X >= 0 && m_X <= 1 && m_Y >= 0 &&
        m_Y <= 1) {
        if (f->IsEdgeAt(m_X, m_Y)) {
            // On an edge the particle rests for this frame, neither moving nor turning, and loses
            // the speed it has gained, so it starts again from its first velocity once the edge is
            // gone.
            m_Velocity = m_InitialVelocity;
            move = false;
        } else {
            m_Velocity.x += m_Acceleration.x;
            m_Velocity.y += m_Acceleration.y;
            m_Velocity.z += m_Acceleration.z;
        }
    } else {
        // "LK-SpeedScale" sets m_Velocity anew from the initial one, which drops all earlier
        // acceleration, so the sum gathered so far is added in place of one frame's share. The sum
        // grows only after it is used: with an acceleration g the first three frames add 0, g and
        // 2g.
        const BubbleVector& add =
            Tracks::Count(f->FindTrack("LK-SpeedScale")) > 0 ? m_AccumulatedAcceleration : m_Acceleration;
        m_Velocity.x += add.x;
        m_Velocity.y += add.y;
        m_Velocity.z += add.z;
        m_AccumulatedAcceleration.x += m_Acceleration.x;
        m_AccumulatedAcceleration.y += m_Acceleration.y;
        m_AccumulatedAcceleration.z += m_Acceleration.z;
        m_AccumulatedVertical += m_Acceleration.y;
    }
    if (move) {
        m_X += m_Velocity.x + m_SwayVelocity.x;
        m_Y += m_Velocity.y + m_SwayVelocity.y;
        m_Z += m_Velocity.z + m_SwayVelocity.z;
        m_Angle += m_RadianSpeed;
    }
    Bounces();
}

// Each edge asks for a nonzero factor and a velocity still pointing outwards; without the second
// test a particle already on its way back would be turned around again. A factor of 0 lets the
// particle leave the frame.
void CParticleBubble::Bounces() {
    CParticleBubbleFactory* f = Bubble();
    if (f->m_Bounce != 0 && m_Y >= 1 && m_Velocity.y > 0) {
        m_Y = 1;
        // With a factor of 0.5 a speed of 0.02 into the edge becomes 0.01 away from it; above 1
        // the particle would gain speed.
        m_Velocity.y = -m_Velocity.y * f->m_Bounce;
        const float t = m_AccumulatedVertical;
        // The sum is split into t, gathered since the last bounce, and the older rest; only t is
        // damped. On a first bounce with a factor of 0.5 both are equal, say 0.04, so the rest is
        // 0 and the sum becomes -0.02.
        m_AccumulatedAcceleration.y = -(t * f->m_Bounce + (m_AccumulatedAcceleration.y - t));
        m_AccumulatedVertical = 0;
    }
    if (f->m_BounceR != 0 && m_X >= 1 && m_Velocity.x > 0) {
        m_X = 1;
        m_Velocity.x = -m_Velocity.x * f->m_BounceR;
        m_AccumulatedAcceleration.x = 0;
    }
    if (f->m_BounceL != 0 && m_X <= 0 && m_Velocity.x < 0) {
        m_X = 0;
        m_Velocity.x = -m_Velocity.x * f->m_BounceL;
        m_AccumulatedAcceleration.x = 0;
    }
}

void CParticleBubble::Move(int elapsed) {
    m_Angle += m_RadianSpeed;
    const int frameMs = GetHost()->GetFrameDurationMs();
    if (frameMs <= 0) return;  // no frame length to count steps in
    // Counts the elapsed time in frames, since velocities are per frame: 80 ms at 40 ms frames
    // moves the particle by two steps. Velocity and sway are taken as constant over that time.
    const float k = static_cast<float>(elapsed) / static_cast<float>(frameMs);
    m_X += (m_Velocity.x + m_SwayVelocity.x) * k;
    m_Y += (m_Velocity.y + m_SwayVelocity.y) * k;
    m_Z += (m_Velocity.z + m_SwayVelocity.z) * k;
}

// A track without a value at u leaves its member unchanged. "LK-Angle" is the exception among
// these tracks: its value is the angle itself and not a factor.
void CParticleBubble::ApplyOwnLifeTracks(float u) {
    CParticleBubbleFactory* f = Bubble();
    float v = 0;
    if (Tracks::Evaluate(f->FindTrack("LK-SpeedScale"), u, &v))
        m_Velocity = {m_InitialVelocity.x * v, m_InitialVelocity.y * v, m_InitialVelocity.z * v};
    // The running countdown is left alone, so a new length takes effect at the next flip; only a
    // reload of 0 or less stops the swing at once.
    if (Tracks::Evaluate(f->FindTrack("LK-WaveScale"), u, &v))
        m_SwayReload = FloatToInt(static_cast<float>(m_BaseSwayReload) * v);
    if (Tracks::Evaluate(f->FindTrack("LK-Angle"), u, &v)) m_Angle = v;
    if (Tracks::Evaluate(f->FindTrack("LK-GravityScale"), u, &v))
        m_Acceleration = {m_BaseAcceleration.x * v, m_BaseAcceleration.y * v, m_BaseAcceleration.z * v};
    if (Tracks::Evaluate(f->FindTrack("LK-RadianScale"), u, &v)) m_RadianSpeed = m_BaseRadianSpeed * v;
    if (Tracks::Evaluate(f->FindTrack("LK-OrthogonalAccScale"), u, &v))
        m_SwayAcceleration = {m_BaseSwayAcceleration.x * v, m_BaseSwayAcceleration.y * v,
                              m_BaseSwayAcceleration.z * v};
    if (Tracks::Evaluate(f->FindTrack("LK-AsymmetricScale"), u, &v)) m_Asymmetry = m_BaseAsymmetry * v;
}

// Both ramps are shares of the life, but never longer than 1000 ms. With a life of 2000 and limits
// of 0.2 and 0.8 each lasts 400 ms: an age of 80 gives 255 * 80 / 400 = 51, and so does an age of
// 1920. Where the ramps overlap the fade-in wins.
int CParticleBubble::FadeAlpha() {
    CParticleBubbleFactory* f = Bubble();
    if (m_Life <= 0 || !f) return 255;
    const float life = static_cast<float>(m_Life);
    const float fadeIn = std::min(1000.0f, life * f->m_FadeInEnd);
    const float fadeOut = std::min(1000.0f, (1.0f - f->m_FadeOutStart) * life);
    int64_t scaled = 0;
    float span = 0;
    if (static_cast<float>(m_Age) < fadeIn) {
        // Multiplied in 64 bits, because 255 times the age leaves the 32-bit range at an age of
        // about 8.4 million ms.
        scaled = 255 * int64_t(m_Age);
        span = fadeIn;
    } else if (static_cast<float>(m_Life - int64_t(m_Age)) < fadeOut) {
        scaled = 255 * (int64_t(m_Life) - m_Age);
        span = fadeOut;
    } else {
        return 255;
    }
    // Past its life the ramp would run below 0: it stops at 0.
    return std::clamp(FloatToInt(static_cast<float>(scaled) / span), 0, 255);
}

// Takes z / 50 off the width: a z of 0.5 makes it 0.01 smaller, and a negative z makes it larger.
bool CParticleBubble::ShrinkForDepth(float* sx) {
    *sx = *sx - m_Z / 50.0f;
    return true;
}

float CParticleBubble::VerticalScale(int width, int height) {
    return FrameAspectFactor(GetHost(), width, height, 0);
}

// With the emitter's picture the sprite's pixels are replaced by the part of the frame at
// m_Target, so the particle carries away what was drawn there. Without a frame to read from the
// sprite stays as it is.
void CParticleBubble::ColorSprite(CImageHolder& sprite, const FrameRecord* frame) {
    if (m_ImageFromEmitter && frame) TakeSourcePicture(*frame, sprite, m_Target.x, m_Target.y, 0);
}

// Keeps m_ImageHandle on the frame that fits the particle's age. When the frame has not changed,
// or there is none or its path cannot be resolved, the handle held so far stays in use.
void CParticleBubble::AcquireSequenceFrame() {
    CParticleBubbleFactory* f = Bubble();
    CFrameStrip& sequence = f->Sequence();
    i32 loop = 1;
    if (!f->GetValue("AnimationLoop", &loop)) loop = 1;
    const int j = sequence.ChooseFrame(m_Age, f->m_AnimationDuration, loop, f->m_AnimationTailStillType);
    if (j < 0 || j == m_FrameIndex) return;
    IEffectHost* host = GetHost();
    ImageHandleRequest request;
    std::memset(&request, 0, sizeof request);
    const WCHAR* stored = sequence.FramesInUse()[static_cast<size_t>(j)].c_str();
    const bool archive = sequence.ArchiveRoute();
    if (!(archive ? f->ResolveFramePathOrArchive(request.path, stored) : f->ResolveFramePath(request.path, stored)))
        return;
    request.one = 1;
    // The key is the name under which the host is asked for the picture, so two different frames
    // must never share one. A loose file's path is already unique.
    WString key = request.path;
    if (archive) {
        // An archive entry is named by its entry name.
        request.kind = 2;
        request.frameIndex = j;
        // The frames in use and the listed names are separate lists, so the index is checked
        // against the second one before it is used there.
        key = static_cast<size_t>(j) < sequence.Names().size() ? sequence.Names()[static_cast<size_t>(j)] : stored;
    } else if (sequence.IsAnimatedSource()) {
        // Frames of one animated image are told apart by their index.
        request.kind = 1;
        request.frameIndex = j;
        // All frames of an animated picture have the same path; frame 3 of "x.png" asks for
        // "x.png_3".
        key += Utf8ToWideString(("_" + std::to_string(j)).c_str());
    } else {
        request.kind = 0;
        request.frameIndex = 0;
    }
    // The new handle is taken before the old one is given back, so a picture that both refer to is
    // not let go in between.
    const int handle = host->AcquireImageHandle(key.c_str(), &request);
    if (m_ImageHandle != -1) host->ReleaseImageHandle(m_ImageHandle);
    m_ImageHandle = handle;
    m_FrameIndex = j;
}

// Draws into the record's own pixels. Several host threads may draw particles of one factory at
// the same time, so the shared factory state is to be left as it is here.
void CParticleBubble::RenderToFrame(FrameRecord* record) {
    CParticleBubbleFactory* f = Bubble();
    if (!f || !record || !record->pixels || record->width == 0 || record->height == 0) return;
    if (!IsEmitterVisible()) return;
    // Kept for MakeSecondSprite, which has no record of its own and needs the time to ask for the
    // matching background.
    m_DrawTime = static_cast<int>(record->time);
    f->Sequence().WaitPreloadEvent();
    IEffectHost* host = GetHost();
    IImageProcessor* processor = host->GetImageProcessor();
    CImageHolder frame(processor);
    if (!f->UsesSequence()) {
        CImageHolder freshDynamic;
        int index = 0, pixelFormat = 0;
        if (CImageHolder* source = BeginSpriteDraw(record, frame, freshDynamic, &index, &pixelFormat))
            DrawSource(record, frame, *source, pixelFormat);
        return;
    }
    // A frame of another size does not reload the image list here: particles
    // of one factory draw on several host threads at once, and the list is
    // theirs to share. The host's SetOutputSize reloads it.
    CFrameStrip& sequence = f->Sequence();
    i32 loop = 1;
    if (!f->GetValue("AnimationLoop", &loop)) loop = 1;
    const int j = sequence.ChooseFrame(m_Age, f->m_AnimationDuration, loop, f->m_AnimationTailStillType);
    if (j < 0) return;
    // Set by the sequence when the frame belongs to this drawing alone. Each path below that ends
    // after a frame was acquired has to pass the release at the end.
    bool owned = false;
    CImageHolder* source = nullptr;
    // An archive frame is the host's pixels, wrapped for this drawing only.
    CImageHolder archiveSource(processor);
    IArchiveImage* archived = nullptr;
    if (sequence.ArchiveRoute()) {
        archived = sequence.AcquireArchiveFrame(j, &owned);
        if (!archived) return;
        if (archived->GetPixels() && archived->GetWidth() > 0 && archived->GetHeight() > 0) {
            archiveSource.Attach(archived->GetPixels(), archived->GetWidth(), archived->GetHeight(),
                                 archived->GetPitch(), 0);
            source = &archiveSource;
        }
    } else {
        source = sequence.AcquireFrame(j, &owned);
    }
    if (source) {
        const int pixelFormat = host->GetPixelFormat();
        // Source and frame are given the same format before they are composed, as the sources are
        // shared and may still carry the setting of an earlier drawing. Other pixel formats leave
        // both as they are.
        if (pixelFormat == 2 || pixelFormat == 3) {
            source->SetFormat(1);
            frame.SetFormat(1);
        } else if (pixelFormat == 0 || pixelFormat == 1) {
            source->SetFormat(0);
            frame.SetFormat(0);
        }
        frame.Attach(record->pixels, static_cast<int>(record->width), static_cast<int>(record->height),
                     static_cast<int>(record->pitch), host->GetSimdLevel());
        if (source->GetBuffer()) DrawSource(record, frame, *source, pixelFormat);
    }
    // A frame loaded without a cache slot is this drawing's own.
    if (owned && archived) host->ReleaseArchiveImage(archived);
    // The archive case is excluded because source then points at the local wrapper, which the host
    // must not release.
    if (owned && !archived && source) host->ReleaseImage(source);
}

IImageProcessor* CParticleBubble::SpriteProcessor() { return GetHost()->GetImageProcessor(); }

// The shortcut past the scaled sprite. It answers false when the sprite's own pixels are needed:
// for a tint, for filter 2 and for the emitter's picture, which ColorSprite writes into the
// sprite.
bool CParticleBubble::ComposeUnscaled(CImageHolder& frame, CImageHolder& source, CImageHolder& sprite, int filter,
                                      float cx, float cy, float parallax, int blendMode, int opacity,
                                      float verticalScale, int renderMode) {
    const bool tinted = !(m_Color[0] == 255 && m_Color[1] == 255 && m_Color[2] == 255 && m_Color[3] == 255);
    if (tinted || filter == 2 || m_ImageFromEmitter) return false;
    ComposeFrameSprite(frame, source, sprite, cx, cy, parallax, blendMode, opacity, m_Angle, verticalScale,
                       renderMode);
    return true;
}

void CParticleBubble::ComposeFrameSprite(CImageHolder& frame, CImageHolder& source, CImageHolder& sprite, float x,
                                         float y, float parallax, int blendMode, int alpha, float angle,
                                         float verticalScale, int renderMode) {
    // The sprite gives only its width and height here; the pixels come from the source, so the
    // picture is scaled once and not twice.
    ComposeImage(frame, source, static_cast<float>(sprite.GetWidth()), static_cast<float>(sprite.GetHeight()), x, y,
                 parallax, blendMode, alpha, angle, verticalScale, renderMode);
}

// Makes the reflection: the background shrunk to the sprite's size, cut out by the mask's alpha.
// False means there is no second sprite to draw.
bool CParticleBubble::MakeSecondSprite(CImageHolder& /*source*/, int width, int height, int filter,
                                       CImageHolder& second) {
    if (!m_Reflection) return false;
    IEffectHost* host = GetHost();
    CImageBase* background = host->GetBackgroundFrame(m_DrawTime);
    if (!background || !background->GetBuffer() || background->GetWidth() <= 0 || background->GetHeight() <= 0)
        return false;
    CImageHolder view;
    view.SetFormat(0);
    view.Attach(background->GetBuffer(), background->GetWidth(), background->GetHeight(), background->GetPitch(),
                host->GetSimdLevel());
    // Stretches into a separate image, so the alpha written below does not touch the host's
    // background.
    view.StretchTo(second, width, height, filter);
    u8* pixels = second.GetBuffer();
    if (!pixels) return false;
    CSpriteImageList& masks = Bubble()->MaskImages();
    if (masks.Count() > 0) {
        // PickedEntry is asked as in Init, so the mask in the pixels is the one whose handle goes
        // to the host.
        CImageHolder* mask = masks.Entry(PickedEntry(masks.Count())).rgbImage;
        CImageHolder scaledMask;
        if (mask && mask->GetBuffer()) mask->StretchTo(scaledMask, width, height, filter);
        const u8* alpha = scaledMask.GetBuffer();
        // The sizes must match because the loop walks both images by one index without further
        // checks. Only the fourth byte of each pixel is copied; the colours stay those of the
        // background.
        if (alpha && scaledMask.GetWidth() == second.GetWidth() && scaledMask.GetHeight() == second.GetHeight()) {
            // Both are the holders' own images: rows of width x 4 bytes.
            const size_t n = size_t(second.GetWidth()) * size_t(second.GetHeight());
            for (size_t k = 0; k < n; ++k) pixels[4 * k + 3] = alpha[4 * k + 3];
        }
    }
    return true;
}

// The sequence frame is brought up to date first, so that the handle is the right one when the
// base class fills the record. Without a handle the record is marked invisible.
void CParticleBubble::FillDrawRecord(DrawRecord* record) {
    if (!record) return;
    CParticleBubbleFactory* bubble = Bubble();
    if (bubble && bubble->UsesSequence()) AcquireSequenceFrame();
    CSpriteParticle::FillDrawRecord(record);
    if (m_ImageHandle == -1) record->visible = 0;
    if (!m_ImageFromEmitter || !m_pFactory) return;
    // The rectangle's height is corrected by the aspect ratio so that it looks square: at 16 to 9
    // a size of 0.1 gives a height of 0.05625.
    int a = 1, b = 1;
    GetHost()->GetAspectRatio(&a, &b);
    record->fullFrame = 0;
    record->rect[0] = m_Target.x;
    record->rect[1] = m_Target.y;
    record->rect[2] = m_Target.x + m_Size;
    // A host that reports no width in its ratio gets the square rectangle.
    record->rect[3] = m_Target.y + (a != 0 ? m_Size * static_cast<float>(b) / static_cast<float>(a) : m_Size);
}

int CParticleBubble::GetSpriteCount() { return Bubble()->MaskImages().Count() > 0 ? 2 : 1; }

// The buffer starts with a u32 kind, directly followed by the DrawRecord, so the caller must
// provide room for both. Index 0 describes the particle's own sprite, the next one the mask.
void CParticleBubble::GetSpriteInfo(int index, void* info) {
    if (!info || index < 0 || index > GetSpriteCount()) return;
    u32 kind = 0;
    DrawRecord* record = reinterpret_cast<DrawRecord*>(static_cast<u8*>(info) + sizeof kind);
    if (index == 0) {
        kind = m_ImageFromEmitter ? 2u : 0u;
        std::memcpy(info, &kind, sizeof kind);
        FillDrawRecord(record);
        return;
    }
    kind = m_Reflection == 1 ? 1u : 0u;
    std::memcpy(info, &kind, sizeof kind);
    // Starts from the plain particle's record and not from this class's, because size, angle,
    // handle and opacity are filled in below for the mask instead of the sprite.
    CParticle::FillDrawRecord(record);
    CParticleBubbleFactory* f = Bubble();
    if (Tracks::Count(f->FindTrack("LK-Color")) > 0) {
        // Blue, green, red, alpha: the mask record's own order.
        record->color[0] = static_cast<float>(m_Color[2]) / 255.0f;
        record->color[1] = static_cast<float>(m_Color[1]) / 255.0f;
        record->color[2] = static_cast<float>(m_Color[0]) / 255.0f;
        record->color[3] = static_cast<float>(m_Color[3]) / 255.0f;
    }
    record->size = m_Size;
    std::memcpy(&record->rotation, &m_Angle, sizeof m_Angle);
    record->imageHandle = m_MaskHandle;
    record->alignedCenter = static_cast<u32>(f->m_AlignedCenter);
    FillDrawOpacity(record);
}

// The copy constructor takes the mask's reference; TakeFactoryFade follows once the copy exists.
// The answer is null when no copy could be made.
IParticle* CParticleBubble::Clone() {
    CParticleBubble* copy = NewGuardedParticle<CParticleBubble>(*this);
    if (copy) copy->TakeFactoryFade();
    return copy;
}
