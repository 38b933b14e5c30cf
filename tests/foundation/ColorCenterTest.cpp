/*
 * Checks how colours given by name, by id or as fixed values are resolved through the shared
 * colour centre, and how the centre is filled from the encrypted color.ini table. A record carries
 * one text per theme and is stored under its name and under its id written as text, once as a
 * COLORREF and once as an ARGB value. Colour objects keep the value they resolved together with
 * the theme it belongs to, and look it up again when the centre's current theme differs. The
 * fixture works on the registry's own centre, since that is where the colour objects look.
 */
#include <gtest/gtest.h>

#include "foundation/CipherSettings.h"
#include "foundation/ColorCenter.h"
#include "foundation/DBQuery.h"
#include "foundation/SingletonManager.h"
#include "platform/Paths.h"
#include "tests/foundation/TestSupport.h"

namespace {

dbquery::CColorData Record(const char16_t* theme1, const char16_t* theme2, const char16_t* name) {
    dbquery::CColorData record;
    record.m_theme1Color = theme1;
    record.m_theme2Color = theme2;
    record.m_name = name;
    return record;
}

// The registry's colour centre, emptied and filled with the test's records.
class ColorCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        TempFolder empty;  // no color.ini: the centre starts empty
        // The folder has to be redirected before the centre is fetched, because constructing a
        // centre reads the colour table.
        platform::SetProgramFolderForTesting(empty.Wide());
        center_ = CSingletonManager::Instance()->GetInstance<CColorCenter>();
        *center_ = CColorCenter();
        // The temporary folder is deleted when SetUp returns, so the program must stop pointing at
        // it here.
        platform::SetProgramFolderForTesting(CString());
        center_->AddColorRecord(12, Record(u"FF0000", u"00FF00", u"warn"));
    }
    // The centre outlives the test. SetUp replaces its content, but tests outside this fixture
    // would otherwise start in theme 2.
    void TearDown() override { center_->m_currentTheme = 1; }

    std::shared_ptr<CColorCenter> center_;
};

}  // namespace

TEST_F(ColorCenterTest, ARecordResolvesByNameAndByIdInBothThemes) {
    // A COLORREF holds red in its lowest byte, so the text FF0000 becomes 0x0000FF, while the ARGB
    // form keeps the order of the text and gains an opaque alpha.
    EXPECT_EQ(CColorRef(CString(u"warn")).GetColor(), 0x0000FFu);
    EXPECT_EQ(CColorRef(ColorId(12)).GetColor(), 0x0000FFu);
    EXPECT_EQ(CColor(CString(u"warn")).GetColor(), 0xFFFF0000u);
    EXPECT_EQ(CColor(ColorId(12)).GetColor(), 0xFFFF0000u);
    center_->m_currentTheme = 2;
    EXPECT_EQ(CColorRef(CString(u"warn")).GetColor(), 0x00FF00u);
    EXPECT_EQ(CColor(ColorId(12)).GetColor(), 0xFF00FF00u);
}

TEST_F(ColorCenterTest, TheFirstRecordOfAKeyWins) {
    center_->AddColorRecord(13, Record(u"123456", u"123456", u"warn"));  // same name
    // The name "12" equals the text key of the first record's id. Names and ids share one key
    // space, so this record must not take over id 12.
    center_->AddColorRecord(14, Record(u"654321", u"654321", u"12"));    // name = an earlier id
    EXPECT_EQ(CColor(CString(u"warn")).GetColor(), 0xFFFF0000u);
    EXPECT_EQ(CColor(ColorId(12)).GetColor(), 0xFFFF0000u);
    // Record 13 lost its name to the first record, but its id key was still free and was added.
    EXPECT_EQ(CColor(ColorId(13)).GetColor(), 0xFF123456u);  // its id is still its own
}

TEST_F(ColorCenterTest, UnknownColoursResolveToBlackOrTheirFallbackText) {
    EXPECT_EQ(CColor(CString(u"nothing")).GetColor(), 0xFF000000u);
    EXPECT_EQ(CColorRef(CString(u"nothing")).GetColor(), 0u);
    EXPECT_EQ(CColor(ColorId(99)).GetColor(), 0xFF000000u);
    // The fallback is kept as text and parsed for the form asked for, which gives 0xFF102030 as
    // ARGB and 0x302010 as COLORREF.
    center_->m_fallbackTexts[u"nothing"] = u"102030";
    EXPECT_EQ(CColor(CString(u"nothing")).GetColor(), 0xFF102030u);
    EXPECT_EQ(CColorRef(CString(u"nothing")).GetColor(), 0x302010u);
}

