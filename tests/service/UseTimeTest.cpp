#include "service/UseTime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/SecretCipher.h"
#include "platform/Time.h"
#include "tests/service/MemberTestSupport.h"

namespace {

using membertest::MemberServiceTest;
using membertest::ZrnChannel;

constexpr uint32_t kUseTimeApi = 127;

class UseTimeTest : public MemberServiceTest {
protected:
    void SetUp() override {
        MemberServiceTest::SetUp();
        membertest::SetMemberIds(u"M0001", u"member-token-secret");
    }
    // The local time of the fake clock in the store's form.
    static CString Now() { return CString::FromUtf8(platform::FormatLocalTime("%Y-%m-%d %H:%M:%S")); }
    std::string StoreFile() { return ReadBytes("USER/UPDATE/UpdateNote.ini"); }
};

TEST_F(UseTimeTest, StoreKeepsThePeriodOnTheClockAndTheFailedBodyEncrypted) {
    // A period opened at login and closed an hour later, as the shell records them.
    SetUseTimeValue(Now(), kUseTimeLoginTimeKey);
    clock_.Advance(std::chrono::hours(1));
    SetUseTimeValue(Now(), kUseTimeEndTimeKey);
    EXPECT_EQ(GetUseTimeValue(kUseTimeLoginTimeKey), CString(u"2026-01-05 09:00:00"));
    EXPECT_EQ(GetUseTimeValue(u"endtime"), CString(u"2026-01-05 10:00:00"));
    EXPECT_EQ(GetUseTimeValue(u"Missing"), CString());

    // A failed body with the member token and a name outside ASCII comes back as it was sent, and the
    // file holds neither in the clear.
    const CString body = u"{\"mem\":\"M0001\",\"vornel_token\":\"member-token-secret\",\"device_mode\":\"交易室\"}";
    SetUseTimeValue(body, kUseTimePostJsonKey);
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey).ToUtf8(),
              "{\"mem\":\"M0001\",\"vornel_token\":\"member-token-secret\",\"device_mode\":\"\\u4ea4\\u6613\\u5ba4\"}");
    EXPECT_EQ(StoreFile().find("member-token-secret"), std::string::npos);
    EXPECT_NE(StoreFile().find("[UseTime]"), std::string::npos);
    // The file that holds the token is the owner's alone, also when it was readable by others before.
    auto storeMode = [this] {
        struct stat st {};
        EXPECT_EQ(stat(Native("USER/UPDATE/UpdateNote.ini").c_str(), &st), 0);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(storeMode(), 0600u);
    chmod(Native("USER/UPDATE/UpdateNote.ini").c_str(), 0644);
    SetUseTimeValue(body, kUseTimePostJsonKey);
    EXPECT_EQ(storeMode(), 0600u);

    // A body stored in the clear by an earlier version is read as it stands; an unreadable one as none.
    WriteBytes("USER/UPDATE/UpdateNote.ini", "[UseTime]\r\nPostJson={\"mem\":\"old\"}\r\n");
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString(u"{\"mem\":\"old\"}"));
    WriteBytes("USER/UPDATE/UpdateNote.ini", "[UseTime]\r\nPostJson=" + EncryptString(u"not json").ToUtf8() + "\r\n");
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString());

    SetUseTimeValue(CString(), kUseTimePostJsonKey);
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString());
}

TEST_F(UseTimeTest, AStoredBodyIsReadWholeOrNotAtAll) {
    // A body far longer than any read buffer (its encrypted form is a third longer still) comes back
    // whole, not as the prefix its first cipher blocks decrypt to.
    const CString longBody = CString::FromUtf8("{\"mem\":\"M0001\",\"ua\":\"" + std::string(6000, 'x') + "\"}");
    SetUseTimeValue(longBody, kUseTimePostJsonKey);
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), longBody);

    // A value that is not one whole JSON object holds no body, whether stored in the clear or encrypted.
    const std::string cut = longBody.ToUtf8().substr(0, 3000);
    for (const std::string& stored : {cut, EncryptString(CString::FromUtf8(cut)).ToUtf8(), std::string("{} trailing"),
                                      EncryptString(u"{\"mem\":\"M0001\"} {").ToUtf8()}) {
        WriteBytes("USER/UPDATE/UpdateNote.ini", "[UseTime]\r\nPostJson=" + stored + "\r\n");
        EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString()) << stored.substr(0, 40);
    }
}

