/*
 * Turns the XML text of an effect into range-checked settings, a list of emitters and a list of
 * the files they name. Load reads the file and finds its absolute folder, then LoadText parses the
 * text, refuses unknown root attributes, checks the values and walks the root's children. For each
 * emitter it keeps the node and has CollectImages search the elements below it. The folder must be
 * set before that, because relative names are joined to it. Both lists are appended to and not
 * cleared, so one object serves one load.
 */
#include "EffectDocument.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "DynamicImageData.h"
#include "ImageFiles.h"
#include "Numbers.h"
#include "PathUtil.h"
#include "WideString.h"

namespace {

// The attribute's text, or false when the element lacks it.
bool Attr(IXMLDOMElement* element, const char* name, std::string* out) {
    WString value;
    // On false *out keeps what it had; callers rely on this to keep an empty string or a default.
    if (element->GetAttribute(Utf8ToWideString(name).c_str(), &value) != S_OK) return false;
    *out = WideToUtf8String(value.c_str());
    return true;
}

// A whole decimal integer within [lo, hi]; false for anything else.
bool ParseBounded(const std::string& text, long long lo, long long hi, long long* out) {
    // strtoll would read an empty string as 0 and leave end at the terminator, so it would pass as
    // a number.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // errno catches values too large for long long, and *end catches trailing text: "40ms" and
    // "2.5" fail. Leading blanks and a sign are accepted, as strtoll skips them.
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The lengths count the '#'. Six digits are made opaque, so "#102030" gives 0xFF102030, while
// eight digits carry their own alpha, as in "#80102030". On failure *out is not touched.
bool ParseColor(const std::string& text, u32* out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    for (size_t k = 1; k < text.size(); ++k)
        if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
    u32 v = ParseHex32(text.c_str() + 1);
    *out = text.size() == 7 ? (0xFF000000u | v) : v;
    return true;
}

// The name of an attribute of the root that it does not know, if any;
// namespaced attributes (xmlns, xml:lang, ...) belong to other readers.
template <typename Fields>
bool UnknownAttribute(IXMLDOMElement* root, const Fields& fields, std::string* unknown) {
    // The answer is true when every attribute is known, and false with the first unknown name in
    // *unknown.
    IXMLDOMNamedNodeMap* attributes = nullptr;
    u32 count = 0;
    // Without an attribute map there is nothing to refuse.
    if (root->GetAttributes(&attributes) != S_OK || !attributes) return true;
    attributes->GetLength(&count);
    bool ok = true;
    for (u32 k = 0; ok && k < count; ++k) {
        IXMLDOMNode* a = nullptr;
        if (attributes->GetItem(k, &a) != S_OK || !a) continue;
        WString wide;
        a->GetNodeName(&wide);
        a->Release();
        const std::string name = WideToUtf8String(wide.c_str());
        const bool known = name == "Background" || name == "BackgroundImage" || name == "xmlns" ||
                           name.find(':') != std::string::npos ||
                           std::any_of(std::begin(fields), std::end(fields),
                                       [&](const auto& field) { return name == field.name; });
        if (!known) {
            *unknown = name;
            // Ends the loop through its condition rather than a return, so that the map is still
            // released below.
            ok = false;
        }
    }
    attributes->Release();
    return ok;
}

// The "Type" of each "Particle" element of an emitter, in order ("" when it lacks one).
std::vector<std::string> FactoryTypes(IXMLDOMElement* emitter) {
    std::vector<std::string> types;
    IXMLDOMNodeList* list = nullptr;
    emitter->SelectNodes(u"Particle", &list);
    IXMLDOMNode* node = nullptr;
    // The list may be null when the query fails, which gives an empty result.
    while (list && list->NextNode(&node) == S_OK && node) {
        IXMLDOMElement* element = nullptr;
        std::string type;
        if (node->QueryElement(&element) == S_OK && element) {
            Attr(element, "Type", &type);
            element->Release();
        }
        // Added even when the type is missing, so that CreateEffectEmitters can see the gap and
        // report it.
        types.push_back(type);
        node->Release();
        // Cleared because the loop condition tests the pointer, and this reference has just been
        // given up.
        node = nullptr;
    }
    if (list) list->Release();
    return types;
}

}  // namespace

EffectDocument::~EffectDocument() {
    // Each entry owns one reference to its node. They are released in the destructor's body, which
    // runs before dom_ and the other members are destroyed.
    for (EffectEmitterEntry& e : emitters)
        if (e.node) e.node->Release();
}

// The constant false lets a caller store the message and fail in one return statement.
bool EffectDocument::Fail(const std::string& message) {
    error_ = message;
    return false;
}

bool EffectDocument::Load(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::vector<u8> bytes;
    std::string why;
    if (!ImageFiles::ReadFile(path, bytes, kMaxBytes, &why)) {
        // The reason is recognised by its exact text, so this must match the wording ReadFile uses
        // for its size limit.
        if (why == "too large")
            return Fail(path + " is larger than " + std::to_string(kMaxBytes >> 20) + " MB");
        return Fail("cannot open " + path + ": " + why);
    }
    // The folder as an absolute path: the module joins the media folder to
    // the names it finds there, and the host reads those from anywhere.
    std::string documentFolder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    // If the folder cannot be resolved, the path stays as it was given. realpath leaves no
    // trailing slash except for the root folder itself, hence the test before one is added.
    if (char* absolute = realpath(documentFolder.c_str(), nullptr)) {
        documentFolder = absolute;
        std::free(absolute);
        if (documentFolder.back() != '/') documentFolder += '/';
    }
    return LoadText(bytes.data(), bytes.size(), documentFolder, path);
}

bool EffectDocument::LoadText(const void* data, size_t size, const std::string& documentFolder,
                              const std::string& path) {
    folder = documentFolder;
    // Load has already applied this limit to files; text handed in from memory meets it here
    // first.
    if (size > kMaxBytes) return Fail(path + " is larger than " + std::to_string(kMaxBytes >> 20) + " MB");
    if (size == 0 || dom_.LoadBuffer(data, size) != S_OK) return Fail(path + " is not a well-formed XML document");
    IXMLDOMElement* root = nullptr;
    if (dom_.GetDocumentElement(&root) != S_OK || !root) return Fail(path + " has no root element");
    WString tag;
    root->GetTagName(&tag);
    if (tag != u"Effect") {
        root->Release();
        return Fail(path + ": the root element must be \"Effect\"");
    }

    // Each value starts as the member's current setting, so an absent attribute keeps its default.
    // long long is needed for the upper bound of "Seed", which does not fit a 32-bit int.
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
    // A misspelt attribute would otherwise leave its default in force unseen.
    std::string unknown;
    // From here on each early return must release root first.
    if (!UnknownAttribute(root, fields, &unknown)) {
        root->Release();
        return Fail(path + ": \"Effect\" has no attribute \"" + unknown + "\"");
    }
    for (IntField& field : fields) {
        std::string text;
        if (!Attr(root, field.name, &text)) continue;
        if (!ParseBounded(text, field.lo, field.hi, &field.value)) {
            root->Release();
            return Fail(path + ": \"" + field.name + "\" must be a whole number from " + std::to_string(field.lo) +
                        " to " + std::to_string(field.hi) + ", not \"" + text + "\"");
        }
    }
    // The indexes follow the order of the table above, so a new row belongs at its end or these
    // must change too. Nothing is copied to the members until every field has passed.
    width = static_cast<u32>(fields[0].value);
    height = static_cast<u32>(fields[1].value);
    pixelFormat = static_cast<int>(fields[2].value);
    renderMode = static_cast<int>(fields[3].value);
    durationMs = static_cast<int>(fields[4].value);
    frameLengthMs = static_cast<int>(fields[5].value);
    seed = static_cast<u32>(fields[6].value);
    // FrameCount reads the duration and frame length just stored, so this cannot move above them.
    // Each may be in range and the pair still too much: 3600000 ms at 40 ms is 90000 frames and
    // passes, at 35 ms it is 102858 and fails.
    if (FrameCount() > 100000) {
        root->Release();
        return Fail(path + ": more than 100000 frames");
    }
    std::string text;
    // An absent colour skips the parse and keeps the default background.
    if (Attr(root, "Background", &text) && !ParseColor(text, &background)) {
        root->Release();
        return Fail(path + ": \"Background\" must be #RRGGBB or #AARRGGBB, not \"" + text + "\"");
    }
    // An empty name counts as no background image.
    if (Attr(root, "BackgroundImage", &text) && !text.empty())
        backgroundImage = text[0] == '/' ? text : folder + text;

    IXMLDOMNodeList* list = nullptr;
    root->GetChildNodes(&list);
    IXMLDOMNode* node = nullptr;
    bool ok = true;
    while (ok && list && list->NextNode(&node) == S_OK && node) {
        IXMLDOMElement* element = nullptr;
        if (node->QueryElement(&element) != S_OK || !element) {
            node->Release();  // text and comments between the emitters
            node = nullptr;
            continue;
        }
        WString childTag;
        element->GetTagName(&childTag);
        EffectEmitterEntry entry;
        // The reference that NextNode gave moves into the entry and is not released in this loop.
        entry.node = node;
        std::string type, name;
        if (childTag != u"Emitter") {
            // Setting ok stops the loop at its next test, after the element has been released and
            // the entry stored.
            ok = Fail(path + ": \"Effect\" holds \"Emitter\" elements only, not \"" +
                      WideToUtf8String(childTag.c_str()) + "\"");
        } else if (!Attr(element, "Type", &type) || type.empty()) {
            ok = Fail(path + ": an \"Emitter\" element lacks its \"Type\"");
        } else {
            entry.type = type;
            Attr(element, "Name", &name);
            // The number is the emitter's place among all emitters, named or not: an unnamed third
            // one becomes "Emitter3".
            entry.name = Utf8ToWideString(name.empty() ? ("Emitter" + std::to_string(emitters.size() + 1)).c_str()
                                                      : name.c_str());
            entry.factoryTypes = FactoryTypes(element);
            CollectImages(node);
        }
        element->Release();
        // Stored even after an error, because the destructor then releases the node.
        emitters.push_back(entry);
        node = nullptr;
    }
    if (list) list->Release();
    root->Release();
    // When ok is already false the more specific message in error_ stands.
    if (ok && emitters.empty()) return Fail(path + " has no \"Emitter\" element");
    return ok;
}

namespace {

// The attributes through which the module's settings name files.
struct NamedFile {
    // One row pairs an element's tag with one of its attributes and tells how the file is used. An
    // element with several file attributes has a row for each.
    const WCHAR* element;
    const WCHAR* attribute;
    EffectFileUse use;
};
const NamedFile kNamedFiles[] = {
    {u"Image", u"RGBFile", EffectFileUse::Picture},
    {u"Image", u"AlphaFile", EffectFileUse::Picture},
    {u"GlowImage", u"RGBFile", EffectFileUse::Picture},
    {u"GlowImage", u"AlphaFile", EffectFileUse::Picture},
    {u"ImageSrcMask", u"RGBFile", EffectFileUse::Picture},
    {u"ImageSrcMask", u"AlphaFile", EffectFileUse::Picture},
    {u"EmitterAttribExt", u"MaskFile", EffectFileUse::Mask},
    {u"EmitterAttribExt", u"BackMaskFile", EffectFileUse::Picture},
    {u"ParticleAttribExt", u"ColorImage", EffectFileUse::Picture},
    {u"ParticleAttribExt", u"MaskImage", EffectFileUse::Mask},
    {u"ParticleAttribExt", u"AnimationImage", EffectFileUse::Sequence},
};

// Values that name no file: nothing, "(None)", or one of the host's dynamic images.
bool NamesAFile(const WString& value) {
    // Only the start of the value is compared, so whatever follows the dynamic image prefix does
    // not matter.
    static const WString kDynamic = Utf8ToWideString(MOX_DYNAMIC_IMAGE);
    return !value.empty() && value != u"(None)" && value.compare(0, kDynamic.size(), kDynamic) != 0;
}

// "a.png, b.png, " as the bubble saves its frame names.
std::vector<WString> SplitNameList(const WString& list) {
    // For "a.png, b.png, " the pieces are "a.png", " b.png" and " "; leading spaces are cut, and
    // the last piece becomes empty and is dropped. Spaces after a name stay part of it.
    std::vector<WString> names;
    size_t at = 0;
    while (at < list.size()) {
        size_t comma = list.find(u',', at);
        WString name = list.substr(at, comma == WString::npos ? WString::npos : comma - at);
        while (!name.empty() && name.front() == u' ') name.erase(0, 1);
        if (!name.empty()) names.push_back(name);
        if (comma == WString::npos) break;
        at = comma + 1;
    }
    return names;
}

}  // namespace

void EffectDocument::CollectImagesOf(IXMLDOMElement* element) {
    WString tag;
    element->GetTagName(&tag);
    for (const NamedFile& named : kNamedFiles) {
        // The search goes on after a match, since the same tag can match further rows.
        if (tag != named.element) continue;
        WString stored;
        if (element->GetAttribute(named.attribute, &stored) != S_OK || !NamesAFile(stored)) continue;
        EffectImageFile image;
        image.file = WideToUtf8String(stored.c_str());
        // Indexing the first character is allowed because NamesAFile has refused empty values.
        if (image.file[0] != '/') image.file = folder + image.file;
        // The unchanged text is kept beside the resolved path, because EffectImages::Serve
        // registers the image under it.
        image.stored = stored;
        image.use = named.use;
        WString list;
        if (named.use == EffectFileUse::Sequence && element->GetAttribute(u"AnimationImgList", &list) == S_OK)
            image.sequence = SplitNameList(list);
        images.push_back(std::move(image));
    }
}

// Depth first over the emitter's elements without recursion, so that no
// nesting of a document can exhaust the stack.
void EffectDocument::CollectImages(IXMLDOMNode* emitter) {
    // Holds the elements whose children are being walked, outermost first. An element is handled
    // before its children: with A holding B and followed by C, the order is A, B, C.
    std::vector<IXMLDOMNode*> pending;  // each holds a reference
    IXMLDOMNode* child = nullptr;
    emitter->GetFirstChild(&child);
    while (child || !pending.empty()) {
        if (!child) {
            // The children of the last open element are used up. Its next sibling is fetched
            // before its reference is dropped, and a null sibling leads back here for the parent
            // above.
            IXMLDOMNode* done = pending.back();
            pending.pop_back();
            done->GetNextSibling(&child);
            done->Release();
            continue;
        }
        IXMLDOMElement* element = nullptr;
        if (child->QueryElement(&element) == S_OK && element) {
            CollectImagesOf(element);
            element->Release();
            // The reference in child passes to pending, so child is cleared without a release
            // before the first child is fetched into it.
            pending.push_back(child);
            child = nullptr;
            pending.back()->GetFirstChild(&child);
            continue;
        }
        // A node that is no element is passed over without looking below it; the sibling must be
        // fetched while the node is still held.
        IXMLDOMNode* next = nullptr;
        child->GetNextSibling(&next);
        child->Release();
        child = next;
    }
}
