// Named values as data.
//
// Every emitter and factory kind declares one static table of its named
// settings. Each row gives the name, how the 4 bytes that SetValue receives
// are stored (the value kind), the member or members that hold it, the
// constructor default and the fallback for a settings document that lacks the
// attribute. The table's row order is the order in which the "...Attrib" /
// "...AttribExt" element is written and read; a separate list may give the
// order in which loaded values are applied, and another the order of the
// constructor defaults, where those differ from the row order.
//
// The base classes walk the tables for SetValue, GetValue, the constructor
// defaults and the settings elements; a kind writes code only for the side
// effects of a value (each row may carry an effect code that the kind
// interprets after the value is stored).
//
// Usage in a kind:
//     const SettingsTable<CEmitterPoint>& CEmitterPoint::Settings() {
//         static const Setting<CEmitterPoint> rows[] = {
//             FloatSetting("Speed", &CEmitterPoint::m_Speed, 1.0f),
//             SwitchSetting("IsSequential", &CEmitterPoint::m_IsSequential, 0),
//             CountSetting("Segment", &CEmitterPoint::m_Segment, 8.0f).Effect(kRebuild),
//         };
//         static const SettingsTable<CEmitterPoint> table(rows);
//         return table;
//     }
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Types.h"

class CXmlDocument;
class IEffectHost;

// How a setting keeps the 4 bytes that SetValue receives.
enum class SettingKind : u8 {
    Float,      // float as received; answered as float; written "%.6f", read as float
    Switch,     // raw 32-bit integer as received (switches, and RawIntSetting's counts and modes);
                // answered unconverted; written and read as integer
    Int,        // float truncated toward zero (FloatToInt); answered as float; written as integer
    Count,      // as Int, stored as at least 1
    PerSecond,  // float as set, plus per-frame copy = value / 1000 x frame length; answers and writes the value as set
    FloatPair,  // float into base and working copies; answers per kGetWorking; writes the base copy
    IntPair,    // truncated float into base and working copies; answers per kGetWorking (as float); writes the base copy
    MsFrames,   // truncated milliseconds, plus frames = ms / frame length (integer division); answers and writes the ms
};

// Row flags.
enum : u16 {
    kSettingNoGet = 1 << 0,          // GetValue does not answer the name
    kSettingNoSave = 1 << 1,         // not part of the settings element
    kSettingNoDefault = 1 << 2,      // the constructor puts no default through SetValue
    kSettingDefaultDirect = 1 << 3,  // the default is stored directly (no SetValue, no notification)
    kSettingGetWorking = 1 << 4,     // pairs: GetValue answers the working copy
    kSettingReadInt = 1 << 5,        // Int kinds: the document is read as an integer and applied as a float
    kSettingNoSet = 1 << 6,          // answered by GetValue only
    kSettingOwnNegativeFallback = 1 << 7,  // Float: a load takes the fallback while the own value is below 0
    kSettingFirstByte = 1 << 8,      // switches: stored as 1 when the first byte received is 1, else 0
};

// Four bytes as SetValue receives them.
union SettingValue {
    float f;
    i32 i;
    constexpr SettingValue() : i(0) {}
    constexpr explicit SettingValue(float v) : f(v) {}
    constexpr SettingValue(i32 v, int /*tag*/) : i(v) {}
};
constexpr SettingValue SettingF(float v) { return SettingValue(v); }
constexpr SettingValue SettingI(i32 v) { return SettingValue(v, 0); }

// The storage of one row, resolved on one object.
struct SettingSlot {
    SettingKind kind = SettingKind::Float;
    u16 flags = 0;
    float* f = nullptr;
    float* f2 = nullptr;
    i32* i = nullptr;
    i32* i2 = nullptr;
};

// The 4 bytes a row stores: a number that its kind reads as a float and
// that is not finite (inf, -inf or NaN, from a document, a dialog or
// SetValue) becomes the row's fallback, so no kind computes with it.
SettingValue SettingSettled(SettingKind kind, SettingValue fallback, const void* value);

