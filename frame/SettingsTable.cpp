/*
 * Converts single settings between the 4 raw bytes callers pass, the members that hold them and
 * the attributes of a settings element. The table templates resolve a row to a slot, settle the
 * incoming bytes, then store them; saving and loading go through the attribute functions while the
 * wanted element is the document's current one. The kind alone decides which slot pointers are
 * used, so a row's kind and members must agree.
 */
#include "SettingsTable.h"

#include <cstring>

#include "IEffectHost.h"
#include "Numbers.h"
#include "XmlDocument.h"

namespace {

int FrameLength(IEffectHost* host) { return host ? host->GetFrameDurationMs() : 0; }

// The bytes arrive through an untyped pointer; memcpy reads them without assuming alignment or
// type.
float ReadFloat(const void* value) {
    float f;
    std::memcpy(&f, value, sizeof f);
    return f;
}

i32 ReadInt(const void* value) {
    i32 i;
    std::memcpy(&i, value, sizeof i);
    return i;
}

}  // namespace

SettingValue SettingSettled(SettingKind kind, SettingValue fallback, const void* value) {
    SettingValue v;
    std::memcpy(&v, value, sizeof v);
    // Switches skip the test because their bytes are an integer: -1 has the bit pattern of a NaN,
    // yet is a valid value.
    if (kind != SettingKind::Switch && !std::isfinite(v.f)) return fallback;
    return v;
}

// Pointers are used unchecked, so the slot needs every member its kind writes, both of them for
// pairs, PerSecond and MsFrames.
void SettingStore(const SettingSlot& slot, const void* value, IEffectHost* host) {
    switch (slot.kind) {
        case SettingKind::Float:
            *slot.f = ReadFloat(value);
            break;
        case SettingKind::Switch:
            *slot.i = ReadInt(value);
            if (slot.flags & kSettingFirstByte) {
                // The integer 1 is on, the float 1.0 (first byte 0) is off.
                u8 first = 0;
                // Only the lowest byte counts on a little-endian machine: 257 is stored as 1,
                // while 2 and 256 are stored as 0.
                std::memcpy(&first, value, 1);
                *slot.i = first == 1 ? 1 : 0;
            }
            break;
        case SettingKind::Int:
            *slot.i = FloatToInt(ReadFloat(value));
            break;
        case SettingKind::Count: {
            // 0.5 truncates to 0 and is stored as 1, as is any negative number.
            i32 n = FloatToInt(ReadFloat(value));
            *slot.i = n < 1 ? 1 : n;
            break;
        }
        case SettingKind::PerSecond: {
            float v = ReadFloat(value);
            *slot.f = v;
            // With 40 ms frames, a value of 500 gives 500 / 1000 x 40 = 20 per frame.
            int frame = FrameLength(host);
            *slot.f2 = frame > 0 ? v / 1000.0f * static_cast<float>(frame) : 0.0f;
            break;
        }
        case SettingKind::FloatPair:
            *slot.f = *slot.f2 = ReadFloat(value);
            break;
        case SettingKind::IntPair:
            *slot.i = *slot.i2 = FloatToInt(ReadFloat(value));
            break;
        case SettingKind::MsFrames: {
            i32 ms = FloatToInt(ReadFloat(value));
            *slot.i = ms;
            // The division drops the remainder: 100 ms at 33 ms per frame is 3 frames.
            int frame = FrameLength(host);
            *slot.i2 = frame > 0 ? ms / frame : 0;
            break;
        }
    }
}

// Apart from switches, integers are converted to float, so the caller must read the 4 bytes by
// kind: a stored 8 comes back as 8.0f.
void SettingAnswer(const SettingSlot& slot, void* out) {
    float f = 0;
    switch (slot.kind) {
        case SettingKind::Float:
        case SettingKind::PerSecond:
            f = *slot.f;
            break;
        case SettingKind::Switch:
            std::memcpy(out, slot.i, sizeof(i32));
            return;
        case SettingKind::Int:
        case SettingKind::Count:
        case SettingKind::MsFrames:
            f = static_cast<float>(*slot.i);
            break;
        case SettingKind::FloatPair:
            f = (slot.flags & kSettingGetWorking) ? *slot.f2 : *slot.f;
            break;
        case SettingKind::IntPair:
            f = static_cast<float>((slot.flags & kSettingGetWorking) ? *slot.i2 : *slot.i);
            break;
    }
    std::memcpy(out, &f, sizeof f);
}

// Pairs write their base copy, so a working copy that differs from it is not saved.
void SettingWriteAttr(CXmlDocument& doc, const char* name, const SettingSlot& slot) {
    switch (slot.kind) {
        case SettingKind::Float:
        case SettingKind::PerSecond:
        case SettingKind::FloatPair:
            doc.WriteAttrFloat(name, *slot.f);
            break;
        case SettingKind::Switch:
        case SettingKind::Int:
        case SettingKind::Count:
        case SettingKind::IntPair:
        case SettingKind::MsFrames:
            doc.WriteAttrInt(name, *slot.i);
            break;
    }
}

// The result has the form SetValue expects. An attribute of 5 read as an integer for an Int row is
// handed back as 5.0f, because storing that kind reads a float.
bool SettingReadAttr(CXmlDocument& doc, const char* name, SettingKind kind, u16 flags, SettingValue fallback,
                     SettingValue* value) {
    bool asInt = kind == SettingKind::Switch || (flags & kSettingReadInt);
    bool present;
    if (asInt) {
        int i = 0;
        present = SUCCEEDED(doc.ReadAttrInt(name, &i));
        if (kind == SettingKind::Switch)
            *value = SettingI(i);
        else
            *value = SettingF(static_cast<float>(i));
    } else {
        float f = 0;
        present = SUCCEEDED(doc.ReadAttrFloat(name, &f));
        *value = SettingF(f);
    }
    if (!present) *value = fallback;
    return present;
}

IXMLDOMNode* SettingsAppendElement(CXmlDocument& doc, IXMLDOMNode* parent, const char* name) {
    IXMLDOMNode* element = doc.AppendChildElement(parent, name);
    if (element) doc.SetCurrentElement(element);
    return element;
}

IXMLDOMNode* SettingsFindElement(CXmlDocument& doc, IXMLDOMNode* parent, const char* name) {
    IXMLDOMNode* element = doc.GetChildElement(parent, name);
    // A node that cannot be made current is released here, so a null answer leaves the caller
    // nothing to release.
    if (element && FAILED(doc.SetCurrentElement(element))) {
        element->Release();
        return nullptr;
    }
    return element;
}

void SettingsReleaseElement(CXmlDocument& doc, IXMLDOMNode* element) {
    doc.ReleaseCurrentElement();
    if (element) element->Release();
}

// With a null parent, both pointers stay null. If the document fails to initialise, it is kept for
// the destructor to delete, and Document() answers null because there is no element.
SettingsElement::SettingsElement(IXMLDOMNode* parent, const char* elementName, Mode mode) {
    if (!parent) return;
    HRESULT hr = S_OK;
    doc_ = new CXmlDocument(&hr);
    if (FAILED(hr)) return;
    element_ = mode == Append ? SettingsAppendElement(*doc_, parent, elementName)
                              : SettingsFindElement(*doc_, parent, elementName);
}

SettingsElement::~SettingsElement() {
    // The element is released while its document still exists, since the release step also clears
    // the document's current element.
    if (doc_) SettingsReleaseElement(*doc_, element_);
    delete doc_;
}
