/*
 * Runs the account logins against a local service and checks the returned result, the error text
 * and the member data left in the shared service records. One table of answers goes through the
 * HTTPS login and two direct logins, which holds them to the same outcomes. A round clears the
 * stored login, sets the answer and then logs in, because the records outlive a round and an
 * earlier answer's data could pass for this one's. Recorded requests are then compared for ids and
 * bodies. Further tests take away the base address or the client, follow a "90085" answer into the
 * key login, and search the log for the password's digest.
 */
#include "service/AccountLogin.h"

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "tests/service/MemberTestSupport.h"

namespace {

using membertest::ClearMemberLogin;
using membertest::MemberServiceTest;
using membertest::StoredMemberLogin;
using membertest::ZrnChannel;

// Ids of the three direct requests. A test sets its answer under one of them and looks up the
// recorded requests under the same one.
constexpr uint32_t kTradePlatformLoginApi = 104;
constexpr uint32_t kTradePlatformKeyLoginApi = 138;
constexpr uint32_t kMemberLoginApi = 139;

const std::string kAccepted = R"({"code":"00000","mem":"M","token":"T","uid":"U"})";

// One answer of the service and what the login makes of it.
struct AnswerCase {
    // Printed when a check fails, to tell which row of the table it was.
    const char* name;
    std::string answer;
    BOOL result;
    // Filled on success as well: the accepted row expects kLoginFailedText together with TRUE.
    // Callers therefore have to go by the result, not by whether the text is empty.
    CString error;
    CString mem;  // stored afterwards ("" when nothing is)
};

using LoginReplyTest = membertest::ServiceRecordsTest;

// The answers that every login shares (the "90085" case has its own test).
std::vector<AnswerCase> SharedAnswers() {
    // In the "no code, no token" row the missing code counts as accepted, so "mem" is stored
    // before the missing token fails the login. A FALSE result can thus leave member data behind,
    // and the answer's "message" becomes the error text.
    return {
        {"accepted", kAccepted, TRUE, kLoginFailedText, u"M"},
        {"refused with a message", R"({"code":"12345","message":"X"})", FALSE,
         u"登入失敗\n錯誤代碼為：12345\n錯誤訊息為：X", u""},
        {"refused without a message", R"({"code":"12345"})", FALSE, kLoginFailedText, u""},
        {"no code, no token", R"({"mem":"M","message":"Y"})", FALSE, u"Y", u"M"},
        {"not JSON", "<html>busy</html>", FALSE, kLoginFailedText, u""},
        {"empty", "", FALSE, kLoginFailedText, u""},
    };
}

// Feeds replies straight to the parser, with no transport between. The type of a member matters:
// the text code "12345" refuses the login, while the number 12345 is treated like a missing code
// and the login is accepted. A "message" that is a number gives the plain failure text.
TEST_F(LoginReplyTest, ParserTable) {
    struct Case {
        const char* reply;
        BOOL result;
        CString error;
        CString mem;
        CString memberToken;
        std::map<int, CString> authority;
    } cases[] = {
        // Accepted: member token and authorities stay as they were.
        {R"({"code":"00000","mem":"M","token":"T","uid":"U"})", TRUE, kLoginFailedText, u"M", u"old", {{1, u"old"}}},
        // No code counts as accepted.
        {R"({"mem":"M","token":"T","uid":"U","vornel_token":"V"})", TRUE, kLoginFailedText, u"M", u"V", {{1, u"old"}}},
        // Authorities: an object adds or overwrites its entry; other elements and a missing "mid" count as
        // described.
        {R"({"code":"00000","mem":"M","token":"T","uid":"U","authority":[{"mid":"7","push":"C"},3,{"mid":"1"},{"push":"Z"}]})",
         TRUE,
         kLoginFailedText,
         u"M",
         u"old",
         {{0, u"Z"}, {1, u""}, {7, u"C"}}},
        {R"({"code":"00000","token":"T","uid":"U","message":"no member"})",
         FALSE,
         u"no member",
         u"",
         u"old",
         {{1, u"old"}}},
        {R"({"code":"00000","mem":"M","uid":"U"})", FALSE, kLoginFailedText, u"M", u"old", {{1, u"old"}}},
        {R"({"code":12345,"mem":"M","token":"T","uid":"U"})", TRUE, kLoginFailedText, u"M", u"old", {{1, u"old"}}},
        {R"({"code":"12345","message":"X"})",
         FALSE,
         u"登入失敗\n錯誤代碼為：12345\n錯誤訊息為：X",
         u"",
         u"old",
         {{1, u"old"}}},
        {R"({"code":"12345","message":7})", FALSE, kLoginFailedText, u"", u"old", {{1, u"old"}}},
        {R"(["not","an","object"])", FALSE, kLoginFailedText, u"", u"old", {{1, u"old"}}},
        {"", FALSE, kLoginFailedText, u"", u"old", {{1, u"old"}}},
    };
    // The authority row traced from {1: "old"}: "mid" 7 adds "C", the bare 3 is skipped, "mid" 1
    // without "push" overwrites "old" with an empty text, and the element without "mid" lands
    // under 0. The result is {0: "Z", 1: "", 7: "C"}.
    for (const Case& c : cases) {
        ClearMemberLogin();
        // Seeded after the clearing, so that a value the parser left alone ("old") can be told
        // from one it emptied.
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
            records.info.member_token = u"old";
            records.info.authority[1] = u"old";
        });
        // No row expects "before", so the parser has to set the error text on each path, success
        // included.
        CString error = u"before";
        EXPECT_EQ(ParseLoginReply(c.reply, error), c.result) << c.reply;
        EXPECT_EQ(error, c.error) << c.reply;
        membertest::MemberLogin stored = StoredMemberLogin();
        EXPECT_EQ(stored.mem, c.mem) << c.reply;
        EXPECT_EQ(stored.memberToken, c.memberToken) << c.reply;
        EXPECT_EQ(stored.authority, c.authority) << c.reply;
    }
}

