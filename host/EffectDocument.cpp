#include "EffectDocument.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "Numbers.h"
#include "PathUtil.h"
#include "WideString.h"

namespace {

// The attribute's text, or false when the element lacks it.
bool Attr(IXMLDOMElement* element, const char* name, std::string* out) {
    WString value;
    if (element->GetAttribute(Utf8ToWideString(name).c_str(), &value) != S_OK) return false;
    *out = WideToUtf8String(value.c_str());
    return true;
}

// A whole decimal integer within [lo, hi]; false for anything else.
bool ParseBounded(const std::string& text, long long lo, long long hi, long long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseColor(const std::string& text, u32* out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    for (size_t k = 1; k < text.size(); ++k)
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
    u32 v = ParseHex32(text.c_str() + 1);
    *out = text.size() == 7 ? (0xFF000000u | v) : v;
    return true;
}

}  // namespace

EffectDocument::~EffectDocument() {
    for (EffectEmitterSpec& e : emitters)
        if (e.node) e.node->Release();
}

bool EffectDocument::Fail(const std::string& message) {
    error_ = message;
    return false;
}

bool EffectDocument::Load(const std::string& path) {
    size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    if (!FileExistsUtf8(path.c_str())) return Fail("cannot open " + path);
    if (dom_.LoadFile(path.c_str()) != S_OK) return Fail(path + " is not a well-formed XML document");
    IXMLDOMElement* root = nullptr;
    if (dom_.GetDocumentElement(&root) != S_OK || !root) return Fail(path + " has no root element");
    WString tag;
    root->GetTagName(&tag);
    if (tag != u"Effect") {
        root->Release();
        return Fail(path + ": the root element must be \"Effect\"");
    }

    struct IntField {
        const char* name;
        long long lo, hi;
        long long value;
    } fields[] = {
        {"Width", 1, 8192, width},         {"Height", 1, 8192, height},
        {"PixelFormat", 0, 3, pixelFormat}, {"RenderMode", 0, 3, renderMode},
        {"Duration", 0, 3600000, durationMs}, {"FrameLength", 1, 10000, frameLengthMs},
        {"Seed", 0, 0xFFFFFFFFll, seed},
    };
    for (IntField& field : fields) {
        std::string text;
        if (!Attr(root, field.name, &text)) continue;
        if (!ParseBounded(text, field.lo, field.hi, &field.value)) {
            root->Release();
            return Fail(path + ": \"" + field.name + "\" must be a whole number from " + std::to_string(field.lo) +
                        " to " + std::to_string(field.hi) + ", not \"" + text + "\"");
        }
    }
    width = static_cast<u32>(fields[0].value);
    height = static_cast<u32>(fields[1].value);
    pixelFormat = static_cast<int>(fields[2].value);
    renderMode = static_cast<int>(fields[3].value);
    durationMs = static_cast<int>(fields[4].value);
    frameLengthMs = static_cast<int>(fields[5].value);
    seed = static_cast<u32>(fields[6].value);
    if (FrameCount() > 100000) {
        root->Release();
        return Fail(path + ": more than 100000 frames");
    }
    std::string text;
    if (Attr(root, "Background", &text) && !ParseColor(text, &background)) {
        root->Release();
        return Fail(path + ": \"Background\" must be #RRGGBB or #AARRGGBB, not \"" + text + "\"");
    }
    if (Attr(root, "BackgroundImage", &text) && !text.empty())
        backgroundImage = text[0] == '/' ? text : folder + text;

    IXMLDOMNodeList* list = nullptr;
    root->SelectNodes(u"Emitter", &list);
    IXMLDOMNode* node = nullptr;
    bool ok = true;
    while (ok && list && list->NextNode(&node) == S_OK && node) {
        IXMLDOMElement* element = nullptr;
        node->QueryElement(&element);
        EffectEmitterSpec spec;
        spec.node = node;
        std::string type, name;
        if (!element || !Attr(element, "Type", &type) || type.empty()) {
            ok = Fail(path + ": an \"Emitter\" element lacks its \"Type\"");
        } else {
            spec.type = type;
            Attr(element, "Name", &name);
            spec.name = Utf8ToWideString(name.empty() ? ("Emitter" + std::to_string(emitters.size() + 1)).c_str()
                                                      : name.c_str());
            CollectImages(node);
        }
        if (element) element->Release();
        emitters.push_back(spec);
        node = nullptr;
    }
    if (list) list->Release();
    root->Release();
    if (ok && emitters.empty()) return Fail(path + " has no \"Emitter\" element");
    return ok;
}

void EffectDocument::CollectImages(IXMLDOMNode* node) {
    IXMLDOMNode* child = nullptr;
    node->GetFirstChild(&child);
    while (child) {
        IXMLDOMElement* element = nullptr;
        if (child->QueryElement(&element) == S_OK && element) {
            WString tag;
            element->GetTagName(&tag);
            if (tag == u"Image") {
                for (const WCHAR* attr : {u"RGBFile", u"AlphaFile"}) {
                    WString stored;
                    if (element->GetAttribute(attr, &stored) != S_OK || stored.empty()) continue;
                    std::string file = WideToUtf8String(stored.c_str());
                    if (file[0] != '/') file = folder + file;
                    images.push_back({stored, file});
                }
            }
            CollectImages(child);
            element->Release();
        }
        IXMLDOMNode* next = nullptr;
        child->GetNextSibling(&next);
        child->Release();
        child = next;
    }
}
