/*
 * Checks how a server address is classed as development, UAT or production, and which label the
 * environment shows for it. An address is compared with two lists, and the UAT list wins when both
 * match. Built-in lists match as substrings of the address, while a list read from CoverEnvir.ini
 * must equal it exactly; that mode is kept separately for the two lists. LoadSettings therefore
 * has to run before DetectEnvironment for the file to have an effect.
 */
#include <gtest/gtest.h>

#include "foundation/ConnectEnvironment.h"
#include "platform/Paths.h"
#include "tests/foundation/TestSupport.h"

// Rows set the lists and their match modes directly, so no file is involved. In the row for both
// lists, "uat.host:443" contains "host" as well as "uat.host", and UAT is expected.
TEST(ConnectEnvironmentTest, DetectionTable) {
    struct Case {
        const char* what;
        std::vector<CString> develop;
        bool developFromFile;
        std::vector<CString> uat;
        bool uatFromFile;
        const char16_t* server;
        int kind;
        const char16_t* label;
    } cases[] = {
        {"substring in the development list",
         {u"10.1.2.3"},
         false,
         {u"uat.host"},
         false,
         u"https://10.1.2.3:8443/api",
         1,
         u"開發"},
        {"substring in the UAT list", {u"10.1.2.3"}, false, {u"uat.host"}, false, u"https://uat.host/api", 2, u"UAT"},
        {"in both lists: UAT", {u"host"}, false, {u"uat.host"}, false, u"uat.host:443", 2, u"UAT"},
        {"in neither: production", {u"10.1.2.3"}, false, {u"uat.host"}, false, u"api.example.com:443", 3, u""},
        {"file lists match exactly", {u"10.0.0.1", u"10.0.0.2"}, true, {u"uat.host"}, false, u"10.0.0.2", 1, u"開發"},
        {"file lists do not match substrings", {u"10.0.0.1"}, true, {u"uat.host"}, false, u"10.0.0.1:443", 3, u""},
        {"exact UAT from the file", {u"dev"}, false, {u"u1", u"u2"}, true, u"u2", 2, u"UAT"},
        {"an empty entry always occurs", {u""}, false, {u"uat.host"}, false, u"anything", 1, u"開發"},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps the override flag set below from reaching the next one.
        CConnectEnvironment environment;
        environment.m_developList = c.develop;
        environment.m_developFromFile = c.developFromFile;
        environment.m_uatList = c.uat;
        environment.m_uatFromFile = c.uatFromFile;
        environment.DetectEnvironment(c.server);
        EXPECT_EQ(environment.m_kind, c.kind) << c.what;
        EXPECT_EQ(environment.GetEnvironmentLabel(), c.label) << c.what;
        environment.m_override = true;
        // An override puts a star before the label, but production has an empty label and stays
        // empty, without a lone star.
        CString starred = CString(c.label).IsEmpty() ? CString() : CString(u"*") + c.label;
        EXPECT_EQ(environment.GetEnvironmentLabel(), starred) << c.what;
    }
}

TEST(ConnectEnvironmentTest, ALaterDetectionStartsAgain) {
    auto environment = CreateConnectEnvironment();
    environment->DetectEnvironment(CString(u"https://") + CConnectEnvironment::kDefaultUatAddress);
    EXPECT_EQ(environment->GetEnvironmentLabel(), u"UAT");
    // The address matches neither list, so the UAT result of the first call must not remain.
    environment->DetectEnvironment(u"https://api.example.com");
    EXPECT_EQ(environment->m_kind, CConnectEnvironment::kProduction);
    EXPECT_EQ(environment->GetEnvironmentLabel(), u"");
}

TEST(ConnectEnvironmentTest, ContainsAnyOf) {
    EXPECT_TRUE(ContainsAnyOf(u"abc", {u"x", u"b"}));
    // The comparison is case-sensitive: "B" does not occur in "abc".
    EXPECT_FALSE(ContainsAnyOf(u"abc", {u"x", u"B"}));
    EXPECT_FALSE(ContainsAnyOf(u"abc", {}));
    // An empty entry occurs in any text, even an empty one, whereas an empty list matches nothing.
    EXPECT_TRUE(ContainsAnyOf(u"", {u""}));
}

TEST(ConnectEnvironmentTest, CoverEnvirIniReplacesTheListsItNames) {
    TempFolder folder;
    platform::SetProgramFolderForTesting(folder.Wide());
    auto environment = CreateConnectEnvironment();
    environment->LoadSettings(u"SYS\\SET\\CoverEnvir.ini");  // missing: the defaults stay
    EXPECT_FALSE(environment->m_developFromFile);
    EXPECT_EQ(environment->m_developList, std::vector<CString>{CConnectEnvironment::kDefaultDevelopAddress});

    // The file names the development list alone, with its addresses out of order; the list is
    // expected in sorted order below.
    folder.Write("SYS/SET/CoverEnvir.ini", "[ENVIR]\r\ndevelop=10.9.0.2,10.9.0.1\r\n");
    environment->LoadSettings(u"SYS\\SET\\CoverEnvir.ini");
    // The lists now live in the object, so the folder is no longer needed and later tests get the
    // normal one back.
    platform::SetProgramFolderForTesting(CString());
    EXPECT_TRUE(environment->m_developFromFile);
    EXPECT_EQ(environment->m_developList, (std::vector<CString>{u"10.9.0.1", u"10.9.0.2"}));
    // A key the file leaves out keeps both the default list and its substring matching.
    EXPECT_FALSE(environment->m_uatFromFile);
    EXPECT_EQ(environment->m_uatList, std::vector<CString>{CConnectEnvironment::kDefaultUatAddress});

    environment->DetectEnvironment(u"10.9.0.2");  // exact match with a list from the file
    EXPECT_EQ(environment->m_kind, CConnectEnvironment::kDevelopment);
    // With the port added the address no longer equals an entry, so the exact list does not match
    // and production remains.
    environment->DetectEnvironment(u"10.9.0.2:443");
    EXPECT_EQ(environment->m_kind, CConnectEnvironment::kProduction);
    environment->DetectEnvironment(CString(u"https://") + CConnectEnvironment::kDefaultUatAddress + u"/v3");
    EXPECT_EQ(environment->m_kind, CConnectEnvironment::kUat);  // the default UAT list still matches substrings
}