TEST_F(ColorCenterTest, AThemeChangeIsFollowedOnceAndFixedColoursStay) {
    CColor named(CString(u"warn"));
    CColorRef fixed(RGB(1, 2, 3));
    CColor fixedArgb(0x80112233u);
    EXPECT_EQ(named.GetColor(), 0xFFFF0000u);
    // The stamp records the theme the stored value was resolved for; a read compares it with the
    // current theme.
    EXPECT_EQ(named.m_themeStamp, 1);

    center_->m_currentTheme = 2;
    EXPECT_EQ(named.GetColor(), 0xFF00FF00u);
    EXPECT_EQ(named.m_themeStamp, 2);
    // Further reads do no lookup: a table change is not seen until the theme changes again.
    center_->m_argbColors[2][u"warn"] = 0xFF0000FFu;
    EXPECT_EQ(named.GetColor(), 0xFF00FF00u);
    // Going back to theme 1 makes the stamp differ again, which triggers a new lookup.
    center_->m_currentTheme = 1;
    EXPECT_EQ(named.GetColor(), 0xFFFF0000u);

    center_->m_currentTheme = 2;
    EXPECT_EQ(fixed.GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(fixedArgb.GetColor(), 0x80112233u);
    // Colours built without a value are white.
    EXPECT_EQ(CColorRef().GetColor(), 0xFFFFFFu);
    EXPECT_EQ(CColor().GetColor(), 0xFFFFFFFFu);
}

TEST_F(ColorCenterTest, ToColorRefKeepsTheNameOrSwapsTheFixedValue) {
    // A fixed colour loses its alpha and has red and blue swapped: 80AABBCC gives 0xCCBBAA.
    EXPECT_EQ(CColor(0x80AABBCCu).ToColorRef().GetColor(), 0xCCBBAAu);
    CColorRef byName = CColor(CString(u"warn")).ToColorRef();
    EXPECT_EQ(byName.m_name, u"warn");
    EXPECT_EQ(byName.GetColor(), 0x0000FFu);
    EXPECT_EQ(CColor(ColorId(12)).ToColorRef().m_id, 12);
}

// The COLORREF parser reads three separate pairs, the ARGB parser one single number. For "1G2233"
// the pairs give 1, 0x22 and 0x33, so 0x332201, while the single number ends at the G and leaves 1
// under an opaque alpha.
TEST(ColorTextTest, ParsersReadHexadecimalTexts) {
    struct Case {
        const char16_t* text;
        COLORREF colorRef;
        ARGB32 argb;
    } cases[] = {
        {u"FF0000", 0x0000FF, 0xFFFF0000},
        {u"80FF0000", 0x00FF80, 0x80FF0000},  // eight characters: AARRGGBB; the COLORREF reads six
        {u"", 0, 0xFF000000},
        {u"zzzzzz", 0, 0xFF000000},         // garbage reads as opaque black
        {u"1G2233", 0x332201, 0xFF000001},  // a component stops at its first non-hex character
        {u"F", 0x00000F, 0xFF00000F},
        {u"abcdef", 0xEFCDAB, 0xFFABCDEF},
        {u"112233445566", 0x332211, 0xFFFFFFFF},  // a number too large saturates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHexColorRef(c.text), c.colorRef) << CString(c.text).ToUtf8();
        EXPECT_EQ(ParseArgbText(c.text), c.argb) << CString(c.text).ToUtf8();
    }
    EXPECT_EQ(IntToCString(-12), u"-12");
}

TEST(ColorCenterLoadTest, TheCentreReadsColorIniAndAMissingTableLeavesItEmpty) {
    TempFolder folder;
    foundation::CipherSettings settings = foundation::DefaultCipherSettings();
    folder.Write("SYS/UPDATE/color.ini", dbquery::AesCbcEncryptString("12|FF0000|00FF00|warn\n3|000080|800000|link\n",
                                                                      settings.tableKey, settings.tableIv));
    platform::SetProgramFolderForTesting(folder.Wide());
    // A fresh table manager stands in for the first use at start-up.
    auto& manager = *CSingletonManager::Instance()->GetInstance<dbquery::CDBQueryManager>();
    // A table is loaded once per manager, so the centre would get an earlier test's colours if the
    // manager were not replaced first.
    manager = dbquery::CDBQueryManager();
    CColorCenter center;
    EXPECT_EQ(center.m_colorRefs[1].at(u"warn"), 0x0000FFu);
    EXPECT_EQ(center.m_argbColors[2].at(u"3"), 0xFF800000u);
    // Two records with two keys apiece: "warn", "12", "link" and "3".
    EXPECT_EQ(center.m_colorRefs[1].size(), 4u);

    TempFolder empty;
    platform::SetProgramFolderForTesting(empty.Wide());
    // Without a second fresh manager the table read above would still be served, although the new
    // folder has no file.
    manager = dbquery::CDBQueryManager();
    CColorCenter blank;
    // A missing table does not even create the per-theme maps.
    EXPECT_TRUE(blank.m_colorRefs.empty());
    EXPECT_TRUE(blank.m_argbColors.empty());
    platform::SetProgramFolderForTesting(CString());
}
