#include <gtest/gtest.h>

#include "foundation/Base64.h"

TEST(Base64Test, EncodesTheRfc4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(std::string(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
    }
}

TEST(Base64Test, EncodesEveryByteValueAndBack) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    std::string text = Base64Encode(all);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64Decode(text), all);
}

TEST(Base64Test, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"Zm9v!Zm9v", "foo"},   // four valid characters, then garbage
        {"Zm9v\nYmFy", "foo"},  // a line break ends the text too
        {"Zm9=Zm9v", "fo"},     // the first "=" ends it
        {"Zm9vY", "foo"},       // a lone last character gives no byte
        {"Zm", "f"},            // a final group of two gives one byte
        {"Zm9", "fo"},          // of three, two bytes
        {"", ""},
        {"!!!!", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}
