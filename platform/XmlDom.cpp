/*
 * Wraps pugixml trees in reference-counted node handles. A handle is listed in the store whose
 * tree it points into and shares ownership of that store, so a tree can outlive its document.
 * XmlDomDocument keeps two stores: its own tree and a workshop where created nodes wait until
 * AppendChild copies them over and retargets their handles. Attributes have no handle-worthy node
 * in pugixml, so theirs pairs an element with a name and looks the attribute up on use. Strings
 * change between UTF-16 and UTF-8 at this boundary, and Guard turns exceptions into HRESULTs.
 */
#include "XmlDom.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "WideString.h"

// One tree: a document's, or its workshop. It keeps the list of live handles
// into it so that a copy across trees can carry them along, a reload can
// retire them and the workshop can free what no handle reaches.
struct XmlDomStore {
    // Held by pointer so that Replace can swap in a whole new tree while the store, and the
    // handles sharing it, stay where they are.
    std::unique_ptr<pugi::xml_document> doc;
    // A document's workshop: the nodes it made that are in no tree yet, each
    // a child of the root here, rather than a document's own tree.
    bool workshop = false;
    // Head of a doubly linked list threaded through the handles themselves. It holds no
    // references, so a handle must unlink itself before it goes. No lock guards it: handles of one
    // store may not be made, released or moved by two threads at once.
    IXMLDOMNode* handles = nullptr;

    // Pushes at the front. h must be in no list, since its old links are overwritten.
    void Link(IXMLDOMNode* h) {
        h->m_prev = nullptr;
        h->m_next = handles;
        if (handles) handles->m_prev = h;
        handles = h;
    }
    // A handle without a predecessor is taken to be the head. h must therefore be in this store's
    // list; for a handle of another store the head here would be replaced by a foreign link.
    void Unlink(IXMLDOMNode* h) {
        if (h->m_prev) h->m_prev->m_next = h->m_next;
        else handles = h->m_next;
        if (h->m_next) h->m_next->m_prev = h->m_prev;
        h->m_prev = h->m_next = nullptr;
    }
    // Removes the workshop node that leaving is in when no other handle
    // refers into it.
    void DropIfUnused(IXMLDOMNode* leaving) {
        // A handle without a node (retired by a reload, or a free attribute) and one on the root
        // have no created piece to drop.
        pugi::xml_node root = doc->root(), top(leaving->m_node);
        if (!top || top == root) return;
        while (top && top.parent() != root) top = top.parent();
        if (!top) return;
        // Each other handle climbs from its node towards the root; meeting top on the way means
        // the piece is still in use. With handles to a created <a> and to <b> inside it, releasing
        // the one to <a> keeps both nodes, and releasing the one to <b> later removes <a> with all
        // it holds.
        for (IXMLDOMNode* h = handles; h; h = h->m_next) {
            if (h == leaving) continue;
            for (pugi::xml_node n(h->m_node); n; n = n.parent())
                if (n == top) return;
        }
        // Frees the whole piece. From here on the node pointer in leaving dangles, so its
        // destructor may unlink it but not look at the node again.
        root.remove_child(top);
    }
    // Puts a freshly parsed tree in place of the old one.
    void Replace(std::unique_ptr<pugi::xml_document> fresh) {
        // Taken before the move, so that handles on the old root can be told from the rest.
        pugi::xml_node_struct* oldRoot = doc->internal_object();
        // Keeps the old tree allocated until this method returns, when the loop below has taken
        // the handles off it.
        std::unique_ptr<pugi::xml_document> old = std::move(doc);
        doc = std::move(fresh);
        // A handle to the document node carries over to the new root. The others lose their node,
        // and methods that need one then answer E_FAIL instead of reading freed memory.
        for (IXMLDOMNode* h = handles; h; h = h->m_next)
            if (h->m_node) h->m_node = h->m_node == oldRoot ? doc->internal_object() : nullptr;
    }
};

