// Alert conditions: the parser, and the operation against the local service over both transports
// with the local file and its version.
#include "service/AlertCondition.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/ServiceJson.h"
#include "service/UpdateNotes.h"
#include "tests/service/UpdateTestSupport.h"

namespace {

using updatetest::Transport;
using MarketTypes = std::map<CString, int>;
using GroupItems = std::vector<std::pair<CString, CString>>;

// Returns a copy, so the checks look at a snapshot and not at the shared record.
ZRN::AlertCondition ProcessRecord() {
    return ZRN::ReadAlertCondition([](const ZRN::AlertCondition& record) { return record; });
}

// The record belongs to the process and outlives a test; assigning a new one drops whatever
// earlier tests loaded.
void ResetProcessRecord() {
    ZRN::WriteAlertCondition([](ZRN::AlertCondition& record) { record = ZRN::AlertCondition(); });
}

// The text has to be a JSON object. Anything else is reported here with the text itself, which
// keeps a mistyped table row apart from a parser failure.
bool Parse(ZRN::AlertCondition& record, const std::string& text, CString& code) {
    rapidjson::Document document;
    EXPECT_TRUE(ParseJsonObject(text, document)) << text;
    return ParseAlertCondition(record, document, code);
}

// Five elements but four conditions: the string "skipped" has to be passed over. This is the bare
// array, which the tests wrap in an answer. One id is not ASCII, to test the lookup of group items
// by id.
const char kConditions[] = R"([{"id":"1","code":"UP","name":"漲","desc":"d","unit":"元","it":"N"},)"
                           R"({"id":"2","code":"AT","unit":"HH:MM"},{"id":"3","code":"NEWS","unit":""},"skipped",)"
                           R"({"id":"價","code":"PRICE","unit":"元"}])";

TEST(AlertConditionParseTest, Table) {
    struct Case {
        const char* name;
        std::string answer;
        bool result;
        const char16_t* code;
        // Looks at the record after parsing; the values it finds there come either from the answer
        // or from the seeds set in the loop below.
        std::function<void(const ZRN::AlertCondition&)> check;
    };
    const std::vector<Case> cases = {
        {"no code", R"({"ver":"1","condition":[]})", false, u"",
         [](const ZRN::AlertCondition& r) { EXPECT_EQ(r.ver, u"before"); }},
        {"refused code", R"({"code":"90001","ver":"1"})", false, u"90001",
         [](const ZRN::AlertCondition& r) { EXPECT_EQ(r.ver, u"before"); }},
        {"nothing new keeps the record", R"({"code":"80009","ver":"1","condition":[{"id":"9"}]})", true, u"80009",
         [](const ZRN::AlertCondition& r) {
             // "80009" succeeds without taking anything over: the answer's own "ver" and condition
             // are ignored and the seeded entries remain.
             EXPECT_EQ(r.ver, u"before");
             EXPECT_EQ(r.conditions.size(), 1u);
             EXPECT_EQ(r.groups.at(7).size(), 1u);
         }},
        {"conditions and their units", std::string(R"({"code":"00000","ver":"V1","condition":)") + kConditions + "}",
         true, u"00000",
         [](const ZRN::AlertCondition& r) {
             EXPECT_EQ(r.ver, u"V1");
             ASSERT_EQ(r.conditions.size(), 4u);
             const ZRN::AlertConditionItem& up = r.conditions.at(u"1");
             // The unit text decides this number: "元" gives 1, "HH:MM" gives 2 and an empty unit
             // 0.
             EXPECT_EQ(up.kind_of_unit, 1);
             EXPECT_EQ(up.code, u"UP");
             EXPECT_EQ(up.name, u"漲");
             EXPECT_EQ(up.it, u"N");
             EXPECT_EQ(r.conditions.at(u"2").kind_of_unit, 2);
             EXPECT_EQ(r.conditions.at(u"3").kind_of_unit, 0);
             // The earlier answer's entries are gone, the spare texts stay.
             EXPECT_EQ(r.conditions.count(u"old"), 0u);
             // The answer has no markets and no notifications, yet the old ones go: an accepted
             // answer replaces the whole set and is not merged into it.
             EXPECT_TRUE(r.groups.empty());
             EXPECT_TRUE(r.market_map.empty());
             EXPECT_TRUE(r.notifies.empty());
             EXPECT_EQ(r.spare_text1, u"s1");
         }},
        {"market types",
         R"({"code":"00000","markets":[{"mid":"TW","mt":"01-03"},{"mid":"TW"},{"mid":"US","mt":"05"},)"
         R"(7,{"mid":"HK","mt":"03-01"},{"mid":"JP","mt":"00-2147483647"},{"mid":"TW","mt":"09-09"}]})",
         true, u"00000",
         [](const ZRN::AlertCondition& r) {
             // An accepted answer without "ver" empties the version; "before" does not survive.
             EXPECT_EQ(r.ver, u"");
             // The numbers are positions in "markets". Element 0 spreads "01-03" over three types,
             // element 1 has no "mt" and becomes "default", and element 6 gives "09" the value 6.
             // The bare 7 at position 3 is skipped but still counted. Several elements with the
             // same "mid" add to one map.
             EXPECT_EQ(r.market_map.at(u"TW"),
                       (MarketTypes{{u"01", 0}, {u"02", 0}, {u"03", 0}, {u"default", 1}, {u"09", 6}}));
             EXPECT_EQ(r.market_map.at(u"US"), (MarketTypes{{u"05", 2}}));
             // A reversed range maps nothing, and so does one too wide for two-digit types.
             EXPECT_TRUE(r.market_map.at(u"HK").empty());
             // at() throws for a missing key, so this also requires that the market has an entry,
             // though an empty one.
             EXPECT_TRUE(r.market_map.at(u"JP").empty());
             EXPECT_TRUE(r.groups.empty());
         }},
        {"groups keep known conditions only",
         std::string(R"({"code":"00000","condition":)") + kConditions +
             R"(,"markets":[{"mid":"TW","group":[{"code":"P","name":"價格","items":["1","x","價",2,"2"]},)"
             R"({"code":"E","name":"空","items":["nope"]},{"code":"N"}]},)"
             R"({"mid":"US","group":[{"code":"Q","items":["3"]}]}]})",
         true, u"00000",
         [](const ZRN::AlertCondition& r) {
             // Groups are keyed by the position of their market in the array, here 0 for TW and 1
             // for US, not by "mid".
             ASSERT_EQ(r.groups.size(), 2u);
             const std::vector<ZRN::AlertGroup>& tw = r.groups.at(0);
             // A group stays even when no item is left in it. In the first group "x" names no
             // condition and the number 2 is not a text, so "1", "價" and "2" remain in the
             // answer's order, each paired with its condition's code.
             ASSERT_EQ(tw.size(), 3u);
             EXPECT_EQ(tw[0].code, u"P");
             EXPECT_EQ(tw[0].name, u"價格");
             // The non-ASCII id matches its condition (items are UTF-8 like every other text).
             EXPECT_EQ(tw[0].items, (GroupItems{{u"1", u"UP"}, {u"價", u"PRICE"}, {u"2", u"AT"}}));
             EXPECT_TRUE(tw[1].items.empty());
             EXPECT_EQ(tw[2].code, u"N");
             EXPECT_EQ(r.groups.at(1).at(0).items, (GroupItems{{u"3", u"NEWS"}}));
         }},
        {"notifications",
         R"({"code":"00000","notify":[{"display":"a","desc":"b","value":"1","def":"Y"},{"display":"c","value":"2"},)"
         R"({"display":"later","value":"1"},{"display":"none","value":"x"}]})",
         true, u"00000",
         [](const ZRN::AlertCondition& r) {
             // Keyed by the number in "value", so four elements give three entries: "later"
             // replaces "a" under 1, "c" is under 2, and "x", which is no number, counts as 0.
             ASSERT_EQ(r.notifies.size(), 3u);
             EXPECT_EQ(r.notifies.at(1).display, u"later");
             EXPECT_EQ(r.notifies.at(1).value_number, 1);
             EXPECT_EQ(r.notifies.at(2).display, u"c");
             EXPECT_EQ(r.notifies.at(0).display, u"none");
         }},
        {"notify not an array", R"({"code":"00000","ver":"2","notify":{"value":"1"}})", true, u"00000",
         [](const ZRN::AlertCondition& r) {
             // A "notify" of the wrong type does not fail the answer; the version is still taken
             // and the seeded notification is dropped.
             EXPECT_EQ(r.ver, u"2");
             EXPECT_TRUE(r.notifies.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZRN::AlertCondition record;
        // Each container is seeded under a key that no answer uses, so the checks can tell kept
        // entries from cleared ones.
        record.spare_text1 = u"s1";
        record.ver = u"before";
        record.conditions[u"old"] = ZRN::AlertConditionItem{};
        record.groups[7].push_back(ZRN::AlertGroup{u"G", u"g", {}});
        record.market_map[u"OLD"][u"default"] = 7;
        record.notifies[9] = ZRN::AlertNotify{};
        // The parser has to overwrite this even when the answer has no code, where an empty text
        // is expected.
        CString code = u"stale";
        EXPECT_EQ(Parse(record, c.answer, code), c.result);
        EXPECT_EQ(code, c.code);
        c.check(record);
    }
}

// The group count is the telling check: groups are lists, so parsing without clearing would leave
// two in market 0. The conditions are a map, where the same ids would just be overwritten.
TEST(AlertConditionParseTest, SecondAnswerReplacesTheFirst) {
    const std::string answer = std::string(R"({"code":"00000","ver":"V","condition":)") + kConditions +
                               R"(,"markets":[{"mid":"TW","group":[{"code":"P","items":["1"]}]}]})";
    ZRN::AlertCondition record;
    CString code;
    ASSERT_TRUE(Parse(record, answer, code));
    ASSERT_TRUE(Parse(record, answer, code));
    EXPECT_EQ(record.groups.at(0).size(), 1u);
    EXPECT_EQ(record.conditions.size(), 4u);
}

// Adds a clean process record to the update fixture, reset on both sides of each test, so that
// conditions loaded by one test cannot let a "80009" answer succeed in the next.
class AlertConditionTest : public updatetest::UpdateTest {
protected:
    void SetUp() override {
        updatetest::UpdateTest::SetUp();
        ResetProcessRecord();
    }
    void TearDown() override {
        ResetProcessRecord();
        updatetest::UpdateTest::TearDown();
    }
    // Hides the difference between the transports: the queued request is run under RunWithPolls,
    // the HTTPS one is called directly.
    bool Fetch(Transport transport, CString& code, CString& error) {
        if (transport == Transport::kHttps) return HttpGetAlert(code, error);
        return RunWithPolls([&] { return TCPZRNGetAlert(code, error); });
    }
    // Gives either transport the same answer; 206 is also the number under which the queued
    // request bodies are read back.
    static void SetAnswer(Transport transport, const std::optional<std::string>& answer) {
        if (transport == Transport::kHttps) {
            Service().SetHttpsAnswer("getAlert.json", answer);
        } else {
            Service().SetZrnAnswer(206, 2, answer);
        }
    }
};

// The service's answer and the local file have different versions, so the version in the record
// shows which of the two was loaded.
const char kAnswerV2[] = R"({"code":"00000","ver":"V2","condition":[{"id":"1","code":"UP"}]})";
const char kFileV1[] = R"({"code":"00000","ver":"V1","condition":[{"id":"7","code":"FILE"}]})";

TEST_F(AlertConditionTest, TransportByAnswer) {
    // What the program folder and the process hold before the request.
    enum class Before { kNothing, kFile, kLoaded, kDataIsAFile };
    struct Case {
        const char* name;
        Before before;
        std::optional<std::string> answer;
        // The answer is set all the same, so a row with this flag shows that it is not used after
        // a failed transfer.
        bool transportFails;
        bool httpsResult;
        bool queuedResult;
        const char16_t* code;  // "899" replaces it over HTTPS on a failed transfer
        // Compared on the queued transport alone; over HTTPS the text is checked just for a failed
        // transfer.
        const char16_t* queuedError;
        const char16_t* ver;                   // of the process record afterwards
        std::optional<std::string> file;       // the local file afterwards
        std::optional<CString> storedVersion;  // [AlertSetting] Condition_Version afterwards
        std::vector<std::string> httpsLog;     // the "[Patch]" lines of the HTTPS operation
    };
    // Named because the queued branch below compares with it to find the row whose log line both
    // transports write.
    const std::string saveFailed = "[Patch]Save alert condition file failed.";
    // When the file cannot be written, the record already holds V2 but the stored version stays
    // V1: the version is noted only after a successful save, so the next request still asks with
    // V1 and can receive the set again. In the "nothing new" rows the code stays "80009" even
    // where the call succeeds.
    const std::vector<Case> cases = {
        {"new conditions are saved",
         Before::kFile,
         kAnswerV2,
         false,
         true,
         true,
         u"00000",
         u"",
         u"V2",
         kAnswerV2,
         CString(u"V2"),
         {}},
        {"a file that cannot be written keeps the old version",
         Before::kDataIsAFile,
         kAnswerV2,
         false,
         false,
         false,
         u"00000",
         u"",
         u"V2",
         std::nullopt,
         CString(u"V1"),
         {saveFailed}},
        {"nothing new loads the local file",
         Before::kFile,
         R"({"code":"80009"})",
         false,
         true,
         true,
         u"80009",
         u"",
         u"V1",
         kFileV1,
         CString(u"V1"),
         {}},
        {"nothing new without a local file fails",
         Before::kNothing,
         R"({"code":"80009"})",
         false,
         false,
         false,
         u"80009",
         u"",
         u"",
         std::nullopt,
         std::nullopt,
         {"[Patch]Read alert condition file failed."}},
        {"nothing new with conditions loaded",
         Before::kLoaded,
         R"({"code":"80009"})",
         false,
         true,
         true,
         u"80009",
         u"",
         u"L",
         std::nullopt,
         std::nullopt,
         {}},
        {"refused",
         Before::kFile,
         R"({"code":"90001","message":"no"})",
         false,
         false,
         false,
         u"90001",
         u"0",
         u"",
         kFileV1,
         CString(u"V1"),
         {"[Patch]getAlert error message(code:90001 message:)"}},
        {"no code",
         Before::kFile,
         R"({"ver":"V3"})",
         false,
         false,
         false,
         u"",
         u"0",
         u"",
         kFileV1,
         CString(u"V1"),
         {"[Patch]getAlert error message(code: message:)"}},
        {"not JSON",
         Before::kFile,
         "oops",
         false,
         false,
         false,
         u"",
         u"",
         u"",
         kFileV1,
         CString(u"V1"),
         {"[Patch]Parse the server's alert condition response failed."}},
        {"transport failure",
         Before::kFile,
         kAnswerV2,
         true,
         false,
         false,
         u"",
         u"1",
         u"",
         kFileV1,
         CString(u"V1"),
         {"[Patch]Get Alert condition from the server failed."}},
    };
    for (Transport transport : updatetest::Transports()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(updatetest::TransportName(transport)) + ": " + c.name);
            ResetRecords();
            UseApiBase(Service().Base());
            ResetProcessRecord();
            // The round before may have left DAT as a plain file; remove_all deletes that as well
            // as a folder.
            std::filesystem::remove_all(Native("DAT"));
            // Removes the stored version too, otherwise rows that start with nothing would send
            // the one from an earlier round.
            std::filesystem::remove(Native("USER/UPDATE/UpdateNote.ini"));
            // Both states start from a file and a stored version that match, as after an earlier
            // successful update.
            if (c.before == Before::kFile || c.before == Before::kDataIsAFile) {
                WriteBytes("DAT/AlertCondition/AlertCondition.json", kFileV1);
                SetNote(u"AlertSetting", u"Condition_Version", u"V1");
            }
            if (c.before == Before::kDataIsAFile) {
                // With DAT as a plain file no folder can be created below it, so the save has to
                // fail while the stored version V1 remains.
                std::filesystem::remove_all(Native("DAT"));
                WriteBytes("DAT", "not a folder");
            }
            if (c.before == Before::kLoaded) {
                // A version alone counts as loaded: the record has no conditions here, yet "80009"
                // is expected to succeed without reading a file.
                ZRN::WriteAlertCondition([](ZRN::AlertCondition& record) { record.ver = u"L"; });
            }
            SetAnswer(transport, c.answer);
            // Lives until the end of the round, so the request and the checks below run under it
            // and the next round starts without it.
            updatetest::ScopedFailure failure(transport, c.transportFails, channel_);

            // The log grows over the rounds. The lines present before the request are counted and
            // later cut off, so with 3 before and 4 after, one line is compared.
            const size_t logBefore = log_.Matching("[Patch]").size();
            CString code = u"stale";
            CString error;
            EXPECT_EQ(Fetch(transport, code, error), transport == Transport::kHttps ? c.httpsResult : c.queuedResult);
            std::vector<std::string> logged = log_.Matching("[Patch]");
            logged.erase(logged.begin(), logged.begin() + static_cast<std::ptrdiff_t>(logBefore));
            if (transport == Transport::kHttps) {
                EXPECT_EQ(logged, c.httpsLog);
            } else {
                // Over the queued channel only a file that cannot be written is logged.
                const bool saveFailure = c.httpsLog == std::vector<std::string>{saveFailed};
                EXPECT_EQ(logged, saveFailure ? c.httpsLog : std::vector<std::string>{});
            }
            if (transport == Transport::kHttps && c.transportFails) {
                EXPECT_EQ(code, u"899");
                // 24 is the length of the fixed prefix; the transfer's own message after it is not
                // compared.
                EXPECT_EQ(error.Left(24), u"CMyCurl::RequestJSON => ");
            } else {
                EXPECT_EQ(code, c.code);
            }
            if (transport == Transport::kQueued) {
                EXPECT_EQ(error, c.queuedError);
            }
            EXPECT_EQ(ProcessRecord().ver, c.ver);
            const bool hasFile = Exists("DAT/AlertCondition/AlertCondition.json");
            // Existence is checked by itself first, so an unexpected or missing file is reported
            // without trying to read it.
            EXPECT_EQ(hasFile, c.file.has_value());
            if (hasFile && c.file) {
                EXPECT_EQ(ReadBytes("DAT/AlertCondition/AlertCondition.json"), *c.file);
            }
            // An absent entry reads as no value, which is different from an empty version.
            EXPECT_EQ(Note(u"AlertSetting", u"Condition_Version"), c.storedVersion);
        }
    }
}

TEST_F(AlertConditionTest, NothingNewForAFileThatIsGoneAsksForTheWholeSet) {
    // The stored version names a local file that is gone: "80009" to it is answered by asking again
    // with the zero version, which brings the whole set.
    Service().Https().AddPath("/v1/getAlert", [](const devservice::HttpRequestRecord& request) {
        devservice::HttpReply reply;
        reply.body =
            request.body.find("\"ver\":\"00000000000000\"") != std::string::npos ? kAnswerV2 : R"({"code":"80009"})";
        return reply;
    });
    // A version is stored but no file is written, the state in which "80009" cannot be satisfied
    // locally.
    SetNote(u"AlertSetting", u"Condition_Version", u"V1");
    CString code;
    CString error;
    EXPECT_TRUE(HttpGetAlert(code, error));
    EXPECT_EQ(code, u"00000");
    // The order matters: first the stored version, then the zero version, and no third request.
    EXPECT_EQ(Service().HttpsBodies("/v1/getAlert"),
              (std::vector<std::string>{R"({"pid":"PLNX","ver":"V1"})", R"({"pid":"PLNX","ver":"00000000000000"})"}));
    EXPECT_EQ(ProcessRecord().ver, u"V2");
    EXPECT_EQ(ReadBytes("DAT/AlertCondition/AlertCondition.json"), kAnswerV2);
    EXPECT_EQ(Note(u"AlertSetting", u"Condition_Version"), CString(u"V2"));
    // Replaces the handler above with the fixture file again, so later requests to this path do
    // not depend on the version they send.
    Service().Https().AddFixturePath("/v1/getAlert", "https/getAlert.json");

    // A service that keeps answering "80009" leaves a failure and no version behind, so the next start
    // asks for everything.
    ResetProcessRecord();
    // The file saved by the first half has to go along with the record; with either one left,
    // "80009" would count as success and nothing would be asked again.
    std::filesystem::remove_all(Native("DAT"));
    SetNote(u"AlertSetting", u"Condition_Version", u"V1");
    Service().SetZrnAnswer(206, 2, R"({"code":"80009"})");
    EXPECT_FALSE(RunWithPolls([&] { return TCPZRNGetAlert(code, error); }));
    const std::vector<std::string> queued = Service().ZrnBodies(206);
    // Exactly two: the request is repeated once with the zero version and then given up, even
    // though the service keeps answering "80009".
    ASSERT_EQ(queued.size(), 2u);
    // Queued bodies end in a time, "t", which changes from run to run, so the fixed part before it
    // is given as a template.
    updatetest::ExpectTemplateWithTime(queued[0], R"({"pid":"PLNX","ver":"V1","t":")");
    updatetest::ExpectTemplateWithTime(queued[1], R"({"pid":"PLNX","ver":"00000000000000","t":")");
    // V1 was stored before the request, so this shows that the failure removed it. Keeping it
    // would make the next start ask with a version whose file does not exist.
    EXPECT_EQ(GetConditionVersion(), kNoVersion);
}

TEST_F(AlertConditionTest, RequestBodiesCarryTheStoredVersion) {
    Service().SetHttpsAnswer("getAlert.json", kAnswerV2);
    // "80009" is enough for the queued request, because the HTTPS calls before it have loaded the
    // conditions.
    Service().SetZrnAnswer(206, 2, R"({"code":"80009"})");
    CString code;
    CString error;
    ASSERT_TRUE(HttpGetAlert(code, error));
    // The second call is there for its body: the first one sent zeros, as nothing was stored, and
    // saved V2, which this one has to send.
    ASSERT_TRUE(HttpGetAlert(code, error));
    const std::vector<std::string> bodies = Service().HttpsBodies("/v1/getAlert");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], R"({"pid":"PLNX","ver":"00000000000000"})");
    EXPECT_EQ(bodies[1], R"({"pid":"PLNX","ver":"V2"})");

    // Goes through Transports() so that the queued part runs just where that transport is offered.
    for (Transport transport : updatetest::Transports()) {
        if (transport != Transport::kQueued) continue;
        ASSERT_TRUE(RunWithPolls([&] { return TCPZRNGetAlert(code, error); }));
        const std::vector<std::string> queued = Service().ZrnBodies(206);
        // One request, not two: with conditions loaded, "80009" does not lead to a second one with
        // the zero version.
        ASSERT_EQ(queued.size(), 1u);
        updatetest::ExpectTemplateWithTime(queued[0], R"({"pid":"PLNX","ver":"V2","t":")");
    }
}

}  // namespace