// Stores value into the slot by its kind. The host's frame length is asked
// only for the kinds that keep a per-frame copy (a null host, or a length of
// 0 or less, leaves that copy 0).
void SettingStore(const SettingSlot& slot, const void* value, IEffectHost* host);
// Writes the 4 bytes that GetValue answers.
void SettingAnswer(const SettingSlot& slot, void* out);
// The value as the settings element writes it, and the attribute form.
void SettingWriteAttr(CXmlDocument& doc, const char* name, const SettingSlot& slot);
// Reads one attribute as its kind reads it; answers false (value = fallback)
// when the attribute is missing.
bool SettingReadAttr(CXmlDocument& doc, const char* name, SettingKind kind, u16 flags,
                     SettingValue fallback, SettingValue* value);

// Element helpers: append a child element, make it current and hand back the
// node (null on failure); find the first child element and make it current.
// Release the node with SettingsReleaseElement.
IXMLDOMNode* SettingsAppendElement(CXmlDocument& doc, IXMLDOMNode* parent, const char* name);
IXMLDOMNode* SettingsFindElement(CXmlDocument& doc, IXMLDOMNode* parent, const char* name);
void SettingsReleaseElement(CXmlDocument& doc, IXMLDOMNode* element);

template <class C>
struct Setting {
    const char* name;
    SettingKind kind;
    u16 flags;
    u16 effect;  // the kind's code for a side effect of SetValue; 0 = none
    float C::*f;
    float C::*f2;
    i32 C::*i;
    i32 C::*i2;
    SettingValue def;
    SettingValue fallback;

    constexpr Setting(const char* n, SettingKind k, float C::*f1, float C::*fb, i32 C::*i1, i32 C::*ib,
                      SettingValue d)
        : name(n), kind(k), flags(0), effect(0), f(f1), f2(fb), i(i1), i2(ib), def(d),
          fallback(k == SettingKind::Switch ? SettingI(0) : SettingF(0)) {}
    // A row built on a base class's members serves a derived class's table.
    template <class B>
    constexpr Setting(const Setting<B>& o)
        : name(o.name), kind(o.kind), flags(o.flags), effect(o.effect), f(o.f), f2(o.f2), i(o.i),
          i2(o.i2), def(o.def), fallback(o.fallback) {}

    constexpr Setting Flags(u16 more) const {
        Setting s = *this;
        s.flags = static_cast<u16>(s.flags | more);
        return s;
    }
    constexpr Setting Effect(u16 code) const {
        Setting s = *this;
        s.effect = code;
        return s;
    }
    constexpr Setting Fallback(float v) const {
        Setting s = *this;
        s.fallback = SettingF(v);
        return s;
    }
    constexpr Setting FallbackInt(i32 v) const {
        Setting s = *this;
        s.fallback = SettingI(v);
        return s;
    }
    SettingSlot Resolve(C& obj) const {
        SettingSlot slot;
        slot.kind = kind;
        slot.flags = flags;
        if (f) slot.f = &(obj.*f);
        if (f2) slot.f2 = &(obj.*f2);
        if (i) slot.i = &(obj.*i);
        if (i2) slot.i2 = &(obj.*i2);
        return slot;
    }
};

template <class C>
constexpr Setting<C> FloatSetting(const char* name, float C::*m, float def) {
    return Setting<C>(name, SettingKind::Float, m, nullptr, nullptr, nullptr, SettingF(def));
}
template <class C>
constexpr Setting<C> SwitchSetting(const char* name, i32 C::*m, i32 def) {
    return Setting<C>(name, SettingKind::Switch, nullptr, nullptr, m, nullptr, SettingI(def));
}
// A count, mode or time that SetValue receives as a raw 32-bit integer,
// kept like a switch.
template <class C>
constexpr Setting<C> RawIntSetting(const char* name, i32 C::*m, i32 def) {
    return Setting<C>(name, SettingKind::Switch, nullptr, nullptr, m, nullptr, SettingI(def));
}
template <class C>
constexpr Setting<C> IntSetting(const char* name, i32 C::*m, float def) {
    return Setting<C>(name, SettingKind::Int, nullptr, nullptr, m, nullptr, SettingF(def));
}
template <class C>
constexpr Setting<C> CountSetting(const char* name, i32 C::*m, float def) {
    return Setting<C>(name, SettingKind::Count, nullptr, nullptr, m, nullptr, SettingF(def));
}
// perFrame receives value / 1000 x frame length.
template <class C>
constexpr Setting<C> PerSecondSetting(const char* name, float C::*value, float C::*perFrame, float def) {
    return Setting<C>(name, SettingKind::PerSecond, value, perFrame, nullptr, nullptr, SettingF(def));
}
template <class C>
constexpr Setting<C> FloatPairSetting(const char* name, float C::*base, float C::*working, float def) {
    return Setting<C>(name, SettingKind::FloatPair, base, working, nullptr, nullptr, SettingF(def));
}
template <class C>
constexpr Setting<C> IntPairSetting(const char* name, i32 C::*base, i32 C::*working, float def) {
    return Setting<C>(name, SettingKind::IntPair, nullptr, nullptr, base, working, SettingF(def));
}
template <class C>
constexpr Setting<C> MsFramesSetting(const char* name, i32 C::*ms, i32 C::*frames, float def) {
    return Setting<C>(name, SettingKind::MsFrames, nullptr, nullptr, ms, frames, SettingF(def));
}