namespace {

// Runs f and passes its answer on. Since Guard is noexcept, an exception that got past these
// handlers would end the process; here bad_alloc becomes E_OUTOFMEMORY and anything else E_FAIL.
template <class F>
HRESULT Guard(F&& f) noexcept {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Null gives an empty string in both directions, which is why the setters treat a null value as
// empty text.
std::string Narrow(const WCHAR* s) { return WideToUtf8String(s); }
WString Wide(const char* s) { return Utf8ToWideString(s); }

// Bytes from 0x80 up are parts of UTF-8 sequences and are accepted without looking at the
// character they form.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// Works on bytes: "a1" and "x:y-z" pass, while "1a", "-a" and the empty string fail. Callers ask
// this before a name enters the tree, because pugixml writes names out unescaped and one with a
// space or '<' in it would not read back.
bool IsXmlName(const std::string& n) {
    if (n.empty() || !IsNameStart(static_cast<unsigned char>(n[0]))) return false;
    for (unsigned char c : n)
        if (!IsNameStart(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    return true;
}

// Names are compared byte for byte, so case matters. Text and comments do not match, not even for
// "*".
bool NameMatches(const pugi::xml_node& n, const std::string& name) {
    return n.type() == pugi::node_element && (name == "*" || name == n.name());
}

// pugixml keeps the <?xml ...?> declaration apart from other processing instructions; callers see
// one type for both. A null node falls to the default.
XmlDomNodeType TypeOf(const pugi::xml_node& n) {
    switch (n.type()) {
    case pugi::node_document: return XML_NODE_DOCUMENT;
    case pugi::node_element: return XML_NODE_ELEMENT;
    case pugi::node_pcdata: return XML_NODE_TEXT;
    case pugi::node_cdata: return XML_NODE_CDATA_SECTION;
    case pugi::node_comment: return XML_NODE_COMMENT;
    case pugi::node_pi:
    case pugi::node_declaration: return XML_NODE_PROCESSING_INSTRUCTION;
    case pugi::node_doctype: return XML_NODE_DOCUMENT_TYPE;
    default: return XML_NODE_INVALID;
    }
}

// The new tree has just its root, so a document that was never loaded can already be appended to.
std::shared_ptr<XmlDomStore> NewStore(bool workshop) {
    auto store = std::make_shared<XmlDomStore>();
    store->doc = std::make_unique<pugi::xml_document>();
    store->workshop = workshop;
    return store;
}

// Pairs each node of a subtree with its counterpart in a copy of it.
typedef std::vector<std::pair<uintptr_t, pugi::xml_node_struct*>> NodePairs;

// Walks both trees in step, relying on the copy having its children in the same order as the
// original. The result is sorted by the original's address, so that AppendChild can look up the
// counterpart of a handle's node by binary search.
void PairTrees(pugi::xml_node a, pugi::xml_node b, NodePairs* out) {
    // A stack of its own instead of recursion: deep nesting then costs heap memory, not call
    // stack.
    std::vector<std::pair<pugi::xml_node, pugi::xml_node>> stack{{a, b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        out->emplace_back(reinterpret_cast<uintptr_t>(x.internal_object()), y.internal_object());
        for (pugi::xml_node cx = x.first_child(), cy = y.first_child(); cx && cy;
             cx = cx.next_sibling(), cy = cy.next_sibling())
            stack.emplace_back(cx, cy);
    }
    // The addresses were stored as integers because < on pointers into separate allocations has no
    // defined order.
    std::sort(out->begin(), out->end(),
              [](const NodePairs::value_type& l, const NodePairs::value_type& r) { return l.first < r.first; });
}

// Writes into a std::string (the callback may throw bad_alloc; Guard has it).
// Collects the saved text. A carriage return reaches the writer raw only
// from text content (attribute values come escaped), where reading the text
// again would turn it into a line feed: it is written as a character
// reference, so that what is saved reads back the same.
struct StringWriter : pugi::xml_writer {
    std::string* out;
    explicit StringWriter(std::string* o) : out(o) {}
    void write(const void* data, size_t size) override {
        const char* p = static_cast<const char*>(data);
        for (const char* end = p + size; p < end;) {
            // Copies the run up to the carriage return, then the reference, and goes on behind it:
            // "a\rb" arrives as "a&#13;b". With no carriage return left, the rest goes out in one
            // piece.
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
            if (!cr) {
                out->append(p, static_cast<size_t>(end - p));
                break;
            }
            out->append(p, static_cast<size_t>(cr - p));
            out->append("&#13;");
            p = cr + 1;
        }
    }
};

// Accepts the same sequences as DecodeUtf8 in WideString.cpp, so a text passes here exactly when
// the trip through Repaired would leave it unchanged. A change to the rules of one needs the same
// change in the other.
bool IsUtf8(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p++;
        if (c < 0x80) continue;
        int extra;
        unsigned cp, min;
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07, min = 0x10000;
        else return false;
        for (int i = 0; i < extra; ++i, ++p) {
            // The terminator fails this test too, so a sequence cut off at the end of the string
            // is not read past it.
            if ((*p & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        // C0 AF gives 0x2F, below the two-byte minimum of 0x80, and is refused as overlong; ED A0
        // 80 gives 0xD800, a surrogate.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

// Text that is not UTF-8 (a file that claims an encoding it does not use)
// gets the replacement character for each bad sequence, as every narrow to
// wide conversion here does, so that each name can be asked for again.
std::string Repaired(const char* s) { return WideToUtf8String(Utf8ToWideString(s).c_str()); }

// A false answer means that memory ran out. Node types without a name or value answer an empty
// string for it, which passes IsUtf8, so the setters are not tried on nodes that would refuse
// them.
bool RepairText(pugi::xml_document* doc) {
    std::vector<pugi::xml_node> stack{*doc};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (!IsUtf8(n.name()) && !n.set_name(Repaired(n.name()).c_str())) return false;
        if (!IsUtf8(n.value()) && !n.set_value(Repaired(n.value()).c_str())) return false;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (!IsUtf8(a.name()) && !a.set_name(Repaired(a.name()).c_str())) return false;
            if (!IsUtf8(a.value()) && !a.set_value(Repaired(a.value()).c_str())) return false;
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) stack.push_back(c);
    }
    return true;
}

// Writes *out only on success, so the caller's pointer is unchanged by a failed parse.
HRESULT ParseInto(std::unique_ptr<pugi::xml_document>* out, const void* data, size_t size,
                  pugi::xml_encoding encoding) {
    auto doc = std::make_unique<pugi::xml_document>();
    // parse_full keeps comments, processing instructions, the declaration and the doctype as
    // nodes, so that a later save writes them again. Text made up only of whitespace between tags
    // is still dropped.
    pugi::xml_parse_result r = doc->load_buffer(data, size, pugi::parse_full, encoding);
    if (r.status == pugi::status_out_of_memory) return E_OUTOFMEMORY;
    if (!r) return E_FAIL;
    // A document has exactly one root element.
    int elements = 0;
    for (pugi::xml_node n : doc->children())
        if (n.type() == pugi::node_element) ++elements;
    // pugixml itself accepts several elements at the top: "<a/><b/>" parses, counts 2 and is
    // refused here.
    if (elements != 1) return E_FAIL;
    if (!RepairText(doc.get())) return E_OUTOFMEMORY;
    *out = std::move(doc);
    return S_OK;
}

// Sets or adds an attribute; when memory runs out the element is unchanged.
HRESULT StoreAttribute(pugi::xml_node n, const char* name, const char* value) {
    pugi::xml_attribute a = n.attribute(name);
    if (a) return a.set_value(value) ? S_OK : E_OUTOFMEMORY;
    a = n.append_attribute(name);
    if (!a) return E_OUTOFMEMORY;
    if (a.set_value(value)) return S_OK;
    // The attribute was added but has no value yet; leaving it would turn a failed call into an
    // empty attribute.
    n.remove_attribute(a);
    return E_OUTOFMEMORY;
}

bool ReadWholeFile(const char* path, std::string* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // Closes the file on each way out, also when append throws bad_alloc.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out->append(chunk, got);
    // fread answers 0 at the end of the file and on an error alike; ferror tells them apart, so a
    // half-read file is not taken for a whole one.
    return !std::ferror(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// An attribute node: either free (made by CreateAttribute, holding its own
// name and value) or bound to an element (m_node) and read through it by name.
class XmlDomAttr final : public IXMLDOMNode {
public:
    // A null element makes a free attribute. It is still linked into the store's handle list,
    // where its null node matches no tree node.
    XmlDomAttr(std::shared_ptr<XmlDomStore> store, pugi::xml_node_struct* element, std::string name)
        : IXMLDOMNode(std::move(store), element), m_name(std::move(name)), m_bound(element != nullptr) {}

    HRESULT GetNodeType(XmlDomNodeType* out) override {
        if (!out) return E_INVALIDARG;
        *out = XML_NODE_ATTRIBUTE;
        return S_OK;
    }
    HRESULT GetNodeName(WString* out) override {
        if (!out) return E_INVALIDARG;
        return Guard([&] {
            *out = Wide(m_name.c_str());
            return S_OK;
        });
    }
    HRESULT GetNodeValue(WString* out) override {
        if (!out) return E_INVALIDARG;
        return Guard([&] {
            out->clear();
            std::string value;
            HRESULT hr = Value(&value);
            if (hr == S_OK) *out = Wide(value.c_str());
            return hr;
        });
    }
    HRESULT SetNodeValue(const WCHAR* value) override {
        return Guard([&] {
            std::string v = Narrow(value);
            // A free attribute keeps the value to itself; an element gets it when SetNamedItem
            // stores it there.
            if (!m_bound) {
                m_value = std::move(v);
                return S_OK;
            }
            pugi::xml_attribute a = Attribute();
            if (!a) return E_FAIL;
            return a.set_value(v.c_str()) ? S_OK : E_OUTOFMEMORY;
        });
    }
    // An attribute has no place among the tree's nodes, so these answer S_FALSE and null. Without
    // the overrides the base class would use m_node, which is the element of a bound attribute,
    // and answer with that element's children, siblings or parent.
    HRESULT GetAttributes(IXMLDOMNamedNodeMap** out) override { return Nothing(out); }
    HRESULT AppendChild(IXMLDOMNode*, IXMLDOMNode** out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    HRESULT SelectSingleNode(const WCHAR*, IXMLDOMNode** out) override { return Nothing(out); }
    HRESULT GetFirstChild(IXMLDOMNode** out) override { return Nothing(out); }
    HRESULT GetNextSibling(IXMLDOMNode** out) override { return Nothing(out); }
    HRESULT GetParentNode(IXMLDOMNode** out) override { return Nothing(out); }

    const std::string& Name() const { return m_name; }
    // The current value: S_OK, or E_FAIL when the attribute was removed from
    // its element or the element is gone.
    HRESULT Value(std::string* out) {
        if (!m_bound) {
            *out = m_value;
            return S_OK;
        }
        pugi::xml_attribute a = Attribute();
        if (!a) return E_FAIL;
        *out = a.value();
        return S_OK;
    }
    // SetNamedItem calls this once the element has the name and value, so the next lookup by
    // m_name finds them.
    void Bind(const std::shared_ptr<XmlDomStore>& store, pugi::xml_node_struct* element) {
        Retarget(store, element);
        m_bound = true;
        m_value.clear();
    }

private:
    template <class T>
    static HRESULT Nothing(T** out) {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        return S_FALSE;
    }
    // Looked up anew on each use, so the handle sees changes made through the element and keeps no
    // pointer that removing the attribute would leave dangling. A null node gives a null
    // attribute, which the callers answer with E_FAIL.
    pugi::xml_attribute Attribute() const { return pugi::xml_node(Node()).attribute(m_name.c_str()); }

    // The key for the lookup in the element; it stays the same for the life of the handle.
    std::string m_name;
    // Used while the attribute is free. Bind clears it, as the element then holds the value.
    std::string m_value;
    // Kept apart from m_node: a reload sets the node of a bound attribute to null, and the handle
    // must then fail rather than pass for a free one with an empty value.
    bool m_bound;
};

// Makes the handle objects; null when memory runs out.
struct XmlDomAccess {
    // Makes a new handle with each call, so two handles to one node are different objects and
    // comparing their pointers does not compare nodes. Null also stands for a null node; Hand
    // tests the node first to tell that from lack of memory.
    static IXMLDOMNode* Wrap(const std::shared_ptr<XmlDomStore>& store, pugi::xml_node n) {
        if (!n) return nullptr;
        // The class of the handle follows the type of the node. QueryElement's dynamic_cast and
        // the static_cast in Hand rely on this.
        if (n.type() == pugi::node_element) return new (std::nothrow) IXMLDOMElement(store, n.internal_object());
        return new (std::nothrow) IXMLDOMNode(store, n.internal_object());
    }
    static IXMLDOMNamedNodeMap* NewMap(IXMLDOMNode* owner) {
        return new (std::nothrow) IXMLDOMNamedNodeMap(owner);
    }
    // When this answers null, items still belong to the caller.
    static IXMLDOMNodeList* NewList(IXMLDOMNodeList::Items* items) {
        return new (std::nothrow) IXMLDOMNodeList(items);
    }
    static pugi::xml_node NodeOf(IXMLDOMNode* h) { return pugi::xml_node(h->Node()); }
    static const std::shared_ptr<XmlDomStore>& StoreOf(IXMLDOMNode* h) { return h->m_store; }
    static void Retarget(IXMLDOMNode* h, const std::shared_ptr<XmlDomStore>& store, pugi::xml_node_struct* n) {
        h->Retarget(store, n);
    }
    static IXMLDOMNode* Handles(XmlDomStore* s) { return s->handles; }
    static IXMLDOMNode* NextHandle(IXMLDOMNode* h) { return h->m_next; }
    static pugi::xml_node_struct* RawNode(IXMLDOMNode* h) { return h->m_node; }
};

// Belongs to one IXMLDOMNodeList, which deletes it. The destructor gives back the handles, also
// when MakeList gives up halfway.
struct IXMLDOMNodeList::Items {
    std::vector<IXMLDOMNode*> nodes;  // one reference each
    ~Items() {
        for (IXMLDOMNode* n : nodes) n->Release();
    }
};

namespace {

// Answers a handle to n through *out.
template <class T>
HRESULT Hand(const std::shared_ptr<XmlDomStore>& store, pugi::xml_node n, T** out) {
    // Leaves *out alone on S_FALSE and on failure, so callers set it to null beforehand.
    if (!n) return S_FALSE;
    IXMLDOMNode* h = XmlDomAccess::Wrap(store, n);
    if (!h) return E_OUTOFMEMORY;
    *out = static_cast<T*>(h);
    return S_OK;
}

// A list of handles to the children of parent that pass keep.
template <class Keep>
HRESULT MakeList(const std::shared_ptr<XmlDomStore>& store, pugi::xml_node parent, Keep keep,
                 IXMLDOMNodeList** out) {
    // The list is a snapshot: a child appended later does not show up in it, and after a reload
    // its handles are still there but stale.
    auto items = std::make_unique<IXMLDOMNodeList::Items>();
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (!keep(c)) continue;
        // Room is made before the handle exists, so push_back cannot throw and lose a handle that
        // nobody would release.
        items->nodes.reserve(items->nodes.size() + 1);
        IXMLDOMNode* h = XmlDomAccess::Wrap(store, c);
        if (!h) return E_OUTOFMEMORY;
        items->nodes.push_back(h);
    }
    IXMLDOMNodeList* list = XmlDomAccess::NewList(items.get());
    if (!list) return E_OUTOFMEMORY;
    // The list owns the items from here. Letting go before the null test would leak them when the
    // list could not be made.
    items.release();
    *out = list;
    return S_OK;
}

// The node whose children a list shows: none for an attribute (a bound one
// refers to its element), E_FAIL for a stale handle.
HRESULT ChildHolder(IXMLDOMNode* h, pugi::xml_node* out) {
    // *out stays a null node, so the list comes out empty instead of showing the children of the
    // attribute's element.
    if (dynamic_cast<XmlDomAttr*>(h)) return S_OK;
    *out = XmlDomAccess::NodeOf(h);
    return *out ? S_OK : E_FAIL;
}

}  // namespace

// ---------------------------------------------------------------------------
u32 XmlDomObject::AddRef() { return ++m_refs; }

u32 XmlDomObject::Release() {
    // The count is taken from the decrement itself, as m_refs may not be read once the object is
    // deleted.
    u32 left = --m_refs;
    if (left == 0) delete this;
    return left;
}

// store may not be null, since Link goes through it. Sharing it here is what keeps the tree alive
// after the document is gone.
IXMLDOMNode::IXMLDOMNode(std::shared_ptr<XmlDomStore> store, pugi::xml_node_struct* node)
    : m_store(std::move(store)), m_node(node) {
    m_store->Link(this);
}

// The last handle into a created piece takes that piece with it; nodes in a document's own tree
// stay. The share in the store is given up after this body, so both calls still have a store to
// work on.
IXMLDOMNode::~IXMLDOMNode() {
    if (m_store->workshop) m_store->DropIfUnused(this);
    m_store->Unlink(this);
}

// Changes the tree a handle belongs to but not the object, so pointers and reference counts that
// callers hold are unaffected.
void IXMLDOMNode::Retarget(const std::shared_ptr<XmlDomStore>& store, pugi::xml_node_struct* node) {
    // The old store may die with its last handle; keep it until unlinked.
    std::shared_ptr<XmlDomStore> old = m_store;
    old->Unlink(this);
    m_store = store;
    m_node = node;
    m_store->Link(this);
}

pugi::xml_node_struct* IXMLDOMNode::Node() const { return m_node; }

// A stale handle answers E_FAIL and leaves XML_NODE_INVALID in *out.
HRESULT IXMLDOMNode::GetNodeType(XmlDomNodeType* out) {
    if (!out) return E_INVALIDARG;
    *out = XML_NODE_INVALID;
    pugi::xml_node n(Node());
    if (!n) return E_FAIL;
    *out = TypeOf(n);
    return S_OK;
}

HRESULT IXMLDOMNode::GetNodeName(WString* out) {
    if (!out) return E_INVALIDARG;
    return Guard([&] {
        out->clear();
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        // The document, text, CDATA and comment nodes have no name in pugixml and get the fixed
        // DOM names; an element or processing instruction answers its own.
        switch (n.type()) {
        case pugi::node_document: *out = u"#document"; break;
        case pugi::node_pcdata: *out = u"#text"; break;
        case pugi::node_cdata: *out = u"#cdata-section"; break;
        case pugi::node_comment: *out = u"#comment"; break;
        case pugi::node_declaration: *out = u"xml"; break;
        default: *out = Wide(n.name()); break;
        }
        return S_OK;
    });
}

HRESULT IXMLDOMNode::GetNodeValue(WString* out) {
    if (!out) return E_INVALIDARG;
    return Guard([&] {
        out->clear();
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        switch (n.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi:
            *out = Wide(n.value());
            return S_OK;
        // pugixml holds the declaration as attributes, so its text is put together again, with one
        // space between them: version="1.0" encoding="UTF-8".
        case pugi::node_declaration: {
            std::string text;
            for (pugi::xml_attribute a : n.attributes()) {
                if (!text.empty()) text += ' ';
                text += a.name();
                text += "=\"";
                text += a.value();
                text += '"';
            }
            *out = Wide(text.c_str());
            return S_OK;
        }
        // Elements, for example, have no value of their own; *out is empty and S_FALSE tells this
        // from empty text. Their text is in child nodes.
        default: return S_FALSE;
        }
    });
}

HRESULT IXMLDOMNode::SetNodeValue(const WCHAR* value) {
    return Guard([&] {
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        switch (n.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
        case pugi::node_comment:
        case pugi::node_pi: return n.set_value(Narrow(value).c_str()) ? S_OK : E_OUTOFMEMORY;
        // This includes the declaration: GetNodeValue can show it as one text, but its content is
        // in attributes, so it cannot be set as one.
        default: return E_FAIL;
        }
    });
}

HRESULT IXMLDOMNode::GetAttributes(IXMLDOMNamedNodeMap** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    pugi::xml_node n(Node());
    if (!n) return E_FAIL;
    if (n.type() != pugi::node_element && n.type() != pugi::node_declaration) return S_FALSE;
    // The map refers to this handle and copies no attributes, so it shows later changes and goes
    // stale together with the handle.
    IXMLDOMNamedNodeMap* map = XmlDomAccess::NewMap(this);
    if (!map) return E_OUTOFMEMORY;
    *out = map;
    return S_OK;
}

// Moves child below this node, as a plain pugixml move within one store and as a copy with
// retargeted handles between two. Either way the caller's child stays the same object and now
// stands for the node in its new place; *out is that object again.
HRESULT IXMLDOMNode::AppendChild(IXMLDOMNode* child, IXMLDOMNode** out) {
    if (out) *out = nullptr;
    return Guard([&] {
        pugi::xml_node parent(Node());
        if (!parent) return E_FAIL;
        // A bound attribute carries its element as its node, so without the cast test the whole
        // element would be moved.
        if (!child || dynamic_cast<XmlDomAttr*>(child)) return E_INVALIDARG;
        pugi::xml_node c(child->Node());
        if (!c) return E_FAIL;
        pugi::xml_node_type pt = parent.type(), ct = c.type();
        if (pt != pugi::node_element && pt != pugi::node_document) return E_FAIL;
        if (ct == pugi::node_document || (ct == pugi::node_declaration && pt != pugi::node_document))
            return E_INVALIDARG;
        // k != c allows the present root element to be appended again, which moves it behind its
        // siblings; a new <b/> beside an existing <a/> gives E_FAIL.
        if (pt == pugi::node_document && (ct == pugi::node_element || ct == pugi::node_declaration)) {
            // At most one root element and one declaration.
            for (pugi::xml_node k = parent.first_child(); k; k = k.next_sibling())
                if (k != c && k.type() == ct) return E_FAIL;
        }
        // The declaration always stands first.
        const bool first = ct == pugi::node_declaration;
        std::shared_ptr<XmlDomStore> src = child->m_store;
        // A node cannot go below itself. Climbing from parent meets c when c is the parent or one
        // of its ancestors; between two stores this cannot happen, so the test is made only here.
        if (src == m_store) {
            for (pugi::xml_node p = parent; p; p = p.parent())
                if (p == c) return E_INVALIDARG;
            // pugixml moves nodes only within one document. A moved node keeps its address, so
            // handles to it and to nodes below it need no change.
            pugi::xml_node moved = first ? parent.prepend_move(c) : parent.append_move(c);
            if (!moved) return E_FAIL;
        } else {
            // Only copies cross between trees; every handle follows its node
            // into the copy and the original is removed, as in a move.
            pugi::xml_node from = c.parent();
            pugi::xml_node copy = first ? parent.prepend_copy(c) : parent.append_copy(c);
            if (!copy) return E_OUTOFMEMORY;
            NodePairs pairs;
            try {
                PairTrees(c, copy, &pairs);
            } catch (...) {
                // Without the pairs the handles could not follow, so the copy is taken back before
                // Guard turns the exception into a code.
                parent.remove_child(copy);
                throw;
            }
            for (IXMLDOMNode* h = src->handles; h;) {
                // Retarget links h into the other store's list, so the way on in this one must be
                // read first.
                IXMLDOMNode* next = h->m_next;
                // A bound attribute holds its element's address and so follows it in the same way.
                // Handles outside the moved subtree find no equal key and stay in the old store.
                const uintptr_t key = reinterpret_cast<uintptr_t>(h->m_node);
                auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                                           [](const NodePairs::value_type& p, uintptr_t k) { return p.first < k; });
                if (h->m_node && it != pairs.end() && it->first == key) h->Retarget(m_store, it->second);
                h = next;
            }
            // No handle points into the original any more.
            if (from) from.remove_child(c);
        }
        if (out) {
            // The extra reference is for *out; the caller keeps the one it already has on child.
            child->AddRef();
            *out = child;
        }
        return S_OK;
    });
}

// Looks at direct children only and answers the first match in document order. name is an element
// name or "*", not an XPath expression.
HRESULT IXMLDOMNode::SelectSingleNode(const WCHAR* name, IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        std::string nm = Narrow(name);
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (NameMatches(c, nm)) return Hand(m_store, c, out);
        return S_FALSE;
    });
}

// XmlDomAttr does not override this one, so ChildHolder deals with attributes here. No match still
// gives S_OK, with a list of length 0.
HRESULT IXMLDOMNode::SelectNodes(const WCHAR* name, IXMLDOMNodeList** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n;
        HRESULT hr = ChildHolder(this, &n);
        if (FAILED(hr)) return hr;
        std::string nm = Narrow(name);
        return MakeList(m_store, n, [&](const pugi::xml_node& c) { return NameMatches(c, nm); }, out);
    });
}

HRESULT IXMLDOMNode::GetChildNodes(IXMLDOMNodeList** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return Guard([&] {
        pugi::xml_node n;
        HRESULT hr = ChildHolder(this, &n);
        if (FAILED(hr)) return hr;
        // Text, comments and the like are listed too, where SelectNodes keeps elements only.
        return MakeList(m_store, n, [](const pugi::xml_node&) { return true; }, out);
    });
}

// Answers a child of whatever type: for <a>hi<b/></a> that is the text node, not <b>. A node
// without children gives S_FALSE and null.
HRESULT IXMLDOMNode::GetFirstChild(IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    pugi::xml_node n(Node());
    if (!n) return E_FAIL;
    return Hand(m_store, n.first_child(), out);
}

HRESULT IXMLDOMNode::GetNextSibling(IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    pugi::xml_node n(Node());
    if (!n) return E_FAIL;
    return Hand(m_store, n.next_sibling(), out);
}

HRESULT IXMLDOMNode::GetParentNode(IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    pugi::xml_node n(Node());
    if (!n) return E_FAIL;
    pugi::xml_node p = n.parent();
    // A created node that was never appended has no parent.
    if (m_store->workshop && p.type() == pugi::node_document) return S_FALSE;
    // The document node has no parent, so p is null and Hand answers S_FALSE.
    return Hand(m_store, p, out);
}

// Answers the same object with one more reference. A stale element handle is refused although its
// class still fits.
HRESULT IXMLDOMNode::QueryElement(IXMLDOMElement** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* e = dynamic_cast<IXMLDOMElement*>(this);
    if (!e || !Node()) return E_FAIL;
    e->AddRef();
    *out = e;
    return S_OK;
}

// ---------------------------------------------------------------------------
HRESULT IXMLDOMElement::GetTagName(WString* out) { return GetNodeName(out); }

// S_FALSE tells a missing attribute from an empty one, which gives S_OK; the value is empty in
// both cases.
HRESULT IXMLDOMElement::GetAttribute(const WCHAR* name, WString* value) {
    if (!name || !value) return E_INVALIDARG;
    return Guard([&] {
        value->clear();
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        pugi::xml_attribute a = n.attribute(Narrow(name).c_str());
        if (!a) return S_FALSE;
        *value = Wide(a.value());
        return S_OK;
    });
}

HRESULT IXMLDOMElement::SetAttribute(const WCHAR* name, const WCHAR* value) {
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        std::string nm = Narrow(name);
        // Checked here, before the tree is touched, because StoreAttribute takes names as they
        // come.
        if (!IsXmlName(nm)) return E_INVALIDARG;
        std::string v = Narrow(value);
        return StoreAttribute(n, nm.c_str(), v.c_str());
    });
}

HRESULT IXMLDOMElement::RemoveAttribute(const WCHAR* name) {
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n(Node());
        if (!n) return E_FAIL;
        // An attribute handle bound to this name is not told: its next read answers E_FAIL, until
        // the element gets an attribute of that name again.
        return n.remove_attribute(Narrow(name).c_str()) ? S_OK : S_FALSE;
    });
}

