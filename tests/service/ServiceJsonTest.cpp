#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "service/ServiceJson.h"

TEST(ServiceJsonTest, ReadsStringMembersAndSkipsMissingOrMistypedOnes) {
    const std::string answer =
        R"({"s":"abc","zh":"登入失敗","empty":"","n":5,"b":true,"z":null,"o":{"s":"x"},"a":["s"],)"
        "\"nul\":\"a\\u0000b\"}";
    rapidjson::Document document;
    ASSERT_TRUE(ParseJsonObject(answer, document));

    struct Case {
        const char* key;
        bool found;
        CString value;
    } cases[] = {
        {"s", true, u"abc"},     {"zh", true, u"登入失敗"}, {"empty", true, u""}, {"nul", true, CString(u"a\0b", 3)},
        {"missing", false, u""}, {"n", false, u""},         {"b", false, u""},    {"z", false, u""},
        {"o", false, u""},       {"a", false, u""},         {"S", false, u""},  // member names are case-sensitive
    };
    for (const Case& c : cases) {
        CString out = u"left over";
        EXPECT_EQ(ReadJsonString(document, c.key, out), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
}

TEST(ServiceJsonTest, ReadingFromAValueThatIsNoObjectFindsNothing) {
    rapidjson::Document document;
    document.Parse(R"([{"s":"x"}, 5, "s", null])");
    ASSERT_TRUE(document.IsArray());
    for (rapidjson::SizeType i = 1; i < document.Size(); ++i) {
        CString out = u"left over";
        EXPECT_FALSE(ReadJsonString(document[i], "s", out)) << i;
        EXPECT_TRUE(out.IsEmpty()) << i;
    }
    CString out;
    EXPECT_TRUE(ReadJsonString(document[0], "s", out));
    EXPECT_EQ(out, u"x");
}

TEST(ServiceJsonTest, OnlyAWholeJsonObjectIsAnAnswer) {
    struct Case {
        std::string text;
        bool object;
    } cases[] = {
        {R"({"code":"00000"})", true},
        {"  {}\r\n", true},
        {"", false},
        {"not json", false},
        {R"({"code":"00000"} trailing)", false},
        {R"({"code":"00000")", false},
        {"[1,2]", false},
        {R"("text")", false},
        {"42", false},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(ParseJsonObject(c.text, document), c.object) << c.text;
    }
}

TEST(ServiceJsonTest, KeepAliveAnswers) {
    struct Case {
        std::string reply;
        bool accepted;
        CString code;  // the code handed back; "unchanged" when the answer carries no string code
    } cases[] = {
        {R"({"code":"00000","dt":"x"})", true, u"00000"},
        {R"({"code":"99999"})", false, u"99999"},
        {R"({"dt":"x"})", true, u"unchanged"},
        {R"({"code":0})", true, u"unchanged"},
        {R"({"code":""})", false, u""},
        {"", false, u"unchanged"},
        {"garbage", false, u"unchanged"},
        {R"(["code","00000"])", false, u"unchanged"},
    };
    for (const Case& c : cases) {
        CString code = u"unchanged";
        EXPECT_EQ(ParseTolmHeartbeatReply(c.reply, code), c.accepted) << c.reply;
        EXPECT_EQ(code, c.code) << c.reply;
    }
}

// Debug log lines show request and answer bodies without the values that carry secrets.
TEST(ServiceJsonTest, BodiesForTheLogHideSecretMembersAtAnyDepth) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"pid":"PLNX","upw":"digest","otp":"123456"})", R"({"pid":"PLNX","upw":"***","otp":"***"})"},
        {R"({"code":"00000","t":"tok","d":"x","k":"y","sdt":"2024"})",
         R"({"code":"00000","t":"***","d":"***","k":"***","sdt":"2024"})"},
        {R"({"pub":{"t":"a","d":"b"},"list":[{"token":"z","id":"1"}]})",
         R"({"pub":{"t":"***","d":"***"},"list":[{"token":"***","id":"1"}]})"},
        {R"({"ak":{"nested":1},"vornel_token":"v","times":"20240305070809","kid":"1","ktime":"2"})",
         R"({"ak":"***","vornel_token":"***","times":"***","kid":"***","ktime":"***"})"},
        {"[1,2]", "[1,2]"},
        {"not json", "(8 bytes, not JSON)"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(RedactJsonForLog(text), shown) << text;
}
