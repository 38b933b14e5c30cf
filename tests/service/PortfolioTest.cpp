/*
 * Checks how the portfolio and main-force lists travel to the service and back. The portfolio
 * calls go over the login connection and hand the raw answer text to the caller, while the
 * main-force calls are dispatched as telegrams over the queued channel and return parsed codes
 * through a callback. Answers are scripted before a call, and the recorded request bodies are
 * compared whole, so a changed member order fails a test. The member ids set in SetUp reappear in
 * those bodies.
 */
#include "service/Portfolio.h"

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "service/Telegram.h"
#include "tests/service/MemberTestSupport.h"

namespace {

using membertest::MemberServiceTest;
using membertest::ZrnChannel;

constexpr uint32_t kGetPortfolioApi = 105;
constexpr uint32_t kSetPortfolioApi = 106;
constexpr uint32_t kSetMainForceApi = 168;
constexpr uint32_t kGetMainForceApi = 169;

class PortfolioTest : public MemberServiceTest {
protected:
    // The token is a distinctive text, so that a search of the captured log can tell whether it
    // leaked.
    void SetUp() override {
        MemberServiceTest::SetUp();
        membertest::SetMemberIds(u"M0001", u"member-token-secret");
    }
};

TEST_F(PortfolioTest, GetAndSetHandTheAnswerBack) {
    channeltest::LogCapture log;
    DebugLogEnabled = true;
    ConnectLoginServer();
    service_.SetAnswer(ZrnChannel::kLogin, kGetPortfolioApi, 5, R"({"code":"00000","list":["2330"]})");
    service_.SetAnswer(ZrnChannel::kLogin, kSetPortfolioApi, 5, R"({"code":"00000"})");

    // A buffer that held an earlier answer gets the new one in its place; the answers never run together.
    CStringA reply = R"({"code":"00000","list":["1101"]})";
    EXPECT_TRUE(TCPGetPortfolio(u"G1", reply));
    EXPECT_EQ(reply, R"({"code":"00000","list":["2330"]})");
    // The argument is the tail of the request, not a whole object: it starts with a comma and
    // brings the closing brace, and the call puts its own members in front.
    EXPECT_TRUE(TCPSetPortfolio(u",\"list\":[\"台積電\"]}", reply));
    EXPECT_EQ(reply, R"({"code":"00000"})");
    DebugLogEnabled = false;

    auto gets = Requests(ZrnChannel::kLogin, kGetPortfolioApi);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].requestId, 1013u);
    EXPECT_EQ(gets[0].body,
              std::string(R"({"pid":"PLNX","platform":"WINDOWS","device":"PC","hid":")") + membertest::kDeviceId +
                  R"(","vornel_token":"member-token-secret","mem":"M0001","gsn":"G1","app_key":"com.vornel.plnx"})");
    auto sets = Requests(ZrnChannel::kLogin, kSetPortfolioApi);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].requestId, 1014u);
    EXPECT_EQ(sets[0].body, std::string(R"({"pid":"PLNX","platform":"WINDOWS","device":"PC","hid":")") +
                                membertest::kDeviceId +
                                R"(","mem":"M0001","app_key":"com.vornel.plnx","vornel_token":"member-token-secret",)"
                                R"("list":["台積電"]})");

    // The debug lines show both exchanges, without the member token.
    EXPECT_TRUE(log.Contains("TCPGetPortfolio(Send):{\"pid\":\"PLNX\""));
    EXPECT_TRUE(log.Contains("TCPGetPortfolio(Receive):{\"code\":\"00000\",\"list\":[\"2330\"]}"));
    EXPECT_TRUE(log.Contains("TCPSetPortfolio(Send):"));
    EXPECT_TRUE(log.Contains("\"list\":[\"台積電\"]}"));
    for (const auto& [level, text] : log.Lines()) EXPECT_EQ(text.find("member-token-secret"), std::string::npos);
}

TEST_F(PortfolioTest, FailuresEmptyTheReplyAndQuietLogsStayQuiet) {
    channeltest::LogCapture log;
    CStringA reply = "old";
    EXPECT_FALSE(TCPGetPortfolio(u"G1", reply));
    EXPECT_TRUE(reply.empty());
    // The failed get has just emptied the buffer; without a new old value the next check would
    // prove nothing about the set.
    reply = "old";
    EXPECT_FALSE(TCPSetPortfolio(u"}", reply));
    EXPECT_TRUE(reply.empty());

    ConnectLoginServer();
    service_.SetAnswer(ZrnChannel::kLogin, kGetPortfolioApi, 5, "{}");
    // The connection exists and an answer is scripted, so this failure comes from the spoiled
    // reply itself. Once the server behaves again, the same call succeeds without the test
    // connecting anew.
    service_.server().SetMisbehaviour(devservice::Misbehaviour::kWrongMagic);
    reply = "old";
    EXPECT_FALSE(TCPGetPortfolio(u"G1", reply));
    EXPECT_TRUE(reply.empty());
    service_.server().SetMisbehaviour(devservice::Misbehaviour::kNone);
    EXPECT_TRUE(TCPGetPortfolio(u"G1", reply));
    EXPECT_EQ(reply, "{}");
    EXPECT_FALSE(log.Contains("Portfolio"));
}