TEST(UseTimeReplyTest, AnswerRule) {
    struct Case {
        const char* reply;
        bool accepted;
    } cases[] = {
        {"{}", true},
        {R"({"code":"00000"})", true},
        {R"({"code":0})", true},
        {R"({"code":"123","message":"x"})", false},
        {"", false},
        {"[]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseUseTimeReply(c.reply), c.accepted) << c.reply;
}

TEST_F(UseTimeTest, HttpsUploadsAndTheStoredBody) {
    UseApiBase();
    auto answer = std::make_shared<std::string>();
    AnswerPath("/v1/useTimeLog", answer);

    struct Case {
        std::string answer;
        int result;
        bool stored;  // the body sent is in "PostJson" afterwards
    } cases[] = {
        {"{}", 1, false},
        {R"({"code":"00000"})", 1, false},
        {R"({"code":"123","message":"x"})", 0, true},
        {"oops", 0, true},
    };
    for (const Case& c : cases) {
        SetUseTimeValue(u"{\"old\":\"1\"}", kUseTimePostJsonKey);
        Https().ClearRequests();
        *answer = c.answer;
        EXPECT_EQ(HttpUseTimeLog(u"2026-01-05 09:00:00", u"2026-01-05 10:00:00", CString()), c.result) << c.answer;
        auto requests = Https().RequestsTo("/v1/useTimeLog");
        ASSERT_EQ(requests.size(), 1u) << c.answer;
        EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey).ToUtf8(), c.stored ? requests[0].body : "") << c.answer;
    }
    const std::string sent = Https().RequestsTo("/v1/useTimeLog").at(0).body;
    EXPECT_EQ(sent,
              std::string(
                  R"({"mem":"M0001","vornel_token":"member-token-secret","pid":"PLNX","app_key":"com.vornel.plnx",)") +
                  R"("app_ver":"39","platform":"WINDOWS","device":"PC","hid":"0123456789AB","mac":"0123456789AB",)" +
                  R"("device_mode":"TRADER-PC","app_ver_name":"1.2.3","ua":"","conn_type":"WIFI",)" +
                  R"j("platform_os":"Debian GNU/Linux 12 (bookworm)","ip":"192.0.2.7","sdt":"2026-01-05 09:00:00",)j" +
                  R"("edt":"2026-01-05 10:00:00"})");

    // The stored body goes out again unchanged, with its old times and address, and a success clears it.
    *answer = "{}";
    Https().ClearRequests();
    CString stored = GetUseTimeValue(kUseTimePostJsonKey);
    ASSERT_FALSE(stored.IsEmpty());
    EXPECT_EQ(HttpUseTimeLog(u"2026-01-06 09:00:00", u"2026-01-06 10:00:00", stored), 1);
    EXPECT_EQ(Https().RequestsTo("/v1/useTimeLog").at(0).body, sent);
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString());
}

TEST_F(UseTimeTest, HttpsWithoutBaseAddressOrClient) {
    AnswerPath("/v1/useTimeLog", std::make_shared<std::string>("{}"));
    SetUseTimeValue(u"{\"old\":\"1\"}", kUseTimePostJsonKey);
    EXPECT_EQ(HttpUseTimeLog(u"a", u"b", CString()), 0);
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString(u"{\"old\":\"1\"}"));
    EXPECT_TRUE(Https().RequestsTo("/v1/useTimeLog").empty());

    // A failed transfer keeps the body for the next upload.
    UseApiBase();
    CMyCurl::DeleteSharedClient();
    EXPECT_EQ(HttpUseTimeLog(u"a", u"b", CString()), 0);
    EXPECT_EQ(membertest::JsonMember(GetUseTimeValue(kUseTimePostJsonKey).ToUtf8(), "sdt"), "a");
}

TEST_F(UseTimeTest, DirectUploads) {
    struct Case {
        std::string answer;
        int result;
        bool stored;
    } cases[] = {
        {"{}", 1, false},
        {R"({"code":"123","message":"x"})", 0, true},
        {"nope", 0, true},
    };
    ConnectLoginServer();
    for (const Case& c : cases) {
        SetUseTimeValue(u"{\"old\":\"1\"}", kUseTimePostJsonKey);
        service_.SetAnswer(ZrnChannel::kLogin, kUseTimeApi, 2, c.answer);
        EXPECT_EQ(TCPUseTimeLog(u"2026-01-05 09:00:00", u"2026-01-05 10:00:00", CString()), c.result) << c.answer;
        std::string sent = Requests(ZrnChannel::kLogin, kUseTimeApi).back().body;
        EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey).ToUtf8(), c.stored ? sent : "") << c.answer;
    }
    auto requests = Requests(ZrnChannel::kLogin, kUseTimeApi);
    EXPECT_EQ(requests[0].requestId, 1012u);
    EXPECT_EQ(requests[0].version, 2);
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "hid"), membertest::kDeviceId);
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "platform"), "WINDOWS");
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "vornel_token"), "member-token-secret");
    EXPECT_EQ(membertest::JsonMember(requests[0].body, "app_ver_name"), membertest::kProductVersion);

    // Without a client nothing is sent and the store is left alone.
    ResetTolmForTesting();
    SetUseTimeValue(u"{\"old\":\"1\"}", kUseTimePostJsonKey);
    EXPECT_EQ(TCPUseTimeLog(u"a", u"b", CString()), 0);
    EXPECT_EQ(GetUseTimeValue(kUseTimePostJsonKey), CString(u"{\"old\":\"1\"}"));
    EXPECT_EQ(Requests(ZrnChannel::kLogin, kUseTimeApi).size(), requests.size());
}

}  // namespace
