/*
 * Puts pugixml behind small value handles. A document holds the parsed tree through a shared
 * pointer, while nodes and attributes are bare pointers into it, turned back into pugixml handles
 * for each call. Names go in as UTF-8 and results come out as UTF-16, and an absent node or
 * attribute gives another absent one or an empty text. Each load takes its tree from Own, so a
 * tree that another document shares is not overwritten, and every parse outcome passes through
 * ResultOf. Saving a document and saving a single node both end in SaveDocument.
 */
#include "dui/core/DuiXml.h"

#include <pugixml.hpp>

#include <cerrno>
#include <string>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

// pugixml handles are thin wrappers round one internal pointer, so they can be rebuilt at no real
// cost and the header needs only forward declarations.
pugi::xml_node NodeOf(pugi::xml_node_struct* node) { return pugi::xml_node(node); }
pugi::xml_attribute AttributeOf(pugi::xml_attribute_struct* attribute) { return pugi::xml_attribute(attribute); }

// Names and values in the document are UTF-8; the framework reads UTF-16.
CString FromXml(const pugi::char_t* text) { return CString::FromUtf8(text ? text : ""); }
// A null text becomes an empty view first, because a string view cannot be built from a null
// pointer.
std::string ToXml(LPCTSTR text) { return WideToUtf8(text ? std::u16string_view(text) : std::u16string_view()); }

pugi::xml_encoding EncodingOf(DuiXmlEncoding encoding) {
    switch (encoding) {
        case DuiXmlEncoding::Utf8:
            return pugi::encoding_utf8;
        case DuiXmlEncoding::Utf16Le:
            return pugi::encoding_utf16_le;
        case DuiXmlEncoding::Utf16Be:
            return pugi::encoding_utf16_be;
        case DuiXmlEncoding::Auto:
            break;
    }
    return pugi::encoding_auto;
}

// White space in attribute values is never converted: skins put tabs and line breaks in texts.
unsigned EffectiveOptions(unsigned options) { return options & ~DUI_XML_PARSE_WCONV_ATTRIBUTE; }

// A failed parse leaves the document empty, never half a tree.
DuiXmlParseResult ResultOf(pugi::xml_document& document, const pugi::xml_parse_result& result) {
    // pugixml keeps the nodes it read before the error, so they are dropped here; status and
    // offset are in the result and outlive the reset.
    if (!result) document.reset();
    DuiXmlParseResult out;
    out.status = static_cast<int>(result.status);
    out.offset = result.offset;
    return out;
}

}  // namespace

namespace {

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

CString SaveDocument(const pugi::xml_document& document) {
    StringWriter writer;
    document.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return CString::FromUtf8(writer.text);
}

}  // namespace

// Line characters become references because an XML parser may turn raw ones in an attribute into
// spaces. For example, a quote followed by a line feed becomes &quot;&#10; and a unit 0x01
// vanishes. Surrogates are above 0x20 and pass through unit by unit, so pairs stay whole.
CString DuiXmlEscapeAttribute(const CString& text) {
    std::u16string out;
    for (char16_t c : text.View()) {
        switch (c) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            case u'\'':
                out += u"&apos;";
                break;
            case u'\t':
                out += u"&#9;";
                break;
            case u'\n':
                out += u"&#10;";
                break;
            case u'\r':
                out += u"&#13;";
                break;
            default:
                if (c >= 0x20) out += c;
                break;
        }
    }
    return CString(out);
}

CString DuiXmlParseResult::Description() const {
    pugi::xml_parse_result result;
    result.status = static_cast<pugi::xml_parse_status>(status);
    result.offset = offset;
    return CString::FromUtf8(result.description());
}

// ---- Attribute -------------------------------------------------------------------------------------

CString DuiXmlAttribute::Name() const { return m_attribute ? FromXml(AttributeOf(m_attribute).name()) : CString(); }

CString DuiXmlAttribute::Value() const { return m_attribute ? FromXml(AttributeOf(m_attribute).value()) : CString(); }

DuiXmlAttribute DuiXmlAttribute::NextAttribute() const {
    if (!m_attribute) return {};
    return DuiXmlAttribute(m_root, AttributeOf(m_attribute).next_attribute().internal_object());
}

// ---- Node ------------------------------------------------------------------------------------------

CString DuiXmlNode::Name() const { return m_node ? FromXml(NodeOf(m_node).name()) : CString(); }

// A name that is not found gives a node with m_root set and m_node null. It is not equal to a
// default-constructed node, so test with IsValid instead of comparing.
DuiXmlNode DuiXmlNode::Child(LPCTSTR name) const {
    if (!m_node) return {};
    return DuiXmlNode(m_root, NodeOf(m_node).child(ToXml(name).c_str()).internal_object());
}

