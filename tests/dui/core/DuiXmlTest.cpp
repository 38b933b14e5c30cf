/*
 * Checks how XML text and files are parsed and then walked through DuiXmlDocument, whose nodes and
 * attributes are handles tested with IsValid. The first tests parse literal text with LoadString
 * and cover element order, absent nodes, white space in values, and what a document holds after a
 * failed or repeated load. The DuiXmlFileTest cases write files into the test's program folder and
 * read them back with LoadFile, which has to cope with each file's encoding.
 */
#include "dui/core/DuiXml.h"

#include <gtest/gtest.h>

#include "tests/platform/ProgramFolderFixture.h"

namespace {

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

TEST(DuiXmlTest, WalksElementsAndAttributesInDocumentOrder) {
    DuiXmlDocument doc;
    ASSERT_TRUE(doc.LoadString(u"<dlg a='1' b='2'><!-- note --><x n='1'/>text<y/><x n='2'/></dlg>"));
    DuiXmlNode dlg = doc.Child(u"dlg");
    ASSERT_TRUE(dlg.IsValid());
    EXPECT_EQ(dlg.Name(), u"dlg");

    CString names;
    for (DuiXmlNode n = dlg.FirstChild(); n.IsValid(); n = n.NextSiblingAny()) names += n.Name();
    EXPECT_EQ(names, u"xyx");  // comments and text are not elements

    CString xs;
    // NextSibling with a name passes over the y in between, so the two x elements give 1 and 2.
    for (DuiXmlNode n = dlg.Child(u"x"); n.IsValid(); n = n.NextSibling(u"x")) xs += n.Attribute(u"n").Value();
    EXPECT_EQ(xs, u"12");

    CString attributes;
    for (DuiXmlAttribute a = dlg.FirstAttribute(); a.IsValid(); a = a.NextAttribute()) {
        attributes += a.Name() + u"=" + a.Value() + u";";
    }
    EXPECT_EQ(attributes, u"a=1;b=2;");
}

TEST(DuiXmlTest, AbsentNodesAndAttributesReadAsEmpty) {
    DuiXmlDocument doc;
    ASSERT_TRUE(doc.LoadString(u"<dlg><X/></dlg>"));
    EXPECT_FALSE(doc.Child(u"DLG").IsValid());  // names compare with case
    EXPECT_FALSE(doc.Child(u"dlg").Child(u"x").IsValid());
    // There is no popup element, so each later call runs on an invalid node and returns another
    // one. Callers can chain lookups and test only the last result.
    DuiXmlNode missing = doc.Child(u"popup").Child(u"a").NextSibling(u"b").FirstChild().NextSiblingAny();
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.Name(), u"");
    DuiXmlAttribute attribute = doc.Child(u"dlg").Attribute(u"title");
    EXPECT_FALSE(attribute.IsValid());
    EXPECT_EQ(attribute.Value(), u"");
    EXPECT_EQ(attribute.Name(), u"");
    EXPECT_FALSE(missing.FirstAttribute().NextAttribute().IsValid());
}

TEST(DuiXmlTest, AttributeValuesKeepTabsAndLineBreaks) {
    DuiXmlDocument doc;
    // Even when the caller asks for white-space conversion, attribute values keep it.
    ASSERT_TRUE(doc.LoadString(u"<t v=\"a\tb\nc&#10;d\" w='&lt;&amp;'/>",
                               DUI_XML_PARSE_DEFAULT | DUI_XML_PARSE_WCONV_ATTRIBUTE));
    // The raw tab and line break are not turned into blanks, and the reference &#10; is decoded to
    // a line break as well.
    EXPECT_EQ(doc.Child(u"t").Attribute(u"v").Value(), u"a\tb\nc\nd");
    EXPECT_EQ(doc.Child(u"t").Attribute(u"w").Value(), u"<&");
}

TEST(DuiXmlTest, ParseErrorLeavesTheDocumentEmpty) {
    DuiXmlDocument doc;
    ASSERT_TRUE(doc.LoadString(u"<a><b/></a>"));
    // The b element is closed by the wrong end tag. A good tree was loaded before, so the last
    // check shows that a failed parse also drops the old content.
    DuiXmlParseResult result = doc.LoadString(u"<a><b></a>");
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.Description().IsEmpty());
    EXPECT_FALSE(doc.Child(u"a").IsValid());
}

TEST(DuiXmlTest, SecondLoadReplacesTheFirst) {
    DuiXmlDocument doc;
    ASSERT_TRUE(doc.LoadString(u"<first/>"));
    ASSERT_TRUE(doc.LoadString(u"<second/>"));
    EXPECT_FALSE(doc.Child(u"first").IsValid());
    EXPECT_TRUE(doc.Child(u"second").IsValid());
}

class DuiXmlFileTest : public ProgramFolderTest {};

TEST_F(DuiXmlFileTest, LoadsUtf8AndUtf16FilesByTheirBytes) {
    const std::u16string text = u"<?xml version=\"1.0\"?><dlg title=\"登入視窗\"/>";
    WriteBytes("xml/utf8.xml", WideToUtf8(text));
    WriteBytes("xml/utf8bom.xml", "\xEF\xBB\xBF" + WideToUtf8(text));
    WriteBytes("xml/utf16.xml", Utf16File(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><dlg title=\"登入視窗\"/>"));
    // The names differ from the written ones in separator and letter case, so path lookup is
    // tested along with decoding.
    for (const char16_t* name : {u"xml\\utf8.xml", u"XML\\UTF8BOM.XML", u"xml/utf16.xml"}) {
        DuiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(name)) << CString(name).ToUtf8();
        EXPECT_EQ(doc.Child(u"dlg").Attribute(u"title").Value(), u"登入視窗");
    }
}

TEST_F(DuiXmlFileTest, MissingFileFails) {
    DuiXmlDocument doc;
    // Loaded first so that the failed LoadFile has something to clear.
    ASSERT_TRUE(doc.LoadString(u"<old/>"));
    EXPECT_FALSE(doc.LoadFile(u"xml\\none.xml"));
    EXPECT_FALSE(doc.Child(u"old").IsValid());
}

}  // namespace
