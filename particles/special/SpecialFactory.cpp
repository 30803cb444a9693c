/*
 * Supplies the defaults that the special factory kinds inherit: no images to save, no dialog, and
 * file lists built from a set of paths that the kind collects.
 */
#include "SpecialFactory.h"

CSpecialFactory::CSpecialFactory(const char* id, const char* type, IEffectHost* host,
                                 const SpecialKindOptions& options)
    : CParticleFactory(id, type, host), m_options(options) {
    // A member of the base class, so it can be set only here in the body, after the base is
    // constructed.
    m_addKeyEnablesKeyframes = options.addKeySwitchesKeyframes;
}

bool CSpecialFactory::SaveImageInfo(IXMLDOMNode* /*node*/) { return true; }

CDialog* CSpecialFactory::CreatePropertyDialog(CWnd* /*hostWindow*/) { return nullptr; }

const WCHAR* CSpecialFactory::EmitterNameW() const {
    const WCHAR* name = m_emitter ? m_emitter->GetNameW() : nullptr;
    return name ? name : u"";
}

void CSpecialFactory::OnSettingEffect(u16 effect) {
    // Reads the stored member, so the new value must be in place before this call; switching the
    // setting off gives no hint.
    if (effect == kSpecialEffectAdditiveAlpha && m_AdditiveAlpha != 0) HintAdditiveBlend();
}

void CSpecialFactory::SaveImageInfoPaths(IXMLDOMNode* node, const std::vector<const WString*>& paths) const {
    ::SaveImageInfoPaths(node, paths, m_id.c_str(), EmitterNameW(), m_host->GetMediaFolder());
}

void CSpecialFactory::ListStoredPaths(const FilePathSet& paths, FilePath260* out, u32* count) const {
    WriteFileList(paths, out, count);
}

void CSpecialFactory::ListPackPaths(const FilePathSet& paths, FilePath260* out, u32* count) const {
    WriteResolvedFileList(paths, out, count, m_host);
}

void CSpecialFactory::ListOwnedPaths(const FilePathSet& paths, FileListEntryEx* out, u32* count) {
    // The cast picks the interface under which this factory is named as the owner of each entry.
    WriteResolvedFileListEx(paths, static_cast<IParticleFactory2*>(this), out, count, m_host);
}
