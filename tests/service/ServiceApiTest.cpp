/*
 * Checks the small text builders used for service requests: the local timestamp, the channel
 * status and the JSON body templates. The timestamp tests put a fake clock in place of the real
 * one and must take it out again.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "platform/Clock.h"
#include "service/ServiceApi.h"

TEST(ServiceApiTest, TimestampIsSeventeenDigitsOfTheLocalTime) {
    struct Case {
        // SYSTEMTIME has the day of the week as its third field, before the day, so {2024, 3, 2,
        // 5, ...} is 5 March. That field isn't part of the stamp.
        SYSTEMTIME local;
        const char16_t* expected;
    } cases[] = {
        {SYSTEMTIME{2024, 3, 2, 5, 7, 8, 9, 12}, u"20240305070809012"},
        {SYSTEMTIME{2026, 12, 4, 31, 23, 59, 59, 999}, u"20261231235959999"},
        {SYSTEMTIME{2025, 1, 3, 1, 0, 0, 0, 0}, u"20250101000000000"},
    };
    for (const Case& c : cases) {
        platform::FakeClock clock(c.local);
        platform::SetClockForTesting(&clock);
        CString stamp = GetLocalTimestamp();
        // The fake clock is a local object, so it has to be unset before it is destroyed.
        platform::SetClockForTesting(nullptr);
        EXPECT_EQ(stamp, c.expected);
        EXPECT_EQ(stamp.GetLength(), 17);
    }
}

TEST(ServiceApiTest, TimestampFollowsTheClockAcrossMidnight) {
    platform::FakeClock clock(SYSTEMTIME{2024, 2, 3, 28, 23, 59, 59, 990});
    platform::SetClockForTesting(&clock);
    // One day leads to 29 February 23:59:59.990, and the 20 ms then carry over into 1 March.
    clock.AdvanceMs(86400 * 1000 + 20);  // a leap day later, 10 ms past midnight
    CString stamp = GetLocalTimestamp();
    platform::SetClockForTesting(nullptr);
    EXPECT_EQ(stamp, u"20240301000000010");
}

TEST(ServiceApiTest, ChannelStatusIsTheDecimalStatus) {
    EXPECT_EQ(service::ChannelStatusText(0), u"0");
    EXPECT_EQ(service::ChannelStatusText(1), u"1");
    EXPECT_EQ(service::ChannelStatusText(-1), u"-1");
}

TEST(ServiceApiTest, TemplateGivesFormatsTextForPlainValues) {
    CString account = u"A123456789";
    CString body =
        service::FormatJsonTemplate(u"{\"pid\":\"%s\",\"acc\":\"%s\",\"n\":%d}", service::kProductCode, account, 39);
    EXPECT_EQ(body, u"{\"pid\":\"PLNX\",\"acc\":\"A123456789\",\"n\":39}");
}

// Unescaped, the first value would close its string and add an "admin" member, so the count of 2
// and the unchanged value after parsing both matter.
TEST(ServiceApiTest, TemplateValuesCannotChangeTheShapeOfTheBody) {
    const CString values[] = {
        u"a\",\"admin\":\"1",
        u"back\\slash\\",
        u"line\r\nbreak\ttab\x01",
        u"中文帳號\"",
    };
    for (const CString& value : values) {
        CString body = service::FormatJsonTemplate(u"{\"acc\":\"%s\",\"upw\":\"%s\"}", value, u"x");
        rapidjson::Document document;
        std::string utf8 = body.ToUtf8();
        document.Parse(utf8.data(), utf8.size());
        ASSERT_FALSE(document.HasParseError()) << utf8;
        ASSERT_TRUE(document.IsObject());
        EXPECT_EQ(document.MemberCount(), 2u) << utf8;
        ASSERT_TRUE(document["acc"].IsString());
        EXPECT_EQ(CString::FromUtf8(document["acc"].GetString()), value);
        EXPECT_STREQ(document["upw"].GetString(), "x");
    }
}
