// CTableFactoryOf<Kind, Base>: the part of a factory kind that walks the
// kind's own tables: SetValue and GetValue over Kind::Settings() (and
// Kind::TailSettings() where the kind has one) after the base properties,
// FindTrack over Kind::Tracks(), the constructor defaults and Clone over the
// kind's copy constructor. Base is the family's common
// class (CSpriteFactory, CSpecialFactory); it provides
//   bool SetValueBeforeTable(const char* name, const void* value);  // names outside the table (public;
//                                                                   // a kind may hide it with its own)
//   void OnSettingEffect(u16 effect);                              // side effects of a stored row
//                                                                   // (found on Kind: a kind may hide it)
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "InterfaceGuard.h"
#include "ParticleFactory.h"
#include "SettingsTable.h"
#include "TrackTable.h"

template <class Kind, class Base>
class CTableFactoryOf : public Base {
public:
    template <class... Args>
    explicit CTableFactoryOf(Args&&... args) : Base(std::forward<Args>(args)...) {
        this->template UseKindOps<Kind>();
    }
    CTableFactoryOf(const CTableFactoryOf& other) = default;

    BOOL SetValue(const char* name, const void* value) override {
        if (!name || !value) return 0;
        if (CParticleFactory::SetValue(name, value)) return 1;
        if (Self().SetValueBeforeTable(name, value)) return 1;
        const Setting<Kind>* row = Kind::Settings().Set(Self(), name, value, this->m_host);
        if constexpr (HasTailSettings<Kind>(0))
            if (!row) row = Kind::TailSettings().Set(Self(), name, value, this->m_host);
        if (!row) return 0;
        if (row->effect) Self().OnSettingEffect(row->effect);
        this->m_host->NotifyChanged(1);
        return 1;
    }

    BOOL GetValue(const char* name, void* out) override {
        if (!name || !out) return 0;
        if (CParticleFactory::GetValue(name, out)) return 1;
        if (Kind::Settings().Get(Self(), name, out)) return 1;
        if constexpr (HasTailSettings<Kind>(0)) return Kind::TailSettings().Get(Self(), name, out) ? 1 : 0;
        return 0;
    }

    TrackRef FindTrack(const char* name) { return Kind::Tracks().Find(Self(), name); }

    // A copy by the kind's copy constructor, owning its tracks, with a live
    // count of 0 and no property dialog.
    IParticleFactory2* Clone() override {
        Kind* copy = NewGuardedFactory<Kind>(Self());
        if (!copy) return nullptr;
        copy->AdoptTracks();
        copy->SetParticleCount(0);
        return copy;
    }

protected:
    // The constructor's defaults through SetValue, in the table's default order.
    void PutDefaults() {
        Kind::Settings().PutDefaults(Self(), [this](const char* name, const void* v) { SetValue(name, v); },
                                     this->m_host);
    }
    // The kind's "ParticleAttribExt" element, written in row order; read and
    // applied through SetValue in the table's apply order.
    void SaveExtElement(IXMLDOMNode* node) { Kind::Settings().SaveElement(Self(), node, "ParticleAttribExt"); }
    void LoadExtElement(IXMLDOMNode* node) {
        std::vector<SettingValue> values;
        std::vector<bool> present;
        Kind::Settings().LoadElement(node, "ParticleAttribExt", values, present);
        Kind::Settings().TakeOwnFallbacks(Self(), values);
        Kind::Settings().Apply(values, [this](const char* name, const void* v) { SetValue(name, v); });
    }
    // The saved tracks' keys; "LK-Color" keys announce the colour blend to
    // the host, and any key switches keyframes on.
    void LoadTrackElements(IXMLDOMNode* node) {
        const TrackTable<Kind>& tracks = Kind::Tracks();
        std::vector<int> counts(tracks.Count(), 0);
        int total = tracks.Load(Self(), node, counts.data());
        int color = tracks.IndexOf("LK-Color");
        if (color >= 0 && counts[color] > 0) this->HintColorBlend();
        if (total > 0) this->SetKeyframeEnabled(1);
    }
    // After a copy: the tracks belong to the copy.
    void AdoptTracks() { Kind::Tracks().SetOwner(Self()); }

    Kind& Self() { return static_cast<Kind&>(*this); }

private:
    // A kind may keep rows in a second table, Kind::TailSettings() (saved in
    // an element of its own): SetValue and GetValue walk it after the first.
    template <class K>
    static constexpr auto HasTailSettings(int) -> decltype(K::TailSettings(), true) {
        return true;
    }
    template <class K>
    static constexpr bool HasTailSettings(...) {
        return false;
    }
};
