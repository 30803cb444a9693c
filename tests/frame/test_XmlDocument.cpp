/*
 * Runs CXmlDocument on a small in-memory document and checks the text it stores, its return codes
 * and the size protocol of its string reads. Each fixture test has a fresh host document, with its
 * root in settings, the Emitter child in element, and a CXmlDocument to work on them. Attribute
 * calls act on the current element, so SetCurrentElement must come first, and appending a child
 * clears it again. Put writes through the class under test, while Stored reads the DOM directly,
 * past it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "WideString.h"
#include "XmlDocument.h"
#include "XmlDom.h"

namespace {

// A host document with one element, and a settings layer on it.
class XmlDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.LoadXml(u"<Settings><Emitter/></Settings>"), S_OK);
        IXMLDOMElement* root = nullptr;
        ASSERT_EQ(host.GetDocumentElement(&root), S_OK);
        // The reference from GetDocumentElement passes to settings, and TearDown releases it.
        settings = root;
        // Starts as a failure, so a constructor that never reports its result fails the check.
        HRESULT hr = E_FAIL;
        xml = new CXmlDocument(&hr);
        ASSERT_EQ(hr, S_OK);
        element = xml->GetChildElement(settings, "Emitter");
        ASSERT_NE(element, nullptr);
    }
    void TearDown() override {
        delete xml;
        // The null checks matter because TearDown also runs when an ASSERT in SetUp stopped it
        // halfway.
        if (element) element->Release();
        if (settings) settings->Release();
    }
    // The element's attribute as stored, or "<none>".
    std::string Stored(const char16_t* name) {
        IXMLDOMElement* e = nullptr;
        EXPECT_EQ(element->QueryElement(&e), S_OK);
        WString v;
        HRESULT hr = e->GetAttribute(name, &v);
        e->Release();
        return hr == S_OK ? WideToUtf8String(v.c_str()) : "<none>";
    }
    std::string Saved() {
        std::string text;
        EXPECT_EQ(host.SaveXmlUtf8(&text), S_OK);
        return text;
    }
    // Leaves element current, and the reads that follow in a test rely on that.
    void Put(const char* name, const char* value) {
        ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
        ASSERT_EQ(xml->WriteAttrString(name, value), S_OK);
    }

    XmlDomDocument host;
    IXMLDOMNode* settings = nullptr;
    IXMLDOMNode* element = nullptr;
    CXmlDocument* xml = nullptr;
};

}  // namespace

TEST_F(XmlDocumentTest, WritesNumbersAsSettingsText) {
    ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
    xml->WriteAttrFloat("PosX", 0.5f);
    xml->WriteAttrFloat("PosY", -1.0f);
    // Below half a unit of the sixth decimal, so the stored text drops it to zero.
    xml->WriteAttrFloat("Tiny", 1e-7f);
    xml->WriteAttrInt("Visible", 1);
    xml->WriteAttrInt("Min", INT_MIN);
    EXPECT_EQ(Stored(u"PosX"), "0.500000");
    EXPECT_EQ(Stored(u"PosY"), "-1.000000");
    EXPECT_EQ(Stored(u"Tiny"), "0.000000");
    EXPECT_EQ(Stored(u"Visible"), "1");
    EXPECT_EQ(Stored(u"Min"), "-2147483648");
}

TEST_F(XmlDocumentTest, FloatsRoundTripThroughSixDecimals) {
    ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
    for (float v : {0.0f, 0.1f, 0.5f, -0.25f, 1.0f / 3.0f, 123.456f, 65535.5f, -1000000.0f}) {
        xml->WriteAttrFloat("V", v);
        float back = -7.0f;
        ASSERT_EQ(xml->ReadAttrFloat("V", &back), S_OK);
        // Six decimals hold any float of this size to within half a unit of
        // the sixth decimal; those with fewer digits come back exactly.
        EXPECT_NEAR(back, v, 5e-7 + std::abs(v) * 1e-7) << v;
    }
    for (float v : {0.1f, 0.5f, -0.25f, 123.456f, 65535.5f}) {
        xml->WriteAttrFloat("V", v);
        float back = 0;
        xml->ReadAttrFloat("V", &back);
        // 123.456f is written as 123.456001, and floats there lie about 7.6e-6 apart, so the text
        // leads back to the same one.
        EXPECT_EQ(back, v);
    }
}

TEST_F(XmlDocumentTest, ReadsIntegersWith32BitSemantics) {
    // After # the digits are hexadecimal and an overflow saturates: #100000000 reads as ffffffff,
    // which is -1, not as 0. Decimal text is read up to the first character that does not fit, so
    // 1.9 gives 1, and clamps to the int range. Text with no digits gives 0 and still S_OK.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"#FF", 255}, {"#ff", 255}, {"#ffffffff", -1}, {"#100000000", -1}, {"#", 0}, {"#zz", 0},
        {"12abc", 12}, {"abc", 0}, {"", 0}, {" 42", 42}, {"-7", -7}, {"2147483647", INT_MAX},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"1.9", 1},
    };
    for (const auto& c : cases) {
        Put("N", c.text);
        int v = 12345;
        EXPECT_EQ(xml->ReadAttrInt("N", &v), S_OK) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(XmlDocumentTest, MissingAttributeReadsZeroOrEmpty) {
    ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
    int i = 7;
    float f = 7.0f;
    EXPECT_LT(xml->ReadAttrInt("Nope", &i), 0);
    EXPECT_LT(xml->ReadAttrFloat("Nope", &f), 0);
    // A failed read still overwrites the variable with zero, so a default set beforehand is lost.
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0.0f);
    char s[8] = "xxxxxxx";
    u32 size = sizeof(s);
    EXPECT_EQ(xml->ReadAttrString("Nope", s, &size), E_FAIL);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(size, 8u);
    WCHAR w[8] = u"xxxxxxx";
    size = 8;
    EXPECT_EQ(xml->ReadAttrStringW("Nope", w, &size), E_FAIL);
    EXPECT_EQ(w[0], 0);
    // The wide read reports 0 here, whereas the narrow one left its size at 8.
    EXPECT_EQ(size, 0u);
}

TEST_F(XmlDocumentTest, NarrowStringSizeProtocol) {
    Put("Name", "abcde");
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    // abcde needs 6 bytes with the terminator. When 4 are offered the text is not cut: the buffer
    // becomes empty and size keeps its 4, so the needed size must be asked for with a null buffer.
    u32 size = 4;
    EXPECT_EQ(xml->ReadAttrString("Name", buf, &size), E_INVALIDARG);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(size, 4u);
    size = 6;
    EXPECT_EQ(xml->ReadAttrString("Name", buf, &size), S_OK);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(size, 6u);
    size = 0;
    EXPECT_EQ(xml->ReadAttrString("Name", nullptr, &size), S_OK);
    EXPECT_EQ(size, 6u);
    // The cast picks one of the u32 and int overloads; a bare nullptr would be ambiguous.
    EXPECT_EQ(xml->ReadAttrString("Name", buf, static_cast<u32*>(nullptr)), E_INVALIDARG);
    // A zero-sized buffer is never written.
    buf[0] = 'x';
    size = 0;
    EXPECT_EQ(xml->ReadAttrString("Name", buf, &size), E_INVALIDARG);
    EXPECT_EQ(buf[0], 'x');
    // A negative int must be refused, not taken as a huge unsigned size.
    int capacity = -5;
    EXPECT_EQ(xml->ReadAttrString("Name", buf, &capacity), E_INVALIDARG);
    EXPECT_EQ(buf[0], 'x');
    // Multi-byte text: the size counts bytes.
    Put("Name", "\xc3\xa9\xe4\xb8\xad");  // two characters, five bytes
    size = 0;
    EXPECT_EQ(xml->ReadAttrString("Name", nullptr, &size), S_OK);
    // Five bytes plus the terminator, though the text has two characters.
    EXPECT_EQ(size, 6u);
}

TEST_F(XmlDocumentTest, WideStringSizeProtocol) {
    ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
    ASSERT_EQ(xml->WriteAttrStringW("Path", u"/a/\u4e2d.png"), S_OK);  // 8 characters
    u32 size = 0;
    EXPECT_EQ(xml->ReadAttrStringW("Path", nullptr, &size), S_OK);
    // Counted in WCHARs, terminator included: 8 + 1.
    EXPECT_EQ(size, 9u);
    WCHAR buf[16];
    size = 8;
    buf[0] = u'x';
    EXPECT_EQ(xml->ReadAttrStringW("Path", buf, &size), E_INVALIDARG);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(size, 9u);  // the size needed, also when too small
    size = 9;
    EXPECT_EQ(xml->ReadAttrStringW("Path", buf, &size), S_OK);
    EXPECT_EQ(WString(buf), u"/a/\u4e2d.png");
    int capacity = 16;
    EXPECT_EQ(xml->ReadAttrStringW("Path", buf, &capacity), S_OK);
    // The int overload also replaces the capacity with the size used, here 16 with 9.
    EXPECT_EQ(capacity, 9);
    // The narrow form reads the same text in UTF-8.
    char narrow[16];
    size = sizeof(narrow);
    EXPECT_EQ(xml->ReadAttrString("Path", narrow, &size), S_OK);
    EXPECT_STREQ(narrow, "/a/\xe4\xb8\xad.png");
}

TEST_F(XmlDocumentTest, WritingTwiceReplacesTheAttribute) {
    Put("Mode", "first");
    Put("Other", "o");
    Put("Mode", "second");
    EXPECT_EQ(Stored(u"Mode"), "second");
    // The replaced attribute keeps its place ahead of Other.
    EXPECT_NE(Saved().find("<Emitter Mode=\"second\" Other=\"o\" />"), std::string::npos) << Saved();
}

TEST_F(XmlDocumentTest, AttributeCallsWithoutCurrentElementFail) {
    char buf[4] = "xyz";
    WCHAR wbuf[4] = u"xyz";
    u32 size = 4;
    int i = 5;
    float f = 5.0f;
    // Run in each state that has no current element. Failed string reads leave buffer and size
    // alone, while failed number reads still write 0.
    auto all_fail = [&](const char* when) {
        EXPECT_EQ(xml->ReadAttrString("A", buf, &size), E_FAIL) << when;
        EXPECT_EQ(xml->ReadAttrStringW("A", wbuf, &size), E_FAIL) << when;
        EXPECT_EQ(xml->ReadAttrInt("A", &i), E_FAIL) << when;
        EXPECT_EQ(xml->ReadAttrFloat("A", &f), E_FAIL) << when;
        EXPECT_EQ(xml->WriteAttrString("A", "v"), E_FAIL) << when;
        EXPECT_EQ(xml->WriteAttrStringW("A", u"v"), E_FAIL) << when;
        xml->WriteAttrInt("A", 1);
        xml->WriteAttrFloat("A", 1.0f);
        EXPECT_STREQ(buf, "xyz") << when;  // buffers stay untouched
        EXPECT_EQ(wbuf[0], u'x') << when;
        EXPECT_EQ(size, 4u) << when;
        EXPECT_EQ(i, 0) << when;
        EXPECT_EQ(f, 0.0f) << when;
    };
    all_fail("before SetCurrentElement");
    EXPECT_EQ(xml->SetCurrentElement(nullptr), E_FAIL);
    all_fail("after SetCurrentElement(null)");
    ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
    EXPECT_EQ(xml->ReleaseCurrentElement(), 0);
    all_fail("after ReleaseCurrentElement");
    ASSERT_EQ(xml->SetCurrentElement(element), S_OK);
    IXMLDOMNode* child = xml->AppendChildElement(element, "Child");
    ASSERT_NE(child, nullptr);
    all_fail("after AppendChildElement");
    child->Release();
    // Covers the number writes whose results were not looked at: none of them reached the element.
    EXPECT_EQ(Stored(u"A"), "<none>");
}

TEST_F(XmlDocumentTest, AppendsAndSelectsChildElements) {
    for (const char* name : {"Key", "Other", "Key", "Key"}) {
        IXMLDOMNode* e = xml->AppendChildElement(element, name);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(xml->SetCurrentElement(e), S_OK);
        xml->WriteAttrString("Name", name);
        xml->ReleaseCurrentElement();
        // The append hands back a reference of its own, which the caller must release.
        e->Release();
    }
    IXMLDOMNodeList* keys = xml->SelectChildren(element, "Key");
    ASSERT_NE(keys, nullptr);
    u32 length = 0;
    keys->GetLength(&length);
    EXPECT_EQ(length, 3u);
    keys->Release();
    IXMLDOMNode* other = xml->GetChildElement(element, "Other");
    ASSERT_NE(other, nullptr);
    other->Release();
    EXPECT_EQ(xml->GetChildElement(element, "Missing"), nullptr);
    EXPECT_EQ(xml->GetChildElement(nullptr, "Key"), nullptr);
    EXPECT_EQ(xml->SelectChildren(nullptr, "Key"), nullptr);
    EXPECT_EQ(xml->AppendChildElement(nullptr, "Key"), nullptr);
    // Spaces are not allowed in an XML element name, so nothing is made.
    EXPECT_EQ(xml->AppendChildElement(element, "not a name"), nullptr);
    // The private document leaves nothing in the host's document.
    EXPECT_NE(Saved().find("<?xml version=\"1.0\"?>\n<Settings>\n\t<Emitter>\n\t\t<Key Name=\"Key\" />"),
              std::string::npos)
        << Saved();
}

TEST(XmlDocument, MadeWithoutResultIsSafeAndInert) {
    XmlDomDocument host;
    ASSERT_EQ(host.LoadXml(u"<r><c/></r>"), S_OK);
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(host.GetDocumentElement(&root), S_OK);
    {
        // The inner block destroys xml while root is still held, as root is its current element at
        // that point.
        CXmlDocument xml(nullptr);
        EXPECT_EQ(xml.AppendChildElement(root, "New"), nullptr);
        ASSERT_EQ(xml.SetCurrentElement(root), S_OK);
        EXPECT_EQ(xml.WriteAttrString("A", "1"), E_FAIL);  // needs the private document
        IXMLDOMNode* c = xml.GetChildElement(root, "c");  // reading needs none
        ASSERT_NE(c, nullptr);
        c->Release();
    }  // the destructor has nothing to release
    root->Release();
}
