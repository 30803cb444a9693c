// What the fuzz targets share: a check that stops the run, and an emitter's
// settings saved as text.
#pragma once

#include <cstdlib>
#include <string>

#include "IEmitter.h"
#include "XmlDom.h"

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// The emitter's SaveSettings into an "Effect" element, as UTF-8 text.
inline std::string SavedSettings(IEmitter2* emitter) {
    XmlDomDocument doc;
    Check(SUCCEEDED(doc.LoadXml(u"<Effect/>")));
    IXMLDOMElement* root = nullptr;
    Check(doc.GetDocumentElement(&root) == S_OK);
    emitter->SaveSettings(root);
    root->Release();
    std::string text;
    doc.SaveXmlUtf8(&text);
    return text;
}
