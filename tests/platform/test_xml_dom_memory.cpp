// Running out of memory inside the DOM layer: every allocation of a sequence
// of operations is made to fail in turn, and nothing may escape as an
// exception.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <new>
#include <string>

#include "XmlDom.h"
#include "support/AllocFailure.h"

namespace {

// pugixml's own allocations, failing on demand.
thread_local bool g_pugiFails = false;
void* PugiAllocate(size_t n) { return g_pugiFails ? nullptr : std::malloc(n); }
void PugiFree(void* p) { std::free(p); }

// Answers the first result that is neither a success nor E_OUTOFMEMORY.
HRESULT Exercise() {
    HRESULT bad = S_OK;
    auto check = [&](HRESULT hr) {
        if (FAILED(hr) && hr != E_OUTOFMEMORY && bad == S_OK) bad = hr;
        return SUCCEEDED(hr);
    };
    XmlDomDocument doc;
    if (!check(doc.LoadXml(u"<r a='1'><k Pos='0.5'/><k Pos='1'/></r>"))) return bad;
    IXMLDOMElement* root = nullptr;
    if (check(doc.GetDocumentElement(&root)) && root) {
        IXMLDOMElement* e = nullptr;
        if (check(doc.CreateElement(u"New", &e)) && e) {
            check(e->SetAttribute(u"x", u"a fairly long value that needs its own allocation"));
            check(root->AppendChild(e, nullptr));
            e->Release();
        }
        IXMLDOMNodeList* list = nullptr;
        if (check(root->SelectNodes(u"k", &list)) && list) list->Release();
        IXMLDOMNamedNodeMap* map = nullptr;
        if (check(root->GetAttributes(&map)) && map) {
            IXMLDOMNode* attr = nullptr;
            if (check(doc.CreateAttribute(u"b", &attr)) && attr) {
                check(attr->SetNodeValue(u"2"));
                check(map->SetNamedItem(attr));
                attr->Release();
            }
            map->Release();
        }
        root->Release();
    }
    WString text;
    check(doc.SaveXml(&text));
    return bad;
}

}  // namespace

TEST(XmlDomMemory, EveryFailedAllocationAnswersOutOfMemory) {
    long n = 0;
    for (;; ++n) {
        bool threw = false;
        HRESULT bad = S_OK;
        ArmAllocFailure(n);
        try {
            bad = Exercise();
        } catch (...) {
            threw = true;
        }
        const bool failed = AllocFailureHappened();
        ArmAllocFailure(-1);
        ASSERT_FALSE(threw) << "allocation " << n;
        ASSERT_EQ(bad, S_OK) << "allocation " << n;
        if (!failed) break;
    }
    EXPECT_GT(n, 10);  // the sequence did allocate
}

TEST(XmlDomMemory, TreeAllocationFailureAnswersOutOfMemory) {
    XmlDomDocument doc;
    ASSERT_EQ(doc.LoadXml(u"<r/>"), S_OK);
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(doc.GetDocumentElement(&root), S_OK);
    // Longer than a page of the tree's memory, so it needs a fresh one.
    const WString big(40000, u'v');
    pugi::set_memory_management_functions(PugiAllocate, PugiFree);
    g_pugiFails = true;
    IXMLDOMElement* e = nullptr;
    const HRESULT create = doc.CreateElement(u"New", &e);
    const HRESULT set = root->SetAttribute(u"long", big.c_str());
    const HRESULT load = doc.LoadXml(u"<other/>");
    g_pugiFails = false;
    pugi::set_memory_management_functions(std::malloc, std::free);
    EXPECT_EQ(create, E_OUTOFMEMORY);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(set, E_OUTOFMEMORY);
    EXPECT_EQ(load, E_OUTOFMEMORY);
    WString v;
    EXPECT_EQ(root->GetAttribute(u"long", &v), S_FALSE);  // the tree is unchanged
    root->Release();
}
