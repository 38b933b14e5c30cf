/*
 * Looks resources up by name and type and checks the bytes behind each handle. A table drives one
 * loop: a row that expects content goes from FindResource through Bytes to a string comparison,
 * while a row that expects nothing checks that the null handle yields size 0 and no data.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Resource.h"

namespace {

std::string Bytes(HRSRC r) {
    HGLOBAL loaded = LoadResource(nullptr, r);
    auto* p = static_cast<const char*>(LockResource(loaded));
    // The length comes from SizeofResource, not from a terminator. A failed lock gives an empty
    // string, which matches no expected content in the table.
    return p ? std::string(p, SizeofResource(nullptr, r)) : std::string();
}

}  // namespace

// The table is built into this test by qv_resources() in the CMakeLists beside it.
TEST(ResourceTest, FindsResourcesByIdOrNameAndType) {
    struct Case {
        LPCWSTR name;
        LPCWSTR type;
        const char* want;  // null: not found
    } cases[] = {
        {MAKEINTRESOURCE(128), u"PNG", "交易確認\n"},
        {MAKEINTRESOURCE(128), u"png", "交易確認\n"},  // types compare without case
        {u"#128", u"PNG", "交易確認\n"},
        {MAKEINTRESOURCE(128), u"UI", "<skin version=\"1\"/>"},  // same id, other type
        {u"Skin_Main", u"ui", "<skin version=\"1\"/>"},
        {u"SKIN_MAIN", u"UI", "<skin version=\"1\"/>"},
        {MAKEINTRESOURCE(7), MAKEINTRESOURCE(10), "<skin version=\"1\"/>"},  // numeric type "#10"
        {MAKEINTRESOURCE(129), u"PNG", nullptr},
        {MAKEINTRESOURCE(128), u"BMP", nullptr},
        {u"Skin_Main", u"PNG", nullptr},
    };
    for (const Case& c : cases) {
        HRSRC r = FindResource(nullptr, c.name, c.type);
        if (!c.want) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(SizeofResource(nullptr, r), 0u);
            EXPECT_EQ(LoadResource(nullptr, r), nullptr);
            continue;
        }
        // Stops the whole test, so Bytes never gets a null handle; later rows then don't run.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(Bytes(r), c.want);
    }
    // A null name finds nothing, even with a type that other rows do find.
    EXPECT_EQ(FindResource(nullptr, nullptr, u"PNG"), nullptr);
}