// Checks properties of the proof instead of a fixed value: its form, that equal input repeats it,
// and that swapping the two parts or changing the first gives another one.
TEST_F(LoginReplyTest, KeyTokenProofIsThirtyTwoLowerCaseHexDigits) {
    std::string proof = MakeKeyTokenProof("K", "T");
    EXPECT_EQ(proof.size(), 32u);
    EXPECT_EQ(proof.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(proof, MakeKeyTokenProof("K", "T"));
    EXPECT_NE(proof, MakeKeyTokenProof("T", "K"));
    EXPECT_NE(proof, MakeKeyTokenProof("K|", "T"));
}

using TradePlatformLoginTest = MemberServiceTest;

TEST_F(TradePlatformLoginTest, HttpsAnswers) {
    UseApiBase();
    // The path is registered once with this pointer; each round changes the string behind it, and
    // the next request is answered with the new text.
    auto answer = std::make_shared<std::string>();
    AnswerPath("/v2/login", answer);
    for (const AnswerCase& c : SharedAnswers()) {
        ClearMemberLogin();
        *answer = c.answer;
        CString error;
        EXPECT_EQ(HttpTPLogin(u"A123456789", u"A123456789", error), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(StoredMemberLogin().mem, c.mem) << c.name;
    }

    // The body: written by a JSON writer, the members in the service's order, the account escaped.
    Https().ClearRequests();
    *answer = kAccepted;
    CString error;
    // A quote and a backslash in the arguments show the escaping: U"1 has to appear as U\"1 and
    // A\1 as A\\1 in the body. ASSERT is used because the checks below need the request.
    ASSERT_TRUE(HttpTPLogin(u"U\"1", u"A\\1", error));
    auto requests = Https().RequestsTo("/v2/login");
    // The requests of the table rounds were cleared above, so just this login's request may be
    // counted.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Compared as one string, so that a reordered, added or dropped member fails the test, which a
    // check of single members would miss.
    EXPECT_EQ(
        requests[0].body,
        std::string(R"({"type":"SEC","pid":"PLNX","app_key":"com.vornel.plnx","app_ver":"39","platform":"WINDOWS",)") +
            R"("device":"PC","hid":"0123456789AB","uid":"U\"1","acc":"A\\1","device_mode":"Chrome",)" +
            R"j("app_ver_name":"1.2.3.20260101","conn_type":"NET","platform_os":"Debian GNU/Linux 12 (bookworm)",)j" +
            R"("gsn":"00000000000000","rsn":"00000000000000"})");
}

TEST_F(TradePlatformLoginTest, HttpsWithoutBaseAddressOrClientFails) {
    auto answer = std::make_shared<std::string>(kAccepted);
    AnswerPath("/v2/login", answer);

    // No base address: nothing is sent.
    CString error = u"before";
    // The path already has an accepting answer, so a request that did go out would turn this into
    // a successful login.
    EXPECT_FALSE(HttpTPLogin(u"A", u"A", error));
    EXPECT_EQ(error, CString(kLoginFailedText));
    // An index that selects no entry counts as none.
    UseApiBase();
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.api_server_index = 1; });
    EXPECT_FALSE(HttpTPLogin(u"A", u"A", error));
    // Covers both attempts above, the one without an address and the one with an index past the
    // list.
    EXPECT_TRUE(Https().RequestsTo("/v2/login").empty());

    // No shared HTTPS client: the transfer fails and its empty answer is no login.
    UseApiBase();
    // The address was restored just before, which leaves the missing client as the one reason for
    // the failure.
    CMyCurl::DeleteSharedClient();
    error = u"before";
    EXPECT_FALSE(HttpTPLogin(u"A", u"A", error));
    EXPECT_EQ(error, CString(kLoginFailedText));
    EXPECT_TRUE(StoredMemberLogin().mem.IsEmpty());
}

