// The resource list: its filters and tables, the order in which lists overlay each other, the
// [key] substitution, and the ways a skin is opened.
#include <gtest/gtest.h>

#include <vector>

#include "dui/core/DuiSystem.h"
#include "foundation/UserSetting.h"
#include "platform/Resource.h"
#include "tests/dui/core/SkinTestSupport.h"

namespace {

class ResourceListTest : public SkinTest {
protected:
    DuiSystem* Open(CString skin = CString(), int languageId = 0, CString style = CString()) {
        return &DuiSystem::Start(nullptr, &callback_, languageId, skin, 1116, 102, style);
    }
    RecordingLoadCallback callback_;
};

// What a lookup of each table gives after the folder skin's lists are read.
struct TableCase {
    const char* label;
    CString (*lookup)(DuiSystem*, const CString&);
    CString key;
    CString expected;
};

CString Cfg(DuiSystem* s, const CString& k) { return s->GetConfig(k); }
CString Style(DuiSystem* s, const CString& k) { return s->GetStyle(k); }
CString Xml(DuiSystem* s, const CString& k) { return s->GetXmlFile(k); }
CString Img(DuiSystem* s, const CString& k) { return s->GetSkin(k); }
CString Str(DuiSystem* s, const CString& k) { return s->GetString(k); }
CString FontFace(DuiSystem* s, const CString& k) {
    DuiFontInfo info;
    return s->GetFont(k, info) ? info.face : CString(u"(none)");
}

TEST_F(ResourceListTest, FiltersDecideWhichEntriesReachTheTables) {
    CopyFixture("skin_folder");
    DuiSystem* system = Open();
    const CString userFace = GetUserFontFace();
    const TableCase cases[] = {
        {"cfg entry", Cfg, u"appMutex", u"PLNX"},
        {"child that is not res", Cfg, u"ignored", u""},
        {"style entry", Style, u"caption", u"font.title"},
        {"xml without style", Xml, u"dlg_login", u"xml\\dlg_login.xml"},
        {"xml of the included list", Xml, u"dlg_common", u"xml\\dlg_common.xml"},
        {"img", Img, u"IDB_LOGO", u"image\\logo.png"},
        {"img asked with skin:", Img, u"skin:IDB_LOGO", u"image\\logo.png"},
        {"img of a version not enabled", Img, u"IDB_NEW", u""},
        {"list of a version not enabled", Img, u"IDB_NEWUI_LIST", u""},
        {"list of another language", Img, u"IDB_ENGLISH", u""},
        {"included list replaces earlier entry", Img, u"IDB_ORDER", u"image\\order_common.png"},
        {"entry after the include replaces it", Img, u"IDB_AFTER", u"image\\after_base.png"},
        {"str of the language", Str, u"lang.text", u"你好"},
        {"str of the default style", Str, u"style.text", u"預設"},
        {"missing key", Str, u"nothing", u""},
        {"font with empty face", FontFace, u"font.normal", userFace},
        {"font with face general", FontFace, u"font.general", userFace},
        {"font of other systems", FontFace, u"font.win7", u"(none)"},
        {"os list ending in a comma", FontFace, u"font.empty.os", u"(none)"},
        {"os list starting with a comma", FontFace, u"font.any.os", u"Tahoma"},
    };
    for (const TableCase& c : cases) EXPECT_EQ(c.lookup(system, c.key), c.expected) << c.label;

    EXPECT_EQ(system->GetCurrentStyle(), u"default");  // from "defaultStyle"
    DuiFontInfo info;
    ASSERT_TRUE(system->GetFont(u"font.general", info));
    EXPECT_EQ(info.size, 14);
    EXPECT_EQ(info.style, DUI_FONT_BOLD);  // only "true" sets a bit
    ASSERT_FALSE(system->GetFont(u"font.empty.os", info));

    // Libraries: the rich edit path is kept, the plug-in module goes to the application.
    EXPECT_EQ(DuiSystem::GetMsfteditPath(), u"msftedit.dll");
    ASSERT_EQ(callback_.calls.size(), 1u);
    EXPECT_EQ(callback_.calls[0].first, u"qvquote");
    EXPECT_EQ(callback_.calls[0].second, u"SYS\\DLL\\QVQuote.dll");
}

TEST_F(ResourceListTest, EnabledVersionTakesEntriesListsAndLibraries) {
    CopyFixture("skin_folder");
    Switches().m_keys.insert(u"newui");
    DuiSystem* system = Open();
    EXPECT_EQ(system->GetSkin(u"IDB_NEW"), u"image\\new.png");
    EXPECT_EQ(system->GetSkin(u"IDB_NEWUI_LIST"), u"image\\newui.png");
    ASSERT_EQ(callback_.calls.size(), 2u);
    EXPECT_EQ(callback_.calls[1].first, u"ordrix");
}

TEST_F(ResourceListTest, LanguageAndGivenStyleFilter) {
    CopyFixture("skin_folder");
    // English, and a style given by the caller: "defaultStyle" then changes nothing.
    DuiSystem* system = Open(CString(), 1033, u"dark");
    EXPECT_EQ(DuiSystem::GetLanguageName(), u"en-us");
    EXPECT_EQ(system->GetCurrentStyle(), u"dark");
    EXPECT_EQ(system->GetString(u"lang.text"), u"Hello");
    EXPECT_EQ(system->GetSkin(u"IDB_ENGLISH"), u"image\\english.png");
    EXPECT_EQ(system->GetXmlFile(u"dlg_login"), u"xml\\dlg_login_dark.xml");
    EXPECT_EQ(system->GetString(u"style.text"), u"深色");
    // Traditional Chinese fonts fall back to Segoe UI in other languages.
    DuiFontInfo info;
    ASSERT_TRUE(system->GetFont(u"font.normal", info));
    EXPECT_EQ(info.face, u"Segoe UI");
}

TEST_F(ResourceListTest, EditionListOverlaysTheBaseList) {
    CopyFixture("skin_folder");
    DuiSystem* system = Open();
    struct {
        const char16_t* edition;
        const char16_t* logo;
        const char16_t* editionOnly;
    } cases[] = {
        {u"TST", u"image\\logo_tst.png", u"TST"},
        {u"VNL", u"image\\logo.png", u""},
        {u"", u"image\\logo.png", u""},
    };
    for (const auto& c : cases) {
        system->ReInit(c.edition, nullptr, &callback_, 0, CString(), 1116, 102, CString());
        EXPECT_EQ(system->GetSkin(u"IDB_LOGO"), c.logo) << CString(c.edition).ToUtf8();
        EXPECT_EQ(system->GetString(u"edition.only"), c.editionOnly);
        EXPECT_EQ(system->GetConfig(u"appMutex"), u"PLNX");  // the base list is always read
    }
}

TEST_F(ResourceListTest, SubstitutionReplacesKnownMarkersAndEndsOnCycles) {
    CopyFixture("skin_folder");
    MakeFolder("Log");
    DuiSystem* system = Open();
    // A missing key keeps its marker; every occurrence of a known one is replaced, and markers that
    // a replacement brings in are replaced too.
    EXPECT_EQ(system->GetString(u"greeting"), u"歡迎[missing]先生王，先生王");

    struct {
        const char16_t* text;
        const char16_t* expected;
    } texts[] = {
        {u"[]", u"[]"},
        {u"[][title]", u"[]先生"},
        {u"[title", u"[title"},
        {u"[[title]", u"[先生"},
        {u"[missing] and [title]", u"[missing] and 先生"},
        // "user" is "[title]王": the marker at the start of its text is replaced too, wherever
        // "[user]" stands.
        {u"[user]", u"先生王"},
        {u"x[user]", u"x先生王"},
        {u"[user][user]", u"先生王先生王"},
        {u"[missing][user]", u"[missing]先生王"},
    };
    for (const auto& t : texts) {
        CString text = t.text;
        system->ParseDuiString(text);
        EXPECT_EQ(text, t.expected) << CString(t.text).ToUtf8();
    }
    EXPECT_EQ(system->GetString(u"user"), u"先生王");

    // "loop.a" and "loop.b" refer to each other: the substitution stops and says so.
    CString looped = system->GetString(u"loop.a");
    EXPECT_EQ(looped.Left(3), u"aba");
    EXPECT_NE(ReadBytes("Log/dui.log").find("ParseDuiString stopped at [loop."), std::string::npos);
}

TEST_F(ResourceListTest, StringsThatNameThemselvesAreReplacedOnceInAText) {
    // Texts that hold their own marker, or a marker that leads back to them: each such key is replaced
    // once in a text, and the substitution stops where it would come round again. Before, a text that
    // grew by its own marker was replaced a thousand times over, seconds for every title.
    WriteText(
        "xml/resource.xml",
        "<root><res type='str' name='grow' value='x[grow]'/><res type='str' name='double' value='[double][double]'/>"
        "<res type='str' name='a' value='1[b]'/><res type='str' name='b' value='2[c]'/>"
        "<res type='str' name='c' value='3[a]'/><res type='str' name='plain' value='[leaf][leaf]'/>"
        "<res type='str' name='leaf' value='L'/><res type='str' name='via' value='[grow]!'/></root>");
    DuiSystem* system = Open();
    EXPECT_EQ(system->GetString(u"grow"), u"xx[grow]");
    EXPECT_EQ(system->GetString(u"double"), u"[double][double][double][double]");
    EXPECT_EQ(system->GetString(u"a"), u"1231[b]");
    EXPECT_EQ(system->GetString(u"via"), u"x[grow]!");
    // Keys that only lead to other keys are replaced wherever they stand.
    EXPECT_EQ(system->GetString(u"plain"), u"LL");
    CString text = u"[leaf][plain][leaf]";
    system->ParseDuiString(text);
    EXPECT_EQ(text, u"LLLL");
}

TEST_F(ResourceListTest, SelfIncludingListEnds) {
    WriteText("xml/resource.xml",
              "<root><res type='cfg' name='before' value='1'/><res type='res' file='xml\\resource.xml'/>"
              "<res type='cfg' name='after' value='2'/></root>");
    DuiSystem* system = Open();
    EXPECT_EQ(system->GetConfig(u"before"), u"1");
    EXPECT_EQ(system->GetConfig(u"after"), u"2");
}

TEST_F(ResourceListTest, IncludeCyclesAreRefusedAndIncludedListsHeldInNumber) {
    // Each list reports itself through an "api" entry. "a" includes itself and the first list, and
    // "b" three times; "b" includes "a" three times. Every list is read where it is included, and
    // refused where it comes round on its own chain: before, each was read again down to a depth of
    // 16, three times over at every level, which never ended.
    MakeFolder("Log");
    DuiLogManager::Instance().SetLogFile(DuiSystem::GetPlatPath() + u"Log\\dui.log");
    DuiLogManager::Instance().SetLevel(DUI_LOG_DEBUG);
    WriteText("xml/resource.xml",
              "<root>"
              "<res type='api' name='first' file=''/><res type='res' file='xml\\a.xml'/>"
              "<res type='cfg' name='after' value='yes'/></root>");
    WriteText("xml/a.xml",
              "<root><res type='api' name='a' file=''/><res type='res' file='xml\\a.xml'/>"
              "<res type='res' file='xml\\resource.xml'/><res type='res' file='xml\\b.xml'/>"
              "<res type='res' file='XML\\B.XML'/><res type='res' file='xml\\.\\b.xml'/></root>");
    WriteText("xml/b.xml",
              "<root><res type='api' name='b' file=''/><res type='res' file='xml\\a.xml'/>"
              "<res type='res' file='xml\\a.xml'/><res type='res' file='xml\\a.xml'/></root>");
    DuiSystem* system = Open();
    std::vector<CString> reads;
    for (const auto& call : callback_.calls) reads.push_back(call.first);
    EXPECT_EQ(reads, (std::vector<CString>{u"first", u"a", u"b", u"b", u"b"}));
    EXPECT_EQ(system->GetConfig(u"after"), u"yes");
    EXPECT_NE(ReadBytes("Log/dui.log").find("already being loaded (a cycle)"), std::string::npos);

    // Lists that each include the next one four times: 4 + 16 + 64 + ... reads, held to 64 in all.
    callback_.calls.clear();
    for (int i = 0; i < 5; ++i) {
        std::string list = "<root><res type='api' name='list" + std::to_string(i) + "' file=''/>";
        for (int n = 0; n < 4 && i < 4; ++n)
            list += "<res type='res' file='xml\\list" + std::to_string(i + 1) + ".xml'/>";
        WriteText("xml/list" + std::to_string(i) + ".xml", list + "</root>");
    }
    WriteText("xml/resource.xml", "<root><res type='res' file='xml\\list0.xml'/></root>");
    system->LoadResource();
    EXPECT_EQ(callback_.calls.size(), 63u);  // the first list is the 64th read
    EXPECT_NE(ReadBytes("Log/dui.log").find("refused: the skin reads more than 64 lists"), std::string::npos);
}

TEST_F(ResourceListTest, TheSkinsLogStaysInTheProgramFolder) {
    // A log named out of the program folder would be written there, and its old backups deleted
    // there: no log at all then.
    for (const char* file : {"..\\outside.log", "Log\\..\\..\\outside.log", "/tmp/outside.log", "C:\\outside.log"}) {
        SCOPED_TRACE(file);
        WriteText("xml/resource.xml", std::string("<root><res type='cfg' name='logfile' value='") + file +
                                          "'/><res type='cfg' name='loglevel' value='0'/></root>");
        Open();
        EXPECT_FALSE(DuiLogManager::Instance().IsOn());
        DuiSystem::Release();
        DuiLogManager::Close();
    }
    MakeFolder("Log");
    WriteText("xml/resource.xml",
              "<root><res type='cfg' name='logfile' value='Log\\.\\dui.log'/>"
              "<res type='cfg' name='loglevel' value='0'/></root>");
    Open();
    EXPECT_TRUE(DuiLogManager::Instance().IsOn());
    EXPECT_TRUE(Exists("Log/dui.log"));
}

TEST_F(ResourceListTest, SkinSourcesThatAreMissingFallBackToTheFolderList) {
    CopyFixture("skin_folder");
    for (const char16_t* skin : {u".\\SYS\\SET\\Missing.ui", u"res:0", u"res:77"}) {
        DuiSystem* system = Open(skin);
        EXPECT_EQ(system->GetConfig(u"appMutex"), u"PLNX") << CString(skin).ToUtf8();
        EXPECT_EQ(system->CheckFileExist(u"image\\logo.png"), 1);
        DuiSystem::Release();
    }
}

TEST_F(ResourceListTest, ProgramResourceSkinIsReadFromMemory) {
    WriteZip("pkg.zip", FolderEntries("skin_package"));
    std::string bytes = ReadBytes("pkg.zip");
    const platform::ResourceEntry resources[] = {
        {5, nullptr, u"UI", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}};
    platform::RegisterResources(resources, 1);
    DuiSystem* system = Open(u"res:5");
    EXPECT_EQ(system->GetConfig(u"packaged"), u"yes");
    EXPECT_EQ(system->GetString(u"from.include"), u"included");
    EXPECT_EQ(system->CheckFileExist(u"image\\packaged.png"), 2);
    DuiSystem::Release();
    platform::UnregisterResources(resources, 1);
}

TEST_F(ResourceListTest, MissingListFailsWithEmptyTables) {
    DuiSystem* system = Open();
    EXPECT_FALSE(system->LoadResource());
    EXPECT_EQ(system->GetConfig(u"appMutex"), u"");
    WriteText("xml/resource.xml", "<root><res type='cfg' name='broken' value='1'/>");
    EXPECT_FALSE(system->LoadResource());
    EXPECT_EQ(system->GetConfig(u"broken"), u"");
}

}  // namespace