// ---------------------------------------------------------------------------
IXMLDOMNamedNodeMap::IXMLDOMNamedNodeMap(IXMLDOMNode* owner) : m_owner(owner) { m_owner->AddRef(); }

// Gives back the reference that kept the owner handle, and through it the tree, alive for the map.
IXMLDOMNamedNodeMap::~IXMLDOMNamedNodeMap() { m_owner->Release(); }

HRESULT IXMLDOMNamedNodeMap::GetLength(u32* out) {
    if (!out) return E_INVALIDARG;
    *out = 0;
    pugi::xml_node n = XmlDomAccess::NodeOf(m_owner);
    if (!n) return E_FAIL;
    // Counted on each call, as the map keeps no list of its own. Removing an attribute shifts the
    // later ones down, so a loop that removes by index should run from the end.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++*out;
    return S_OK;
}

HRESULT IXMLDOMNamedNodeMap::GetItem(u32 index, IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return Guard([&] {
        pugi::xml_node n = XmlDomAccess::NodeOf(m_owner);
        if (!n) return E_FAIL;
        pugi::xml_attribute a = n.first_attribute();
        // Index 0 takes no step and index 2 takes two; running out of attributes on the way leaves
        // a null and gives S_FALSE.
        for (u32 i = 0; a && i < index; ++i) a = a.next_attribute();
        if (!a) return S_FALSE;
        *out = new (std::nothrow) XmlDomAttr(XmlDomAccess::StoreOf(m_owner), n.internal_object(), a.name());
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT IXMLDOMNamedNodeMap::GetNamedItem(const WCHAR* name, IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n = XmlDomAccess::NodeOf(m_owner);
        if (!n) return E_FAIL;
        std::string nm = Narrow(name);
        // Asked first, because a bound handle can be made for a name the element does not have and
        // would fail only when read.
        if (!n.attribute(nm.c_str())) return S_FALSE;
        *out = new (std::nothrow) XmlDomAttr(XmlDomAccess::StoreOf(m_owner), n.internal_object(), std::move(nm));
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT IXMLDOMNamedNodeMap::SetNamedItem(IXMLDOMNode* attribute) {
    auto* attr = dynamic_cast<XmlDomAttr*>(attribute);
    if (!attr) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n = XmlDomAccess::NodeOf(m_owner);
        if (!n) return E_FAIL;
        std::string value;
        // The value is read before anything is stored. A bound attribute that has been removed
        // from its element fails here, and the owner stays unchanged.
        HRESULT hr = attr->Value(&value);
        if (FAILED(hr)) return hr;
        hr = StoreAttribute(n, attr->Name().c_str(), value.c_str());
        if (FAILED(hr)) return hr;
        // From now on the handle reads through this element. If it was bound to another one, that
        // element keeps its attribute: the value is copied, not moved.
        attr->Bind(XmlDomAccess::StoreOf(m_owner), n.internal_object());
        return S_OK;
    });
}

HRESULT IXMLDOMNamedNodeMap::RemoveNamedItem(const WCHAR* name) {
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        pugi::xml_node n = XmlDomAccess::NodeOf(m_owner);
        if (!n) return E_FAIL;
        return n.remove_attribute(Narrow(name).c_str()) ? S_OK : S_FALSE;
    });
}