// A "90085" answer to the HTTPS login sends the key login on the login-server client with the answer's
// key id and key time, and that login's outcome is the login's.
TEST_F(TradePlatformLoginTest, KeyTokenAnswerRepeatsTheLoginWithTheKeyOnTheLoginServer) {
    UseApiBase();
    // Both transports are needed: HTTPS carries the first login, the login server the key login
    // that follows it.
    ConnectLoginServer();
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.info.login_id = u"A123456789"; });
    AnswerPath("/v2/login", std::make_shared<std::string>(R"({"code":"90085","kid":"K","ktime":"T"})"));

    struct Case {
        std::string keyAnswer;
        BOOL result;
        CString error;
    } cases[] = {
        {R"({"code":"00000","mem":"KM","token":"KT","uid":"KU"})", TRUE, kLoginFailedText},
        {R"({"code":"55555","message":"key refused"})", FALSE, u"登入失敗\n錯誤代碼為：55555\n錯誤訊息為：key refused"},
    };
    // The HTTPS answer stays "90085" in both rounds; the key login's answer alone decides the
    // result and the error text.
    for (const Case& c : cases) {
        ClearMemberLogin();
        service_.SetAnswer(ZrnChannel::kLogin, kTradePlatformKeyLoginApi, 1, c.keyAnswer);
        CString error;
        EXPECT_EQ(HttpTPLogin(u"A123456789", u"A123456789", error), c.result);
        EXPECT_EQ(error, c.error);
    }
    // Holds the second round's outcome: the round began with a clear and its refusal stored no
    // member, so the "KM" of the first round must be gone.
    EXPECT_EQ(StoredMemberLogin().mem, CString(u""));
    auto keyLogins = Requests(ZrnChannel::kLogin, kTradePlatformKeyLoginApi);
    // One key login for each of the two rounds. The size is asserted before the first entry is
    // used.
    ASSERT_EQ(keyLogins.size(), 2u);
    const std::string& body = keyLogins[0].body;
    EXPECT_EQ(keyLogins[0].requestId, 1016u);
    EXPECT_EQ(membertest::JsonMember(body, "kid"), "K");
    EXPECT_EQ(membertest::JsonMember(body, "ktime"), "T");
    // Built from the answer's key id and key time in this order; swapped, they would give a
    // different proof.
    EXPECT_EQ(membertest::JsonMember(body, "ak"), MakeKeyTokenProof("K", "T"));
    EXPECT_EQ(membertest::JsonMember(body, "uid"), "A123456789");
    EXPECT_EQ(membertest::JsonMember(body, "acc"), "A123456789");
    EXPECT_EQ(membertest::JsonMember(body, "app_ver_name"), membertest::kProductVersion);
    EXPECT_EQ(membertest::JsonMember(body, "platform_os"), membertest::kOsName);
    EXPECT_EQ(membertest::JsonMember(body, "hid"), membertest::kMacText);
    EXPECT_EQ(membertest::JsonMember(body, "ip"), "192.0.2.7");
}