template <class C>
class SettingsTable {
public:
    template <size_t N>
    explicit SettingsTable(const Setting<C> (&rows)[N]) : rows_(rows), count_(N) {}
    // applyOrder: names in the order loaded values are applied (null: row
    // order). defaultOrder: names in the order the constructor puts defaults
    // through SetValue, repeats allowed (null: row order).
    template <size_t N, size_t A, size_t D>
    SettingsTable(const Setting<C> (&rows)[N], const char* const (&applyOrder)[A],
                  const char* const (&defaultOrder)[D])
        : rows_(rows), count_(N), apply_(applyOrder), applyCount_(A), defaults_(defaultOrder),
          defaultCount_(D) {}
    template <size_t N, size_t A>
    SettingsTable(const Setting<C> (&rows)[N], const char* const (&applyOrder)[A])
        : rows_(rows), count_(N), apply_(applyOrder), applyCount_(A) {}

    size_t Count() const { return count_; }
    const Setting<C>& Row(size_t index) const { return rows_[index]; }
    int IndexOf(const char* name) const {
        if (!name) return -1;
        for (size_t k = 0; k < count_; ++k)
            if (std::strcmp(rows_[k].name, name) == 0) return static_cast<int>(k);
        return -1;
    }
    const Setting<C>* Find(const char* name) const {
        int k = IndexOf(name);
        return k < 0 ? nullptr : &rows_[k];
    }

    // Stores the value of a settable row; answers the row, or null for a name
    // that the table does not take. Notifies nobody: the caller runs the
    // row's effect and then notifies the host.
    const Setting<C>* Set(C& obj, const char* name, const void* value, IEffectHost* host) const {
        if (!name || !value) return nullptr;
        const Setting<C>* row = Find(name);
        if (!row || (row->flags & kSettingNoSet)) return nullptr;
        const SettingValue settled = SettingSettled(row->kind, row->fallback, value);
        SettingStore(row->Resolve(obj), &settled, host);
        return row;
    }
    // Writes the 4 bytes of an answerable row; false for other names.
    bool Get(C& obj, const char* name, void* out) const {
        if (!name || !out) return false;
        const Setting<C>* row = Find(name);
        if (!row || (row->flags & kSettingNoGet)) return false;
        SettingAnswer(row->Resolve(obj), out);
        return true;
    }

    // Constructor defaults: first the rows marked kSettingDefaultDirect are
    // stored directly, then the others go through setValue(name, &value) in
    // the default order.
    template <class F>
    void PutDefaults(C& obj, F setValue, IEffectHost* host) const {
        for (size_t k = 0; k < count_; ++k)
            if (rows_[k].flags & kSettingDefaultDirect)
                SettingStore(rows_[k].Resolve(obj), &rows_[k].def, host);
        auto put = [&](const Setting<C>& row) {
            if (row.flags & (kSettingDefaultDirect | kSettingNoDefault | kSettingNoSet)) return;
            SettingValue v = row.def;
            setValue(row.name, &v);
        };
        if (defaults_) {
            for (size_t k = 0; k < defaultCount_; ++k)
                if (const Setting<C>* row = Find(defaults_[k])) put(*row);
        } else {
            for (size_t k = 0; k < count_; ++k) put(rows_[k]);
        }
    }

