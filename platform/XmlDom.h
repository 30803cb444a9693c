// A small XML DOM over pugixml: documents, nodes, elements, attribute maps and
// node lists. Every operation answers an HRESULT and nothing is thrown out of
// this layer (running out of memory answers E_OUTOFMEMORY). Strings cross it
// as UTF-16 (WCHAR); the tree itself is kept in UTF-8.
//
// Lifetime
// - XmlDomDocument is an ordinary owning object (on the stack or with new).
//   Node, element, attribute-map and node-list objects are reference counted:
//   an operation that hands one out gives the caller one reference, which the
//   caller gives back with Release(). Every such object keeps the tree it
//   points into alive, so a node stays usable after its document object is
//   destroyed.
// - Nodes are never freed under a live handle. A node made by CreateElement
//   or CreateAttribute belongs to the document that made it and lives on its
//   own until it is appended somewhere. Appending a node into a tree of
//   another document copies it there and removes it from where it was; every
//   handle to that node or to a node inside it then refers to the copy, as
//   if the node had moved.
// - Loading replaces a document's tree: handles into the old tree answer
//   E_FAIL from then on (the document node itself stays valid).
// - A document and the handles into it are used by one thread at a time.
//
// Results: S_OK; S_FALSE where "there is none" is a normal answer (no such
// attribute, child, item or value; the output is then null or empty);
// E_INVALIDARG for a null or malformed argument; E_OUTOFMEMORY; E_FAIL for
// everything else (a stale handle, an operation the node type lacks, a parse
// or file error).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Types.h"

namespace pugi {
struct xml_node_struct;
}

struct XmlDomStore;
class IXMLDOMElement;
class IXMLDOMNamedNodeMap;
class IXMLDOMNodeList;

// The node types, numbered as DOM node types are.
enum XmlDomNodeType : int {
    XML_NODE_INVALID = 0,
    XML_NODE_ELEMENT = 1,
    XML_NODE_ATTRIBUTE = 2,
    XML_NODE_TEXT = 3,
    XML_NODE_CDATA_SECTION = 4,
    XML_NODE_PROCESSING_INSTRUCTION = 7,
    XML_NODE_COMMENT = 8,
    XML_NODE_DOCUMENT = 9,
    XML_NODE_DOCUMENT_TYPE = 10,
};

// Reference counting shared by the handle types. A new object holds one
// reference.
class XmlDomObject {
public:
    XmlDomObject(const XmlDomObject&) = delete;
    XmlDomObject& operator=(const XmlDomObject&) = delete;
    u32 AddRef();
    // Answers the references left; the object is gone when that is 0.
    u32 Release();

protected:
    XmlDomObject() = default;
    virtual ~XmlDomObject() = default;

private:
    std::atomic<u32> m_refs{1};
};

class IXMLDOMNode : public XmlDomObject {
public:
    virtual HRESULT GetNodeType(XmlDomNodeType* out);
    virtual HRESULT GetNodeName(WString* out);
    // The value of an attribute, text, comment or processing instruction;
    // S_FALSE and empty for elements and documents.
    virtual HRESULT GetNodeValue(WString* out);
    virtual HRESULT SetNodeValue(const WCHAR* value);
    // Elements (and the "xml" declaration) have attributes; other nodes
    // answer S_FALSE and null.
    virtual HRESULT GetAttributes(IXMLDOMNamedNodeMap** out);
    // Appends child as the last child of this element or document. out, when
    // given, receives the appended node (the same handle as child).
    virtual HRESULT AppendChild(IXMLDOMNode* child, IXMLDOMNode** out);
    // The first child element called name ("*": any element), in document
    // order; S_FALSE and null when there is none.
    virtual HRESULT SelectSingleNode(const WCHAR* name, IXMLDOMNode** out);
    // Every child element called name ("*": any), in document order; an empty
    // list when there are none.
    virtual HRESULT SelectNodes(const WCHAR* name, IXMLDOMNodeList** out);
    virtual HRESULT GetChildNodes(IXMLDOMNodeList** out);
    virtual HRESULT GetFirstChild(IXMLDOMNode** out);
    virtual HRESULT GetNextSibling(IXMLDOMNode** out);
    virtual HRESULT GetParentNode(IXMLDOMNode** out);
    // The element view of this node (one more reference); E_FAIL for nodes
    // that are not elements.
    HRESULT QueryElement(IXMLDOMElement** out);

protected:
    friend struct XmlDomStore;
    friend struct XmlDomAccess;
    IXMLDOMNode(std::shared_ptr<XmlDomStore> store, pugi::xml_node_struct* node);
    ~IXMLDOMNode() override;
    // Moves this handle to another tree (on appending across documents).
    void Retarget(const std::shared_ptr<XmlDomStore>& store, pugi::xml_node_struct* node);
    // The tree node this handle refers to; null once it is stale.
    pugi::xml_node_struct* Node() const;

