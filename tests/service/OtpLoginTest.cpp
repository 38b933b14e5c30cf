/*
 * Checks the one-time-password and device logins at two levels: tables feed reply texts straight
 * to the parsers, and full calls run against a scripted service that records what it was sent. A
 * successful login ends in a shared member record, which the tests read back with
 * StoredMemberLogin and clear between table rows. In the full calls the answer must be scripted
 * before the call, and the recorded requests are checked afterwards. Two tests also capture the
 * debug log to show that the password and the key proof stay out of it.
 */
#include "service/OtpLogin.h"

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "service/AccountLogin.h"
#include "tests/service/MemberTestSupport.h"

namespace {

using membertest::ClearMemberLogin;
using membertest::MemberServiceTest;
using membertest::StoredMemberLogin;
using membertest::ZrnChannel;

constexpr uint32_t kRequestOtpApi = 102;
constexpr uint32_t kOtpLoginApi = 142;
constexpr uint32_t kConfirmLoginApi = 140;
constexpr uint32_t kTryLoginApi = 141;

using OtpReplyTest = membertest::ServiceRecordsTest;

const std::map<int, CString> kFixedAuthorities = {{7, u"C"},  {8, u"C"},  {9, u"C"}, {10, u"C"},
                                                  {11, u"C"}, {12, u"C"}, {13, u"C"}};

// A reply without a string code counts as sent: {} passes and so does the number 1, while the
// string "1" is a refusal. The composed text needs both code and message; with the code alone the
// general failure text stays.
TEST_F(OtpReplyTest, OtpRequestParserTable) {
    struct Case {
        const char* reply;
        BOOL result;
        CString error;
    } cases[] = {
        {"{}", TRUE, kOtpSendFailedText},
        {R"({"code":"00000"})", TRUE, kOtpSendFailedText},
        {R"({"code":1})", TRUE, kOtpSendFailedText},
        {R"({"code":"1"})", FALSE, kOtpSendFailedText},
        {R"({"code":"1","message":"M"})", FALSE, u"登入失敗\n錯誤代碼為：1\n錯誤訊息為：M"},
        {"not json", FALSE, kOtpSendFailedText},
    };
    for (const Case& c : cases) {
        // No row expects this value back, which shows that the parser sets the error text even
        // when it returns TRUE. Callers have to go by the result, not by an empty error.
        CString error = u"before";
        EXPECT_EQ(ParseOtpRequestReply(c.reply, error), c.result) << c.reply;
        EXPECT_EQ(error, c.error) << c.reply;
    }
}

// Success takes mem, token and uid together, but no code, as the second row shows. The row without
// uid fails and still leaves mem stored as M; its authority map stays empty, since the fixed
// entries are not applied on failure.
TEST_F(OtpReplyTest, OtpLoginParserTable) {
    struct Case {
        const char* reply;
        BOOL result;
        CString error;
        CString mem;
        std::map<int, CString> authority;
    } cases[] = {
        {R"({"code":"00000","mem":"M","token":"T","uid":"U"})", TRUE, kLoginFailedText, u"M", kFixedAuthorities},
        // The fixed entries overwrite what the answer gave for their numbers; others stay.
        {R"({"mem":"M","token":"T","uid":"U","authority":[{"mid":"8","push":"X"},{"mid":"20","push":"Y"}]})", TRUE,
         kLoginFailedText, u"M",
         [] {
             // The answer gives 8 = X and 20 = Y; the stored map ends with 8 = C and 20 = Y, eight
             // entries in all.
             auto expected = kFixedAuthorities;
             expected[20] = u"Y";
             return expected;
         }()},
        {R"({"code":"00000","mem":"M","token":"T","message":"no uid"})", FALSE, u"no uid", u"M", {}},
        {R"({"code":"2","message":"M"})", FALSE, u"登入失敗\n錯誤代碼為：2\n錯誤訊息為：M", u"", {}},
        {R"({"code":"2"})", FALSE, kLoginFailedText, u"", {}},
        {"", FALSE, kLoginFailedText, u"", {}},
    };
    for (const Case& c : cases) {
        // The stored login outlives a row: without this, the M of the first rows would still be
        // there when the refused rows expect an empty mem.
        ClearMemberLogin();
        CString error;
        EXPECT_EQ(ParseOtpLoginReply(c.reply, error), c.result) << c.reply;
        EXPECT_EQ(error, c.error) << c.reply;
        EXPECT_EQ(StoredMemberLogin().mem, c.mem) << c.reply;
        EXPECT_EQ(StoredMemberLogin().authority, c.authority) << c.reply;
    }
}

// The three texts are in-out values, replaced only when the reply holds them as strings: with kid
// as the number 5 the caller keeps k0. Code 00000 alone does not give TRUE; the last row lacks
// token and uid, fails and hands over its message.
TEST_F(OtpReplyTest, ConfirmParserTable) {
    struct Case {
        const char* reply;
        BOOL result;
        CString ktime, kid, message;
    } cases[] = {
        {"no json", FALSE, u"t0", u"k0", u"m0"},
        {R"({"code":"77777","kid":"K","ktime":"T","message":"device unknown"})", FALSE, u"T", u"K", u"device unknown"},
        {R"({"code":"77777","kid":5})", FALSE, u"t0", u"k0", u"m0"},
        {R"({"code":"00000","mem":"M","token":"T","uid":"U"})", TRUE, u"t0", u"k0", u"m0"},
        {R"({"code":"00000","mem":"M","message":"half"})", FALSE, u"t0", u"k0", u"half"},
    };
    for (const Case& c : cases) {
        CString ktime = u"t0", kid = u"k0", message = u"m0";
        EXPECT_EQ(ParseConfirmLoginReply(c.reply, ktime, kid, message), c.result) << c.reply;
        EXPECT_EQ(ktime, c.ktime) << c.reply;
        EXPECT_EQ(kid, c.kid) << c.reply;
        EXPECT_EQ(message, c.message) << c.reply;
    }
}

// With the flag set, 11 to 13 become D instead of C. 12 is overwritten although it had a value,
// while 6 lies outside the fixed range and keeps its x.
TEST_F(OtpReplyTest, MakerEditionFixesOtherAuthorities) {
    std::map<int, CString> authority{{6, u"x"}, {12, u"x"}};
    service::ApplyFixedAuthorities(authority, true);
    EXPECT_EQ(authority,
              (std::map<int, CString>{
                  {6, u"x"}, {7, u"C"}, {8, u"C"}, {9, u"C"}, {10, u"C"}, {11, u"D"}, {12, u"D"}, {13, u"D"}}));
}

using OtpLoginTest = MemberServiceTest;

TEST_F(OtpLoginTest, RequestOtpAnswers) {
    ConnectLoginServer();
    struct Case {
        std::string answer;
        BOOL result;
        CString error;
    } cases[] = {
        {R"({"code":"00000"})", TRUE, kOtpSendFailedText},
        {R"({"code":"90001","message":"號碼錯誤"})", FALSE, u"登入失敗\n錯誤代碼為：90001\n錯誤訊息為：號碼錯誤"},
        {"busy", FALSE, kOtpSendFailedText},
    };
    for (const Case& c : cases) {
        service_.SetAnswer(ZrnChannel::kLogin, kRequestOtpApi, 2, c.answer);
        CString error;
        EXPECT_EQ(TCPRequestOtp(u"0912345678", error), c.result) << c.answer;
        EXPECT_EQ(error, c.error) << c.answer;
    }
    auto requests = Requests(ZrnChannel::kLogin, kRequestOtpApi);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].requestId, 1005u);
    // The last piece uses the raw string delimiter j because its text contains a closing bracket
    // followed by a quote, after bookworm, which would end a plain raw string there.
    EXPECT_EQ(requests[0].body, std::string(R"({"pid":"PLNX","app_key":"com.vornel.plnx","app_ver":"39",)") +
                                    R"("platform":"WINDOWS","device":"PC","hid":")" + membertest::kDeviceId +
                                    R"j(","mobile":"0912345678","platform_os":"Debian GNU/Linux 12 (bookworm)"})j");
}