// ---------------------------------------------------------------------------
IXMLDOMNodeList::IXMLDOMNodeList(Items* items) : m_items(items) {}

IXMLDOMNodeList::~IXMLDOMNodeList() { delete m_items; }

HRESULT IXMLDOMNodeList::GetLength(u32* out) {
    if (!out) return E_INVALIDARG;
    *out = static_cast<u32>(m_items->nodes.size());
    return S_OK;
}

HRESULT IXMLDOMNodeList::GetItem(u32 index, IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Past the end is S_FALSE, not an error. Asking twice for one index answers the same handle
    // object, each time with a reference for the caller.
    if (index >= m_items->nodes.size()) return S_FALSE;
    *out = m_items->nodes[index];
    (*out)->AddRef();
    return S_OK;
}

HRESULT IXMLDOMNodeList::NextNode(IXMLDOMNode** out) {
    HRESULT hr = GetItem(m_cursor, out);
    // The cursor moves only when a node was answered, so calls after the last one go on giving
    // S_FALSE until Reset.
    if (hr == S_OK) ++m_cursor;
    return hr;
}

HRESULT IXMLDOMNodeList::Reset() {
    m_cursor = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------
XmlDomDocument::XmlDomDocument() noexcept = default;
// Gives up the document's share in its two stores; handles still held elsewhere keep theirs and go
// on working.
XmlDomDocument::~XmlDomDocument() = default;

// The store is made on first use: the noexcept constructor allocates nothing, and running out of
// memory shows up here as a code.
HRESULT XmlDomDocument::Store(std::shared_ptr<XmlDomStore>* out) {
    return Guard([&] {
        if (!m_store) m_store = NewStore(false);
        *out = m_store;
        return S_OK;
    });
}

// One workshop serves all nodes this document creates, so they can be joined to each other by a
// plain move before they enter the tree.
HRESULT XmlDomDocument::Workshop(std::shared_ptr<XmlDomStore>* out) {
    return Guard([&] {
        if (!m_workshop) m_workshop = NewStore(true);
        *out = m_workshop;
        return S_OK;
    });
}

// encoding must be the value of a pugi::xml_encoding; it is cast back without a check.
HRESULT XmlDomDocument::Parse(const void* data, size_t size, int encoding) {
    return Guard([&] {
        std::shared_ptr<XmlDomStore> store;
        HRESULT hr = Store(&store);
        if (FAILED(hr)) return hr;
        std::unique_ptr<pugi::xml_document> doc;
        // Parses into a tree of its own, so a failed load leaves the old tree and the handles into
        // it as they were.
        hr = ParseInto(&doc, data, size, static_cast<pugi::xml_encoding>(encoding));
        if (FAILED(hr)) return hr;
        // The workshop is left alone: a node created before the load can still be appended after
        // it.
        store->Replace(std::move(doc));
        return S_OK;
    });
}

HRESULT XmlDomDocument::LoadFile(const char* path) {
    if (!path) return E_INVALIDARG;
    return Guard([&] {
        std::string bytes;
        if (!ReadWholeFile(path, &bytes)) return E_FAIL;
        return Parse(bytes.data(), bytes.size(), pugi::encoding_auto);
    });
}

HRESULT XmlDomDocument::LoadBuffer(const void* data, size_t size) {
    if (!data && size) return E_INVALIDARG;
    // Null with size 0 is treated as an empty text, which then fails for lack of a root element.
    return Parse(data ? data : "", size, pugi::encoding_auto);
}

HRESULT XmlDomDocument::LoadXml(const WCHAR* text) {
    if (!text) return E_INVALIDARG;
    return Guard([&] {
        std::string utf8 = Narrow(text);
        // The encoding is stated, not detected: the text is UTF-8 by now, whatever its declaration
        // says.
        return Parse(utf8.data(), utf8.size(), pugi::encoding_utf8);
    });
}

HRESULT XmlDomDocument::SaveFile(const char* path) {
    if (!path) return E_INVALIDARG;
    return Guard([&] {
        std::shared_ptr<XmlDomStore> store;
        HRESULT hr = Store(&store);
        if (FAILED(hr)) return hr;
        std::string text;
        StringWriter w(&text);
        store->doc->save(w, "\t", pugi::format_default, pugi::encoding_utf8);
        // Opening with "wb" empties the file. By now the text is complete in memory, so running
        // out of memory while building it does not cost the old file.
        FILE* file = std::fopen(path, "wb");
        if (!file) return E_FAIL;
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // fclose stands first so that it is called after a short write too. Its own result counts,
        // since buffered data may fail to reach the disk only at that point.
        return std::fclose(file) == 0 && written ? S_OK : E_FAIL;
    });
}

HRESULT XmlDomDocument::SaveXmlUtf8(std::string* out) {
    if (!out) return E_INVALIDARG;
    return Guard([&] {
        out->clear();
        std::shared_ptr<XmlDomStore> store;
        HRESULT hr = Store(&store);
        if (FAILED(hr)) return hr;
        StringWriter w(out);
        // Without a declaration in the tree pugixml writes <?xml version="1.0"?> itself. The text
        // goes straight into *out, which may hold part of it after a failure, so use it only on
        // S_OK.
        store->doc->save(w, "\t", pugi::format_default, pugi::encoding_utf8);
        return S_OK;
    });
}

HRESULT XmlDomDocument::SaveXml(WString* out) {
    if (!out) return E_INVALIDARG;
    return Guard([&] {
        out->clear();
        std::string text;
        HRESULT hr = SaveXmlUtf8(&text);
        if (FAILED(hr)) return hr;
        *out = Wide(text.c_str());
        return S_OK;
    });
}

HRESULT XmlDomDocument::GetDocumentNode(IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return Guard([&] {
        std::shared_ptr<XmlDomStore> store;
        HRESULT hr = Store(&store);
        if (FAILED(hr)) return hr;
        hr = Hand(store, pugi::xml_node(store->doc->internal_object()), out);
        // S_FALSE would mean a document without a root. It is made a failure because callers such
        // as AppendChild test with FAILED and then use the pointer.
        return hr == S_FALSE ? E_FAIL : hr;
    });
}

HRESULT XmlDomDocument::GetDocumentElement(IXMLDOMElement** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return Guard([&] {
        std::shared_ptr<XmlDomStore> store;
        HRESULT hr = Store(&store);
        if (FAILED(hr)) return hr;
        // An empty document gives S_FALSE and null. document_element answers an element or
        // nothing, which the cast in Hand needs.
        return Hand(store, store->doc->document_element(), out);
    });
}

HRESULT XmlDomDocument::AppendChild(IXMLDOMNode* child, IXMLDOMNode** out) {
    if (out) *out = nullptr;
    IXMLDOMNode* docNode = nullptr;
    HRESULT hr = GetDocumentNode(&docNode);
    if (FAILED(hr)) return hr;
    // Going through the node's own AppendChild applies its rules here too: one root element, one
    // declaration, and that one first.
    hr = docNode->AppendChild(child, out);
    docNode->Release();
    return hr;
}

HRESULT XmlDomDocument::CreateElement(const WCHAR* name, IXMLDOMElement** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        std::string nm = Narrow(name);
        if (!IsXmlName(nm)) return E_INVALIDARG;
        std::shared_ptr<XmlDomStore> frag;
        HRESULT hr = Workshop(&frag);
        if (FAILED(hr)) return hr;
        // The element hangs below the workshop's root until it is appended or the last handle into
        // it is released.
        pugi::xml_node e = frag->doc->append_child(pugi::node_element);
        // An element that could not be named is taken out again; clearing e then leads to
        // E_OUTOFMEMORY below.
        if (e && !e.set_name(nm.c_str())) {
            frag->doc->remove_child(e);
            e = pugi::xml_node();
        }
        if (!e) return E_OUTOFMEMORY;
        hr = Hand(frag, e, out);
        // No handle was made, so no release would ever drop this node.
        if (hr != S_OK) frag->doc->remove_child(e);
        return hr == S_FALSE ? E_OUTOFMEMORY : hr;
    });
}