    // Writes every saved row as an attribute of the document's current element.
    void Write(C& obj, CXmlDocument& doc) const {
        for (size_t k = 0; k < count_; ++k)
            if (!(rows_[k].flags & kSettingNoSave)) SettingWriteAttr(doc, rows_[k].name, rows_[k].Resolve(obj));
    }
    // Reads every saved row from the current element (doc may be null: every
    // row then takes its fallback). values and present are indexed by row.
    void Read(CXmlDocument* doc, std::vector<SettingValue>& values, std::vector<bool>& present) const {
        values.assign(count_, SettingValue());
        present.assign(count_, false);
        for (size_t k = 0; k < count_; ++k) {
            const Setting<C>& row = rows_[k];
            if (row.flags & kSettingNoSave) continue;
            if (doc)
                present[k] = SettingReadAttr(*doc, row.name, row.kind, row.flags, row.fallback, &values[k]);
            else
                values[k] = row.fallback;
        }
    }
    // Rows marked kSettingOwnNegativeFallback: the fallback replaces the read
    // value when the object's own value is below 0 before the values apply.
    void TakeOwnFallbacks(C& obj, std::vector<SettingValue>& values) const {
        for (size_t k = 0; k < count_ && k < values.size(); ++k) {
            const Setting<C>& row = rows_[k];
            if ((row.flags & kSettingOwnNegativeFallback) && row.kind == SettingKind::Float && row.f &&
                obj.*(row.f) < 0.0f)
                values[k] = row.fallback;
        }
    }
    // Applies read values through setValue(name, &value) in the apply order.
    template <class F>
    void Apply(const std::vector<SettingValue>& values, F setValue) const {
        auto put = [&](size_t k) {
            if (rows_[k].flags & (kSettingNoSave | kSettingNoSet)) return;
            SettingValue v = values[k];
            setValue(rows_[k].name, &v);
        };
        if (apply_) {
            for (size_t a = 0; a < applyCount_; ++a) {
                int k = IndexOf(apply_[a]);
                if (k >= 0) put(static_cast<size_t>(k));
            }
        } else {
            for (size_t k = 0; k < count_; ++k) put(k);
        }
    }

    // The whole element: append elementName under node and write the rows.
    void SaveElement(C& obj, IXMLDOMNode* node, const char* elementName) const;
    // Finds elementName under node and reads the rows (fallbacks when the
    // element is missing); answers whether the element was found.
    bool LoadElement(IXMLDOMNode* node, const char* elementName, std::vector<SettingValue>& values,
                     std::vector<bool>& present) const;

private:
    const Setting<C>* rows_;
    size_t count_;
    const char* const* apply_ = nullptr;
    size_t applyCount_ = 0;
    const char* const* defaults_ = nullptr;
    size_t defaultCount_ = 0;
};

// One child element of a settings node for the length of a save or load
// step, with the CXmlDocument of that step; the element is its document's
// current element. Append makes a new child, Find takes the first child of
// that name.
class SettingsElement {
public:
    enum Mode { Append, Find };
    SettingsElement(IXMLDOMNode* parent, const char* elementName, Mode mode);
    ~SettingsElement();
    SettingsElement(const SettingsElement&) = delete;
    SettingsElement& operator=(const SettingsElement&) = delete;
    // Null when the element could not be made or was not found.
    CXmlDocument* Document() const { return element_ ? doc_ : nullptr; }
    IXMLDOMNode* Element() const { return element_; }

private:
    CXmlDocument* doc_ = nullptr;
    IXMLDOMNode* element_ = nullptr;
};

template <class C>
void SettingsTable<C>::SaveElement(C& obj, IXMLDOMNode* node, const char* elementName) const {
    SettingsElement element(node, elementName, SettingsElement::Append);
    if (CXmlDocument* doc = element.Document()) Write(obj, *doc);
}

template <class C>
bool SettingsTable<C>::LoadElement(IXMLDOMNode* node, const char* elementName,
                                   std::vector<SettingValue>& values, std::vector<bool>& present) const {
    SettingsElement element(node, elementName, SettingsElement::Find);
    Read(element.Document(), values, present);
    return element.Document() != nullptr;
}