// A key login answered "90085" again is repeated, but not for ever.
TEST_F(TradePlatformLoginTest, RepeatedKeyTokenAnswersEndTheLogin) {
    ConnectLoginServer();
    // The answer stays in force for each repeat, so nothing but the repeat limit can end the
    // login.
    service_.SetAnswer(ZrnChannel::kLogin, kTradePlatformKeyLoginApi, 1, R"({"code":"90085","kid":"K2","ktime":"T2"})");
    CString error;
    EXPECT_FALSE(TCPTPKeyLogin(u"A", u"A", error, u"T", u"K"));
    EXPECT_EQ(error, CString(kLoginFailedText));
    // The first key login plus its repeats: with a limit of n the service sees n + 1 requests.
    EXPECT_EQ(Requests(ZrnChannel::kLogin, kTradePlatformKeyLoginApi).size(),
              static_cast<size_t>(1 + service::kMaxKeyLoginRepeats));
}

TEST_F(TradePlatformLoginTest, DirectAnswers) {
    ConnectLoginServer();
    for (const AnswerCase& c : SharedAnswers()) {
        if (c.answer.empty()) continue;  // a reply frame always carries a body here
        ClearMemberLogin();
        // The answer is set for version 6, the same version the recorded request is checked for
        // below.
        service_.SetAnswer(ZrnChannel::kLogin, kTradePlatformLoginApi, 6, c.answer);
        CString error;
        EXPECT_EQ(ZRNHelper::TCPTPLogin(u"A123456789", u"A123456789", error), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(StoredMemberLogin().mem, c.mem) << c.name;
    }
    auto requests = Requests(ZrnChannel::kLogin, kTradePlatformLoginApi);
    // The requests of all rounds are collected here. Each round logs in with the same arguments,
    // so looking at the first is enough.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].requestId, 1015u);
    EXPECT_EQ(requests[0].version, 6);
    // This body is not the HTTPS one: the members come in another order, "conn_type" and
    // "device_mode" have other values, and the empty personal members and "ip" are added. A change
    // to one login's body should not be copied blindly to the other.
    EXPECT_EQ(
        requests[0].body,
        std::string(R"({"pid":"PLNX","app_key":"com.vornel.plnx","app_ver":"39","app_ver_name":"1.2.3.20260101",)") +
            R"("platform":"WINDOWS","device":"PC","hid":"0123456789AB","type":"SEC","uid":"A123456789",)" +
            R"j("acc":"A123456789","platform_os":"Debian GNU/Linux 12 (bookworm)","conn_type":"WIFI",)j" +
            R"("device_mode":"TRADER-PC","name":"","first_name":"","last_name":"","sex":"","email":"","age":"",)" +
            R"("pic":"","gsn":"00000000000000","rsn":"00000000000000","ip":"192.0.2.7"})");
}

TEST_F(TradePlatformLoginTest, DirectWithoutClientLeavesTheErrorText) {
    // An accepting answer is ready but ConnectLoginServer() is not called, so the failures below
    // come from the missing client.
    service_.SetAnswer(ZrnChannel::kLogin, kTradePlatformLoginApi, 6, kAccepted);
    CString error = u"unchanged";
    EXPECT_FALSE(ZRNHelper::TCPTPLogin(u"A", u"A", error));
    // Without a client these two logins return before touching the error text, whereas the HTTPS
    // login replaces it. A caller that shows the text has to fill it beforehand.
    EXPECT_EQ(error, CString(u"unchanged"));
    EXPECT_FALSE(TCPTPKeyLogin(u"A", u"A", error, u"T", u"K"));
    EXPECT_EQ(error, CString(u"unchanged"));
    EXPECT_TRUE(Requests(ZrnChannel::kLogin, kTradePlatformLoginApi).empty());
}

using MemberLoginTest = MemberServiceTest;

// The member login shares the answer table with the trade platform logins but uses its own id and
// version 4.
TEST_F(MemberLoginTest, Answers) {
    ConnectLoginServer();
    for (const AnswerCase& c : SharedAnswers()) {
        if (c.answer.empty()) continue;
        ClearMemberLogin();
        service_.SetAnswer(ZrnChannel::kLogin, kMemberLoginApi, 4, c.answer);
        CString error;
        EXPECT_EQ(ZRNHelper::TCPLogin(u"member", u"secret", error), c.result) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(StoredMemberLogin().mem, c.mem) << c.name;
    }
    auto requests = Requests(ZrnChannel::kLogin, kMemberLoginApi);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].requestId, 1004u);
    const std::string& body = requests[0].body;
    EXPECT_EQ(membertest::JsonMember(body, "type"), "MOB");
    EXPECT_EQ(membertest::JsonMember(body, "hid"), membertest::kDeviceId);
    EXPECT_EQ(membertest::JsonMember(body, "acc"), "member");
    // "upw" carries the digest of the password, not the password as typed.
    EXPECT_EQ(membertest::JsonMember(body, "upw"), DigestPassword(u"secret").ToUtf8());
    EXPECT_EQ(membertest::JsonMember(body, "grade"), "1");
}

