// Jump points: the price steps of the rules, the routing of tables by market, and the operation
// against the local service over both transports with the local files and their versions.
#include "service/JumpPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "service/UpdateNotes.h"
#include "tests/service/UpdateTestSupport.h"

namespace {

using updatetest::Transport;

// A table as (key, [(from, to, tick)...]).
struct Table {
    CString key;
    std::vector<std::tuple<double, double, int>> rules;
    // Compares the key and the rules in order, with the doubles compared exactly, so an expected
    // table also fixes the order of its steps.
    bool operator==(const Table&) const = default;
};

// Lets a failed comparison print readable tables, for example 01A{(-99999,10,100)(10,999999,500)}.
std::ostream& operator<<(std::ostream& os, const Table& table) {
    os << table.key.ToUtf8() << "{";
    for (const auto& [from, to, tick] : table.rules) os << "(" << from << "," << to << "," << tick << ")";
    return os << "}";
}

// Keeps the order of the entries, which the tests below compare too.
std::vector<Table> TablesOf(const std::vector<JumpPointEntry>& entries) {
    std::vector<Table> tables;
    for (const JumpPointEntry& entry : entries) {
        Table table{entry.key, {}};
        for (const JumpPointRule& rule : entry.rules) table.rules.emplace_back(rule.from, rule.to, rule.tick);
        tables.push_back(table);
    }
    return tables;
}

struct AllTables {
    std::vector<Table> stock;
    std::vector<Table> future;
    std::vector<Table> option;
};

// Converts all three lists within one callback, so they show the same moment and can be examined
// after the callback has ended.
AllTables Tables() {
    return ReadJumpPointTables([](const JumpPointTables& t) {
        return AllTables{TablesOf(t.StockJumpPoints), TablesOf(t.FutureJumpPoints), TablesOf(t.OptionJumpPoints)};
    });
}

// The tick is u times 10000, so 0.25 gives 2500 and 0.0001 gives 1. A product beyond the range of
// int stops at its limit: 1e10 would give 1e14 and yields the largest int. NaN gives 0.
TEST(JumpPointRuleTest, TickOfEachStep) {
    struct Case {
        double u;
        int tick;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {0.01, 100},
        {0.05, 500},
        {0.005, 50},
        {1, 10000},
        {0.1, 1000},
        {0.0001, 1},
        {0.25, 2500},
        {5, 50000},
        {0, 0},  // a missing "u" reads as 0
        {1e10, std::numeric_limits<int>::max()},
        {inf, std::numeric_limits<int>::max()},
        {-1e10, std::numeric_limits<int>::min()},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(service::JumpPointTick(c.u), c.tick) << "u = " << c.u;
}

class JumpPointTest : public updatetest::UpdateTest {
protected:
    // The base fixture is set up first and torn down last, so the tables are reset while it is in
    // place. Resetting at both ends keeps the tables of one test out of the next.
    void SetUp() override {
        updatetest::UpdateTest::SetUp();
        service::ResetJumpPointTablesForTesting();
    }
    void TearDown() override {
        service::ResetJumpPointTablesForTesting();
        updatetest::UpdateTest::TearDown();
    }
    // Both calls return the error text, empty on success. Only the queued one needs RunWithPolls
    // around it.
    CString Fetch(Transport transport, const CString& letter) {
        if (transport == Transport::kHttps) return HttpGetJumpPoint(letter);
        return RunWithPolls([&] { return TCPZRNGetJumpPoint(letter); });
    }
    // Changes the answer of the given transport only; the other keeps what it had. The queued
    // request for the tables is api 208, version 4.
    static void SetAnswer(Transport transport, const std::optional<std::string>& answer) {
        if (transport == Transport::kHttps) {
            Service().SetHttpsAnswer("getJumpPoint.json", answer);
        } else {
            Service().SetZrnAnswer(208, 4, answer);
        }
    }
};

TEST_F(JumpPointTest, RulesAndMarketRouting) {
    // Besides plain tables, the data holds an entry without a type, rules without "u" or "v", a
    // "v" that is no number, a market that belongs to no list, an entry without "rule" and one
    // whose "rule" is empty.
    const CString result = UpdateJumpPointFiles(u"S", R"({"code":"00000","ver":"1","data":[
        {"market":"01","type":"A","rule":[{"u":"0.01","v":"10"},{"u":"0.05","v":"50"}]},
        {"market":"02","type":"B","rule":[{"u":"0.005","v":"5"},{"u":"1"}]},
        {"market":"06","rule":[{"v":"3"},{"u":"0.01","v":"x"},{"u":"0.1","v":"7"}]},
        {"market":"03","type":"TXF","rule":[{"u":"1","v":"0"}]},
        {"market":"04","type":"TXO","rule":[{"u":"0.1","v":"50"},{"u":"5","v":"9"}]},
        {"market":"05","type":"X","rule":[{"u":"1","v":"1"}]},
        {"market":"01","type":"NR"},
        {"market":"01","type":"E","rule":[]},
        {"market":"01","type":"late","rule":[{"u":"1","v":"1"}]}]})");
    EXPECT_EQ(result, u"");
    const AllTables tables = Tables();
    // Each step runs from the "v" of the step before it to its own; the first starts at -99999 and
    // the last ends at 999999 whatever its own "v" says. So 01A, with 10 and 50, gives -99999 to
    // 10 and 10 to 999999. In 06 the "x" reads as 0, giving the steps 3 to 0 and 0 to 999999. An
    // entry without "rule" is kept with no steps, but the empty array of "E" ends the reading, so
    // "late" is missing as well.
    EXPECT_EQ(tables.stock, (std::vector<Table>{
                                {u"01A", {{-99999, 10, 100}, {10, 999999, 500}}},
                                {u"02B", {{-99999, 5, 50}, {5, 999999, 10000}}},
                                {u"06", {{-99999, 3, 0}, {3, 0, 100}, {0, 999999, 1000}}},
                                {u"01NR", {}},
                            }));
    // Futures and options are keyed by the type alone, stocks by market and type together. Market
    // 05 appears in none of the three lists.
    EXPECT_EQ(tables.future, (std::vector<Table>{{u"TXF", {{-99999, 999999, 10000}}}}));
    EXPECT_EQ(tables.option, (std::vector<Table>{{u"TXO", {{-99999, 50, 1000}, {50, 999999, 50000}}}}));