TEST_F(OtpLoginTest, WithoutClientEachRequestShowsItsConnectionText) {
    CString error;
    EXPECT_FALSE(TCPRequestOtp(u"0912345678", error));
    EXPECT_EQ(error, CString(u"連線失敗，請稍後再試。"));
    error.Empty();
    EXPECT_FALSE(ZRNHelper::TCPOtpLogin(u"U", u"123456", error));
    EXPECT_EQ(error, CString(u"連線登入失敗，請稍後再試。"));
    // The next call expects the same text again, so a call that left error alone would pass if the
    // old text were still in it.
    error.Empty();
    CString kid, ktime, deviceId;
    EXPECT_FALSE(ZRNHelper::TCPConfirmLogin(error, kid, ktime, deviceId));
    EXPECT_EQ(error, CString(u"連線登入失敗，請稍後再試。"));
    error.Empty();
    EXPECT_FALSE(ZRNHelper::TCPTryLogin(error, kid, ktime));
    EXPECT_EQ(error, CString(u"連線登入失敗，請稍後再試。"));
}

TEST_F(OtpLoginTest, OtpLoginAnswersAndTheLogCarriesNoPassword) {
    channeltest::LogCapture log;
    DebugLogEnabled = true;
    ConnectLoginServer();
    struct Case {
        std::string answer;
        BOOL result;
        CString error;
        CString mem;
    } cases[] = {
        {R"({"code":"00000","mem":"M","token":"T","uid":"U","authority":[{"mid":"8","push":"X"}]})", TRUE,
         kLoginFailedText, u"M"},
        {R"({"code":"3","message":"驗證碼錯誤"})", FALSE, u"登入失敗\n錯誤代碼為：3\n錯誤訊息為：驗證碼錯誤", u""},
        {"{", FALSE, kLoginFailedText, u""},
    };
    for (const Case& c : cases) {
        ClearMemberLogin();
        service_.SetAnswer(ZrnChannel::kLogin, kOtpLoginApi, 1, c.answer);
        CString error;
        EXPECT_EQ(ZRNHelper::TCPOtpLogin(u"U1", u"987654", error), c.result) << c.answer;
        EXPECT_EQ(error, c.error) << c.answer;
        EXPECT_EQ(StoredMemberLogin().mem, c.mem) << c.answer;
        // After a refusal the map is empty and at(8) would throw. The answer gave X for 8, so C
        // shows the fixed entry winning on the full path too.
        if (c.result) {
            EXPECT_EQ(StoredMemberLogin().authority.at(8), CString(u"C"));
        }
    }
    DebugLogEnabled = false;
    auto requests = Requests(ZrnChannel::kLogin, kOtpLoginApi);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].requestId, 1006u);
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "otp"), "987654");
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "mac"), membertest::kMacText);
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "hid"), membertest::kDeviceId);
    // Counting the lines first gives the search below its meaning: on a log without LOGIN lines it
    // would pass without proving anything.
    EXPECT_EQ(log.Matching("[Login]ZRNHelper::TCPOtpLogin LOGIN:{").size(), 3u);
    for (const auto& [level, text] : log.Lines()) EXPECT_EQ(text.find("987654"), std::string::npos) << text;
}

