/*
 * Saves, lists and relinks image paths that are stored without the host's media folder. The folder
 * is asked for on each call and joined to the path or handed to the list functions through a
 * callback, so the stored paths themselves stay free of it.
 */
#include "SingleImageFiles.h"

#include "ParticleFactory.h"
#include "sprite/SpriteImageList.h"
#include "XmlDocument.h"

namespace {

// Callback for the list functions; media is the folder pointer they were given, and it is only
// read here, which is why the callers may cast its const away.
WString ResolveThroughMedia(const WString& stored, void* media) {
    return ResolveImagePath(stored.c_str(), static_cast<const WCHAR*>(media));
}

// Never returns null, so callers can join the result without a test.
const WCHAR* MediaFolder(IEffectHost* host) {
    const WCHAR* media = host ? host->GetMediaFolder() : nullptr;
    return media ? media : u"";
}

}  // namespace

void SaveSingleImageInfo(CParticleFactory& factory, IXMLDOMNode* node, std::initializer_list<const WString*> paths) {
    HRESULT hr = S_OK;
    CXmlDocument doc(&hr);
    WString media = MediaFolder(factory.GetHost());
    IEmitter2* emitter = factory.GetEmitterPtr();
    const WCHAR* emitterName = emitter && emitter->GetNameW() ? emitter->GetNameW() : u"";
    const char* id = factory.GetName() ? factory.GetName() : "";
    for (const WString* path : paths) {
        IXMLDOMNode* element = SettingsAppendElement(doc, node, "Image");
        if (!element) continue;
        WCHAR stored[ZOR_MAX_PATH];
        CopyPath260(stored, *path);
        doc.WriteAttrStringW("Filename", (media + stored).c_str());
        doc.WriteAttrString("ParticleID", id);
        doc.WriteAttrStringW("EmitterID", emitterName);
        SettingsReleaseElement(doc, element);
    }
}

void WriteResolvedFileList(IEffectHost* host, const FilePathSet& paths, FilePath260* out, u32* count) {
    if (!count) return;
    // Without an output array only the count is asked for, so no path needs resolving.
    if (!out) {
        WriteFileList(paths, nullptr, count);
        return;
    }
    const WCHAR* media = MediaFolder(host);
    WriteFileList(paths, out, count, &ResolveThroughMedia, const_cast<WCHAR*>(media));
}

void RelinkStoredPath(IEffectHost* host, WString& path, const FileReplaceEntry* list, u32 count) {
    if (!list || path.empty()) return;
    const WCHAR* media = MediaFolder(host);
    path = ApplyFileReplacements(path, list, count, &ResolveThroughMedia, const_cast<WCHAR*>(media));
}