TEST_F(MemberLoginTest, WithoutClientTheConnectionTextIsShown) {
    CString error;
    EXPECT_FALSE(ZRNHelper::TCPLogin(u"member", u"secret", error));
    // Here a missing client does set a text, unlike in the direct trade platform logins, which
    // leave the caller's text alone.
    EXPECT_EQ(error, CString(u"連線登入失敗，請稍後再試。"));
}

// The login log carries the bodies of the direct logins, never the password's digest.
TEST_F(MemberLoginTest, TheLoginLogCarriesNoPassword) {
    channeltest::LogCapture log;
    // The flag outlives the test, so it is switched off again after the logins. The checks in
    // between are EXPECT, which does not return early, so that line is reached even when a login
    // fails.
    DebugLogEnabled = true;
    ConnectLoginServer();
    service_.SetAnswer(ZrnChannel::kLogin, kMemberLoginApi, 4, kAccepted);
    service_.SetAnswer(ZrnChannel::kLogin, kTradePlatformLoginApi, 6, kAccepted);
    CString error;
    EXPECT_TRUE(ZRNHelper::TCPLogin(u"member", u"secret", error));
    EXPECT_TRUE(ZRNHelper::TCPTPLogin(u"A123456789", u"A123456789", error));
    DebugLogEnabled = false;

    auto member = log.Matching("[Login]ZRNHelper::TCPLogin LOGIN:{");
    ASSERT_EQ(member.size(), 1u);
    // The logged body keeps the "upw" member but with an empty value, so the log still shows the
    // request's shape.
    EXPECT_NE(member[0].find("\"acc\":\"member\",\"upw\":\"\",\"grade\""), std::string::npos) << member[0];
    EXPECT_EQ(log.Matching("[Login]ZRNHelper::TCPTPLogin LOGIN:{\"pid\":\"PLNX\"").size(), 1u);
    std::string digest = DigestPassword(u"secret").ToUtf8();
    // Searches each captured line, not just the login lines, so the digest is also found if
    // another message prints it.
    for (const auto& [level, text] : log.Lines()) EXPECT_EQ(text.find(digest), std::string::npos) << text;
}

}  // namespace
