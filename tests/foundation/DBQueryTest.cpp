/*
 * Checks the path of an encrypted table file from SYS/UPDATE into typed records: the manager finds
 * the query registered for a type, decrypts its file on first use, splits the text into lines and
 * fields, and stores one record per id. Problems with a file or a line go to the log and leave a
 * usable, perhaps empty, table. The manager keeps a loaded table, so these tests use a fresh
 * manager whenever another file has to be read. The shared state is the program folder, the cipher
 * settings and the log queue, which tests put back or drain themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/CipherSettings.h"
#include "foundation/DBQuery.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "platform/Paths.h"
#include "tests/foundation/TestSupport.h"

using namespace dbquery;

namespace {

// A program folder whose "SYS/UPDATE" holds the tables a test writes, encrypted with the project's own
// code under the default table key.
class DBQueryTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramFolderForTesting(folder_.Wide()); }
    void TearDown() override { platform::SetProgramFolderForTesting(CString()); }

    void WriteTable(const std::string& name, const std::string& plain) {
        // Uses the default key and IV whatever settings are active, so the tables read back as
        // long as no other settings are in force.
        foundation::CipherSettings settings = foundation::DefaultCipherSettings();
        folder_.Write("SYS/UPDATE/" + name, AesCbcEncryptString(plain, settings.tableKey, settings.tableIv));
    }

    template <class T>
    std::shared_ptr<T> Load(const std::string& plain) {
        WriteTable(std::string(TableName<T>()), plain);
        // A local manager guarantees a real load of the file just written. The returned pointer
        // shares ownership, so the query outlives the manager.
        CDBQueryManager manager;
        return manager.GetQuery<T>();
    }

    // The name must be the one the manager registers for T, or the written file would never be
    // read. Any type not tested here falls through to function_dic.ini, so another query type
    // needs its own line.
    template <class T>
    static const char* TableName() {
        if constexpr (std::is_same_v<T, CSwitchQuery>) return "switch.ini";
        if constexpr (std::is_same_v<T, CColorQuery>) return "color.ini";
        return "function_dic.ini";
    }

    // The lines queued on the registry's log since the test began (the log is not running here).
    static std::vector<std::string> TableLogLines() {
        auto log = CSingletonManager::Instance()->GetInstance<CLog_File>();
        // The queue belongs to the shared log, and other threads may add to it; reading and
        // clearing happen under one lock.
        std::lock_guard<std::mutex> lock(log->m_queueLock);
        std::vector<std::string> lines;
        for (const auto& entry : log->m_queue) {
            std::string line = entry.line.ToUtf8();
            if (line.find("[Table]") != std::string::npos) lines.push_back(line);
        }
        // Clearing the whole queue lets a test call this once to drop older lines and again to see
        // just what its own load reported.
        log->m_queue.clear();
        return lines;
    }

    TempFolder folder_;
};

// A query type the manager does not know, used to look up an unregistered type; its parser exists
// to satisfy the base class.
struct CUnregisteredQuery : CQueryBase<int> {
    using CQueryBase::CQueryBase;
    static constexpr size_t kFieldCount = 1;
    boost::any ParseRecord(FieldQueue&) override { return 0; }
};

}  // namespace

TEST_F(DBQueryTest, SwitchTableFillsTheSwitchSetWithEnabledKeysOnly) {
    // The four fields are id, name, flag and key.
    auto switches = Load<CSwitchQuery>("1|HTTPS|1|http\n2|Quote TCP|0|tcp\n");
    ASSERT_TRUE(switches);
    EXPECT_TRUE(switches->m_loaded);
    ASSERT_EQ(switches->size(), 2u);  // the final line feed adds no record
    EXPECT_EQ(switches->at(1).m_name, u"HTTPS");
    EXPECT_TRUE(switches->at(1).m_enabled);
    EXPECT_FALSE(switches->at(2).m_enabled);

    CVersionControl versions;
    EXPECT_FALSE(versions.IsEnabled(u"http"));
    // Collects the key field, not the name: "http" becomes enabled, whereas the displayed name
    // "HTTPS" plays no part.
    CollectEnabledSwitches(switches, versions);
    EXPECT_TRUE(versions.IsEnabled(u"http"));
    EXPECT_FALSE(versions.IsEnabled(u"tcp"));
    EXPECT_FALSE(versions.IsEnabled(u"HTTP"));  // keys are case-sensitive
    CollectEnabledSwitches(nullptr, versions);  // a missing query adds nothing
    EXPECT_EQ(versions.m_keys.size(), 1u);
}

TEST_F(DBQueryTest, FlagIsEnabledOnlyAboveZero) {
    // Flags are read as leading numbers: blanks and a plus sign may come first, and text after the
    // digits is ignored, so "1x" counts as 1. Text without a number and an empty field count as 0.
    // The last value does not fit in 32 bits and must still enable its switch.
    auto switches = Load<CSwitchQuery>(
        "1|a|-1|k1\n2|b|0|k2\n3|c|x|k3\n4|d||k4\n5|e|7|k5\n6|f| 2|k6\n7|g|+3|k7\n8|h|1x|k8\n9|i|99999999999|k9\n");
    ASSERT_EQ(switches->size(), 9u);
    const bool expected[] = {false, false, false, false, true, true, true, true, true};
    for (unsigned id = 1; id <= 9; ++id) EXPECT_EQ(switches->at(id).m_enabled, expected[id - 1]) << id;
}

TEST_F(DBQueryTest, IdsFollowAtoiAndTheFirstLineOfAnIdWins) {
    // An id is the number at the start of the field: " 12abc" gives 12, and "none" gives 0, which
    // is a usable id. The second line for 7 is dropped as a whole, along with its key "tcp".
    auto switches = Load<CSwitchQuery>("7|first|1|http\n7|second|1|tcp\n 12abc|third|1|x\nnone|zero|1|y\n");
    ASSERT_EQ(switches->size(), 3u);
    EXPECT_EQ(switches->at(7).m_name, u"first");
    EXPECT_EQ(switches->at(12).m_name, u"third");
    EXPECT_EQ(switches->at(0).m_name, u"zero");
    EXPECT_EQ(switches->begin()->first, 0u);  // ascending id order
    CVersionControl versions;
    CollectEnabledSwitches(switches, versions);
    EXPECT_FALSE(versions.IsEnabled(u"tcp"));
    EXPECT_EQ(versions.m_keys, (std::set<CString>{u"http", u"x", u"y"}));
}

TEST_F(DBQueryTest, CarriageReturnLineEndsGiveTheSameKeys) {
    // The key is the last field of the line, so a carriage return left in place would end up in it
    // and "http" would not be found.
    auto switches = Load<CSwitchQuery>("1|HTTPS|1|http\r\n2|Other|1|tcp\r\n");
    ASSERT_EQ(switches->size(), 2u);
    EXPECT_EQ(switches->at(1).m_key, u"http");
    CVersionControl versions;
    CollectEnabledSwitches(switches, versions);
    EXPECT_TRUE(versions.IsEnabled(u"http"));
}

TEST_F(DBQueryTest, ExtraFieldsAreIgnoredAndATrailingSeparatorAddsNoField) {
    // A colour line needs four fields. The first line has two too many, and the second ends with a
    // separator after its fourth.
    auto colors = Load<CColorQuery>("12|FF0000|00FF00|warn|extra|more\n13|000000|FFFFFF|ok|\n");
    ASSERT_EQ(colors->size(), 2u);
    EXPECT_EQ(colors->at(12).m_theme1Color, u"FF0000");
    EXPECT_EQ(colors->at(12).m_theme2Color, u"00FF00");
    EXPECT_EQ(colors->at(12).m_name, u"warn");
    EXPECT_EQ(colors->at(13).m_name, u"ok");
}

TEST_F(DBQueryTest, ShortAndEmptyLinesAreReportedAndSkipped) {
    // Drops lines queued by earlier tests so that the count below covers this load alone.
    TableLogLines();
    auto switches = Load<CSwitchQuery>("1|a|1|k1\n\n2|b|1\n3\n4|d|1|k4\n");
    ASSERT_EQ(switches->size(), 2u);  // the partial table keeps the good lines
    EXPECT_EQ(switches->at(1).m_key, u"k1");
    EXPECT_EQ(switches->at(4).m_key, u"k4");
    std::vector<std::string> lines = TableLogLines();
    ASSERT_EQ(lines.size(), 3u);
    // Line numbers count from 1 and include bad and blank lines, so they match what an editor
    // shows. The pair in brackets is the fields found and the fields needed, such as 3/4 for
    // "2|b|1".
    EXPECT_NE(lines[0].find("= E = [Table]switch.ini 第2行 空白"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("第3行 欄位不足 (3/4)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("第4行 欄位不足 (1/4)"), std::string::npos) << lines[2];
}

// Covers the ways decryption can be refused: no data, a length that is not a multiple of 16, and
// whole blocks whose padding is wrong after decryption.
TEST_F(DBQueryTest, TablesThatDoNotDecryptGiveAnErrorLineAndAnEmptyTable) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"not a whole block", std::string(15, 'x')},
        {"bad padding", std::string(32, 'x')},
    };
    for (const auto& c : cases) {
        TableLogLines();
        folder_.Write("SYS/UPDATE/switch.ini", c.bytes);
        // A table counts as loaded even after a failure, so reusing the manager would skip the
        // next case's file.
        CDBQueryManager manager;
        auto switches = manager.GetQuery<CSwitchQuery>();
        ASSERT_TRUE(switches) << c.what;
        EXPECT_TRUE(switches->empty()) << c.what;
        EXPECT_TRUE(switches->m_loaded) << c.what;
        std::vector<std::string> lines = TableLogLines();
        // A failed file is reported once, with no further lines about its content.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find("[Table]switch.ini 解密失敗"), std::string::npos) << lines[0];
    }
}

TEST_F(DBQueryTest, AMissingTableIsEmptyAndLoaded) {
    CDBQueryManager manager;
    auto colors = manager.GetQuery<CColorQuery>();
    ASSERT_TRUE(colors);
    EXPECT_TRUE(colors->empty());
    // Absence counts as a finished load, so callers get an empty table rather than a null pointer.
    EXPECT_TRUE(colors->m_loaded);
}

TEST_F(DBQueryTest, InvalidUtf8ReadsWithReplacementCharacters) {
    // The first three bytes of the name are one valid character. The byte FF cannot occur in UTF-8
    // and becomes a single replacement character, while the text before it is kept.
    auto colors = Load<CColorQuery>("1|FF0000|00FF00|\xE7\xB4\x85\xFF\n");
    ASSERT_EQ(colors->size(), 1u);
    EXPECT_EQ(colors->at(1).m_name, u"紅\uFFFD");
}

TEST_F(DBQueryTest, FunctionDictionaryAllocatesIdsToItemsWithALastText) {
    // Builds one item of five fields with its leading separator: two texts, a number, a list and
    // the last text. A line is an id, a name and five items, 27 fields in all.
    auto item = [](const std::string& last) { return "|one|two|42|a;;b;|" + last; };
    std::string text = "5|功能" + item("") + item("x") + item("") + item("y") + item("") + "\n" +  //
                       "3|other" + item("z") + item("") + item("") + item("") + item("") + "\n";
    auto dictionary = Load<CFunctionDicQuery>(text);
    ASSERT_EQ(dictionary->size(), 2u);
    const CFunctionDicData& first = dictionary->at(5);
    EXPECT_EQ(first.m_name, u"功能");
    ASSERT_EQ(first.m_items.size(), 5u);
    EXPECT_EQ(first.m_items[0].m_first, u"one");
    EXPECT_EQ(first.m_items[0].m_second, u"two");
    EXPECT_EQ(first.m_items[0].m_number, 42);
    // An empty entry inside the list is kept, but the final semicolon adds none: "a;;b;" gives
    // three entries.
    EXPECT_EQ(first.m_items[0].m_list, (std::vector<CString>{u"a", u"", u"b"}));
    // An item whose last text is empty gets no id and uses up no number.
    EXPECT_EQ(first.m_items[0].m_id, CFunctionDicItem::kNoId);
    // Ids count up from 0 in the order the items are read, across records (the file's order).
    EXPECT_EQ(first.m_items[1].m_id, 0u);
    EXPECT_EQ(first.m_items[3].m_id, 1u);
    // Record 5 stands before record 3 in the file and took 0 and 1, so this item gets 2 although
    // its record sorts first.
    EXPECT_EQ(dictionary->at(3).m_items[0].m_id, 2u);
    EXPECT_EQ(dictionary->m_ids->m_used.size(), 3u);
}

TEST_F(DBQueryTest, ATableMadeWithTheOpensslCommandReads) {
    // Encrypting with an independent tool shows that the format is plain AES-128 in CBC mode with
    // the tool's default padding, not merely something the project's own code can read back.
    folder_.Write("plain.txt", "1|HTTPS|1|http\n");
    std::string command =
        "openssl enc -aes-128-cbc -K 71656c766f7231393837303631343131 "
        "-iv 37333135393436323832393537313634 -in '" +
        (folder_ / "plain.txt") + "' -out '" + (folder_ / "cipher.bin") + "'";
    // Needs a shell and the openssl program on the machine; a missing tool fails the test here,
    // before any table is read.
    ASSERT_EQ(std::system(command.c_str()), 0);
    folder_.Write("SYS/UPDATE/switch.ini", folder_.Read("cipher.bin"));
    CDBQueryManager manager;
    auto switches = manager.GetQuery<CSwitchQuery>();
    ASSERT_EQ(switches->size(), 1u);
    EXPECT_EQ(switches->at(1).m_key, u"http");
}

TEST_F(DBQueryTest, TheTableKeyIsASetting) {
    foundation::CipherSettings settings = foundation::DefaultCipherSettings();
    settings.tableKey = "0123456789abcdef";
    settings.tableIv = "fedcba9876543210";
    folder_.Write("SYS/UPDATE/switch.ini", AesCbcEncryptString("1|a|1|k\n", settings.tableKey, settings.tableIv));
    // The replacement settings must be in place before GetQuery, because the file is decrypted
    // during that call.
    foundation::SetCipherSettingsForTesting(&settings);
    CDBQueryManager manager;
    auto switches = manager.GetQuery<CSwitchQuery>();
    // Put back before the assertion, since a failing ASSERT leaves the test at once and later
    // tests would run with this key.
    foundation::SetCipherSettingsForTesting(nullptr);
    ASSERT_EQ(switches->size(), 1u);
}

TEST_F(DBQueryTest, GetQueryLoadsOnceAndStartUpCanReload) {
    WriteTable("switch.ini", "1|a|1|first\n");
    CDBQueryManager manager;
    // FindRegisteredQuery hands out the query without loading it, unlike GetQuery.
    EXPECT_FALSE(manager.FindRegisteredQuery<CSwitchQuery>()->m_loaded);
    auto switches = manager.GetQuery<CSwitchQuery>();
    WriteTable("switch.ini", "1|a|1|second\n2|b|1|added\n");
    EXPECT_EQ(manager.GetQuery<CSwitchQuery>()->at(1).m_key, u"first");  // never reloaded by GetQuery
    EXPECT_EQ(manager.GetQuery<CSwitchQuery>(), switches);

    // What start-up does after an update: clear the records and read the file again.
    switches->clear();
    // The reload fills the same object, so holders of the pointer see the new records without
    // asking the manager again.
    LoadQueryFile(*switches);
    EXPECT_EQ(switches->at(1).m_key, u"second");
    EXPECT_EQ(switches->size(), 2u);
}

TEST_F(DBQueryTest, RegistrationKeepsTheFirstQueryOfAType) {
    CDBQueryManager manager;
    // The constructor registers the switch, colour and function dictionary queries; registering
    // another one there changes this count.
    EXPECT_EQ(manager.m_queries.size(), 3u);
    auto before = manager.FindRegisteredQuery<CColorQuery>();
    // The second registration is ignored entirely: the same object stays, and so does its file
    // name.
    manager.RegisterQuery<CColorQuery>("other.ini");
    EXPECT_EQ(manager.FindRegisteredQuery<CColorQuery>(), before);
    EXPECT_EQ(before->GetFileName(), "color.ini");
    // An unregistered type gives a null pointer, which callers must tell apart from an empty
    // table.
    EXPECT_EQ(manager.GetQuery<CUnregisteredQuery>(), nullptr);
}

TEST(PopTokenAsCStringTest, TakesTextAndRefusesOtherValues) {
    // The queue can hold values of different types; the number stands for a field that is not
    // text.
    FieldQueue fields{std::string("紅色"), 5};
    CString out;
    EXPECT_TRUE(PopTokenAsCString(fields, out));
    EXPECT_EQ(out, u"紅色");
    EXPECT_FALSE(PopTokenAsCString(fields, out));  // not text: taken off, empty result
    EXPECT_TRUE(fields.empty());
    // An empty queue gives false as well, so the result alone does not tell a missing field from
    // one of the wrong type.
    EXPECT_FALSE(PopTokenAsCString(fields, out));
}
