// The read-only XML wrapper through which every skin file is read: a document, and node and
// attribute values over it. An absent node or attribute reads as empty, so lookups chain without
// checks. Texts are UTF-16; the XML library (pugixml, UTF-8 build) stays inside DuiXml.cpp.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/String.h"
#include "platform/Types.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

// Parse options (pugixml's bits): CDATA, escapes, end-of-line normalisation and white-space
// conversion in attribute values. The wrapper always leaves the last one out, so attribute values
// keep their tabs and line breaks.
constexpr unsigned DUI_XML_PARSE_CDATA = 0x0004;
constexpr unsigned DUI_XML_PARSE_ESCAPES = 0x0010;
constexpr unsigned DUI_XML_PARSE_EOL = 0x0020;
constexpr unsigned DUI_XML_PARSE_WCONV_ATTRIBUTE = 0x0040;
constexpr unsigned DUI_XML_PARSE_DEFAULT = 116;

// Encodings of DuiXmlDocument::LoadFile; "auto" reads the byte-order mark or the first bytes, so
// UTF-8 and UTF-16 files both load.
enum class DuiXmlEncoding { Auto = 0, Utf8 = 1, Utf16Le = 2, Utf16Be = 3 };

// The outcome of a parse: status 0 is success (pugixml's status codes otherwise).
struct DuiXmlParseResult {
    int status = 0;
    ptrdiff_t offset = 0;  // where the error was found, in the input's units
    explicit operator bool() const { return status == 0; }
    CString Description() const;
};

// A text as it stands inside a double-quoted attribute value: the five markup characters and the line
// characters as references; other control characters, which XML cannot hold, are left out.
CString DuiXmlEscapeAttribute(const CString& text);

class DuiXmlAttribute {
public:
    DuiXmlAttribute() = default;
    DuiXmlAttribute(pugi::xml_node_struct* root, pugi::xml_attribute_struct* attribute)
        : m_root(root), m_attribute(attribute) {}

    BOOL IsValid() const { return m_attribute != nullptr; }
    CString Name() const;
    CString Value() const;
    DuiXmlAttribute NextAttribute() const;

private:
    pugi::xml_node_struct* m_root = nullptr;
    pugi::xml_attribute_struct* m_attribute = nullptr;
};

// Valid only while its document lives and until the document is loaded again.
class DuiXmlNode {
public:
    DuiXmlNode() = default;
    DuiXmlNode(pugi::xml_node_struct* root, pugi::xml_node_struct* node) : m_root(root), m_node(node) {}

    BOOL IsValid() const { return m_node != nullptr; }
    // The same element of the same parsed tree.
    bool operator==(const DuiXmlNode&) const = default;
    CString Name() const;
    DuiXmlNode Child(LPCTSTR name) const;
    DuiXmlNode FirstChild() const;
    DuiXmlNode NextSibling(LPCTSTR name) const;
    DuiXmlNode NextSiblingAny() const;
    DuiXmlAttribute Attribute(LPCTSTR name) const;
    DuiXmlAttribute FirstAttribute() const;
    // The element with everything inside it as a document of its own, saved as DuiXmlDocument::SaveText
    // does; empty for an absent node.
    CString SaveAsDocument() const;

private:
    pugi::xml_node_struct* m_root = nullptr;
    pugi::xml_node_struct* m_node = nullptr;
};

class DuiXmlDocument {
public:
    DuiXmlDocument();
    ~DuiXmlDocument();
    DuiXmlDocument(const DuiXmlDocument&) = delete;
    DuiXmlDocument& operator=(const DuiXmlDocument&) = delete;

    // The document reads the tree `other` holds, parsed once (a file that many panels of one window
    // name), and keeps it alive as long as it reads it; what it held before is let go.
    void Share(const DuiXmlDocument& other);

    // Parse into the document, replacing what it held (nodes taken before become invalid; a tree
    // shared with another document is left to it). A parse error leaves the document empty. The path
    // is a path of the program (resolved without case).
    DuiXmlParseResult LoadFile(LPCTSTR path, unsigned options = DUI_XML_PARSE_DEFAULT,
                               DuiXmlEncoding encoding = DuiXmlEncoding::Auto);
    DuiXmlParseResult LoadString(LPCTSTR text, unsigned options = DUI_XML_PARSE_DEFAULT);
    // Bytes of a file held in memory (a skin package entry), with the same detection as LoadFile.
    DuiXmlParseResult LoadBuffer(const void* data, size_t size, unsigned options = DUI_XML_PARSE_DEFAULT,
                                 DuiXmlEncoding encoding = DuiXmlEncoding::Auto);

    // The top-level element of that name ("root", "dlg", "popup", "menu", "div"), or an empty node.
    DuiXmlNode Child(LPCTSTR name) const;
    // The document node itself, for loops over its top-level elements.
    DuiXmlNode Root() const;
    // The document as text: the declaration first, then one element a line, indented with one tab
    // character per level.
    CString SaveText() const;

private:
    // The tree this document parses into: its own, never one it shares.
    pugi::xml_document& Own();

    // Read only once loaded; shared by the documents that read the same parse (Share).
    std::shared_ptr<pugi::xml_document> m_document;
};