    // The tables a market type uses, by its first two characters.
    ReadJumpPointTables([](const JumpPointTables& t) {
        // Compares addresses, so the function has to return the list inside `t` and not a copy.
        // Type 010H goes to stocks by its 01, and an unknown market such as 09 or an empty type
        // falls back to stocks too.
        EXPECT_EQ(&JumpPointsForMarketType(t, u"0301"), &t.FutureJumpPoints);
        EXPECT_EQ(&JumpPointsForMarketType(t, u"0402"), &t.OptionJumpPoints);
        EXPECT_EQ(&JumpPointsForMarketType(t, u"010H"), &t.StockJumpPoints);
        EXPECT_EQ(&JumpPointsForMarketType(t, u"09"), &t.StockJumpPoints);
        EXPECT_EQ(&JumpPointsForMarketType(t, u""), &t.StockJumpPoints);
        // The pointer is used only inside the callback, while `t` is at hand. The fatal check
        // guards the dereference after it.
        const JumpPointEntry* found = FindJumpPointEntry(t.FutureJumpPoints, u"TXF");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->rules.size(), 1u);
        EXPECT_EQ(FindJumpPointEntry(t.FutureJumpPoints, u"MTX"), nullptr);
    });
}

// Unlike the update file list, which skips such elements, a non-object here stops the reading: A
// before it stays, B after it is lost, and the result is still empty, meaning no error.
TEST_F(JumpPointTest, NonObjectElementEndsTheData) {
    const char answer[] = R"({"data":[{"market":"01","type":"A"},"x",{"market":"01","type":"B"}]})";
    EXPECT_EQ(UpdateJumpPointFiles(u"S", answer), u"");
    EXPECT_EQ(Tables().stock, (std::vector<Table>{{u"01A", {}}}));
}

