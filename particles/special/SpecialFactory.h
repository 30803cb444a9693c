// What the special factory kinds (lightning, ripple, bubble, mask,
// rectangle) share beyond CParticleFactory: the keyframe switch of AddKey,
// the additive-alpha announcement, the "Image" records and file lists over
// any mix of image lists and single paths, and, in CSpecialFactoryOf, the
// named values, "ParticleAttribExt" element and tracks over the kind's own
// tables (CTableFactoryOf).
//
// A kind derives from CSpecialFactoryOf<Kind> and declares
//   static const SettingsTable<Kind>& Settings();
//   static const TrackTable<Kind>& Tracks();
// Image lists are CSpriteImageList objects with the kind's options below.
// Tracks that a kind saves but does not open to the client's key operations
// carry kTrackNoKeyOps (mask, rectangle); tracks reachable by the key
// operations but never saved carry kTrackNoSave.
#pragma once

#include <vector>

#include "ParticleFactory.h"
#include "sprite/SpriteImageList.h"
#include "TableFactory.h"

// Effect codes of special settings rows; kinds number theirs from kSpecialEffectKind.
enum : u16 {
    kSpecialEffectAdditiveAlpha = 1,  // the host's blend calls when switched on
    kSpecialEffectKind = 16,
};

// Image-list options of the special kinds.
// Lightning: files and resources; no dynamic paths; an empty resource type
// is refused silently; a resource entry's empty path is listed.
constexpr SpriteImageOptions kLightningImageOptions{false, true, false};
// Bubble: dynamic paths; empty paths are left out of GetFileListEx and
// GetPackFile (GetFileList keeps those of the image list).
constexpr SpriteImageOptions kBubbleImageOptions{true, false, true};

struct SpecialKindOptions {
    // AddKey switches keyframes on before the name is matched (lightning,
    // ripple, bubble); mask and rectangle leave all key operations to the
    // base, which answers 0 for their tracks.
    bool addKeySwitchesKeyframes = true;
};

class CSpecialFactory : public CParticleFactory {
public:
    CSpecialFactory(const char* id, const char* type, IEffectHost* host, const SpecialKindOptions& options);
    CSpecialFactory(const CSpecialFactory& other) = default;

    bool IsAdditiveAlpha() override { return m_AdditiveAlpha != 0; }
    // Writes nothing unless a kind names its files; answers true.
    bool SaveImageInfo(IXMLDOMNode* node) override;
    CDialog* CreatePropertyDialog(CWnd* hostWindow) override;

    // The emitter's instance name, empty without an emitter.
    const WCHAR* EmitterNameW() const;

    // Names handled outside the kind's table, after the base properties;
    // none here. A kind hides it with its own.
    bool SetValueBeforeTable(const char* /*name*/, const void* /*value*/) { return false; }

protected:
    // Side effects of a stored row; kinds extend it for their own codes.
    void OnSettingEffect(u16 effect);
    template <class Kind, class Base>
    friend class CTableFactoryOf;

    // One "Image" record per path, in order.
    void SaveImageInfoPaths(IXMLDOMNode* node, const std::vector<const WString*>& paths) const;
    // The file-list protocol over a set the kind built: stored paths,
    // resolved paths, resolved paths with this factory as owner.
    void ListStoredPaths(const FilePathSet& paths, FilePath260* out, u32* count) const;
    void ListPackPaths(const FilePathSet& paths, FilePath260* out, u32* count) const;
    void ListOwnedPaths(const FilePathSet& paths, FileListEntryEx* out, u32* count);
    // Relinks one stored path; the media folder is asked by the caller once per call.
    static WString Relink(const WString& path, const FileReplaceEntry* list, u32 count, const WCHAR* media) {
        return RelinkResolvedPath(path, list, count, media);
    }

    SpecialKindOptions m_options;
};

template <class Kind>
class CSpecialFactoryOf : public CTableFactoryOf<Kind, CSpecialFactory> {
public:
    using CTableFactoryOf<Kind, CSpecialFactory>::CTableFactoryOf;

    // "ParticleAttrib", "ParticleAttribExt", the kind's images (SaveImages),
    // then its saved tracks.
    BOOL SaveSettings(IXMLDOMNode* node) override {
        CParticleFactory::SaveSettings(node);
        this->SaveExtElement(node);
        this->Self().SaveImages(node);
        Kind::Tracks().Save(this->Self(), node);
        return 1;
    }

    BOOL LoadSettings(IXMLDOMNode* node) override {
        CParticleFactory::LoadSettings(node);
        this->LoadExtElement(node);
        this->Self().LoadImages(node);
        this->LoadTrackElements(node);
        return 1;
    }

protected:
    // The kind's image elements of the settings document; none by default.
    void SaveImages(IXMLDOMNode* /*node*/) {}
    void LoadImages(IXMLDOMNode* /*node*/) {}
};
