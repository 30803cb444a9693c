// The bubble factory's file lists and relinking: its image list, the frame
// names of its sequence and its mask-image list.
#include <cstring>
#include <string>

#include "ParticleBubble.h"
#include "sprite/SpriteImageList.h"
#include "WideString.h"

namespace {

const std::size_t kAnimationImageMax = 259;

}  // namespace

FilePathSet CParticleBubbleFactory::FilePaths(bool forPacking) const {
    FilePathSet paths;
    m_Images.CollectPaths(paths, !forPacking);
    paths.insert(m_Sequence.Names().begin(), m_Sequence.Names().end());
    // An archive sequence's names are entries inside the archive: the
    // archive is the file a packed project needs.
    if (m_Sequence.ArchiveRoute() && !m_Sequence.ArchiveName().empty()) paths.insert(m_Sequence.ArchiveName());
    m_MaskImages.CollectPaths(paths, false);
    return paths;
}

bool CParticleBubbleFactory::SaveImageInfo(IXMLDOMNode* node) {
    std::vector<const WString*> paths;
    m_Images.AppendPaths(paths);
    m_MaskImages.AppendPaths(paths);
    // Then the sequence's files, so that a host packing by these records
    // takes the frames along: each name once (an animated image names its
    // one file for every frame).
    FilePathSet seen;
    for (const WString& name : m_Sequence.Names())
        if (seen.insert(name).second) paths.push_back(&name);
    if (m_Sequence.ArchiveRoute() && !m_Sequence.ArchiveName().empty()) paths.push_back(&m_Sequence.ArchiveName());
    const WCHAR* emitterName = m_emitter ? m_emitter->GetNameW() : nullptr;
    ::SaveImageInfoPaths(node, paths, GetName(), emitterName, m_host->GetMediaFolder());
    return true;
}

void CParticleBubbleFactory::GetFileList(FilePath260* paths, u32* count) {
    if (!count) return;
    WriteFileList(FilePaths(false), paths, count);
}

void CParticleBubbleFactory::GetFileListEx(FileListEntryEx* entries, u32* count) {
    if (!count) return;
    WriteResolvedFileListEx(FilePaths(true), static_cast<IParticleFactory2*>(this), entries, count, m_host);
}

void CParticleBubbleFactory::GetPackFile(FilePath260* paths, u32* count) {
    if (!count) return;
    WriteResolvedFileList(FilePaths(true), paths, count, m_host);
}

void CParticleBubbleFactory::ReplaceFiles(FileReplaceEntry* list, u32 count) {
    if (!list) return;
    m_Images.ReplaceFiles(list, count);
    const WCHAR* media = m_host->GetMediaFolder();
    // A frame stops at the first entry that matches it.
    m_Sequence.RelinkNames([&](const WString& name) {
        return RelinkResolvedPath(name, list, count, media, FileRelink::First);
    });
    const std::vector<WString>& names = m_Sequence.Names();
    if (names.empty()) return;
    std::string first = WideToUtf8String(names.front().c_str());
    if (first.size() > kAnimationImageMax) first.resize(kAnimationImageMax);
    m_AnimationImage = first;
}

int CParticleBubbleFactory::GetImageEntryCount() { return static_cast<int>(m_Sequence.Names().size()); }

HRESULT CParticleBubbleFactory::GetImageEntryName(WCHAR* out, int size, int index) {
    const std::vector<WString>& names = m_Sequence.Names();
    if (!out || size < 1 || index < 0 || static_cast<std::size_t>(index) >= names.size()) return E_FAIL;
    const WString& name = names[static_cast<std::size_t>(index)];
    // A name the destination cannot hold whole is not cut short.
    if (name.size() >= static_cast<std::size_t>(size)) return E_FAIL;
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

BOOL CParticleBubbleFactory::ResolveFramePath(WCHAR* out, const WCHAR* path) {
    if (!out || !path) return 0;
    WideCopy(out, ZOR_MAX_PATH, ResolveImagePath(path, m_host->GetMediaFolder()).c_str());
    return 1;
}

BOOL CParticleBubbleFactory::ResolveFramePathOrArchive(WCHAR* out, const WCHAR* path) {
    if (!out || !path) return 0;
    WideCopy(out, ZOR_MAX_PATH, m_Sequence.ResolveInArchive(path).c_str());
    return 1;
}