    std::shared_ptr<XmlDomStore> m_store;
    pugi::xml_node_struct* m_node;
    // Links in the store's list of live handles.
    IXMLDOMNode* m_prev = nullptr;
    IXMLDOMNode* m_next = nullptr;
};

class IXMLDOMElement : public IXMLDOMNode {
public:
    HRESULT GetTagName(WString* out);
    // S_FALSE and empty when there is no such attribute.
    HRESULT GetAttribute(const WCHAR* name, WString* value);
    // Adds the attribute or replaces its value in place.
    HRESULT SetAttribute(const WCHAR* name, const WCHAR* value);
    // S_FALSE when there was no such attribute.
    HRESULT RemoveAttribute(const WCHAR* name);

protected:
    friend struct XmlDomAccess;
    using IXMLDOMNode::IXMLDOMNode;
};

// The attributes of one element, in document order. Items are attribute
// nodes: their name is the attribute's name, their value its text.
class IXMLDOMNamedNodeMap : public XmlDomObject {
public:
    HRESULT GetLength(u32* out);
    HRESULT GetItem(u32 index, IXMLDOMNode** out);
    HRESULT GetNamedItem(const WCHAR* name, IXMLDOMNode** out);
    // Stores an attribute node (from CreateAttribute or another element):
    // an attribute of the same name is replaced in place, else one is added.
    HRESULT SetNamedItem(IXMLDOMNode* attribute);
    HRESULT RemoveNamedItem(const WCHAR* name);

private:
    friend struct XmlDomAccess;
    explicit IXMLDOMNamedNodeMap(IXMLDOMNode* owner);
    ~IXMLDOMNamedNodeMap() override;
    IXMLDOMNode* m_owner;  // holds one reference
};

// A list of nodes taken when the list was made; later changes to the tree do
// not change it.
class IXMLDOMNodeList : public XmlDomObject {
public:
    HRESULT GetLength(u32* out);
    HRESULT GetItem(u32 index, IXMLDOMNode** out);
    // The next node from the list's cursor; S_FALSE and null at the end.
    HRESULT NextNode(IXMLDOMNode** out);
    HRESULT Reset();

    struct Items;  // the nodes, kept by the implementation

private:
    friend struct XmlDomAccess;
    explicit IXMLDOMNodeList(Items* items);
    ~IXMLDOMNodeList() override;
    Items* m_items;
    u32 m_cursor = 0;
};

class XmlDomDocument {
public:
    XmlDomDocument() noexcept;
    ~XmlDomDocument();
    XmlDomDocument(const XmlDomDocument&) = delete;
    XmlDomDocument& operator=(const XmlDomDocument&) = delete;

    // Loading parses the whole input first; on failure the document keeps
    // its tree. Encodings are detected (UTF-8, UTF-16 with or without BOM...).
    HRESULT LoadFile(const char* path);
    HRESULT LoadBuffer(const void* data, size_t size);
    HRESULT LoadXml(const WCHAR* text);
    // Saving writes an XML declaration, tab-indented, in UTF-8 (files) or as
    // UTF-16 text (SaveXml).
    HRESULT SaveFile(const char* path);
    HRESULT SaveXml(WString* out);
    HRESULT SaveXmlUtf8(std::string* out);

    // The document node (type XML_NODE_DOCUMENT).
    HRESULT GetDocumentNode(IXMLDOMNode** out);
    // The root element; S_FALSE and null when there is none.
    HRESULT GetDocumentElement(IXMLDOMElement** out);
    // Appends to the document node; a document has at most one element.
    HRESULT AppendChild(IXMLDOMNode* child, IXMLDOMNode** out);

    // New nodes of this document, not yet in its tree. Names must be XML
    // names.
    HRESULT CreateElement(const WCHAR* name, IXMLDOMElement** out);
    HRESULT CreateAttribute(const WCHAR* name, IXMLDOMNode** out);
    // target "xml" makes the XML declaration; data is then its pseudo-
    // attributes ("version='1.0'"), which become its attributes.
    HRESULT CreateProcessingInstruction(const WCHAR* target, const WCHAR* data, IXMLDOMNode** out);

private:
    HRESULT Store(std::shared_ptr<XmlDomStore>* out);
    // Parses into a new tree that replaces the old one on success.
    HRESULT Parse(const void* data, size_t size, int encoding);
    std::shared_ptr<XmlDomStore> m_store;
};

typedef XmlDomDocument IXMLDOMDocument;