TEST_F(JumpPointTest, NewerTablesReplaceOlderOnesOfTheSameName) {
    const char first[] = R"({"code":"00000","ver":"1","data":[)"
                         R"({"market":"01","type":"A","rule":[{"u":"0.01","v":"0"}]},)"
                         R"({"market":"03","type":"TXF","rule":[{"u":"1","v":"0"}]}]})";
    const char second[] = R"({"code":"00000","ver":"2","data":[{"market":"01","type":"B","rule":[{"u":"1","v":"0"}]},)"
                          R"({"market":"01","type":"A","rule":[{"u":"0.05","v":"0"}]}]})";
    ASSERT_EQ(UpdateJumpPointFiles(u"S", first), u"");
    // Applying the same answer twice would show up below as duplicate entries.
    ASSERT_EQ(UpdateJumpPointFiles(u"S", first), u"");
    ASSERT_EQ(UpdateJumpPointFiles(u"S", second), u"");
    const AllTables tables = Tables();
    // The old 01A is taken out and the new tables follow in the order of the second answer, so 01B
    // comes first and 01A has the tick 500 of its new step 0.05.
    EXPECT_EQ(tables.stock,
              (std::vector<Table>{{u"01B", {{-99999, 999999, 10000}}}, {u"01A", {{-99999, 999999, 500}}}}));
    // The second answer has no futures, and the table from the first one stays.
    EXPECT_EQ(tables.future, (std::vector<Table>{{u"TXF", {{-99999, 999999, 10000}}}}));
}

// This answer brings table 01A and version V2, while the local file below holds 01F and V1, so the
// key and version found after a fetch tell which of the two was applied.
const char kAnswer[] =
    R"({"code":"00000","ver":"V2","data":[{"market":"01","type":"A","rule":[{"u":"0.01","v":"0"}]}]})";
const char kFile[] = R"({"code":"00000","ver":"V1","data":[{"market":"01","type":"F","rule":[{"u":"1","v":"0"}]}]})";

