// The mask and back-mask emitters load their "EmitterAttribExt" values
// straight into their fields, without SetValue and without notifying the host.
#pragma once

#include <vector>

#include "SettingsTable.h"

// Reads every saved row of table from doc's current element (every row takes
// its fallback when doc is null) and stores it into obj.
template <class C>
void StoreSettingsDirect(const SettingsTable<C>& table, C& obj, CXmlDocument* doc, IEffectHost* host) {
    std::vector<SettingValue> values;
    std::vector<bool> present;
    table.Read(doc, values, present);
    for (size_t k = 0; k < table.Count(); ++k) {
        const Setting<C>& row = table.Row(k);
        if (row.flags & kSettingNoSave) continue;
        const SettingValue settled = SettingSettled(row.kind, row.fallback, &values[k]);
        SettingStore(row.Resolve(obj), &settled, host);
    }
}
