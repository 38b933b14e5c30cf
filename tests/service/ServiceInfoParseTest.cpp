/*
 * Checks how an answer of the service, given as JSON text, is turned into the fields and server
 * lists of a record. The main table pairs an answer and one of two forms, HTTPS or message, with
 * the expected result, the expected code and a function that inspects the record afterwards. A
 * case starts from a record that already holds servers and indexes, so what an answer leaves alone
 * shows as clearly as what it changes. Further tests cover a repeated answer, the bound on list
 * elements, the two parsers that write to the process-wide record, and the URL decoding.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "service/ServerLists.h"
#include "service/ServiceApi.h"
#include "service/ServiceInfo.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"

// gtest finds PrintTo by argument-dependent lookup, so it stands outside the unnamed namespace.
// The quotes make an empty text visible in a failure message.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

using service::ServiceInfoForm;

ZRN::_ip_port Server(const char16_t* host, int port, int location = 0, int connType = 0) {
    return ZRN::_ip_port{host, port, location, connType};
}

// The size is checked first because the loop indexes the list by the expected count. ASSERT_EQ
// returns from this helper alone, so after a wrong size the caller goes on with its remaining
// checks.
void ExpectServers(const CArray<ZRN::_ip_port, ZRN::_ip_port&>& list, std::vector<ZRN::_ip_port> expected) {
    ASSERT_EQ(list.GetSize(), static_cast<INT_PTR>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const ZRN::_ip_port& got = list[static_cast<INT_PTR>(i)];
        EXPECT_EQ(got.host, expected[i].host) << "entry " << i;
        EXPECT_EQ(got.port, expected[i].port) << "entry " << i;
        EXPECT_EQ(got.location, expected[i].location) << "entry " << i;
        EXPECT_EQ(got.conn_type, expected[i].conn_type) << "entry " << i;
    }
}

// Copies the list into a vector, which EXPECT_EQ can compare as a whole and print on failure.
std::vector<CString> Texts(const CArray<CString, CString&>& list) {
    std::vector<CString> texts;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) texts.push_back(list[i]);
    return texts;
}

// A record as the update step finds it: servers loaded before the answer, indexes set by the UI.
ZRN::_ZRN RecordBeforeAnswer() {
    ZRN::_ZRN record;
    // A saved API server is one text, the address and its location joined by ";", here location 1.
    // Cases without "tf" rely on this entry being found by that location.
    record.api_servers.Add(CString(u"https://saved:443;1"));
    record.message_servers.Add(Server(u"savedqdn", 443, 3));
    // These two start at values other than zero, so that a reset to zero can be told from an index
    // that was left alone.
    record.trade_server_index = 4;
    record.quote_server_index = 2;
    // There is one API server, so 7 is no position in that list: finding 7 afterwards means that
    // the index was not written.
    record.api_server_index = 7;
    record.app_ver = u"38";
    return record;
}

// One row of the table. The name becomes part of the test's name, so gtest accepts only letters,
// digits and underscores in it, and two rows may not share one.
struct ParseCase {
    const char* name;
    ServiceInfoForm form;
    std::string answer;
    // What the parser returns. False does not mean an untouched record: an answer that lacks a
    // required member is applied up to that member.
    bool result;
    const char16_t* code;
    // Looks at the record after the call; null where the result and the code say enough.
    std::function<void(const ZRN::_ZRN&)> check;
};

// Mixes good entries with broken ones: a text without a port, an entry without a host, a number
// among texts, a text among objects.
const char kFullHttpsAnswer[] = R"({"code":"00000",
  "app":{"ver":"40","vn":"4.0","url":"https://cdn/app.exe","enforce":"y","desc":"fixes"},
  "disclaimer":{"id":"d7","title":"Risk","content":"%E9%A2%A8%E9%9A%AA+notice%2"},
  "ann":[{"type":"Important","occasion":"Login","title":"t1","url":"u1","sd":"20240101","ed":"20241231"},
         {"title":"t2"}, "not an object"],
  "trade":[{"name":"T1","ip":["tr1:7001","bad"]},{"name":"T2"}],
  "quote":[{"name":"KELP","ip":["q1:80","bad"]},{"name":"OTHER","ip":["o1:1"]}],
  "server_location":"2",
  "tf":[{"ip":"https://a1","sl":"2"},{"ip":"https://a2","sl":"1"},{"ip":"https://a3","sl":"2"},{"ip":"https://a4","sl":"1"}],
  "qdn":[{"ip":"abc:1","sl":"1"},{"ip":"current-host:9000","sl":"1"},{"ip":"nohost","sl":"1"}],
  "cdn":["https://cdn1","https://cdn2"],
  "ai":["ai1:81",":82"],
  "hwz":["hwz1:83",5],
  "tolm":["tolm1:84","tolm2"],
  "orba":["orba1"],
  "ex":["https://ex1"]})";

// In the message form a "trade" object holds one address text and an optional "ct". The answer's
// location 1 and the current host's location 2 point to different "tf" entries, so the check can
// tell which of them wins.
const char kFullMessageAnswer[] = R"({"code":"00000","server_location":"1",
  "app":{"ver":"41","enforce":"N"},
  "tf":[{"ip":"https://m1","sl":"1"},{"ip":"https://m2","sl":"2"}],
  "qdn":[{"ip":"abc:1","sl":"1"},{"ip":"host01:900","sl":"1"},{"ip":"127.0.0.1:0","sl":"3"},{"ip":"longhost:","sl":"1"},{"ip":"current-host:5000","sl":"2"}],
  "tolm":["tolm1:84","tolm2","tolm3:0"],
  "quote":[{"name":"KELP","ip":["q1:80"]}],
  "cdn":["https://cdn1"],
  "trade":[{"name":"A","ip":"t1:7001","ct":"2"},{"ip":"t2:7002"}],
  "ai":["ai1:81"],"hwz":["hwz1:83"],"orba":["orba1"],"ex":["https://ex1"]})";

// Each row runs on a fresh record, so their order does not matter. Where a row expects an empty
// code, its answer has no "code" member; that alone does not make the parser fail.
const ParseCase kParseCases[] = {
    {"HttpsFullAnswer", ServiceInfoForm::kHttps, kFullHttpsAnswer, true, u"00000",
     [](const ZRN::_ZRN& r) {
         EXPECT_EQ(r.app_ver, u"40");
         EXPECT_EQ(r.app_vn, u"4.0");
         EXPECT_EQ(r.app_url, u"https://cdn/app.exe");
         EXPECT_EQ(r.app_enforce, 1);
         EXPECT_EQ(r.app_desc, u"fixes");
         EXPECT_EQ(r.disclaimer_id, u"d7");
         EXPECT_EQ(r.disclaimer_title, u"Risk");
         // The six escaped bytes form two characters in UTF-8, and "+" becomes a space. Of the
         // "%2" at the end just the "2" stays, because a second digit is missing.
         EXPECT_EQ(r.disclaimer_content, u"風險 notice2");
         // The third element of "ann" is a text, not an object, and is skipped.
         ASSERT_EQ(r.announcements.GetSize(), 2);
         // Type and occasion are kept as one character, the first of the text: "Important" gives
         // "I" and "Login" gives "L". Without the member the value is 0, as in the second
         // announcement.
         EXPECT_EQ(r.announcements[0].type, u'I');
         EXPECT_EQ(r.announcements[0].occasion, u'L');
         EXPECT_EQ(r.announcements[0].title, u"t1");
         EXPECT_EQ(r.announcements[0].ed, u"20241231");
         EXPECT_EQ(r.announcements[1].type, 0);
         EXPECT_EQ(r.announcements[1].occasion, 0);
         ASSERT_EQ(r.trade_servers.GetSize(), 2);
         EXPECT_EQ(r.trade_servers[0].name, u"T1");
         // "bad" has no port, yet it keeps its place as an entry with an empty host and port 0, so
         // the positions of entries do not shift.
         ExpectServers(r.trade_servers[0].servers, {Server(u"tr1", 7001), Server(u"", 0)});
         EXPECT_EQ(r.trade_servers[1].name, u"T2");
         EXPECT_EQ(r.trade_servers[1].servers.GetSize(), 0);
         // KELP's entries, the bad one kept with an empty host; other kinds ignored.
         ASSERT_EQ(r.quote_servers.GetSize(), 2);
         EXPECT_EQ(r.quote_servers[0].host, u"q1");
         EXPECT_EQ(r.quote_servers[0].port, 80);
         EXPECT_EQ(r.quote_servers[1].host, u"");
         EXPECT_EQ(r.quote_servers[1].port, 0);
         EXPECT_EQ(r.server_location, u"2");
         EXPECT_EQ(Texts(r.api_servers),
                   (std::vector<CString>{u"https://a1;2", u"https://a2;1", u"https://a3;2", u"https://a4;1"}));
         // "tf" chose position 2 (the later match at the answer's location); the "qdn" entry of the
         // current host overrides it with the API server at its own location 1 (the later, position 3).
         EXPECT_EQ(r.api_server_index, 3);
         // Unlike "trade" or "ai", this list drops an entry it cannot split: "nohost" leaves no
         // empty entry behind.
         ExpectServers(r.message_servers, {Server(u"abc", 1, 1), Server(u"current-host", 9000, 1)});
         EXPECT_EQ(Texts(r.cdn_urls), (std::vector<CString>{u"https://cdn1", u"https://cdn2"}));
         // ":82" has a port but no host; the whole entry is emptied, so its port reads 0 and not
         // 82.
         ExpectServers(r.ai_servers, {Server(u"ai1", 81), Server(u"", 0)});
         ASSERT_EQ(r.hwz_servers.size(), 1u);
         EXPECT_EQ(r.hwz_servers[0].host, u"hwz1");
         // In the HTTPS form a login server without a port stays as an empty entry, and the
         // location is 0. The message form skips such an entry and fills in a location.
         ExpectServers(r.login_servers, {Server(u"tolm1", 84), Server(u"", 0)});
         EXPECT_EQ(r.orba_list, std::vector<CString>{u"orba1"});
         EXPECT_EQ(r.ex_list, std::vector<CString>{u"https://ex1"});
         // The record came in with 4 and 2. Both are set back to 0 once the answer is read as a
         // JSON object, even when its code is then refused.
         EXPECT_EQ(r.trade_server_index, 0);
         EXPECT_EQ(r.quote_server_index, 0);
     }},
    {"HttpsEmptyListsEmptyApiServersAndLeaveMessageServers", ServiceInfoForm::kHttps,
     R"({"code":"00000","quote":[],"tf":[],"cdn":[]})", true, u"00000",
     [](const ZRN::_ZRN& r) {
         // An empty "tf" is not a missing one: it replaces the saved servers with nothing. "qdn"
         // is missing here, which the HTTPS form allows, so the saved message server stays.
         EXPECT_EQ(r.api_servers.GetSize(), 0);
         ExpectServers(r.message_servers, {Server(u"savedqdn", 443, 3)});
         EXPECT_EQ(r.api_server_index, 7);
         EXPECT_EQ(r.app_ver, u"38");
     }},
    {"HttpsWithoutCdnKeepsWhatCameBefore", ServiceInfoForm::kHttps,
     R"({"code":"00000","app":{"ver":"40"},"quote":[{"name":"KELP","ip":["q1:80"]}],"tf":[{"ip":"https://a1","sl":"1"}],"qdn":[{"ip":"n1:1","sl":"1"}],"ai":["ai1:81"]})",
     false, u"00000",
     [](const ZRN::_ZRN& r) {
         // The result is false because "cdn" is required, but the members read before it stay in
         // the record; nothing is rolled back.
         EXPECT_EQ(r.app_ver, u"40");
         EXPECT_EQ(r.quote_servers.GetSize(), 1);
         EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"https://a1;1"});
         ExpectServers(r.message_servers, {Server(u"n1", 1, 1)});
         // Members after the missing one are not read.
         EXPECT_EQ(r.ai_servers.GetSize(), 0);
     }},
    {"HttpsWithoutQuoteStopsBeforeTheServerLists", ServiceInfoForm::kHttps,
     R"({"code":"00000","app":{"ver":"40"},"trade":[{"name":"T"}],"tf":[{"ip":"x","sl":"1"}],"cdn":[]})", false,
     u"00000",
     [](const ZRN::_ZRN& r) {
         // "quote" is required and is read after "app" and "trade" but before "tf", so the first
         // two are applied and the saved API server survives.
         EXPECT_EQ(r.app_ver, u"40");
         EXPECT_EQ(r.trade_servers.GetSize(), 1);
         EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"https://saved:443;1"});
     }},
    {"HttpsQuoteOfAnotherTypeCountsAsMissing", ServiceInfoForm::kHttps,
     R"({"code":"00000","quote":{"name":"KELP"},"tf":[],"cdn":[]})", false, u"00000", nullptr},
    {"RefusedCodeChangesOnlyTheIndexes", ServiceInfoForm::kHttps,
     R"({"code":"90001","message":"no","app":{"ver":"40"},"quote":[],"tf":[],"cdn":[]})", false, u"90001",
     [](const ZRN::_ZRN& r) {
         // The refused code stops the parser before a member is applied: the answer has version 40
         // and an empty "tf", yet version 38 and the saved server remain.
         EXPECT_EQ(r.app_ver, u"38");
         EXPECT_EQ(r.api_servers.GetSize(), 1);
         EXPECT_EQ(r.api_server_index, 7);
         EXPECT_EQ(r.trade_server_index, 0);
         EXPECT_EQ(r.quote_server_index, 0);
     }},
    {"AnswerWithoutCodeGoesOn", ServiceInfoForm::kHttps, R"({"quote":[],"tf":[],"cdn":["c"]})", true, u"",
     [](const ZRN::_ZRN& r) { EXPECT_EQ(Texts(r.cdn_urls), std::vector<CString>{u"c"}); }},
    {"NotJson", ServiceInfoForm::kHttps, "<html>502</html>", false, service::kCodeAnswerRefused,
     [](const ZRN::_ZRN& r) { EXPECT_EQ(r.trade_server_index, 4); }},
    {"JsonThatIsNotAnObject", ServiceInfoForm::kMessage, R"(["code","00000"])", false, service::kCodeAnswerRefused,
     nullptr},
    {"EnforceOfAnotherTextIsZero", ServiceInfoForm::kHttps,
     R"({"app":{"enforce":"N","ver":5},"quote":[],"tf":[],"cdn":[]})", true, u"",
     [](const ZRN::_ZRN& r) {
         EXPECT_EQ(r.app_enforce, 0);
         EXPECT_EQ(r.app_ver, u"38");  // a number is not a text: skipped
     }},
    {"MessageFullAnswer", ServiceInfoForm::kMessage, kFullMessageAnswer, true, u"00000",
     [](const ZRN::_ZRN& r) {
         EXPECT_EQ(r.server_location, u"1");
         EXPECT_EQ(r.app_ver, u"41");
         EXPECT_EQ(r.app_enforce, 0);
         EXPECT_EQ(Texts(r.api_servers), (std::vector<CString>{u"https://m1;1", u"https://m2;2"}));
         // Short hosts are hosts too; zero and missing ports are skipped.
         ExpectServers(r.message_servers,
                       {Server(u"abc", 1, 1), Server(u"host01", 900, 1), Server(u"current-host", 5000, 2)});
         // The API server at the current host's location 2, never the host's position in "qdn" (4).
         EXPECT_EQ(r.api_server_index, 1);
         // The first message server is at location 1.
         ExpectServers(r.login_servers, {Server(u"tolm1", 84, 1)});
         ASSERT_EQ(r.quote_servers.GetSize(), 1);
         ASSERT_EQ(r.trade_servers.GetSize(), 1);
         EXPECT_EQ(r.trade_servers[0].name, u"");  // the last object has no name
         // Both "trade" objects go into one trade server, each address as an entry; "ct" becomes
         // the connection type, 0 if absent. The HTTPS form instead makes one trade server for
         // each object.
         ExpectServers(r.trade_servers[0].servers, {Server(u"t1", 7001, 0, 2), Server(u"t2", 7002, 0, 0)});
         ExpectServers(r.ai_servers, {Server(u"ai1", 81)});
         EXPECT_EQ(r.ex_list, std::vector<CString>{u"https://ex1"});
     }},
    // A "tf" or "qdn" entry longer than a server's can be is passed over; the index counts the entries kept.
    {"EntriesLongerThanAServerCanBeArePassedOver", ServiceInfoForm::kHttps,
     R"({"code":"00000","quote":[],"cdn":[],"server_location":"1","tf":[{"ip":"https://short","sl":"1"},{"ip":"https://)" +
         std::string(kMaxHostNameLength + 40, 'a') + R"(","sl":"1"}],"qdn":[{"ip":")" +
         std::string(kMaxHostNameLength + 40, 'm') + R"(:1","sl":"1"},{"ip":"current-host:9","sl":"1"}]})",
     true, u"00000",
     [](const ZRN::_ZRN& r) {
         EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"https://short;1"});
         // The long "tf" entry is at location 1 too and comes later, so it would have been chosen,
         // with index 1, had it been kept.
         EXPECT_EQ(r.api_server_index, 0);
         ExpectServers(r.message_servers, {Server(u"current-host", 9, 1)});
     }},
    {"MessageLoginLocationWithoutMessageServers", ServiceInfoForm::kMessage,
     R"({"qdn":[{"ip":"longhost:","sl":"1"}],"tolm":["tolm1:84"],"quote":[],"cdn":[]})", true, u"",
     [](const ZRN::_ZRN& r) {
         EXPECT_EQ(r.message_servers.GetSize(), 0);
         // Without a message server the login servers get location 3. They get it as well when the
         // first message server is at location 2, even if a later one is at 1, as the next case
         // shows.
         ExpectServers(r.login_servers, {Server(u"tolm1", 84, 3)});
     }},
    {"MessageLoginLocationOfAFarMessageServer", ServiceInfoForm::kMessage,
     R"({"qdn":[{"ip":"qdnhost1:1","sl":"2"},{"ip":"qdnhost2:1","sl":"1"}],"tolm":["tolm1:84"],"quote":[],"cdn":[]})",
     true, u"", [](const ZRN::_ZRN& r) { ExpectServers(r.login_servers, {Server(u"tolm1", 84, 3)}); }},
    {"MessageRequiresQdn", ServiceInfoForm::kMessage,
     R"({"server_location":"9","app":{"ver":"41"},"tf":[{"ip":"m1","sl":"9"}],"tolm":[],"quote":[],"cdn":[]})", false,
     u"",
     [](const ZRN::_ZRN& r) {
         // In the message form "qdn" is required and is read after the location, "app" and "tf",
         // so those three are applied although the result is false.
         EXPECT_EQ(r.server_location, u"9");
         EXPECT_EQ(r.app_ver, u"41");
         EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"m1;9"});
         // "tf" has already moved the index from 7 to 0, because its entry is at location 9, the
         // location of the answer.
         EXPECT_EQ(r.api_server_index, 0);
         ExpectServers(r.message_servers, {Server(u"savedqdn", 443, 3)});
     }},
    {"MessageCurrentHostChoosesTheSavedApiServerAtItsLocation", ServiceInfoForm::kMessage,
     R"({"qdn":[{"ip":"current-host:1","sl":"1"}],"tolm":[],"quote":[],"cdn":[]})", true, u"",
     [](const ZRN::_ZRN& r) { EXPECT_EQ(r.api_server_index, 0); }},
    {"MessageCurrentHostWithoutAnApiServerAtItsLocationKeepsTheIndex", ServiceInfoForm::kMessage,
     R"({"qdn":[{"ip":"x:1","sl":"5"},{"ip":"current-host:1","sl":"5"}],"tolm":[],"quote":[],"cdn":[]})", true, u"",
     [](const ZRN::_ZRN& r) { EXPECT_EQ(r.api_server_index, 7); }},
    {"MessageRequiresTolm", ServiceInfoForm::kMessage, R"({"qdn":[],"quote":[],"cdn":[]})", false, u"",
     [](const ZRN::_ZRN& r) { EXPECT_EQ(r.message_servers.GetSize(), 0); }},
    {"MessageDoesNotRequireTf", ServiceInfoForm::kMessage, R"({"qdn":[],"tolm":[],"quote":[],"cdn":[],"trade":[]})",
     true, u"",
     [](const ZRN::_ZRN& r) {
         EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"https://saved:443;1"});
         // An empty array still makes one trade server, without a name or entries.
         ASSERT_EQ(r.trade_servers.GetSize(), 1);
         EXPECT_EQ(r.trade_servers[0].name, u"");
         EXPECT_EQ(r.trade_servers[0].servers.GetSize(), 0);
     }},
};

class ServiceInfoParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ServiceInfoParseTest, AppliesTheAnswer) {
    const ParseCase& c = GetParam();
    ZRN::_ZRN record = RecordBeforeAnswer();
    // No row expects this text, so a parser that leaves the code unset fails even the rows that
    // expect an empty one.
    CString code = u"stale";
    EXPECT_EQ(service::ApplyServiceInfoAnswer(c.form, c.answer, record, u"current-host", code), c.result);
    EXPECT_EQ(code, c.code);
    // The check is empty in rows given nullptr, and calling an empty std::function throws.
    if (c.check) c.check(record);
}

INSTANTIATE_TEST_SUITE_P(Answers, ServiceInfoParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A retried answer replaces the lists it carries instead of adding its entries a second time, so the
// indexes the plug-in modules read keep meaning the same entries.
TEST(ServiceInfoParseRetryTest, AnAnswerAppliedTwiceDoesNotRepeatEntries) {
    for (ServiceInfoForm form : {ServiceInfoForm::kHttps, ServiceInfoForm::kMessage}) {
        ZRN::_ZRN record;
        CString code;
        const std::string answer = form == ServiceInfoForm::kHttps ? kFullHttpsAnswer : kFullMessageAnswer;
        ASSERT_TRUE(service::ApplyServiceInfoAnswer(form, answer, record, u"current-host", code));
        // A copy of the record after the first pass, for comparison with the record after the
        // second.
        ZRN::_ZRN once = record;
        ASSERT_TRUE(service::ApplyServiceInfoAnswer(form, answer, record, u"current-host", code));
        EXPECT_EQ(record.announcements.GetSize(), once.announcements.GetSize());
        EXPECT_EQ(record.trade_servers.GetSize(), once.trade_servers.GetSize());
        EXPECT_EQ(record.quote_servers.GetSize(), once.quote_servers.GetSize());
        EXPECT_EQ(record.cdn_urls.GetSize(), once.cdn_urls.GetSize());
        EXPECT_EQ(record.ai_servers.GetSize(), once.ai_servers.GetSize());
        EXPECT_EQ(record.login_servers.GetSize(), once.login_servers.GetSize());
        EXPECT_EQ(record.hwz_servers.size(), once.hwz_servers.size());
        EXPECT_EQ(record.orba_list.size(), once.orba_list.size());
        EXPECT_EQ(record.ex_list.size(), once.ex_list.size());
    }
}

// A partly applied answer followed by a full one leaves the full one's lists.
TEST(ServiceInfoParseRetryTest, AFailedAttemptThenASuccessLeavesTheSuccessfulLists) {
    ZRN::_ZRN record;
    CString code;
    // Fails for want of "cdn", after T9 and q9 have gone into the record. The next call has to
    // replace them, or T9 would still stand first.
    EXPECT_FALSE(service::ApplyServiceInfoAnswer(
        ServiceInfoForm::kHttps,
        R"({"code":"00000","trade":[{"name":"T9"}],"quote":[{"name":"KELP","ip":["q9:9"]}],"tf":[]})", record,
        CString(), code));
    ASSERT_TRUE(service::ApplyServiceInfoAnswer(ServiceInfoForm::kHttps, kFullHttpsAnswer, record, CString(), code));
    ASSERT_EQ(record.trade_servers.GetSize(), 2);
    EXPECT_EQ(record.trade_servers[0].name, u"T1");
    EXPECT_EQ(record.quote_servers[0].host, u"q1");
    // Without a current message host, "tf" alone chooses: the later of its two matches.
    EXPECT_EQ(record.api_server_index, 2);
}

// An answer may hold kMaxAnswerListElements list elements in all. One at the bound is applied, its
// "qdn" entries on the current host choosing among its "tf" entries; one of more is refused as one that
// is not JSON: nothing of it is applied, the indexes are not reset, the code is the refused answer's.
TEST(ServiceInfoParseBoundTest, AnAnswerPastTheListBoundIsRefusedWhole) {
    // "tf" entries at the locations 1 to 4 in turn, then "qdn" entries on the current host at location 3.
    auto answer = [](size_t api, size_t message) {
        // Apart from "tf" and "qdn" the answer has no list elements, so their number is exactly
        // api plus message. It has the members that either form requires.
        std::string text = R"({"code":"00000","app":{"ver":"40"},"quote":[],"cdn":[],"tolm":[],"tf":[)";
        for (size_t i = 0; i < api; ++i) {
            // 1 + i % 4 runs through 1, 2, 3, 4, 1 and so on, so location 3 falls on the positions
            // 2, 6, 10 and so on up to 2046.
            text += (i ? "," : "") + std::string(R"({"ip":"https://a)") + std::to_string(i) + R"(","sl":")" +
                    std::to_string(1 + i % 4) + R"("})";
        }
        text += R"(],"qdn":[)";
        for (size_t i = 0; i < message; ++i)
            text += (i ? "," : "") + std::string(R"({"ip":"current-host:1","sl":"3"})");
        return text + "]}";
    };
    // Half the bound for each list puts the total exactly at the bound, and one more "qdn" entry
    // below puts it over. Neither list exceeds the bound by itself, so it is the sum that counts.
    const size_t half = kMaxAnswerListElements / 2;
    for (ServiceInfoForm form : {ServiceInfoForm::kHttps, ServiceInfoForm::kMessage}) {
        ZRN::_ZRN record = RecordBeforeAnswer();
        CString code = u"stale";
        ASSERT_TRUE(service::ApplyServiceInfoAnswer(form, answer(half, half), record, u"current-host", code));
        EXPECT_EQ(record.api_servers.GetSize(), static_cast<INT_PTR>(half));
        EXPECT_EQ(record.message_servers.GetSize(), static_cast<INT_PTR>(half));
        // The last "tf" entry at location 3: position 2046 of 2048.
        EXPECT_EQ(record.api_servers[record.api_server_index], CString(u"https://a2046;3"));

        record = RecordBeforeAnswer();
        code = u"stale";
        EXPECT_FALSE(service::ApplyServiceInfoAnswer(form, answer(half, half + 1), record, u"current-host", code));
        EXPECT_EQ(code, service::kCodeAnswerRefused);
        EXPECT_EQ(record.app_ver, u"38");
        EXPECT_EQ(Texts(record.api_servers), std::vector<CString>{u"https://saved:443;1"});
        EXPECT_EQ(record.api_server_index, 7);
        EXPECT_EQ(record.trade_server_index, 4);
    }
    // This time the extra element is in "tf", and the parsers called are the two that write to the
    // process-wide record.
    CString code = u"stale";
    EXPECT_FALSE(ParseServiceInfo(answer(half + 1, half), code));
    EXPECT_FALSE(ParseZRNServiceInfo(answer(half + 1, half), code));
    EXPECT_EQ(code, service::kCodeAnswerRefused);
}

TEST(ProcessRecordParserTest, AppliesToTheServiceRecord) {
    // Both parsers below write to one process-wide record, so it is emptied before and after;
    // otherwise another test in the process could see version 40.
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
    CString code;
    EXPECT_TRUE(ParseServiceInfo(R"({"code":"00000","app":{"ver":"40"},"quote":[],"tf":[],"cdn":[]})", code));
    // Fails because "qdn" is missing, yet the location read before it is applied. The answer has
    // no "app", so version 40 from the call above stays.
    EXPECT_FALSE(ParseZRNServiceInfo(R"({"code":"00000","server_location":"5"})", code));
    auto [version, location] = ZRN::ReadServiceRecords(
        [](const ZRN::ConstServiceRecords& r) { return std::make_pair(r.info.app_ver, r.info.server_location); });
    EXPECT_EQ(version, u"40");
    EXPECT_EQ(location, u"5");
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info = ZRN::_ZRN(); });
}

// The input is bytes and the expected text is UTF-16: the decoder resolves the escapes and also
// converts from UTF-8.
struct DecodeCase {
    std::string encoded;
    std::u16string decoded;
};

// "50%25" shows that decoding runs once: the "%" it yields is not read as the start of another
// escape, which would drop it.
TEST(UrlDecodeUtf8Test, DecodesTheDisclaimerText) {
    const DecodeCase cases[] = {
        {"a+b", u"a b"},    {"%41%62", u"Ab"}, {"%e4%B8%ad%E6%96%87", u"中文"},
        {"50%25", u"50%"},  {"ab%4", u"ab4"},  // a "%" with one character after it is dropped
        {"100%", u"100"},                      // and with none
        {"%zz1", u"%zz1"},                     // not two hexadecimal digits: kept as it is
        {"a%00b", u"a"},                       // the text ends at a zero byte
        {"%FF", u"\uFFFD"},                    // bytes that are not UTF-8
        {"", u""},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(service::UrlDecodeUtf8(c.encoded), CString(c.decoded)) << c.encoded;
}

}  // namespace