// Each row runs over each available transport: prepare the local file and its version, set the
// answer, fetch, then compare the returned text, the stock tables, the file and the stored
// version. A usable local file turns a failed fetch into success; without one the error text comes
// back and no tables are loaded.
TEST_F(JumpPointTest, TransportByAnswer) {
    // kDataIsAFile passes through both preparation steps below: the file and version V1 are
    // written first, then DAT is replaced by a plain file.
    enum class Before { kNothing, kFile, kDataIsAFile };
    struct Case {
        const char* name;
        const char16_t* letter;
        Before before;
        std::optional<std::string> answer;
        bool transportFails;
        // Null when the text comes partly from the HTTPS client; then only its beginning and end
        // are compared.
        const char16_t* httpsResult;
        const char16_t* queuedResult;
        std::vector<CString> stockKeys;   // tables afterwards
        std::optional<std::string> file;  // the letter's file afterwards
        std::optional<CString> version;   // the letter's stored version afterwards
    };
    // The word after 更新 follows the letter: 期貨 for F, 證券 for S, 選擇權 for O. When the answer has a
    // code and a message, as here with 99999 and "x", the text repeats both.
    const char16_t* futuresError = u"更新期貨跳動點發生錯誤 錯誤類型(x) 錯誤代碼(99999)";
    const char16_t* notJson = u"更新證券跳動點發生錯誤 錯誤類型(json讀取失敗) 錯誤代碼(8)";
    const char16_t* noChannel = u"更新選擇權跳動點發生錯誤 錯誤類型(連線失敗) 錯誤代碼(1)";
    // The rows that fall back to the file expect 01F among the stock tables even for the letters F
    // and O, because the market inside the file, 01, picks the list and not the letter. An answer
    // without a code is applied but leaves neither file nor version behind.
    const std::vector<Case> cases = {
        {"new tables are saved", u"S", Before::kFile, kAnswer, false, u"", u"", {u"01A"}, kAnswer, CString(u"V2")},
        {"a file that cannot be written keeps the old version",
         u"S",
         Before::kDataIsAFile,
         kAnswer,
         false,
         u"",
         u"",
         {u"01A"},
         std::nullopt,
         CString(u"V1")},
        {"nothing new uses the local file",
         u"S",
         Before::kFile,
         R"({"code":"80009"})",
         false,
         u"",
         u"",
         {u"01F"},
         kFile,
         CString(u"V1")},
        {"an error code uses the local file",
         u"F",
         Before::kFile,
         R"({"code":"99999","message":"x"})",
         false,
         u"",
         u"",
         {u"01F"},
         kFile,
         CString(u"V1")},
        {"an error code without a local file",
         u"F",
         Before::kNothing,
         R"({"code":"99999","message":"x"})",
         false,
         futuresError,
         futuresError,
         {},
         std::nullopt,
         std::nullopt},
        {"no code: applied, not saved",
         u"S",
         Before::kNothing,
         R"({"ver":"V9","data":[{"market":"01","type":"N"}]})",
         false,
         u"",
         u"",
         {u"01N"},
         std::nullopt,
         std::nullopt},
        {"not JSON with a local file", u"S", Before::kFile, "<html>", false, u"", u"", {u"01F"}, kFile, CString(u"V1")},
        {"not JSON without a local file",
         u"S",
         Before::kNothing,
         "<html>",
         false,
         notJson,
         notJson,
         {},
         std::nullopt,
         std::nullopt},
        {"transport failure with a local file",
         u"O",
         Before::kFile,
         kAnswer,
         true,
         u"",
         u"",
         {u"01F"},
         kFile,
         CString(u"V1")},
        {"transport failure without a local file",
         u"O",
         Before::kNothing,
         kAnswer,
         true,
         nullptr,
         noChannel,
         {},
         std::nullopt,
         std::nullopt},
    };
    for (Transport transport : updatetest::Transports()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(updatetest::TransportName(transport)) + ": " + c.name);
            // Records, API base, tables, files and versions would otherwise carry over from the
            // row before, and the outcome depends on whether a local file exists.
            ResetRecords();
            UseApiBase(Service().Base());
            service::ResetJumpPointTablesForTesting();
            // Also clears the plain file that the kDataIsAFile row leaves under this name.
            std::filesystem::remove_all(Native("DAT"));
            std::filesystem::remove(Native("USER/UPDATE/UpdateNote.ini"));
            const std::string file = "DAT/JumpPoint/" + CString(c.letter).ToUtf8() + "_JumpPoint.json";
            if (c.before != Before::kNothing) {
                WriteBytes(file, kFile);
                ASSERT_TRUE(SetJumpPointTimestamp(c.letter, u"V1"));
            }
            // With DAT a plain file, no folder can be created beneath it and saving must fail. The
            // version lives under USER/UPDATE, outside DAT, so V1 survives, and the row expects it
            // to stay although the V2 tables are in use.
            if (c.before == Before::kDataIsAFile) {
                std::filesystem::remove_all(Native("DAT"));
                WriteBytes("DAT", "not a folder");
            }
            SetAnswer(transport, c.answer);
            // Needs a name: an unnamed temporary would be destroyed before the fetch below. It
            // lasts until the end of the row.
            updatetest::ScopedFailure failure(transport, c.transportFails, channel_);

            const CString result = Fetch(transport, c.letter);
            if (transport == Transport::kHttps && !c.httpsResult) {
                // The HTTPS client's own text names the failure.
                const CString prefix = u"更新選擇權跳動點發生錯誤 錯誤類型(CMyCurl::RequestJSON => ";
                const CString suffix = u") 錯誤代碼(899)";
                EXPECT_EQ(result.Left(prefix.GetLength()), prefix) << result.ToUtf8();
                EXPECT_EQ(result.Right(suffix.GetLength()), suffix) << result.ToUtf8();
            } else {
                EXPECT_EQ(result, transport == Transport::kHttps ? c.httpsResult : c.queuedResult);
            }
            // Collected in order, so the comparison checks the sequence of the tables as well as
            // their keys.
            std::vector<CString> keys;
            for (const Table& table : Tables().stock) keys.push_back(table.key);
            EXPECT_EQ(keys, c.stockKeys);
            EXPECT_EQ(Exists(file), c.file.has_value());
            // Reads only a file that exists; a missing one has already been reported by the check
            // above.
            if (c.file && Exists(file)) {
                EXPECT_EQ(ReadBytes(file), *c.file);
            }
            // The versions of all three letters share one section and differ by key. No value is
            // expected when the row never stored one.
            const std::optional<CString> version =
                Note(u"StockJumpPointVerInfo", c.letter == CString(u"O")   ? u"OptionJumpPointtimestamp"
                                               : c.letter == CString(u"F") ? u"FutureJumpPointtimestamp"
                                                                           : u"StockJumpPointtimestamp");
            EXPECT_EQ(version, c.version);
        }
    }
}