// The member centre's device login: a confirmation refused with a key token, then the key login with
// that token.
TEST_F(OtpLoginTest, DeviceLoginWithTheKeyTokenOfARefusal) {
    channeltest::LogCapture log;
    DebugLogEnabled = true;
    ConnectLoginServer();
    service_.SetAnswer(ZrnChannel::kLogin, kConfirmLoginApi, 1,
                       R"({"code":"77777","kid":"K","ktime":"T","message":"unknown device"})");
    service_.SetAnswer(ZrnChannel::kLogin, kTryLoginApi, 1, R"({"code":"00000","mem":"M","token":"T","uid":"U"})");

    CString error = u"shown before";
    CString kid, ktime, deviceId;
    EXPECT_FALSE(ZRNHelper::TCPConfirmLogin(error, kid, ktime, deviceId));
    EXPECT_EQ(error, CString(u"shown before"));  // the confirmation's message is dropped
    EXPECT_EQ(kid, CString(u"K"));
    EXPECT_EQ(ktime, CString(u"T"));
    EXPECT_EQ(deviceId, CString::FromUtf8(membertest::kDeviceId));

    // Takes kid and ktime as the refused confirmation filled them in, so the two calls cannot
    // change places.
    EXPECT_TRUE(ZRNHelper::TCPTryLogin(error, kid, ktime));
    membertest::MemberLogin stored = StoredMemberLogin();
    EXPECT_EQ(stored.mem, CString(u"M"));
    EXPECT_EQ(stored.token, CString(u"T"));
    EXPECT_EQ(stored.uid, CString(u"U"));
    EXPECT_EQ(stored.authority, kFixedAuthorities);
    DebugLogEnabled = false;

    auto confirm = Requests(ZrnChannel::kLogin, kConfirmLoginApi);
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].requestId, 1008u);
    EXPECT_EQ(membertest::JsonMember(confirm[0].body, "type"), "HW");
    EXPECT_EQ(membertest::JsonMember(confirm[0].body, "uid"), membertest::kDeviceId);
    auto tries = Requests(ZrnChannel::kLogin, kTryLoginApi);
    ASSERT_EQ(tries.size(), 1u);
    EXPECT_EQ(tries[0].requestId, 1009u);
    EXPECT_EQ(membertest::JsonMember(tries[0].body, "kid"), "K");
    EXPECT_EQ(membertest::JsonMember(tries[0].body, "ktime"), "T");
    // The proof is computed from kid and ktime, so the expected value comes from the same K and T.
    EXPECT_EQ(membertest::JsonMember(tries[0].body, "ak"), MakeKeyTokenProof("K", "T"));

    // The log shows the key login without its key token and proof.
    auto lines = log.Matching("[Login]ZRNHelper::TCPTryLogin LOGIN:{");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"kid\":\"\",\"ktime\":\"\",\"ak\":\"\"}"), std::string::npos) << lines[0];
    EXPECT_EQ(log.Matching("[Login]ZRNHelper::TCPConfirmLogin LOGIN:{").size(), 1u);
    std::string proof = MakeKeyTokenProof("K", "T");
    for (const auto& [level, text] : log.Lines()) EXPECT_EQ(text.find(proof), std::string::npos) << text;
}

}  // namespace
