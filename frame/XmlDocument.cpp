/*
 * Creates and finds elements under nodes the caller passes, and reads or writes the attributes of
 * one current element. SetCurrentElement stores that element's attribute map, which every
 * attribute read and write goes through, so it must succeed first. New elements and attributes are
 * made by the private document and then attached to the caller's tree. Narrow reads, numbers
 * included, pass through ReadAttr and Deliver, and all writes end in WriteAttr. Running out of
 * memory while converting text becomes an error code, a null or a skipped write instead of an
 * exception.
 */
#include "XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <new>

#include "Numbers.h"
#include "WideString.h"

namespace {

// Narrow to wide for the DOM; false when memory runs out.
bool ToWide(const char* s, WString* out) {
    try {
        *out = Utf8ToWideString(s);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

CXmlDocument::CXmlDocument(HRESULT* result) : m_document(nullptr), m_currentAttributes(nullptr) {
    if (!result) return;
    m_document = new (std::nothrow) XmlDomDocument();
    if (!m_document) {
        *result = E_OUTOFMEMORY;
        return;
    }
    // The private document's declaration; it is never saved.
    IXMLDOMNode* pi = nullptr;
    // An early return from here on leaves m_document set; the destructor deletes it.
    HRESULT hr = m_document->CreateProcessingInstruction(u"xml", u"version='1.0'", &pi);
    if (FAILED(hr) || !pi) {
        *result = FAILED(hr) ? hr : E_FAIL;
        return;
    }
    // Each later step runs only if the one before succeeded, so the first failure is the one that
    // reaches *result. The releases below run on either outcome.
    hr = m_document->AppendChild(pi, nullptr);
    IXMLDOMNamedNodeMap* attrs = nullptr;
    IXMLDOMNode* encoding = nullptr;
    if (SUCCEEDED(hr)) hr = m_document->CreateAttribute(u"encoding", &encoding);
    if (SUCCEEDED(hr)) hr = encoding->SetNodeValue(u"UTF-16");
    if (SUCCEEDED(hr)) hr = pi->GetAttributes(&attrs);
    if (SUCCEEDED(hr)) hr = attrs ? attrs->SetNamedItem(encoding) : E_FAIL;
    if (attrs) attrs->Release();
    if (encoding) encoding->Release();
    pi->Release();
    *result = FAILED(hr) ? hr : S_OK;
}

CXmlDocument::~CXmlDocument() {
    ReleaseCurrentElement();
    delete m_document;
}

HRESULT CXmlDocument::SetCurrentElement(IXMLDOMNode* node) {
    if (!node) return E_FAIL;
    // The old map goes before the new one is fetched, so a node without attributes leaves no
    // current element at all. A null node has already returned above and keeps the previous one.
    ReleaseCurrentElement();
    IXMLDOMNamedNodeMap* attrs = nullptr;
    HRESULT hr = node->GetAttributes(&attrs);
    // Comparing with S_OK also turns away S_FALSE, a success code by which a DOM call can report
    // that there is nothing to return.
    if (hr != S_OK || !attrs) return E_FAIL;
    m_currentAttributes = attrs;
    return S_OK;
}

int CXmlDocument::ReleaseCurrentElement() {
    if (m_currentAttributes) m_currentAttributes->Release();
    // Clearing the pointer makes a repeated call, such as the destructor's, do nothing.
    m_currentAttributes = nullptr;
    return 0;
}

IXMLDOMNode* CXmlDocument::AppendChildElement(IXMLDOMNode* parent, const char* name) {
    if (!parent || !name || !m_document) return nullptr;
    WString wname;
    if (!ToWide(name, &wname)) return nullptr;
    IXMLDOMElement* element = nullptr;
    if (FAILED(m_document->CreateElement(wname.c_str(), &element)) || !element) return nullptr;
    IXMLDOMNode* appended = nullptr;
    HRESULT hr = parent->AppendChild(element, &appended);
    // Only the creation reference is dropped here; the caller receives the separate reference that
    // AppendChild put in appended.
    element->Release();
    if (FAILED(hr) || !appended) return nullptr;
    // Reached only on success, so a failed append keeps the current element. The caller has to
    // pass the new node to SetCurrentElement before writing its attributes.
    ReleaseCurrentElement();
    return appended;
}

IXMLDOMNode* CXmlDocument::GetChildElement(IXMLDOMNode* parent, const char* name) {
    if (!parent || !name) return nullptr;
    WString wname;
    if (!ToWide(name, &wname)) return nullptr;
    IXMLDOMNode* child = nullptr;
    // The name is used as a query relative to parent. Anything but S_OK, including S_FALSE for no
    // match, counts as not found.
    if (parent->SelectSingleNode(wname.c_str(), &child) != S_OK) return nullptr;
    return child;
}

IXMLDOMNodeList* CXmlDocument::SelectChildren(IXMLDOMNode* parent, const char* name) {
    if (!parent || !name) return nullptr;
    WString wname;
    if (!ToWide(name, &wname)) return nullptr;
    IXMLDOMNodeList* list = nullptr;
    if (FAILED(parent->SelectNodes(wname.c_str(), &list))) return nullptr;
    return list;
}

HRESULT CXmlDocument::ReadAttr(const char* name, WString* value) {
    if (!m_currentAttributes || !name) return E_FAIL;
    WString wname;
    if (!ToWide(name, &wname)) return E_OUTOFMEMORY;
    IXMLDOMNode* attr = nullptr;
    HRESULT hr = m_currentAttributes->GetNamedItem(wname.c_str(), &attr);
    // S_FALSE becomes E_FAIL, because the callers test with SUCCEEDED and would otherwise take a
    // missing attribute for an empty one.
    if (hr != S_OK || !attr) return FAILED(hr) ? hr : E_FAIL;
    hr = attr->GetNodeValue(value);
    attr->Release();
    return FAILED(hr) ? hr : S_OK;
}

namespace {

// Hands a read text out by the size protocol. The wide form also reports the
// size needed when the buffer is too small, and 0 for a missing attribute.
template <class Char>
HRESULT Deliver(HRESULT read, const std::basic_string<Char>& text, Char* buffer, u32* size, bool wide) {
    if (FAILED(read)) {
        if (buffer && *size >= 1) buffer[0] = 0;
        if (wide) *size = 0;
        return read;
    }
    // Leaves room for the terminator: with UINT32_MAX characters, adding 1 would wrap needed to 0.
    if (text.size() >= UINT32_MAX) return E_OUTOFMEMORY;
    const u32 needed = static_cast<u32>(text.size()) + 1;
    if (!buffer) {
        *size = needed;
        return S_OK;
    }
    const bool fits = *size >= needed;
    // needed counts the terminator, so the copy carries it along. For "abc" needed is 4: with a
    // capacity of 3 the buffer is emptied and E_INVALIDARG answered, the narrow form leaving *size
    // at 3 and the wide form setting it to 4.
    if (fits) std::copy(text.c_str(), text.c_str() + needed, buffer);
    else if (*size >= 1) buffer[0] = 0;
    if (fits || wide) *size = needed;
    return fits ? S_OK : E_INVALIDARG;
}

}  // namespace

HRESULT CXmlDocument::ReadAttrString(const char* name, char* buffer, u32* size) {
    if (!m_currentAttributes) return E_FAIL;
    if (!size) return E_INVALIDARG;
    try {
        WString value;
        HRESULT hr = ReadAttr(name, &value);
        // The size is measured after conversion to UTF-8, so a character outside ASCII takes
        // several bytes: a lone e with an acute accent needs 3 here, terminator included, and 2 in
        // the wide form.
        return Deliver(hr, SUCCEEDED(hr) ? WideToUtf8String(value.c_str()) : std::string(), buffer, size, false);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CXmlDocument::ReadAttrStringW(const char* name, WCHAR* buffer, u32* size) {
    if (!m_currentAttributes) return E_FAIL;
    if (!size) return E_INVALIDARG;
    try {
        WString value;
        HRESULT hr = ReadAttr(name, &value);
        return Deliver(hr, value, buffer, size, true);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The signed-capacity forms: below 0 counts as 0.
template <class Char>
HRESULT ReadWithSignedSize(CXmlDocument* xml, HRESULT (CXmlDocument::*read)(const char*, Char*, u32*),
                           const char* name, Char* buffer, int* size) {
    // A null size is passed on so that the unsigned form picks the error: E_FAIL without a current
    // element, otherwise E_INVALIDARG.
    if (!size) return (xml->*read)(name, buffer, static_cast<u32*>(nullptr));
    u32 capacity = *size < 0 ? 0u : static_cast<u32>(*size);
    // capacity carries the room in and the reported size out. The result is capped at INT32_MAX,
    // since a larger size would not fit the caller's int.
    HRESULT hr = (xml->*read)(name, buffer, &capacity);
    *size = capacity > INT32_MAX ? INT32_MAX : static_cast<int>(capacity);
    return hr;
}

}  // namespace

HRESULT CXmlDocument::ReadAttrString(const char* name, char* buffer, int* size) {
    // Naming the character type fixes the type of the member pointer, which selects the u32
    // overload and not this one.
    return ReadWithSignedSize<char>(this, &CXmlDocument::ReadAttrString, name, buffer, size);
}

HRESULT CXmlDocument::ReadAttrStringW(const char* name, WCHAR* buffer, int* size) {
    return ReadWithSignedSize<WCHAR>(this, &CXmlDocument::ReadAttrStringW, name, buffer, size);
}

HRESULT CXmlDocument::ReadAttrNumber(const char* name, char (&text)[256]) {
    // The buffer holds 255 bytes and the terminator; a longer text fails with E_INVALIDARG, and
    // the number then reads as 0.
    u32 size = sizeof(text);
    HRESULT hr = ReadAttrString(name, text, &size);
    // Without a current element ReadAttrString returns before touching the buffer, which would
    // leave text uninitialised.
    if (FAILED(hr)) text[0] = 0;
    return hr;
}

HRESULT CXmlDocument::ReadAttrInt(const char* name, int* out) {
    if (!out) return E_INVALIDARG;
    char text[256];
    HRESULT hr = ReadAttrNumber(name, text);
    *out = SUCCEEDED(hr) ? ParseSettingsInt(text) : 0;
    return hr;
}

HRESULT CXmlDocument::ReadAttrFloat(const char* name, float* out) {
    if (!out) return E_INVALIDARG;
    char text[256];
    HRESULT hr = ReadAttrNumber(name, text);
    *out = SUCCEEDED(hr) ? static_cast<float>(ParseDouble(text)) : 0.0f;
    return hr;
}

HRESULT CXmlDocument::WriteAttr(const char* name, const WString& value) {
    if (!m_currentAttributes) return E_FAIL;
    if (!name) return E_INVALIDARG;
    if (!m_document) return E_FAIL;
    WString wname;
    if (!ToWide(name, &wname)) return E_OUTOFMEMORY;
    IXMLDOMNode* attr = nullptr;
    HRESULT hr = m_document->CreateAttribute(wname.c_str(), &attr);
    // The value is set before the attribute joins the element, so a failure here leaves the
    // element's existing attribute unchanged.
    if (SUCCEEDED(hr)) hr = attr->SetNodeValue(value.c_str());
    if (SUCCEEDED(hr)) hr = m_currentAttributes->SetNamedItem(attr);
    if (attr) attr->Release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CXmlDocument::WriteAttrString(const char* name, const char* value) {
    WString wvalue;
    if (!ToWide(value, &wvalue)) return E_OUTOFMEMORY;
    return WriteAttr(name, wvalue);
}

HRESULT CXmlDocument::WriteAttrStringW(const char* name, const WCHAR* value) {
    try {
        // A null value is written as an empty attribute.
        return WriteAttr(name, WString(value ? value : u""));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CXmlDocument::WriteAttrInt(const char* name, int value) {
    try {
        // The result is dropped, so a number that cannot be written is left out without the caller
        // being told. FormatInt allocates too, hence the try around both calls.
        WriteAttrString(name, FormatInt(value).c_str());
    } catch (const std::bad_alloc&) {
    }
}

void CXmlDocument::WriteAttrFloat(const char* name, float value) {
    try {
        WriteAttrString(name, FormatFloat6(value).c_str());
    } catch (const std::bad_alloc&) {
    }
}