// A stored version without its file is a dead end, since the service keeps answering that nothing
// is new. The update therefore drops the version and asks the queued channel once with a version
// of zeros; a second 80009 ends the matter with a log line instead of another request.
TEST_F(JumpPointTest, NothingNewWithoutAFileAsksTheChannelOnceForTheFullTables) {
    struct Case {
        const char* name;
        std::optional<std::string> channelAnswer;  // nullopt: no queued channel
        const char16_t* result;
        std::vector<Table> stock;
        bool saved;
        CString version;
        bool loggedAgain;
    };
    // After success the version is that of the new answer, V2. In the other two rows the V5 stored
    // beforehand must be gone, so a later update does not claim tables that are not there.
    const std::vector<Case> cases = {
        {"the full tables come", kAnswer, u"", {{u"01A", {{-99999, 999999, 100}}}}, true, u"V2", false},
        {"80009 again ends there", R"({"code":"80009"})", u"", {}, false, kNoVersion, true},
        {"no channel",
         std::nullopt,
         u"更新證券跳動點發生錯誤 錯誤類型(連線失敗) 錯誤代碼(1)",
         {},
         false,
         kNoVersion,
         false},
    };
    const std::string again = "[JumpPoint]S: the full tables were asked for and the answer is 80009 again.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service::ResetJumpPointTablesForTesting();
        std::filesystem::remove_all(Native("DAT"));
        // Sets up the mismatch under test: a version is on record while the folder with its tables
        // has just been removed.
        SetNote(u"StockJumpPointVerInfo", u"StockJumpPointtimestamp", u"V5");
        if (!c.channelAnswer) StopChannel();
        Service().SetZrnAnswer(208, 4, c.channelAnswer);
        // Requests and log lines pile up over the rows, so the checks below look only at what this
        // row adds.
        const size_t requestsBefore = Service().ZrnBodies(208).size();
        const size_t loggedBefore = log_.Matching(again).size();

        // The first 80009 is passed in directly, so a request that reaches the service can only be
        // the follow-up one; RunWithPolls is there because that one goes over the queued channel.
        EXPECT_EQ(RunWithPolls([] { return UpdateJumpPointFiles(u"S", R"({"code":"80009"})"); }), c.result);
        EXPECT_EQ(Note(u"StockJumpPointVerInfo", u"StockJumpPointtimestamp"), c.version);
        EXPECT_EQ(Tables().stock, c.stock);
        EXPECT_EQ(Exists("DAT/JumpPoint/S_JumpPoint.json"), c.saved);
        EXPECT_EQ(log_.Matching(again).size() - loggedBefore, c.loggedAgain ? 1u : 0u);
        if (c.channelAnswer) {
            // One request, asking for everything.
            const std::vector<std::string> requests = Service().ZrnBodies(208);
            // Exactly one more request, which also makes back() valid below.
            ASSERT_EQ(requests.size(), requestsBefore + 1);
            updatetest::ExpectTemplateWithTime(requests.back(), R"({"pid":"PLNX","ver":"00000000000000","t":")");
        }
        // The row without a channel stopped it, so it is started again for whatever comes next.
        if (!channel_) StartChannel();
    }
}