HRESULT XmlDomDocument::CreateAttribute(const WCHAR* name, IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!name) return E_INVALIDARG;
    return Guard([&] {
        std::string nm = Narrow(name);
        if (!IsXmlName(nm)) return E_INVALIDARG;
        // A free attribute has no tree node and needs no workshop; the document's store is there
        // because each handle must belong to one.
        std::shared_ptr<XmlDomStore> store;
        HRESULT hr = Store(&store);
        if (FAILED(hr)) return hr;
        *out = new (std::nothrow) XmlDomAttr(store, nullptr, std::move(nm));
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

// A null data counts as empty. The target "xml" makes a declaration node, any other name a plain
// processing instruction.
HRESULT XmlDomDocument::CreateProcessingInstruction(const WCHAR* target, const WCHAR* data, IXMLDOMNode** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!target) return E_INVALIDARG;
    return Guard([&] {
        std::string t = Narrow(target), d = Narrow(data);
        if (!IsXmlName(t)) return E_INVALIDARG;
        std::shared_ptr<XmlDomStore> frag;
        HRESULT hr = Workshop(&frag);
        if (FAILED(hr)) return hr;
        pugi::xml_node pi;
        if (t == "xml") {
            // Let the parser read the pseudo-attributes.
            std::string text = "<?xml " + d + "?><x/>";
            pugi::xml_document parsed;
            // <x/> is in the text because pugixml reports a text without an element as an error.
            // Only the node before it is used.
            pugi::xml_parse_result r = parsed.load_buffer(text.data(), text.size(),
                                                          pugi::parse_declaration, pugi::encoding_utf8);
            if (r.status == pugi::status_out_of_memory) return E_OUTOFMEMORY;
            pugi::xml_node decl = parsed.first_child();
            if (!r || decl.type() != pugi::node_declaration) return E_INVALIDARG;
            // parsed goes away with this block, so the declaration is copied into the workshop.
            pi = frag->doc->append_copy(decl);
        } else {
            // "?>" in the data would end the instruction early when the saved text is read again.
            if (d.find("?>") != std::string::npos) return E_INVALIDARG;
            pi = frag->doc->append_child(pugi::node_pi);
            if (pi && !(pi.set_name(t.c_str()) && pi.set_value(d.c_str()))) {
                frag->doc->remove_child(pi);
                pi = pugi::xml_node();
            }
        }
        if (!pi) return E_OUTOFMEMORY;
        hr = Hand(frag, pi, out);
        // As in CreateElement, a node without a handle would stay in the workshop unreached.
        if (hr != S_OK) frag->doc->remove_child(pi);
        return hr == S_FALSE ? E_OUTOFMEMORY : hr;
    });
}
