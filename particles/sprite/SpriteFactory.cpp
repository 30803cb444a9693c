/*
 * Holds what the sprite kinds' factories have in common: the image list, the output size, the
 * static info and the reading and writing of image elements in XML. Most image requests pass
 * straight to the list, while named requests arrive through SetData, which lets the base class
 * answer first and notifies the host after a change of its own. The options given at construction
 * decide whether images reload with the output size, how attributes are ordered and when a
 * resource number is accepted. The static info is written under its own lock.
 */
#include "SpriteFactory.h"

#include <algorithm>
#include <cstring>

#include "Numbers.h"
#include "WideString.h"
#include "XmlDocument.h"

CSpriteFactory::CSpriteFactory(const char* id, const char* type, IEffectHost* host,
                               const SpriteKindOptions& options)
    : CParticleFactory(id, type, host), m_ColorTrack(0, this), m_SizeScaleTrack(0, this),
      m_Images(host, options.images), m_options(options) {
    m_addKeyEnablesKeyframes = true;
}

CSpriteFactory::CSpriteFactory(const CSpriteFactory& other)
    : CParticleFactory(other), m_AlignedCenter(other.m_AlignedCenter), m_FadeInEnd(other.m_FadeInEnd),
      m_FadeOutStart(other.m_FadeOutStart), m_Angle(other.m_Angle), m_ColorTrack(other.m_ColorTrack),
      m_SizeScaleTrack(other.m_SizeScaleTrack), m_OutputWidth(other.m_OutputWidth),
      m_OutputHeight(other.m_OutputHeight), m_Images(other.m_Images), m_options(other.m_options) {}

BOOL CSpriteFactory::SetData(const char* name, void* data) {
    if (!name || !data) return 0;
    // The base class goes first, so a name it accepts never reaches the image branches below.
    if (CParticleFactory::SetData(name, data)) return 1;
    if (std::strcmp(name, "AddImage") == 0) {
        // The UTF-8 path is widened into a fixed buffer of 260 characters, the room ZOR_MAX_PATH
        // gives.
        WCHAR path[ZOR_MAX_PATH];
        Utf8ToWide(static_cast<const char*>(data), path, ZOR_MAX_PATH);
        m_Images.AddImage(path, u"", 0);
    } else if (std::strcmp(name, "AddImageW") == 0) {
        m_Images.AddImage(static_cast<const WCHAR*>(data), u"", 0);
    } else if (std::strcmp(name, "AddImageWExt") == 0) {
        // A 260-character path, then the 32-bit ColorImageMode at byte 520.
        const WCHAR* path = static_cast<const WCHAR*>(data);
        u32 mode = 0;
        // Copied bytewise, as the caller's block need not be aligned for a 32-bit read.
        std::memcpy(&mode, static_cast<const u8*>(data) + ZOR_MAX_PATH * sizeof(WCHAR), sizeof mode);
        m_Images.AddImage(path, u"", mode);
    } else if (std::strcmp(name, "RemoveImage") == 0) {
        i32 index = 0;
        std::memcpy(&index, data, sizeof index);
        m_Images.RemoveImage(index);
    } else {
        return 0;
    }
    // Only the four image requests get here; an unknown name has already returned 0 without a
    // notification. The 1 says that the name was handled, whatever the list made of the image.
    m_host->NotifyChanged(1);
    return 1;
}

BOOL CSpriteFactory::AddImage(const WCHAR* rgbPath, const WCHAR* alphaPath, u32 mode) {
    return m_Images.AddImage(rgbPath, alphaPath, mode);
}

BOOL CSpriteFactory::AddImageFromResource(const char* type, int id) {
    return m_Images.AddImageFromResource(type, id);
}

bool CSpriteFactory::SaveImageInfo(IXMLDOMNode* node) {
    // A factory that has no emitter yet saves with an empty emitter name.
    const WCHAR* emitterName = m_emitter ? m_emitter->GetNameW() : u"";
    m_Images.SaveImageInfo(node, GetName(), emitterName);
    return true;
}

void CSpriteFactory::SetOutputSize(int /*time*/, u32 width, u32 height) {
    if (!m_options.reloadOnOutputSize) return;
    // Reloading is done only for a real change of size, so repeated calls with the same size cost
    // nothing.
    if (width == m_OutputWidth && height == m_OutputHeight) return;
    m_Images.ReloadFileImages();
    m_OutputWidth = width;
    m_OutputHeight = height;
}

void CSpriteFactory::GetFileList(FilePath260* paths, u32* count) { m_Images.GetFileList(paths, count); }

void CSpriteFactory::GetFileListEx(FileListEntryEx* entries, u32* count) {
    m_Images.GetFileListEx(entries, count, static_cast<IParticleFactory2*>(this));
}

void CSpriteFactory::ReplaceFiles(FileReplaceEntry* list, u32 count) { m_Images.ReplaceFiles(list, count); }

void CSpriteFactory::GetPackFile(FilePath260* paths, u32* count) { m_Images.GetPackFile(paths, count); }

CDialog* CSpriteFactory::CreatePropertyDialog(CWnd* /*hostWindow*/) { return nullptr; }

void CSpriteFactory::OnSettingEffect(u16 effect) {
    if (effect == kSpriteEffectAdditiveAlpha && m_AdditiveAlpha != 0) {
        HintAdditiveBlend();
    } else if (effect == kSpriteEffectAngle) {
        // The angle is written under the lock that RecordStaticInfo takes for the other fields of
        // the same record.
        ScopedCritSec hold(m_staticInfoLock);
        std::memcpy(&m_StaticInfo.angle, &m_Angle, sizeof m_Angle);
    }
}

