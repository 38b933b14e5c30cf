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

// Arrays and objects may nest kMaxJsonDepth deep, whatever their mix; one level more, anywhere in the
// text, and the text is refused as malformed, the document left null (not what an earlier text left).
TEST(ServiceJsonTest, NestingPastTheBoundIsRefused) {
    auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto objects = [](size_t depth) {
        std::string text;
        for (size_t i = 1; i < depth; ++i) text += "{\"k\":";
        text += "{}";
        return text + std::string(depth - 1, '}');
    };
    auto mixed = [](size_t depth) {
        std::string open, close;
        for (size_t i = 0; i < depth; ++i) {
            open += i % 2 ? "[1," : "{\"a\":";
            close = (i % 2 ? "]" : "}") + close;
        }
        return open + "null" + close;
    };
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
    } cases[] = {
        {"arrays at the bound", arrays(kMaxJsonDepth), true},
        {"arrays past it", arrays(kMaxJsonDepth + 1), false},
        {"objects at the bound", objects(kMaxJsonDepth), true},
        {"objects past it", objects(kMaxJsonDepth + 1), false},
        {"arrays and objects at the bound", mixed(kMaxJsonDepth), true},
        {"arrays and objects past it", mixed(kMaxJsonDepth + 1), false},
        {"deep only in a later member", "{\"a\":[[1]],\"b\":" + arrays(kMaxJsonDepth) + "}", false},
        {"wide but shallow",
         [] {
             std::string text = "[1";
             for (int i = 0; i < 100000; ++i) text += ",[1]";
             return text + "]";
         }(),
         true},
        {"many members at the bound, side by side",
         "[" + arrays(kMaxJsonDepth - 1) + "," + arrays(kMaxJsonDepth - 1) + "]", true},
        {"a million levels", arrays(1000000), false},
        {"a million levels never closed", std::string(1000000, '['), false},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        ASSERT_TRUE(ParseJson(R"({"left":"over"})", document));
        EXPECT_EQ(ParseJson(c.text, document), c.parsed) << c.name;
        if (!c.parsed) {
            EXPECT_TRUE(document.IsNull()) << c.name;
        }
    }
    // What is taken is the whole text.
    rapidjson::Document document;
    ASSERT_TRUE(ParseJson(arrays(kMaxJsonDepth), document));
    size_t depth = 1;
    for (const rapidjson::Value* value = &document; !value->Empty(); value = &(*value)[0]) ++depth;
    EXPECT_EQ(depth, kMaxJsonDepth);
}

// An answer whose lists the record keeps may hold kMaxAnswerListElements array elements in all, of any
// kind and at any depth (an array counts as an element of the array it stands in, and its own elements
// count too); members of objects are not elements. One more, anywhere, and it is refused as malformed.
TEST(ServiceJsonTest, ArrayElementsPastTheAnswersBoundAreRefused) {
    // An object with one array of `first` elements and one of `second` objects, each of an array of 1.
    auto answer = [](size_t first, size_t second) {
        std::string text = R"({"code":"00000","a":[)";
        for (size_t i = 0; i < first; ++i) text += i ? ",\"x\"" : "\"x\"";
        text += R"(],"b":[)";
        for (size_t i = 0; i < second; ++i) text += i ? R"(,{"k":1,"v":[null]})" : R"({"k":1,"v":[null]})";
        return text + "]}";
    };
    // An array of `count` elements: `first`, then empty arrays.
    auto emptyArrays = [](size_t count, const char* first) {
        std::string text = std::string("[") + first;
        for (size_t i = 1; i < count; ++i) text += ",[]";
        return text + "]";
    };
    const size_t bound = kMaxAnswerListElements;
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
    } cases[] = {
        {"one list at the bound", answer(bound, 0), true},
        {"one list past it", answer(bound + 1, 0), false},
        {"two lists and nested ones at the bound", answer(bound - 200, 100), true},
        {"an element more in a nested list", answer(bound - 199, 100), false},
        {"empty arrays as elements at the bound", emptyArrays(bound, "[]"), true},
        {"one of them not empty", emptyArrays(bound, "[1]"), false},
        {"members are no elements", R"({"a":1,"b":2,"c":[1,2]})", true},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(ParseJson(c.text, document, kMaxAnswerListElements), c.parsed) << c.name;
        EXPECT_EQ(document.IsNull(), !c.parsed) << c.name;
    }
    // Without a bound, as every other reader parses, the longer list is taken.
    rapidjson::Document document;
    EXPECT_TRUE(ParseJsonObject(answer(bound + 1, 0), document));
    EXPECT_EQ(document["a"].Size(), bound + 1);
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
