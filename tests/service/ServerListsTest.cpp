/*
 * Checks how the lists of service servers are saved, loaded, overridden and chosen. A test fills
 * the shared service records through Edit, or writes the ini files below SYS/SET, runs one of the
 * load or save functions, and compares a fresh Record() copy turned into text. The records, the
 * message server cursor and the environment's override flag outlive a test, so the fixture resets
 * them on both sides of it. The last tests cover the splitting of "host:port" texts and the
 * endpoint settings from which the built-in servers come.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "foundation/ConnectEnvironment.h"
#include "foundation/SecretCipher.h"
#include "foundation/SingletonManager.h"
#include "platform/Profile.h"
#include "service/ServerLists.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"
#include "tests/platform/ProgramFolderFixture.h"

// GoogleTest finds PrintTo by argument-dependent lookup, which doesn't look into the unnamed
// namespace below, so this overload has to stay outside it for a failed comparison to show the
// text.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

// The zero defaults match what an override entry gets, as "q1:900" gives location 0 and connection
// type 0.
ZRN::_ip_port Server(const char16_t* host, int port, int location = 0, int connType = 0) {
    return ZRN::_ip_port{host, port, location, connType};
}

// Gives "host:port;location/conn_type", so a server at h1:8080 with location 3 and type 0 reads
// "h1:8080;3/0". Saved entries look alike but have no "/type" part, so the two forms can't be
// compared directly.
std::string Describe(const ZRN::_ip_port& s) {
    return s.host.ToUtf8() + ":" + std::to_string(s.port) + ";" + std::to_string(s.location) + "/" +
           std::to_string(s.conn_type);
}

std::vector<std::string> Describe(const CArray<ZRN::_ip_port, ZRN::_ip_port&>& list) {
    std::vector<std::string> texts;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) texts.push_back(Describe(list[i]));
    return texts;
}

std::vector<CString> Texts(const CArray<CString, CString&>& list) {
    std::vector<CString> texts;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) texts.push_back(list[i]);
    return texts;
}

// The lambda returns r.info by value, so the result is a snapshot. A later load doesn't change it,
// which is why tests call Record() again after another step.
ZRN::_ZRN Record() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info; });
}

// Runs the callback on the live record inside WriteServiceRecords, so changes are seen by the next
// load, save or Record() call.
template <class F>
void Edit(F&& edit) {
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& r) { edit(r.info); });
}

std::shared_ptr<CConnectEnvironment> Environment() {
    return CSingletonManager::Instance()->GetInstance<CConnectEnvironment>();
}

class ServerListsTest : public ProgramFolderTest {
protected:
    // The base class goes first, since MakeFolder and the ini paths work in the program folder it
    // sets up. Clearing the record alone isn't enough: tests expect the cursor to be 1 after their
    // first load, which relies on ResetServerListStateForTesting. The two ".test" names stand in
    // for the built-in servers, so expectations don't depend on the defaults.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SYS/SET");
        Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });
        ResetServerListStateForTesting();
        service::ServiceEndpointSettings endpoints;
        endpoints.messageServers = {service::ServiceEndpoint{u"builtin1.test", 443},
                                    service::ServiceEndpoint{u"builtin2.test", 443}};
        service::SetServiceEndpointSettingsForTesting(&endpoints);
        Environment()->m_override = false;
    }
    // Passing null takes the test endpoints away again. The program folder is left until last,
    // after the shared state no longer carries anything from this test.
    void TearDown() override {
        service::SetServiceEndpointSettingsForTesting(nullptr);
        Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });
        ResetServerListStateForTesting();
        Environment()->m_override = false;
        ProgramFolderTest::TearDown();
    }

    static CString BackupFile() { return u"SYS\\SET\\SBKIP.ini"; }
    // A key that isn't there reads as an empty string here, so a test that must tell a removed key
    // from an empty one uses HasBackupValue.
    static CString BackupValue(const char16_t* key) {
        return CString(platform::ReadProfileValue(BackupFile(), u"ZRN", key).value_or(u""));
    }
    static bool HasBackupValue(const char16_t* key) {
        return platform::ReadProfileValue(BackupFile(), u"ZRN", key).has_value();
    }
    // A failed ASSERT in a helper returns from the helper only. The test is marked as failed but
    // runs on with the key unwritten.
    static void WriteBackup(const char16_t* key, const CString& value) {
        ASSERT_TRUE(WritePrivateProfileString(u"ZRN", key, value, BackupFile()));
    }
    // Overrides are in section "SYS" of ZRN.ini, apart from the saved lists, which are in section
    // "ZRN" of SBKIP.ini. A test can therefore have saved servers and an override at once.
    static void WriteOverride(const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(WritePrivateProfileString(u"SYS", key, value, u"SYS\\SET\\ZRN.ini"));
    }
};

TEST_F(ServerListsTest, SavingWritesBothListsEncryptedAndLeavesBareApiAddresses) {
    Edit([](ZRN::_ZRN& info) {
        info.api_servers.Add(CString(u"base1;1"));
        info.api_servers.Add(CString(u"base2;2"));
        info.api_servers.Add(CString(u"https://h:443/v;x;3"));
        info.api_servers.Add(CString(u"plain"));
        // Connection type 1 isn't part of the saved text, which is "h1:8080;3", so a server comes
        // back from the file with type 0.
        info.message_servers.Add(Server(u"h1", 8080, 3, 1));
        info.message_servers.Add(Server(u"h2", 9, 1));
    });
    // Plain keys from before must be gone after the save, or their old entries would stay on disk
    // beside the encrypted lists.
    WriteBackup(u"tf", u"old;1");
    WriteBackup(u"qdn", u"old:1;1");

    SaveBackupServerLists();

    EXPECT_EQ(DecryptString(BackupValue(u"tf1")), u"base1;1,base2;2,https://h:443/v;x;3,plain");
    EXPECT_EQ(DecryptString(BackupValue(u"qdn1")), u"h1:8080;3,h2:9;1");
    // Decrypting to the right text doesn't prove that the file holds something else than that
    // text, so this compares the raw value too.
    EXPECT_NE(BackupValue(u"tf1"), u"base1;1,base2;2,https://h:443/v;x;3,plain");
    EXPECT_FALSE(HasBackupValue(u"tf"));
    EXPECT_FALSE(HasBackupValue(u"qdn"));
    // Each entry loses what follows its last ";".
    EXPECT_EQ(Texts(Record().api_servers), (std::vector<CString>{u"base1", u"base2", u"https://h:443/v;x", u"plain"}));
}

TEST_F(ServerListsTest, SavedListsComeBackOnLoad) {
    Edit([](ZRN::_ZRN& info) {
        info.api_servers.Add(CString(u"https://a1;1"));
        info.api_servers.Add(CString(u"https://a2;2"));
        info.message_servers.Add(Server(u"qdnhost1", 443, 3));
        info.message_servers.Add(Server(u"qdnhost2", 8443, 1));
    });
    SaveBackupServerLists();
    // The save left bare addresses in memory. Emptying the record shows that the entries below,
    // with their ";1" and ";2", come from the file.
    Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });

    LoadBackupServerLists();
    ZRN::_ZRN record = Record();
    EXPECT_EQ(Texts(record.api_servers), (std::vector<CString>{u"https://a1;1", u"https://a2;2"}));
    EXPECT_EQ(Describe(record.message_servers), (std::vector<std::string>{"qdnhost1:443;3/0", "qdnhost2:8443;1/0"}));

    // Loading again (a retry, another start of the channel) adds nothing twice.
    LoadBackupServerLists();
    EXPECT_EQ(Record().api_servers.GetSize(), 2);
    EXPECT_EQ(Record().message_servers.GetSize(), 2);

    // Empty lists are saved as empty lists.
    Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });
    // This has to overwrite the two entries of each list saved above, or the load that follows
    // would bring them back.
    SaveBackupServerLists();
    LoadBackupServerLists();
    EXPECT_EQ(Record().api_servers.GetSize(), 0);
    EXPECT_EQ(Record().message_servers.GetSize(), 0);
}

// One row gives the four stored values and the lists expected from them, in file order. The keys
// ending in 1 are the encrypted form, and a null leaves the key out of the file.
struct SavedListCase {
    const char* name;
    const char16_t* tf1;  // encrypted before writing; null for none
    const char16_t* tf;
    const char16_t* qdn1;
    const char16_t* qdn;
    std::vector<CString> api;
    std::vector<std::string> message;
};

class SavedListLoadTest : public ServerListsTest, public ::testing::WithParamInterface<SavedListCase> {};

TEST_P(SavedListLoadTest, ReadsTheUsableItems) {
    const SavedListCase& c = GetParam();
    if (c.tf1) WriteBackup(u"tf1", EncryptString(c.tf1));
    if (c.tf) WriteBackup(u"tf", c.tf);
    if (c.qdn1) WriteBackup(u"qdn1", EncryptString(c.qdn1));
    if (c.qdn) WriteBackup(u"qdn", c.qdn);
    LoadBackupServerLists();
    ZRN::_ZRN record = Record();
    EXPECT_EQ(Texts(record.api_servers), c.api);
    EXPECT_EQ(Describe(record.message_servers), c.message);
}

// In "LocationItems" an item needs a host, a nonzero port and a nonzero location. "h1:8080" has no
// location, "h1:0;3" a zero port, ":80;1" no host and "hostb:80;0" a zero location, so all four
// are passed over and reading goes on. Spaces around "h2:81;2" are trimmed, and numbers end at the
// first other character, so "h3:90x;4y" gives port 90 and location 4. An empty or blank item is
// different: it ends the list, so "c;3" and "h2:2;2" after it are not read.
const SavedListCase kSavedListCases[] = {
    {"LocationItems",
     nullptr,
     nullptr,
     u"h1:8080;3,h1:8080,h1:0;3,:80;1,hostb:80;0,hostc:80;,hostd:;1,  h2:81;2  ,h3:90x;4y",
     nullptr,
     {},
     {"h1:8080;3/0", "h2:81;2/0", "h3:90;4/0"}},
    {"AnEmptyItemEndsTheList", u" a;1 ,b;2,,c;3", nullptr, u"h1:1;1, ,h2:2;2", nullptr, {u"a;1", u"b;2"}, {"h1:1;1/0"}},
    {"PlainKeysWhenTheEncryptedOnesAreEmpty", nullptr, u"x;1,y;2", nullptr, u"p1:1;1", {u"x;1", u"y;2"}, {"p1:1;1/0"}},
    {"EncryptedKeysWin", u"e;1", u"x;1", u"e1:1;1", u"p1:1;1", {u"e;1"}, {"e1:1;1/0"}},
    {"RepeatedItemsAreReadOnce", u"a;1,a;1,b;1", nullptr, u"h1:1;1,h1:1;1", nullptr, {u"a;1", u"b;1"}, {"h1:1;1/0"}},
    {"NoFile", nullptr, nullptr, nullptr, nullptr, {}, {}},
};

// GoogleTest needs parameter names that are unique and made of letters, digits or underscores, so
// a new row's name has to keep to that.
INSTANTIATE_TEST_SUITE_P(Items, SavedListLoadTest, ::testing::ValuesIn(kSavedListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A saved list ends after as many items as one answer may hold in all its lists, the items that are
// not usable counted too.
TEST_F(ServerListsTest, ASavedListEndsAfterAsManyItemsAsAnAnswerMayHold) {
    // The bound is 4096, as the last entry kept is number 4095. The first pass fills it exactly
    // and the second adds one item, which must be dropped without changing the result.
    for (size_t count : {kMaxAnswerListElements, kMaxAnswerListElements + 1}) {
        std::string api, message;
        for (size_t i = 0; i < count; ++i) {
            api += (i ? "," : "") + std::string("https://a") + std::to_string(i) + ";1";
            // Item 0 has no port or location and gives no server, but it uses up a place. So 4096
            // items read give 4095 message servers, h1 to h4095.
            message += (i ? "," : "") + (i == 0 ? std::string("unusable") : "h" + std::to_string(i) + ":443;3");
        }
        WriteBackup(u"tf1", EncryptString(CString::FromUtf8(api)));
        WriteBackup(u"qdn1", EncryptString(CString::FromUtf8(message)));
        // Emptied on both passes, so that the sizes below count just what this load read.
        Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });
        LoadBackupServerLists();
        const ZRN::_ZRN record = Record();
        ASSERT_EQ(record.api_servers.GetSize(), static_cast<INT_PTR>(kMaxAnswerListElements)) << count;
        EXPECT_EQ(record.api_servers[record.api_servers.GetUpperBound()], CString(u"https://a4095;1")) << count;
        ASSERT_EQ(record.message_servers.GetSize(), static_cast<INT_PTR>(kMaxAnswerListElements - 1)) << count;
        EXPECT_EQ(Describe(record.message_servers.GetAt(record.message_servers.GetUpperBound())), "h4095:443;3/0");
    }
}

// A server entry is at most kMaxServerEntryLength characters: a host name's longest with its scheme, a
// port and a location. A longer one is not saved, and one that a file of an older version holds is
// passed over by both loads, so that the saved lists stay near their real size.
TEST_F(ServerListsTest, EntriesLongerThanAServerCanBeAreNeitherSavedNorLoaded) {
    struct Case {
        const char* name;
        int apiHost;      // the host's length in "https://<host>:443;2"
        int messageHost;  // the host's length in "<host>:443;2"
        bool kept;
    } cases[] = {
        {"a host name of 253 characters", kMaxHostNameLength, kMaxHostNameLength, true},
        {"entries at the bound", kMaxServerEntryLength - 14, kMaxServerEntryLength - 6, true},
        {"entries one past the bound", kMaxServerEntryLength - 13, kMaxServerEntryLength - 5, false},
        {"entries of 64 KB", 64 * 1024, 64 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString apiEntry = u"https://" + CString(u'a', c.apiHost) + u":443;2";
        const CString messageHost(u'm', c.messageHost);
        const CString messageEntry = messageHost + u":443;2";
        const std::string kept = messageHost.ToUtf8() + ":443;2/0";
        // Checks the table itself: if the bound or the fixed parts change, the row fails here and
        // not in a confusing way further down.
        ASSERT_EQ(apiEntry.GetLength() <= kMaxServerEntryLength, c.kept);
        ASSERT_EQ(messageEntry.GetLength() <= kMaxServerEntryLength, c.kept);

        // Saved: the long entries only when within the bound.
        Edit([&](ZRN::_ZRN& info) {
            info = ZRN::_ZRN();
            info.api_servers.Add(CString(u"https://short;1"));
            info.api_servers.Add(CString(apiEntry));
            info.message_servers.Add(Server(u"short", 1, 1));
            info.message_servers.Add(Server(messageHost, 443, 2));
        });
        SaveBackupServerLists();
        EXPECT_EQ(DecryptString(BackupValue(u"tf1")),
                  c.kept ? u"https://short;1," + apiEntry : CString(u"https://short;1"));
        EXPECT_EQ(DecryptString(BackupValue(u"qdn1")), c.kept ? u"short:1;1," + messageEntry : CString(u"short:1;1"));

        // Loaded from a file that holds them (as an older version wrote it): only within the bound.
        WriteBackup(u"tf1", EncryptString(u"https://short;1," + apiEntry));
        WriteBackup(u"qdn1", EncryptString(u"short:1;1," + messageEntry));
        Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });
        LoadBackupServerLists();
        std::vector<CString> api{u"https://short;1"};
        std::vector<std::string> message{"short:1;1/0"};
        if (c.kept) {
            api.push_back(apiEntry);
            message.push_back(kept);
        }
        EXPECT_EQ(Texts(Record().api_servers), api);
        EXPECT_EQ(Describe(Record().message_servers), message);
        // The second load path has its own turn at the same file. The record still holds the
        // servers of the first load, and the result must be the same list, not a longer one.
        LoadMessageServerList();
        EXPECT_EQ(Describe(Record().message_servers), message);
    }

    // A saved value longer than the longest two lists the program writes is not read at all.
    WriteBackup(u"tf1", EncryptString(u"https://short;1," + CString(u'a', 2 * 4096 * (kMaxServerEntryLength + 1))));
    Edit([](ZRN::_ZRN& info) { info = ZRN::_ZRN(); });
    LoadBackupServerLists();
    EXPECT_EQ(Record().api_servers.GetSize(), 0);
}

// Values that can't be decrypted count as no saved servers, so the load falls back to the two
// built-in ones.
TEST_F(ServerListsTest, ValuesThatDoNotDecryptGiveNoMessageServers) {
    WriteBackup(u"qdn1", u"not base64 at all!");
    WriteBackup(u"tf1", u"@@@@");
    LoadMessageServerList();
    ZRN::_ZRN record = Record();
    EXPECT_EQ(record.api_servers.GetSize(), 0);
    ASSERT_EQ(record.message_servers.GetSize(), 2);
    // The first load may put the built-in servers in either order, so the test checks only that
    // they are two different hosts.
    EXPECT_NE(record.message_servers[0].host, record.message_servers[1].host);
}

// The built-in servers get location 3. On the first load their order may vary, but the current
// server is the first of the resulting list and the cursor moves from 0 to 1.
TEST_F(ServerListsTest, WithoutSavedServersTheBuiltInServersAreUsedInEitherOrder) {
    LoadMessageServerList();
    ZRN::_ZRN record = Record();
    std::vector<std::string> servers = Describe(record.message_servers);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_TRUE((servers == std::vector<std::string>{"builtin1.test:443;3/0", "builtin2.test:443;3/0"}) ||
                (servers == std::vector<std::string>{"builtin2.test:443;3/0", "builtin1.test:443;3/0"}));
    EXPECT_EQ(Describe(GetCurrentMessageServer()), servers[0]);
    EXPECT_EQ(GetMessageServerCursorForTesting(), 1);

    // The next start takes them in their given order and the next entry.
    LoadMessageServerList();
    EXPECT_EQ(Describe(Record().message_servers),
              (std::vector<std::string>{"builtin1.test:443;3/0", "builtin2.test:443;3/0"}));
    // The cursor was 1, so the second entry is taken. As the order is now the given one, this is
    // builtin2 whichever server the first start chose.
    EXPECT_EQ(Describe(GetCurrentMessageServer()), "builtin2.test:443;3/0");
}

// The entry taken is the cursor modulo the list size: cursors 0, 1, 2 and 3 over three servers
// give m1, m2, m3 and m1. The cursor itself isn't wrapped and ends at 4. Saved servers keep their
// file order from the first start on, unlike the built-in ones.
TEST_F(ServerListsTest, SuccessiveStartsWalkThroughTheSavedServersAndWrap) {
    WriteBackup(u"qdn1", EncryptString(u"m1:1;1,m2:2;2,m3:3;3"));
    // The size of 3 after each load shows that the saved list replaces what the record held and
    // isn't added to it.
    Edit([](ZRN::_ZRN& info) { info.message_servers.Add(Server(u"stale", 1, 1)); });
    std::vector<std::string> chosen;
    for (int i = 0; i < 4; ++i) {
        LoadMessageServerList();
        chosen.push_back(Describe(GetCurrentMessageServer()));
        EXPECT_EQ(Record().message_servers.GetSize(), 3);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"m1:1;1/0", "m2:2;2/0", "m3:3;3/0", "m1:1;1/0"}));
    EXPECT_EQ(GetMessageServerCursorForTesting(), 4);
}

// The queued channel tries the built-in servers after saved ones that may have gone (a service that
// moved); not after the built-in servers themselves, nor after an override of "ZRN.ini".
TEST_F(ServerListsTest, BuiltInServersFollowSavedServersOnly) {
    auto fallback = [] {
        std::vector<std::string> texts;
        for (const ZRN::_ip_port& server : FallbackMessageServers()) texts.push_back(Describe(server));
        return texts;
    };
    LoadMessageServerList();
    EXPECT_TRUE(fallback().empty());

    // builtin2 is among the saved servers, so the fallback list leaves it out and holds builtin1
    // only. The match doesn't depend on the location, which is 1 in the file and 3 for the
    // built-in server.
    WriteBackup(u"qdn1", EncryptString(u"m1:1;1,builtin2.test:443;1"));
    LoadMessageServerList();
    EXPECT_EQ(Describe(Record().message_servers), (std::vector<std::string>{"m1:1;1/0", "builtin2.test:443;1/0"}));
    EXPECT_EQ(fallback(), std::vector<std::string>{"builtin1.test:443;3/0"});

    // The saved servers are still in the backup file, so it is the override that makes the
    // fallback list empty.
    WriteOverride(u"QDN", u"q1:900");
    LoadMessageServerList();
    EXPECT_TRUE(fallback().empty());
}

struct QdnCase {
    const char* name;
    const char16_t* qdn;          // null: key not written
    const char16_t* qdnOfficial;  // null: key not written
    bool writeFile;
    std::vector<std::string> servers;  // message_servers afterwards; the current server is the first
};

class QdnOverrideTest : public ServerListsTest, public ::testing::WithParamInterface<QdnCase> {};

// Saved servers are there in each row, so a refused override shows up as saved1 and saved2. The
// cursor goes to 1 whether the list comes from an override or from the file.
TEST_P(QdnOverrideTest, ChoosesTheMessageServer) {
    const QdnCase& c = GetParam();
    WriteBackup(u"qdn1", EncryptString(u"saved1:1;1,saved2:2;2"));
    if (c.writeFile) {
        // An empty KELP makes ZRN.ini exist even for a row that writes neither of the other two
        // keys.
        WriteOverride(u"KELP", u"");
        if (c.qdn) WriteOverride(u"QDN", c.qdn);
        if (c.qdnOfficial) WriteOverride(u"QDNOfficial", c.qdnOfficial);
    }
    LoadMessageServerList();
    EXPECT_EQ(Describe(Record().message_servers), c.servers);
    EXPECT_EQ(Describe(GetCurrentMessageServer()), c.servers.front());
    EXPECT_EQ(GetMessageServerCursorForTesting(), 1);
}

// A usable QDNOfficial wins over QDN, and one that is empty or has no port, such as "q2", leaves
// QDN in force. A zero port or an empty host is refused as well. If neither key is usable, the
// saved list stays whole.
const QdnCase kQdnCases[] = {
    {"OfficialWins", u"q1:900", u"q2:901", true, {"q2:901;0/0"}},
    {"QdnAlone", u"q1:900", u"", true, {"q1:900;0/0"}},
    {"OfficialAlone", nullptr, u"q2:901", true, {"q2:901;0/0"}},
    {"InvalidOfficialLeavesQdn", u"q1:900", u"q2", true, {"q1:900;0/0"}},
    {"ZeroPortIgnored", u"q1:0", u"", true, {"saved1:1;1/0", "saved2:2;2/0"}},
    {"EmptyHostIgnored", u":900", nullptr, true, {"saved1:1;1/0", "saved2:2;2/0"}},
    {"NoFileNoOverride", nullptr, nullptr, false, {"saved1:1;1/0", "saved2:2;2/0"}},
};

INSTANTIATE_TEST_SUITE_P(Values, QdnOverrideTest, ::testing::ValuesIn(kQdnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lists the overrides touch, filled before the overrides run.
void FillOverriddenLists() {
    Edit([](ZRN::_ZRN& info) {
        info.quote_servers.Add(ZRN::_quote_server{u"q0", 1});
        ZRN::_trade_server trade;
        trade.name = u"T0";
        trade.servers.Add(Server(u"t0", 1));
        info.trade_servers.Add(trade);
        info.ai_servers.Add(Server(u"ai0", 1));
        info.hwz_servers.push_back(Server(u"hwz0", 1));
        info.orba_list.push_back(u"orba0");
        info.news_urls.Add(CString(u"https://news0"));
        info.cdn_urls.Add(CString(u"https://cdn0"));
    });
}

// Leaves out QDN and QDNOfficial, which choose the message server and have their own tests. It is
// a free function and can't reach the fixture's protected WriteOverride, so it writes the file
// itself.
void WriteEveryOverride() {
    for (auto [key, value] : std::vector<std::pair<const char16_t*, const char16_t*>>{{u"KELP", u"k1:81"},
                                                                                      {u"TRADE", u"t1:82"},
                                                                                      {u"AI", u"a1:83"},
                                                                                      {u"HWZ", u"h1:84"},
                                                                                      {u"ORBA", u"orba1"},
                                                                                      {u"NEWS", u"https://news1"},
                                                                                      {u"CDN", u"https://cdn1"}}) {
        ASSERT_TRUE(WritePrivateProfileString(u"SYS", key, value, u"SYS\\SET\\ZRN.ini"));
    }
}

// The start-up form differs from LoadServerOverrides in three lists: it adds to the HWZ and ORBA
// lists, keeping hwz0 and orba0 in front, and leaves the news addresses alone.
TEST_F(ServerListsTest, StartUpOverridesReplaceServersAndAppendHwzAndOrba) {
    FillOverriddenLists();
    WriteEveryOverride();
    ApplyStartupServerOverrides();
    ZRN::_ZRN r = Record();
    ASSERT_EQ(r.quote_servers.GetSize(), 1);
    EXPECT_EQ(r.quote_servers[0].host, u"k1");
    EXPECT_EQ(r.quote_servers[0].port, 81);
    ASSERT_EQ(r.trade_servers.GetSize(), 1);
    // The override replaces the whole trade list by a single group without a name, so the name T0
    // is gone too.
    EXPECT_EQ(r.trade_servers[0].name, u"");
    EXPECT_EQ(Describe(r.trade_servers[0].servers), std::vector<std::string>{"t1:82;0/0"});
    EXPECT_EQ(Describe(r.ai_servers), std::vector<std::string>{"a1:83;0/0"});
    ASSERT_EQ(r.hwz_servers.size(), 2u);
    EXPECT_EQ(Describe(r.hwz_servers[1]), "h1:84;0/0");
    EXPECT_EQ(r.orba_list, (std::vector<CString>{u"orba0", u"orba1"}));
    EXPECT_EQ(Texts(r.news_urls), std::vector<CString>{u"https://news0"});  // not read at start-up
    EXPECT_EQ(Texts(r.cdn_urls), std::vector<CString>{u"https://cdn1"});
    EXPECT_TRUE(Environment()->m_override);
}

// With the same file and the same starting lists as the start-up test, HWZ and ORBA now end with
// one entry instead of two, and NEWS is read.
TEST_F(ServerListsTest, MessageChannelOverridesReplaceEveryList) {
    FillOverriddenLists();
    WriteEveryOverride();
    EXPECT_TRUE(LoadServerOverrides());
    ZRN::_ZRN r = Record();
    EXPECT_EQ(r.quote_servers[0].host, u"k1");
    EXPECT_EQ(Describe(r.trade_servers[0].servers), std::vector<std::string>{"t1:82;0/0"});
    EXPECT_EQ(Describe(r.ai_servers), std::vector<std::string>{"a1:83;0/0"});
    ASSERT_EQ(r.hwz_servers.size(), 1u);
    EXPECT_EQ(Describe(r.hwz_servers[0]), "h1:84;0/0");
    EXPECT_EQ(r.orba_list, std::vector<CString>{u"orba1"});
    EXPECT_EQ(Texts(r.news_urls), std::vector<CString>{u"https://news1"});
    EXPECT_EQ(Texts(r.cdn_urls), std::vector<CString>{u"https://cdn1"});
    EXPECT_TRUE(Environment()->m_override);
}

// "k1" and "x" have no port and "a1:0" has a zero one, so the quote, trade and AI lists keep their
// entries. The override flag is set all the same, and LoadServerOverrides returns true, so neither
// tells that a server was really replaced.
TEST_F(ServerListsTest, InvalidServerValuesChangeNoListButTradeStillMarksTheOverride) {
    FillOverriddenLists();
    ZRN::_ZRN before = Record();
    WriteOverride(u"KELP", u"k1");
    WriteOverride(u"TRADE", u"x");
    WriteOverride(u"AI", u"a1:0");
    WriteOverride(u"HWZ", u"nocolon");
    for (bool messageForm : {false, true}) {
        // Cleared for each form, or the flag set by the start-up form would hide that the second
        // one doesn't set it.
        Environment()->m_override = false;
        if (messageForm) {
            EXPECT_TRUE(LoadServerOverrides());
        } else {
            ApplyStartupServerOverrides();
        }
        ZRN::_ZRN r = Record();
        EXPECT_EQ(r.quote_servers[0].host, u"q0");
        EXPECT_EQ(r.trade_servers[0].name, u"T0");
        EXPECT_EQ(Describe(r.ai_servers), Describe(before.ai_servers));
        // A non-empty HWZ value always makes an entry; without a colon it has no host or port.
        EXPECT_EQ(Describe(r.hwz_servers.back()), ":0;0/0");
        EXPECT_TRUE(Environment()->m_override);
    }
}

// The lists are filled first, so that a form which cleared them without finding the file would be
// noticed.
TEST_F(ServerListsTest, WithoutZrnIniNeitherOverrideChangesAnything) {
    FillOverriddenLists();
    ZRN::_ZRN before = Record();
    EXPECT_FALSE(LoadServerOverrides());
    ApplyStartupServerOverrides();
    ZRN::_ZRN after = Record();
    EXPECT_EQ(after.quote_servers.GetSize(), before.quote_servers.GetSize());
    EXPECT_EQ(after.hwz_servers.size(), before.hwz_servers.size());
    EXPECT_EQ(after.orba_list, before.orba_list);
    EXPECT_EQ(Texts(after.cdn_urls), Texts(before.cdn_urls));
    EXPECT_FALSE(Environment()->m_override);
}

struct HostPortCase {
    const char16_t* text;
    // Where the strict split starts to look for the colon; the host is still taken from the start
    // of the text. With 6, "host01:1" gives host "host01", as its colon is at index 6, while
    // "abc:1" is only 5 characters long and is refused. The lenient loop doesn't use this field or
    // the next.
    int from;
    bool valid;
    const char16_t* host;
    int port;
};

TEST(HostPortTest, StrictAndLenientSplits) {
    // The port is read from its leading digits, so "80x" gives 80 but "x80" nothing, and a value
    // too large for an int stops at 2147483647. "a:b:9" is refused, not split at its last colon.
    const HostPortCase strict[] = {
        {u"h:80", 0, true, u"h", 80},
        {u"h:80x", 0, true, u"h", 80},
        {u"h:x80", 0, false, u"", 0},
        {u"h:", 0, false, u"", 0},
        {u":80", 0, false, u"", 0},
        {u"h:0", 0, false, u"", 0},
        {u"h", 0, false, u"", 0},
        {u"abc:1", 6, false, u"", 0},
        {u"host01:1", 6, true, u"host01", 1},
        {u"h:99999999999", 0, true, u"h", 2147483647},
        {u"a:b:9", 0, false, u"", 0},
    };
    for (const HostPortCase& c : strict) {
        CString host = u"untouched";
        int port = -1;
        EXPECT_EQ(ParseHostPort(c.text, host, port, c.from), c.valid) << CString(c.text).ToUtf8();
        if (c.valid) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            // A refused text must leave the caller's host as it was. The port isn't checked in
            // this case, so callers shouldn't count on it.
            EXPECT_EQ(host, u"untouched");
        }
    }
    // The lenient split has no result to test and overwrites both outputs. Without a colon or
    // without a host it gives an empty host and port 0, so ":80" loses its port too; a missing or
    // negative port becomes 0 while the host is kept.
    const HostPortCase lenient[] = {
        {u"q1:80", 0, true, u"q1", 80}, {u"bad", 0, true, u"", 0},     {u":80", 0, true, u"", 0},
        {u"q1:", 0, true, u"q1", 0},    {u"q1:-5", 0, true, u"q1", 0},
    };
    for (const HostPortCase& c : lenient) {
        CString host = u"untouched";
        int port = -1;
        SplitHostPort(c.text, host, port);
        EXPECT_EQ(host, c.host) << CString(c.text).ToUtf8();
        EXPECT_EQ(port, c.port) << CString(c.text).ToUtf8();
    }
}

// With null set, the settings come from the program folder's SystemSetting.ini or the defaults,
// not from values left by another test.
class ServiceEndpointsTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SYS/SET");
        service::SetServiceEndpointSettingsForTesting(nullptr);
    }
    void TearDown() override {
        service::SetServiceEndpointSettingsForTesting(nullptr);
        ProgramFolderTest::TearDown();
    }
};

TEST_F(ServiceEndpointsTest, DefaultsWithoutSettings) {
    service::ServiceEndpointSettings settings = service::GetServiceEndpointSettings();
    // The port is written out even when it is 443, the usual one for https.
    EXPECT_EQ(service::HttpsBaseAddress(settings.infoEndpoints[0]),
              CString(u"https://") + service::kDefaultInfoHost1 + u":443");
    EXPECT_EQ(settings.infoEndpoints[1].host, service::kDefaultInfoHost2);
    EXPECT_EQ(settings.messageServers[0].host, service::kDefaultMessageHost1);
    EXPECT_EQ(settings.messageServers[1].port, 443);
    EXPECT_EQ(settings.newsUrl, service::kDefaultNewsUrl);
}

// Each value is judged by itself, so a bad one falls back to its own default and the good ones
// still apply. Refused here are a host with a path, port 70000, which is above 65535, and a news
// address that isn't https. A host without a port is accepted and gets 443.
TEST_F(ServiceEndpointsTest, SettingsReplaceTheDefaultsAndBadValuesAreRefused) {
    const CString file = u"SYS\\SET\\SystemSetting.ini";
    WritePrivateProfileString(u"Service", u"InfoHost1", u"localhost:8443", file);
    WritePrivateProfileString(u"Service", u"InfoHost2", u"evil.test/path", file);
    WritePrivateProfileString(u"Service", u"MessageHost1", u"127.0.0.1", file);
    WritePrivateProfileString(u"Service", u"MessageHost2", u"m2.test:70000", file);
    WritePrivateProfileString(u"Service", u"NewsUrl", u"http://news.test", file);
    service::ServiceEndpointSettings settings = service::GetServiceEndpointSettings();
    EXPECT_EQ(service::HttpsBaseAddress(settings.infoEndpoints[0]), u"https://localhost:8443");
    EXPECT_EQ(settings.infoEndpoints[1].host, service::kDefaultInfoHost2);
    EXPECT_EQ(settings.messageServers[0].host, u"127.0.0.1");
    EXPECT_EQ(settings.messageServers[0].port, 443);
    EXPECT_EQ(settings.messageServers[1].host, service::kDefaultMessageHost2);
    EXPECT_EQ(settings.newsUrl, service::kDefaultNewsUrl);
}

}  // namespace
