// Parses arbitrary bytes as a settings document; for each of the first 32
// elements it meets, reads every attribute in each form the settings layer
// offers; from the first 4 it loads every track type (named after their first
// child elements) and saves it again; checks that a saved document parses
// again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KeyframeTrack.h"
#include "WideString.h"
#include "XmlDocument.h"
#include "XmlDom.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void ReadAttributes(IXMLDOMNode* element) {
    HRESULT hr = E_FAIL;
    CXmlDocument xml(&hr);
    if (FAILED(xml.SetCurrentElement(element))) return;
    IXMLDOMNamedNodeMap* map = nullptr;
    if (element->GetAttributes(&map) != S_OK) return;
    u32 count = 0;
    map->GetLength(&count);
    for (u32 i = 0; i < count; ++i) {
        IXMLDOMNode* attr = nullptr;
        if (map->GetItem(i, &attr) != S_OK) continue;
        WString wname;
        attr->GetNodeName(&wname);
        attr->Release();
        const std::string name = WideToUtf8String(wname.c_str());
        // The size protocol: ask, read exactly, read one short.
        u32 need = 0;
        Check(xml.ReadAttrString(name.c_str(), nullptr, &need) == S_OK && need >= 1);
        // Numbers are read through a 256-byte buffer.
        const HRESULT numbers = need <= 256 ? S_OK : E_INVALIDARG;
        int iv = 1;
        float fv = 1;
        Check(xml.ReadAttrInt(name.c_str(), &iv) == numbers && (numbers == S_OK || iv == 0));
        Check(xml.ReadAttrFloat(name.c_str(), &fv) == numbers && (numbers == S_OK || fv == 0));
        std::vector<char> narrow(need);
        u32 size = need;
        Check(xml.ReadAttrString(name.c_str(), narrow.data(), &size) == S_OK && size == need);
        Check(narrow[need - 1] == 0);
        size = need - 1;
        Check(xml.ReadAttrString(name.c_str(), narrow.data(), &size) == E_INVALIDARG || need == 1);
        u32 wneed = 0;
        Check(xml.ReadAttrStringW(name.c_str(), nullptr, &wneed) == S_OK && wneed >= 1);
        std::vector<WCHAR> wide(wneed);
        size = wneed;
        Check(xml.ReadAttrStringW(name.c_str(), wide.data(), &size) == S_OK && wide[wneed - 1] == 0);
        // Writing back what was read keeps one attribute of that name.
        Check(xml.WriteAttrStringW(name.c_str(), wide.data()) == S_OK);
    }
    u32 after = 0;
    map->GetLength(&after);
    Check(after == count);
    map->Release();
    float pos = 0;
    xml.ReadAttrFloat("Pos", &pos);
}

// Saves a track and loads it into an empty one: every saved key comes back
// as one element.
void SaveAndReload(const CKeyframeTrack& track, CKeyframeTrack* empty) {
    XmlDomDocument doc;
    Check(doc.LoadXml(u"<Saved/>") == S_OK);
    IXMLDOMElement* root = nullptr;
    Check(doc.GetDocumentElement(&root) == S_OK);
    track.Save(root, "K");
    Check(empty->Load(root, "K") == static_cast<int>(track.GetKeyCount()));
    Check(empty->GetKeyCount() <= track.GetKeyCount());
    root->Release();
}

void LoadTracks(IXMLDOMNode* element) {
    // Track names: the first child elements' names, and one that is never
    // there.
    std::vector<std::string> names{"LK-Position"};
    IXMLDOMNodeList* children = nullptr;
    if (element->SelectNodes(u"*", &children) == S_OK) {
        IXMLDOMNode* c = nullptr;
        while (names.size() < 3 && children->NextNode(&c) == S_OK) {
            WString n;
            c->GetNodeName(&n);
            names.push_back(WideToUtf8String(n.c_str()));
            c->Release();
        }
        children->Release();
    }
    CKeyframeTrackFloat one(0), one2(0);
    CKeyframeTrackFloat2 two(1), two2(1);
    CKeyframeTrackFloat2Curve curve(1), curve2(1);
    CKeyframeTrackFloat4 four(0), four2(0);
    CKeyframeTrack* tracks[] = {&one, &two, &curve, &four};
    CKeyframeTrack* empties[] = {&one2, &two2, &curve2, &four2};
    size_t found[4] = {0, 0, 0, 0};
    for (const std::string& name : names) {
        for (int i = 0; i < 4; ++i) {
            CKeyframeTrack* t = tracks[i];
            const int n = t->Load(element, name.c_str());
            Check(n >= 0);
            found[i] += static_cast<size_t>(n);
            // Never more keys than elements read, in ascending time.
            Check(t->GetKeyCount() <= found[i]);
            float last = 0, key = 0;
            for (int k = 0; t->GetKeyByIndex(k, &key, nullptr); ++k) {
                Check(k == 0 || key > last);
                last = key;
            }
            float v[6];
            for (float time : {-1.0f, 0.0f, 0.37f, 1.0f, 2.5f, 1e7f, 3e38f, 1.0f / 0.0f, 0.0f / 0.0f})
                t->EvaluateFloats(time, v);
            t->loop = 0;
            t->EvaluateFloats(1e30f, v);
            t->loop = 1;
        }
    }
    for (int i = 0; i < 4; ++i) SaveAndReload(*tracks[i], empties[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlDomDocument doc;
    if (FAILED(doc.LoadBuffer(data, size))) return 0;
    IXMLDOMElement* root = nullptr;
    Check(doc.GetDocumentElement(&root) == S_OK);
    std::vector<IXMLDOMNode*> stack{root};
    size_t visited = 0;
    while (!stack.empty() && visited < 32) {
        IXMLDOMNode* e = stack.back();
        stack.pop_back();
        ++visited;
        IXMLDOMNodeList* kids = nullptr;
        if (e->SelectNodes(u"*", &kids) == S_OK) {
            IXMLDOMNode* k = nullptr;
            while (kids->NextNode(&k) == S_OK) stack.push_back(k);
            kids->Release();
        }
        ReadAttributes(e);
        if (visited <= 4) LoadTracks(e);
        e->Release();
    }
    for (IXMLDOMNode* e : stack) e->Release();

    // What is saved parses again, to the same text.
    WString once, twice;
    Check(doc.SaveXml(&once) == S_OK);
    XmlDomDocument again;
    Check(again.LoadXml(once.c_str()) == S_OK);
    Check(again.SaveXml(&twice) == S_OK);
    Check(once == twice);
    return 0;
}
