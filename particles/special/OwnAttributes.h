// The "ParticleAttribExt" element of the kinds that keep image paths among
// their settings (mask, rectangle): the table's rows in row order, with the
// kind's own attributes written just before one named row.
#pragma once

#include <cstring>

#include "SettingsTable.h"
#include "XmlDocument.h"

template <class C, class F>
void SaveWithOwnAttributes(const SettingsTable<C>& table, C& obj, IXMLDOMNode* node, const char* beforeRow,
                        F writeOwn) {
    SettingsElement element(node, "ParticleAttribExt", SettingsElement::Append);
    CXmlDocument* doc = element.Document();
    if (!doc) return;
    for (size_t k = 0; k < table.Count(); ++k) {
        const Setting<C>& row = table.Row(k);
        if (std::strcmp(row.name, beforeRow) == 0) writeOwn(*doc);
        if (!(row.flags & kSettingNoSave)) SettingWriteAttr(*doc, row.name, row.Resolve(obj));
    }
}

// Reads the table's rows (fallbacks without the element) and hands the
// element's document to readOwn when the element is there.
template <class C, class F>
void LoadWithOwnAttributes(const SettingsTable<C>& table, IXMLDOMNode* node, std::vector<SettingValue>& values,
                        F readOwn) {
    SettingsElement element(node, "ParticleAttribExt", SettingsElement::Find);
    std::vector<bool> present;
    table.Read(element.Document(), values, present);
    if (CXmlDocument* doc = element.Document()) readOwn(*doc);
}
