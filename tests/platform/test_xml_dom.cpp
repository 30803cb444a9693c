/*
 * Exercises the reference-counted XML DOM: loading from text, bytes and files, selecting nodes,
 * editing attributes, moving nodes between documents and saving. Interface pointers received
 * through out parameters carry a reference that the test must release, while the XmlDomDocument
 * objects are plain locals. A single lookup that finds nothing answers S_FALSE, which is a success
 * code, so results are compared with S_OK exactly and not tested with SUCCEEDED. Saved text is
 * often checked by searching for a fragment, which leaves the rest of the output free to differ.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "WideString.h"
#include "XmlDom.h"

namespace {

std::string Utf8(const WString& s) { return WideToUtf8String(s.c_str()); }

std::string NameOf(IXMLDOMNode* n) {
    WString name;
    EXPECT_EQ(n->GetNodeName(&name), S_OK);
    return Utf8(name);
}

std::string AttrOf(IXMLDOMElement* e, const char16_t* name) {
    WString v;
    HRESULT hr = e->GetAttribute(name, &v);
    return hr == S_OK ? Utf8(v) : "<none>";
}

// The caller owns the returned reference. A failed check is recorded without stopping the test, so
// null may come back.
IXMLDOMElement* Root(XmlDomDocument& doc) {
    IXMLDOMElement* root = nullptr;
    EXPECT_EQ(doc.GetDocumentElement(&root), S_OK);
    return root;
}

}  // namespace

TEST(XmlDom, SelectsChildrenByNameInDocumentOrder) {
    XmlDomDocument doc;
    // Of the four k elements the one marked inner is a grandchild; it must be left out, as must
    // the other element and the text.
    ASSERT_EQ(doc.LoadXml(u"<r><k n='1'/><other/><k n='2'><k n='inner'/></k>text<k n='3'/></r>"), S_OK);
    IXMLDOMElement* root = Root(doc);
    IXMLDOMNodeList* list = nullptr;
    ASSERT_EQ(root->SelectNodes(u"k", &list), S_OK);
    u32 length = 0;
    ASSERT_EQ(list->GetLength(&length), S_OK);
    EXPECT_EQ(length, 3u);
    std::string order;
    IXMLDOMNode* n = nullptr;
    // Each round gains two references, one from NextNode and one from QueryElement, and has to
    // release both.
    while (list->NextNode(&n) == S_OK) {
        IXMLDOMElement* e = nullptr;
        ASSERT_EQ(n->QueryElement(&e), S_OK);
        order += AttrOf(e, u"n");
        e->Release();
        n->Release();
    }
    EXPECT_EQ(order, "123");
    // The call that ends the loop also clears the pointer, which otherwise would still hold the
    // released last node.
    EXPECT_EQ(n, nullptr);
    list->Release();

    IXMLDOMNode* first = nullptr;
    ASSERT_EQ(root->SelectSingleNode(u"other", &first), S_OK);
    EXPECT_EQ(NameOf(first), "other");
    first->Release();
    EXPECT_EQ(root->SelectSingleNode(u"missing", &first), S_FALSE);
    EXPECT_EQ(first, nullptr);
    // Unlike the single lookup, a list query without matches answers S_OK and hands out an empty
    // list that must still be released.
    ASSERT_EQ(root->SelectNodes(u"missing", &list), S_OK);
    list->GetLength(&length);
    EXPECT_EQ(length, 0u);
    list->Release();
    root->Release();
}

TEST(XmlDom, AttributesGetSetReplaceRemove) {
    XmlDomDocument doc;
    ASSERT_EQ(doc.LoadXml(u"<r a='1' b='x &amp; y'/>"), S_OK);
    IXMLDOMElement* root = Root(doc);
    EXPECT_EQ(AttrOf(root, u"b"), "x & y");
    EXPECT_EQ(root->SetAttribute(u"a", u"2"), S_OK);  // replaced in place
    EXPECT_EQ(root->SetAttribute(u"c", u"<\"\u00e9\">"), S_OK);
    EXPECT_EQ(root->RemoveAttribute(u"b"), S_OK);
    // Removing an absent attribute is reported as S_FALSE and not as an error.
    EXPECT_EQ(root->RemoveAttribute(u"b"), S_FALSE);
    EXPECT_EQ(AttrOf(root, u"b"), "<none>");
    // An XML name cannot contain a space. The refused attribute must not be stored, and the count
    // of two below, for a and c, confirms it.
    EXPECT_EQ(root->SetAttribute(u"bad name", u"v"), E_INVALIDARG);

    IXMLDOMNamedNodeMap* map = nullptr;
    ASSERT_EQ(root->GetAttributes(&map), S_OK);
    u32 count = 0;
    map->GetLength(&count);
    EXPECT_EQ(count, 2u);
    IXMLDOMNode* item = nullptr;
    ASSERT_EQ(map->GetItem(0, &item), S_OK);
    EXPECT_EQ(NameOf(item), "a");
    // An attribute has no children, although it reads through its element.
    IXMLDOMNodeList* none = nullptr;
    ASSERT_EQ(item->SelectNodes(u"*", &none), S_OK);
    // Starts at 9 so that the zero checked below must have been written by the call.
    u32 kids = 9;
    none->GetLength(&kids);
    EXPECT_EQ(kids, 0u);
    none->Release();
    item->Release();
    // With two attributes the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(map->GetItem(2, &item), S_FALSE);
    EXPECT_EQ(map->GetNamedItem(u"zz", &item), S_FALSE);
    // An attribute made by the document, stored twice: one attribute remains.
    IXMLDOMNode* attr = nullptr;
    ASSERT_EQ(doc.CreateAttribute(u"d", &attr), S_OK);
    ASSERT_EQ(attr->SetNodeValue(u"first"), S_OK);
    ASSERT_EQ(map->SetNamedItem(attr), S_OK);
    ASSERT_EQ(attr->SetNodeValue(u"second"), S_OK);  // now bound to the element
    EXPECT_EQ(AttrOf(root, u"d"), "second");
    // Releasing the handle leaves the attribute on the element, so the first removal below still
    // finds it.
    attr->Release();
    EXPECT_EQ(map->RemoveNamedItem(u"d"), S_OK);
    EXPECT_EQ(map->RemoveNamedItem(u"d"), S_FALSE);
    map->Release();

    std::string text;
    ASSERT_EQ(doc.SaveXmlUtf8(&text), S_OK);
    // The replaced a keeps its place ahead of c. In the value, the less-than sign and the quotes
    // are escaped, while the greater-than sign and the two bytes of U+00E9 are written as they
    // are.
    EXPECT_NE(text.find("<r a=\"2\" c=\"&lt;&quot;\xc3\xa9&quot;>\" />"), std::string::npos) << text;
    root->Release();
}

TEST(XmlDom, BuildsAcrossDocumentsAndHandlesFollowTheirNodes) {
    XmlDomDocument host;
    ASSERT_EQ(host.LoadXml(u"<effect/>"), S_OK);
    IXMLDOMElement* root = Root(host);

    XmlDomDocument maker;
    IXMLDOMElement* outer = nullptr;
    IXMLDOMElement* inner = nullptr;
    ASSERT_EQ(maker.CreateElement(u"Outer", &outer), S_OK);
    ASSERT_EQ(maker.CreateElement(u"Inner", &inner), S_OK);
    IXMLDOMNode* parent = nullptr;
    EXPECT_EQ(outer->GetParentNode(&parent), S_FALSE);  // not in any tree yet
    // The second argument is optional; when given, as in the next append, it receives a reference
    // that must be released.
    ASSERT_EQ(outer->AppendChild(inner, nullptr), S_OK);
    IXMLDOMNode* appended = nullptr;
    ASSERT_EQ(root->AppendChild(outer, &appended), S_OK);
    // The same interface pointer comes back, but with a reference of its own, hence the release
    // that follows.
    EXPECT_EQ(appended, outer);
    appended->Release();
    // Both handles now point into the host's tree.
    ASSERT_EQ(inner->SetAttribute(u"v", u"1"), S_OK);
    ASSERT_EQ(outer->GetParentNode(&parent), S_OK);
    EXPECT_EQ(NameOf(parent), "effect");
    parent->Release();
    std::string text;
    ASSERT_EQ(host.SaveXmlUtf8(&text), S_OK);
    // Outer sits one level below the root and Inner two, which gives one and two tabs.
    EXPECT_NE(text.find("<Outer>\n\t\t<Inner v=\"1\" />\n\t</Outer>"), std::string::npos) << text;

    // A node cannot go below itself; a document has one root element.
    EXPECT_EQ(inner->AppendChild(outer, nullptr), E_INVALIDARG);
    IXMLDOMElement* second = nullptr;
    ASSERT_EQ(host.CreateElement(u"second", &second), S_OK);
    // The element itself is valid and the document's state forbids the append, so the answer is
    // E_FAIL, where the bad arguments nearby give E_INVALIDARG.
    EXPECT_EQ(host.AppendChild(second, nullptr), E_FAIL);
    second->Release();
    EXPECT_EQ(host.CreateElement(u"1bad", &second), E_INVALIDARG);
    EXPECT_EQ(root->AppendChild(nullptr, nullptr), E_INVALIDARG);

    outer->Release();
    inner->Release();
    root->Release();
}

TEST(XmlDom, UnplacedNodesLiveWhileAnyHandleReachesThem) {
    XmlDomDocument doc;
    IXMLDOMElement* outer = nullptr;
    IXMLDOMElement* inner = nullptr;
    IXMLDOMElement* dropped = nullptr;
    ASSERT_EQ(doc.CreateElement(u"Outer", &outer), S_OK);
    ASSERT_EQ(doc.CreateElement(u"Inner", &inner), S_OK);
    ASSERT_EQ(doc.CreateElement(u"Dropped", &dropped), S_OK);
    // This was the only handle and the element is in no tree, so it must not turn up in the saved
    // text.
    dropped->Release();
    ASSERT_EQ(outer->AppendChild(inner, nullptr), S_OK);
    outer->Release();  // inner still reaches it
    IXMLDOMNode* parent = nullptr;
    ASSERT_EQ(inner->GetParentNode(&parent), S_OK);
    EXPECT_EQ(NameOf(parent), "Outer");
    // Loading replaces the document's own tree but leaves nodes that were never placed in it
    // usable, so parent and inner remain valid.
    ASSERT_EQ(doc.LoadXml(u"<r/>"), S_OK);
    IXMLDOMElement* root = Root(doc);
    // Placing Outer brings its child Inner along.
    ASSERT_EQ(root->AppendChild(parent, nullptr), S_OK);
    std::string text;
    ASSERT_EQ(doc.SaveXmlUtf8(&text), S_OK);
    EXPECT_NE(text.find("<r>\n\t<Outer>\n\t\t<Inner />"), std::string::npos) << text;
    EXPECT_EQ(text.find("Dropped"), std::string::npos);
    parent->Release();
    inner->Release();
    root->Release();
}

TEST(XmlDom, NodesOutliveTheirDocumentObjectAndGoStaleOnReload) {
    IXMLDOMElement* kept = nullptr;
    {
        XmlDomDocument doc;
        ASSERT_EQ(doc.LoadXml(u"<r x='1'/>"), S_OK);
        // This reference leaves the scope, and the node must stay readable after the document
        // object is destroyed.
        kept = Root(doc);
    }
    EXPECT_EQ(AttrOf(kept, u"x"), "1");
    kept->Release();

    XmlDomDocument doc;
    ASSERT_EQ(doc.LoadXml(u"<r x='1'><c/></r>"), S_OK);
    IXMLDOMElement* root = Root(doc);
    IXMLDOMNode* docNode = nullptr;
    ASSERT_EQ(doc.GetDocumentNode(&docNode), S_OK);
    // A failed load keeps the tree.
    EXPECT_EQ(doc.LoadXml(u"<r><unclosed></r>"), E_FAIL);
    // Two root elements are not well-formed, and zero bytes contain no root at all.
    EXPECT_EQ(doc.LoadXml(u"<a/><b/>"), E_FAIL);
    EXPECT_EQ(doc.LoadBuffer("", 0), E_FAIL);
    // The old root still answers, which shows that the three failed loads left its tree in place.
    EXPECT_EQ(AttrOf(root, u"x"), "1");
    // A successful load makes root stale: its calls answer E_FAIL, yet the handle itself still has
    // to be released.
    ASSERT_EQ(doc.LoadXml(u"<s/>"), S_OK);
    WString v;
    EXPECT_EQ(root->GetAttribute(u"x", &v), E_FAIL);
    EXPECT_EQ(root->SetAttribute(u"x", u"2"), E_FAIL);
    IXMLDOMNode* child = nullptr;
    EXPECT_EQ(docNode->GetFirstChild(&child), S_OK);  // the document node stays valid
    EXPECT_EQ(NameOf(child), "s");
    child->Release();
    docNode->Release();
    root->Release();
}

// A carriage return in text can come only from a character reference (the
// reader turns a raw one into a line feed), so it is saved as one: what is
// saved, to a string or a file, reads back to the same text.
TEST(XmlDom, CarriageReturnInTextSurvivesSaving) {
    XmlDomDocument doc;
    ASSERT_EQ(doc.LoadXml(u"<r a='x&#xD;y'>one&#xD;two<k/>\r\nthree&#13;</r>"), S_OK);
    WString once, twice;
    ASSERT_EQ(doc.SaveXml(&once), S_OK);
    // The reference was hexadecimal in the input and is written back in decimal.
    EXPECT_NE(Utf8(once).find("one&#13;two"), std::string::npos) << Utf8(once);
    EXPECT_EQ(Utf8(once).find('\r'), std::string::npos);
    XmlDomDocument again;
    ASSERT_EQ(again.LoadXml(once.c_str()), S_OK);
    ASSERT_EQ(again.SaveXml(&twice), S_OK);
    // Equal saves cover the whole document, including the attribute, while the search above looks
    // at one spot.
    EXPECT_EQ(once, twice);

    const std::string path = std::string(ZOR_BINARY_DIR) + "/xmldom_carriage_return.xml";
    ASSERT_EQ(doc.SaveFile(path.c_str()), S_OK);
    XmlDomDocument back;
    ASSERT_EQ(back.LoadFile(path.c_str()), S_OK);
    WString fromFile;
    ASSERT_EQ(back.SaveXml(&fromFile), S_OK);
    EXPECT_EQ(fromFile, once);
    std::remove(path.c_str());
    // A missing folder is not created; the save fails.
    EXPECT_EQ(doc.SaveFile((std::string(ZOR_BINARY_DIR) + "/no-such-folder/x.xml").c_str()), E_FAIL);
}

TEST(XmlDom, FileAndStringRoundTrip) {
    XmlDomDocument doc;
    ASSERT_EQ(doc.LoadXml(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><!-- kept --><k a='\u4e2d'/></r>"), S_OK);
    const std::string path = std::string(ZOR_BINARY_DIR) + "/xmldom_roundtrip.xml";
    ASSERT_EQ(doc.SaveFile(path.c_str()), S_OK);
    XmlDomDocument back;
    ASSERT_EQ(back.LoadFile(path.c_str()), S_OK);
    WString a, b;
    ASSERT_EQ(doc.SaveXml(&a), S_OK);
    ASSERT_EQ(back.SaveXml(&b), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_NE(Utf8(b).find("<!-- kept -->"), std::string::npos);
    std::remove(path.c_str());
    EXPECT_EQ(back.LoadFile((path + ".missing").c_str()), E_FAIL);

    // UTF-16 bytes with a byte-order mark, as another host may store them.
    const char bytes[] = "\xff\xfe<\0r\0 \0a\0=\0'\0""1\0'\0/\0>\0";
    XmlDomDocument wide;
    // The size drops the literal's own terminator, leaving 22 bytes: the mark and ten two-byte
    // units. The literal is split before the 1 because \01 would be read as a single octal escape.
    ASSERT_EQ(wide.LoadBuffer(bytes, sizeof(bytes) - 1), S_OK);
    IXMLDOMElement* root = Root(wide);
    EXPECT_EQ(AttrOf(root, u"a"), "1");
    root->Release();
}

TEST(XmlDom, TextThatIsNotUtf8IsReplacedOnLoad) {
    // A byte that no UTF-8 sequence starts with, in a name and in a value.
    const std::string bytes = "<r x\xff='1' y='a\xc3(b'/>";
    XmlDomDocument doc;
    ASSERT_EQ(doc.LoadBuffer(bytes.data(), bytes.size()), S_OK);
    IXMLDOMElement* root = Root(doc);
    EXPECT_EQ(AttrOf(root, u"x\ufffd"), "1");  // the name can be asked for
    // C3 announces a second byte, but the parenthesis cannot be one, so C3 alone is replaced and
    // the parenthesis is kept.
    EXPECT_EQ(AttrOf(root, u"y"), "a\xef\xbf\xbd(b");
    root->Release();
}