TEST_F(JumpPointTest, NothingNewWithoutAFileForFuturesAsksTheHttpsRequestWhichNamesTheMarket) {
    // The queued request names no market (its answer is the securities tables): the futures tables
    // are asked for again over HTTPS with the zero version, never saved from a securities answer.
    const char futures[] =
        R"({"code":"00000","ver":"F2","data":[{"market":"03","type":"TXF","rule":[{"u":"1","v":"0"}]}]})";
    // Answers by the version in the request: the stored F1 gets 80009, the zero version gets the
    // futures tables. One call to HttpGetJumpPoint thus has to produce two requests. The handler
    // refers to the local `futures`, so it must be replaced before this test returns.
    Service().Https().AddPath("/v2/getJumpPoint", [&](const devservice::HttpRequestRecord& request) {
        devservice::HttpReply reply;
        reply.body =
            request.body.find("\"ver\":\"00000000000000\"") != std::string::npos ? futures : R"({"code":"80009"})";
        return reply;
    });
    // Securities tables wait on the queued side, so asking there by mistake would show in the
    // request count and as a stock table.
    Service().SetZrnAnswer(208, 4, kAnswer);
    SetNote(u"StockJumpPointVerInfo", u"FutureJumpPointtimestamp", u"F1");
    const size_t queuedBefore = Service().ZrnBodies(208).size();

    EXPECT_EQ(RunWithPolls([] { return HttpGetJumpPoint(u"F"); }), u"");
    EXPECT_EQ(Service().HttpsBodies("/v2/getJumpPoint"),
              (std::vector<std::string>{R"({"pid":"PLNX","type":"F","ver":"F1"})",
                                        R"({"pid":"PLNX","type":"F","ver":"00000000000000"})"}));
    // The follow-up request stayed off the queued channel.
    EXPECT_EQ(Service().ZrnBodies(208).size(), queuedBefore);
    EXPECT_EQ(ReadBytes("DAT/JumpPoint/F_JumpPoint.json"), futures);
    EXPECT_EQ(Note(u"StockJumpPointVerInfo", u"FutureJumpPointtimestamp"), CString(u"F2"));
    EXPECT_EQ(Tables().future, (std::vector<Table>{{u"TXF", {{-99999, 999999, 10000}}}}));
    EXPECT_TRUE(Tables().stock.empty());
    // Puts the fixture answer back for the tests that share this service. The checks before it are
    // all EXPECT, which do not leave the function on failure, so this line is still reached.
    Service().Https().AddFixturePath("/v2/getJumpPoint", "https/getJumpPoint.json");
}

TEST_F(JumpPointTest, RequestBodies) {
    Service().SetHttpsAnswer("getJumpPoint.json", R"({"code":"80009"})");
    // With both files present, 80009 is settled locally and no follow-up request is sent, which is
    // why exactly two bodies are expected below.
    WriteBytes("DAT/JumpPoint/S_JumpPoint.json", kFile);
    WriteBytes("DAT/JumpPoint/F_JumpPoint.json", kFile);
    // Differs from the V1 inside the file, so the bodies show which version was sent: F7 in the
    // first futures request and V1 in the queued one, after the file has been loaded. S has no
    // stored version and sends zeros.
    SetNote(u"StockJumpPointVerInfo", u"FutureJumpPointtimestamp", u"F7");
    EXPECT_EQ(HttpGetJumpPoint(u"S"), u"");
    EXPECT_EQ(HttpGetJumpPoint(u"F"), u"");
    const std::vector<std::string> bodies = Service().HttpsBodies("/v2/getJumpPoint");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], R"({"pid":"PLNX","type":"S","ver":"00000000000000"})");
    EXPECT_EQ(bodies[1], R"({"pid":"PLNX","type":"F","ver":"F7"})");

    for (Transport transport : updatetest::Transports()) {
        // As with the file list, this part runs only where the queued transport is available.
        if (transport != Transport::kQueued) continue;
        Service().SetZrnAnswer(208, 4, R"({"code":"80009"})");
        EXPECT_EQ(RunWithPolls([] { return TCPZRNGetJumpPoint(u"F"); }), u"");
        const std::vector<std::string> queued = Service().ZrnBodies(208);
        ASSERT_EQ(queued.size(), 1u);
        // The letter is not sent; the version is the letter's own (the file's, once it was loaded).
        updatetest::ExpectTemplateWithTime(queued[0], R"({"pid":"PLNX","ver":"V1","t":")");
    }
}

}  // namespace