void CSpriteFactory::RecordStaticInfo(float centerX, float centerY, float width, float height) {
    // One lock spans all four values, so a reader holding it cannot see the centre of one call
    // with the size of another.
    ScopedCritSec hold(m_staticInfoLock);
    m_StaticInfo.centerX = centerX;
    m_StaticInfo.centerY = centerY;
    m_StaticInfo.width = width;
    m_StaticInfo.height = height;
}

bool CSpriteFactory::SetDynamicImageValue(const char* name, const void* value) {
    // False tells the caller that the name is not handled here. The name must not be null, as
    // strcmp reads it at once.
    if (std::strcmp(name, "DynamicImage") != 0) return false;
    m_Images.SetDynamicImage(static_cast<const DynamicImageData*>(value));
    m_host->NotifyChanged(1);
    return true;
}

void CSpriteFactory::StoreOutputSize() {
    u32 width = 0, height = 0;
    m_host->GetFrameSize(&width, &height);
    // The 720 x 480 default applies only when both sides are 0, which is also what remains if the
    // host writes nothing.
    if (width == 0 && height == 0) {
        width = 720;
        height = 480;
    }
    m_OutputWidth = width;
    m_OutputHeight = height;
}

void CSpriteFactory::SaveImageElements(IXMLDOMNode* node, CSpriteImageList* list, const char* elementName) {
    // A null list stands for the factory's own images; a kind with a second list passes that one
    // with its element name.
    CSpriteImageList& images = list ? *list : m_Images;
    HRESULT hr = S_OK;
    CXmlDocument doc(&hr);
    for (int i = 0; i < images.Count(); ++i) {
        const ParticleImageEntry& entry = images.Entry(i);
        IXMLDOMNode* element = SettingsAppendElement(doc, node, elementName);
        // An element that cannot be made is skipped and the remaining images are still written.
        if (!element) continue;
        doc.WriteAttrStringW("RGBFile", entry.rgbPath.c_str());
        // Both branches write the same attributes; only their order in the saved element differs.
        if (m_options.alphaBeforeMode) {
            doc.WriteAttrStringW("AlphaFile", entry.alphaPath.c_str());
            doc.WriteAttrInt("ColorImageMode", static_cast<int>(entry.colorImageMode));
        } else {
            doc.WriteAttrInt("ColorImageMode", static_cast<int>(entry.colorImageMode));
            doc.WriteAttrStringW("AlphaFile", entry.alphaPath.c_str());
        }
        SettingsReleaseElement(doc, element);
    }
}

namespace {

// A bounded wide attribute read; missing or too long reads as empty.
void ReadWide(CXmlDocument& doc, const char* name, WCHAR (&out)[ZOR_MAX_PATH], u32 room) {
    // The size goes in as the room in the buffer and is passed by address, so each read needs a
    // fresh variable.
    u32 size = room;
    if (FAILED(doc.ReadAttrStringW(name, out, &size))) out[0] = 0;
    // Ends the string even if the read filled the whole buffer.
    out[ZOR_MAX_PATH - 1] = 0;
}

}  // namespace

void CSpriteFactory::LoadImageElements(IXMLDOMNode* node, CSpriteImageList* into, const char* elementName,
                                       bool resources, u32 room) {
    // Keeps the room within the local buffers: 0 becomes 1 and 1000 becomes 260.
    room = std::min<u32>(std::max<u32>(room, 1), ZOR_MAX_PATH);
    CSpriteImageList& images = into ? *into : m_Images;
    HRESULT hr = S_OK;
    CXmlDocument doc(&hr);
    IXMLDOMNodeList* list = doc.SelectChildren(node, elementName);
    if (!list) return;
    IXMLDOMNode* child = nullptr;
    // The images are added to those already in the list, in document order; nothing is cleared
    // first.
    while (list->NextNode(&child) == S_OK && child) {
        WCHAR rgb[ZOR_MAX_PATH] = {0};
        WCHAR alpha[ZOR_MAX_PATH] = {0};
        char type[ZOR_MAX_PATH] = {0};
        int mode = 0, id = 0;
        if (SUCCEEDED(doc.SetCurrentElement(child))) {
            ReadWide(doc, "RGBFile", rgb, room);
            ReadWide(doc, "AlphaFile", alpha, room);
            u32 size = room;
            // With resources off, or without a readable type, the type is emptied so that the
            // choice below falls to the file path.
            if (!resources || FAILED(doc.ReadAttrString("ResourceType", type, &size))) type[0] = 0;
            doc.ReadAttrInt("ColorImageMode", &mode);
            doc.ReadAttrInt("ResourceID", &id);
            doc.ReleaseCurrentElement();
        }
        child->Release();
        // Reset so that a NextNode call that stores nothing ends the loop instead of showing a
        // released node again.
        child = nullptr;
        // A resource goes before a file path. With resourceNeedsId set, a type with number -1
        // falls back to the path; without it, -1 is passed on. An element with neither adds
        // nothing.
        if (type[0] && (!m_options.resourceNeedsId || id >= 0))
            images.AddImageFromResource(type, id);
        else if (rgb[0])
            images.AddImage(rgb, alpha, static_cast<u32>(mode));
    }
    list->Release();
}