DuiXmlNode DuiXmlNode::FirstChild() const {
    if (!m_node) return {};
    // Texts, comments and other non-element nodes are skipped: for an element that holds a text
    // and then an element b, the result is b.
    pugi::xml_node child = NodeOf(m_node).first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    return DuiXmlNode(m_root, child.internal_object());
}

DuiXmlNode DuiXmlNode::NextSibling(LPCTSTR name) const {
    if (!m_node) return {};
    return DuiXmlNode(m_root, NodeOf(m_node).next_sibling(ToXml(name).c_str()).internal_object());
}

DuiXmlNode DuiXmlNode::NextSiblingAny() const {
    if (!m_node) return {};
    pugi::xml_node next = NodeOf(m_node).next_sibling();
    while (next && next.type() != pugi::node_element) next = next.next_sibling();
    return DuiXmlNode(m_root, next.internal_object());
}

DuiXmlAttribute DuiXmlNode::Attribute(LPCTSTR name) const {
    if (!m_node) return {};
    return DuiXmlAttribute(m_root, NodeOf(m_node).attribute(ToXml(name).c_str()).internal_object());
}

DuiXmlAttribute DuiXmlNode::FirstAttribute() const {
    if (!m_node) return {};
    return DuiXmlAttribute(m_root, NodeOf(m_node).first_attribute().internal_object());
}

// ---- Document --------------------------------------------------------------------------------------

DuiXmlDocument::DuiXmlDocument() : m_document(std::make_shared<pugi::xml_document>()) {}

DuiXmlDocument::~DuiXmlDocument() = default;

// What this document held is freed here unless another document still shares it, so nodes taken
// from it must not be used afterwards.
void DuiXmlDocument::Share(const DuiXmlDocument& other) { m_document = other.m_document; }

pugi::xml_document& DuiXmlDocument::Own() {
    // A tree shared with another document stays as it is: this one parses into a tree of its own.
    if (m_document.use_count() > 1) m_document = std::make_shared<pugi::xml_document>();
    return *m_document;
}

DuiXmlParseResult DuiXmlDocument::LoadFile(LPCTSTR path, unsigned options, DuiXmlEncoding encoding) {
    std::string bytes;
    if (!path || !*path || !platform::ReadFileBytes(platform::ResolvePath(path), bytes)) {
        // Empties the document even though nothing was parsed, so that a failed load does not
        // leave the earlier content readable.
        Own().reset();
        DuiXmlParseResult failed;
        failed.status = errno == ENOENT || !path || !*path ? pugi::status_file_not_found : pugi::status_io_error;
        return failed;
    }
    return LoadBuffer(bytes.data(), bytes.size(), options, encoding);
}

DuiXmlParseResult DuiXmlDocument::LoadString(LPCTSTR text, unsigned options) {
    std::u16string_view view = text ? std::u16string_view(text) : std::u16string_view();
    // The text is already UTF-16 in the machine's order; pugixml converts it to its UTF-8.
    pugi::xml_document& document = Own();
    // load_buffer counts bytes: a text of 5 units is passed as 10.
    return ResultOf(document, document.load_buffer(view.data(), view.size() * sizeof(char16_t),
                                                   EffectiveOptions(options), pugi::encoding_utf16));
}

DuiXmlParseResult DuiXmlDocument::LoadBuffer(const void* data, size_t size, unsigned options, DuiXmlEncoding encoding) {
    // A null buffer is parsed as an empty one whatever size was given, so pugixml does not get a
    // null pointer.
    if (!data) size = 0;
    pugi::xml_document& document = Own();
    return ResultOf(document,
                    document.load_buffer(data ? data : "", size, EffectiveOptions(options), EncodingOf(encoding)));
}

DuiXmlNode DuiXmlDocument::Child(LPCTSTR name) const {
    pugi::xml_node root = *m_document;
    return DuiXmlNode(root.internal_object(), root.child(ToXml(name).c_str()).internal_object());
}

CString DuiXmlDocument::SaveText() const { return SaveDocument(*m_document); }

CString DuiXmlNode::SaveAsDocument() const {
    if (!m_node) return CString();
    pugi::xml_document document;
    document.append_copy(NodeOf(m_node));
    return SaveDocument(document);
}

DuiXmlNode DuiXmlDocument::Root() const {
    // Both pointers are the document node, so FirstChild on the result skips a declaration and
    // gives the first top-level element.
    pugi::xml_node root = *m_document;
    return DuiXmlNode(root.internal_object(), root.internal_object());
}
