// The settings layer: creates elements under the host's nodes and reads and
// writes the attributes of one current element. One object serves one save or
// load call. Names are narrow (UTF-8); numbers are text in the C locale:
// integers "%d" (or "#" and hex digits when read), floats "%.6f".
#pragma once

#include "Types.h"
#include "XmlDom.h"

class CXmlDocument {
public:
    // With a null result nothing is made and every operation that needs the
    // private document answers E_FAIL or null; otherwise *result tells
    // whether the private document was made.
    explicit CXmlDocument(HRESULT* result);
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Makes node's attributes the current ones; E_FAIL for a null node or one
    // without attributes.
    HRESULT SetCurrentElement(IXMLDOMNode* node);
    int ReleaseCurrentElement();

    // Each answers a node or list with one reference for the caller, or null.
    // Appending clears the current element.
    IXMLDOMNode* AppendChildElement(IXMLDOMNode* parent, const char* name);
    IXMLDOMNode* GetChildElement(IXMLDOMNode* parent, const char* name);
    IXMLDOMNodeList* SelectChildren(IXMLDOMNode* parent, const char* name);

    // Reads of the current element's attributes. The string reads take the
    // buffer's size in characters (bytes for the narrow form) including the
    // terminator: a null buffer asks for the size needed; a buffer too small
    // is emptied and answered E_INVALIDARG. A missing attribute answers
    // E_FAIL with an empty buffer (and size 0 for the wide form).
    HRESULT ReadAttrString(const char* name, char* buffer, u32* size);
    HRESULT ReadAttrStringW(const char* name, WCHAR* buffer, u32* size);
    // The same with a signed capacity; below 0 counts as 0.
    HRESULT ReadAttrString(const char* name, char* buffer, int* size);
    HRESULT ReadAttrStringW(const char* name, WCHAR* buffer, int* size);
    // On failure *out is 0 and the failure is answered.
    HRESULT ReadAttrInt(const char* name, int* out);
    HRESULT ReadAttrFloat(const char* name, float* out);

    // Adds the attribute or replaces its value.
    HRESULT WriteAttrString(const char* name, const char* value);
    HRESULT WriteAttrStringW(const char* name, const WCHAR* value);
    void WriteAttrInt(const char* name, int value);
    void WriteAttrFloat(const char* name, float value);

private:
    HRESULT WriteAttr(const char* name, const WString& value);
    // The attribute's value, S_OK; E_FAIL when there is no current element
    // or no such attribute.
    HRESULT ReadAttr(const char* name, WString* value);
    // The text of a number attribute, read through a 256-byte buffer.
    HRESULT ReadAttrNumber(const char* name, char (&text)[256]);

    IXMLDOMDocument* m_document;
    IXMLDOMNamedNodeMap* m_currentAttributes;
};
