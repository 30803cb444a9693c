/*
 * Helpers for an emitter that owns one image path: they copy it into caller buffers, resolve it to
 * a file, list it, relink it and write it to XML. They keep no state; the path, host and counters
 * belong to the caller. Relinking goes through the same resolver as packing, so both agree on
 * which file a stored path means.
 */
#include "EmitterImageFile.h"

#include <cstring>

#include "FileList.h"
#include "PathUtil.h"
#include "SettingsTable.h"
#include "WideString.h"
#include "XmlDocument.h"

BOOL AnswerPathNarrow(const WString& path, void* out, int outBytes, int limit) {
    if (!out || outBytes < 1) return 0;
    // The smaller of the two sizes wins: a 1000-byte buffer with a limit of 260 is treated as 260
    // bytes.
    int capacity = outBytes < limit ? outBytes : limit;
    WideToUtf8(path.c_str(), static_cast<char*>(out), static_cast<size_t>(capacity));
    return 1;
}

BOOL AnswerPathWide(const WString& path, void* out, int outBytes) {
    if (!out || outBytes < 2) return 0;
    // An odd last byte is dropped: 7 bytes hold 3 wide characters, the terminator among them.
    WideCopy(static_cast<WCHAR*>(out), static_cast<size_t>(outBytes / 2), path.c_str());
    return 1;
}

WString ResolveEmitterImagePath(const WString& stored, IEffectHost* host) {
    SplitPathResult parts = SplitPath(stored.c_str());
    if (PathHasDrive(stored.c_str()) && !parts.dir.empty() && FileExists(stored.c_str())) return stored;
    // Any stored folder is discarded here. The parts are joined without a separator, so the media
    // folder has to bring its own; without a host the bare file name remains.
    WString media = host ? WString(host->GetMediaFolder()) : WString();
    return media + parts.fname + parts.ext;
}

void AppendEmitterImagePath(const WString& path, FilePath260* paths, u32* count) {
    if (!count || path.empty()) return;
    // The caller's array must have room for an entry at *count.
    if (paths) CopyPath260(paths[*count], path);
    ++*count;
}

namespace {
// Adapts the resolver to the callback's untyped context, which must be the IEffectHost pointer
// that ReplaceEmitterImagePath passes.
WString ResolveWithHost(const WString& stored, void* host) {
    return ResolveEmitterImagePath(stored, static_cast<IEffectHost*>(host));
}
}  // namespace

void ReplaceEmitterImagePath(WString& path, const FileReplaceEntry* list, u32 count,
                             IEffectHost* host) {
    if (!list) return;
    // Entry by entry: once an entry has emptied the path, no later entry
    // names it (not even one whose old path is empty or the media folder).
    for (u32 k = 0; k < count && !path.empty(); ++k)
        path = ApplyFileReplacements(path, list + k, 1, &ResolveWithHost, host);
}

void SaveEmitterImageInfo(IXMLDOMNode* node, const WString& path, IEffectHost* host,
                          const WCHAR* emitterName) {
    SettingsElement writer(node, "Image", SettingsElement::Append);
    CXmlDocument* doc = writer.Document();
    if (!doc) return;
    WString file = (host ? WString(host->GetMediaFolder()) : WString()) + path;
    doc->WriteAttrStringW("Filename", file.c_str());
    doc->WriteAttrString("ParticleID", "none");
    doc->WriteAttrStringW("EmitterID", emitterName ? emitterName : u"");
}