// A missing code counts as success, and so does a list that is absent or no array, which gives no
// codes. Inside an array, entries that are not strings are skipped: "A", 1, "B" becomes A and B.
TEST(MainForceReplyTest, ParserTable) {
    channeltest::LogCapture log;
    struct Case {
        const char* reply;
        bool result;
        std::vector<CString> codes;
        const char* logLine;
    } cases[] = {
        {R"({"code":"00000","list":["A",1,"B"]})", true, {u"A", u"B"}, nullptr},
        {R"({"list":["A"]})", true, {u"A"}, nullptr},
        {R"({"code":"00000"})", true, {}, nullptr},
        {R"({"code":"00000","list":"A"})", true, {}, nullptr},
        {R"({"code":"9"})", false, {}, "TCPGetMainForceCommonUse Failed Error Code:9"},
        {"{", false, {}, "TCPGetMainForceCommonUse Error Code:json讀取失敗"},
    };
    for (const Case& c : cases) {
        std::vector<CString> codes;
        EXPECT_EQ(ParseMainForceCommonUse(c.reply, codes), c.result) << c.reply;
        EXPECT_EQ(codes, c.codes) << c.reply;
        if (c.logLine) {
            EXPECT_TRUE(log.Contains(c.logLine)) << c.reply;
        }
    }
}

// The telegram functions, dispatched as the main window does: the set sends its members in key order
// and writes no answer; the get hands the list back.
TEST_F(PortfolioTest, MainForceTelegrams) {
    channeltest::LogCapture log;
    ConnectQueuedChannel();
    ClearTelegramFunctionsForTesting();
    RegisterTelegramFunctions();
    service_.SetAnswer(kSetMainForceApi, 1, R"({"code":"00000"})");
    service_.SetAnswer(kGetMainForceApi, 1, R"({"code":"00000","list":["A",1,"B"]})");

    // Runs one telegram and returns its result with the codes. The raw pointer has no owner until
    // the queued lambda wraps it in a unique_ptr and gives it to DispatchTelegram, so each request
    // can be dispatched only once.
    auto dispatch = [this](int id, utility::CStream params) {
        auto* request = new SZRNTCPMessageInfo;
        request->functionId = id;
        request->params = std::move(params);
        // Shared with the callback, which keeps it alive on its own. It starts as false with no
        // codes, so a callback that never runs reads as a failure.
        auto outcome = std::make_shared<std::pair<bool, std::vector<CString>>>(false, std::vector<CString>{});
        request->callback = [outcome](bool result, utility::CStream& answer) {
            outcome->first = result;
            if (const auto* codes = answer.Find<std::vector<CString>>(0)) outcome->second = *codes;
        };
        RunQueued([request] {
            DispatchTelegram(std::unique_ptr<SZRNTCPMessageInfo>(request));
            return 0;
        });
        return *outcome;
    };

    utility::CStream setParams;
    setParams.Add(u"list", std::vector<CString>{u"2330", u"2317"});
    EXPECT_TRUE(dispatch(service::kTelegramSetMainForceCommonUse, setParams).first);
    auto sets = Requests(ZrnChannel::kQueued, kSetMainForceApi);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].body, R"({"hid":"0123456789AB","list":["2330","2317"],"mem":"M0001","platform":"WINDOWS",)"
                            R"("times":"20260105090000000"})");

    auto got = dispatch(service::kTelegramGetMainForceCommonUse, {});
    EXPECT_TRUE(got.first);
    EXPECT_EQ(got.second, (std::vector<CString>{u"A", u"B"}));
    EXPECT_EQ(Requests(ZrnChannel::kQueued, kGetMainForceApi).at(0).body,
              R"({"hid":"0123456789AB","mem":"M0001","platform":"WINDOWS","times":"00000000000000"})");

    // A refused set is logged; a set without its list sends nothing.
    service_.SetAnswer(kSetMainForceApi, 1, R"({"code":"7"})");
    EXPECT_FALSE(dispatch(service::kTelegramSetMainForceCommonUse, setParams).first);
    EXPECT_TRUE(log.Contains("TCPSetMainForceCommonUse Failed Error Code:7"));
    // The list is a single string here instead of a vector of strings, which is refused just like
    // a missing list.
    utility::CStream wrong;
    wrong.Add(u"list", CString(u"2330"));
    EXPECT_FALSE(TCPSetMainForceCommonUse(wrong, wrong));
    utility::CStream empty;
    EXPECT_FALSE(TCPSetMainForceCommonUse(empty, empty));
    // The two are the accepted set and the one refused with code 7; the direct calls added none.
    EXPECT_EQ(Requests(ZrnChannel::kQueued, kSetMainForceApi).size(), 2u);
}

}  // namespace
