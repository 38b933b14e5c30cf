/*
 * Checks where the program's trust in TLS certificates comes from: a CA file named in
 * SystemSetting.ini, and a choice between the system's folder of hashed certificates and OpenSSL's
 * defaults. The fixture makes a temporary folder the program folder, and its tests write the
 * settings file there before asking for the trust settings. Those settings and the program folder
 * are shared by the whole process, so both are put back after each fixture test. The test of the
 * system store needs no fixture, since it passes its paths and variable values as arguments.
 */
#include "service/TlsSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Paths.h"
#include "service/SslSocket.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

class TlsSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolderForTesting(CString::FromUtf8(folder_.Path()));
        std::filesystem::create_directories(folder_.Path() + "/SYS/SET");
        service::SetTlsTrustSettingsForTesting(nullptr);
    }
    void TearDown() override {
        service::SetTlsTrustSettingsForTesting(nullptr);
        platform::SetProgramFolderForTesting(CString());
    }
    // SetUp must have made SYS/SET, because a stream creates no folders and its failure would go
    // unnoticed here. Binary mode keeps the line ends as given, and the temporary stream closes
    // the file at the end of the statement, before anything reads it.
    void WriteSettings(const std::string& text) {
        std::ofstream(folder_.Path() + "/SYS/SET/SystemSetting.ini", std::ios::binary) << text;
    }

    zrntest::TempFolder folder_;
};

TEST_F(TlsSettingsTest, WithoutTheSettingOnlyTheSystemStoreIsTrusted) {
    EXPECT_EQ(service::GetTlsTrustSettings().caFile, "");
    WriteSettings("[TLS]\r\nCAFile=\r\n");
    // The settings were already asked for once, so they are reset for the next call to go by the
    // file just written.
    service::SetTlsTrustSettingsForTesting(nullptr);
    EXPECT_EQ(service::GetTlsTrustSettings().caFile, "");
}

TEST_F(TlsSettingsTest, ARelativeCaFileIsInTheProgramFolder) {
    std::filesystem::create_directories(folder_.Path() + "/SYS/CERT");
    std::filesystem::copy_file(zrntest::CertPath("ca.crt"), folder_.Path() + "/SYS/CERT/ca.crt");
    // Section and key differ in case from the first test, blanks surround the equals sign, and the
    // value has backslashes and capitals. The expected path has the spelling on disk, ca.crt,
    // which matters on a file system that tells case apart.
    WriteSettings("[Cipher]\r\n[tls]\r\ncafile = SYS\\CERT\\CA.CRT\r\n");
    EXPECT_EQ(service::GetTlsTrustSettings().caFile, folder_.Path() + "/SYS/CERT/ca.crt");

    // The setting is what lets the program trust the local service.
    zrntest::ServiceUnderTest service;
    CSslSocket socket;
    ASSERT_TRUE(socket.CreateSocket());
    EXPECT_TRUE(socket.ConnectToHost(u"localhost", static_cast<UINT>(service.Port(true)))) << socket.GetFailureText();
}

// The system store is read from the folder of hashed certificates alone where that folder holds every
// certificate of the bundle and nothing moves the store elsewhere; otherwise from OpenSSL's defaults,
// which follow the move.
TEST(SystemTrustStoreTest, TheHashedFolderAloneOnlyWhereItHoldsTheStore) {
    namespace fs = std::filesystem;
    using service::SystemTrustStore;
    zrntest::TempFolder root;
    const std::string hashed = root.Path() + "/hashed", partial = root.Path() + "/partial",
                      plain = root.Path() + "/plain", bundle = root.Path() + "/bundle.pem",
                      other = root.Path() + "/other.pem";
    // Only the PEM frame is real, so the expected choices cannot rest on parsing a certificate.
    const std::string certificate = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    for (const std::string& folder : {hashed, partial, plain}) fs::create_directories(folder);
    // The bundle counts two certificates: the hashed folder matches that with two hashed names,
    // while the partial one has a single name.
    std::ofstream(bundle) << certificate << certificate;
    std::ofstream(other) << certificate;
    // Two certificates under hashed names, one of them a link to its file as Debian keeps them.
    std::ofstream(hashed + "/ca-one.pem") << certificate;
    fs::create_symlink(hashed + "/ca-one.pem", hashed + "/5ad8a5d6.0");
    std::ofstream(hashed + "/930ac5d2.0") << certificate;
    // One of the bundle's two.
    std::ofstream(partial + "/5ad8a5d6.0") << certificate;
    // Names that only look hashed, and a hashed link to nothing.
    std::ofstream(plain + "/cert.pem") << certificate;
    // The near misses each break the pattern in one point: a .pem ending, capital digits, seven
    // digits instead of eight.
    std::ofstream(plain + "/5ad8a5d6.pem") << certificate;
    std::ofstream(plain + "/5AD8A5D6.0") << certificate;
    std::ofstream(plain + "/5ad8a5d.0") << certificate;
    fs::create_symlink(plain + "/missing.pem", plain + "/930ac5d2.0");
    // These links give the default places a second spelling, so a variable naming them must be
    // compared by where it leads and not by its text.
    fs::create_directory_symlink(hashed, root.Path() + "/hashed-link");
    fs::create_symlink(bundle, root.Path() + "/bundle-link.pem");

    struct Case {
        const char* name;
        std::string folder;
        // No value means the variable is unset and is passed as null; an empty string means it is
        // set but empty, which gives a different result.
        std::optional<std::string> fileVariable, folderVariable;
        SystemTrustStore expected;
    } cases[] = {
        {"a folder with the bundle's certificates", hashed, {}, {}, SystemTrustStore::kHashedFolder},
        {"a folder with fewer than the bundle", partial, {}, {}, SystemTrustStore::kDefaults},
        {"a folder without hashed certificates", plain, {}, {}, SystemTrustStore::kDefaults},
        {"a missing folder", root.Path() + "/missing", {}, {}, SystemTrustStore::kDefaults},
        {"variables naming the defaults", hashed, root.Path() + "/bundle-link.pem", root.Path() + "/hashed-link",
         SystemTrustStore::kHashedFolder},
        {"empty variables, which leave OpenSSL no store", hashed, "", "", SystemTrustStore::kDefaults},
        {"SSL_CERT_FILE naming another bundle", hashed, other, {}, SystemTrustStore::kDefaults},
        {"SSL_CERT_FILE naming a missing bundle",
         hashed,
         root.Path() + "/missing.pem",
         {},
         SystemTrustStore::kDefaults},
        {"SSL_CERT_DIR naming another folder", hashed, {}, plain, SystemTrustStore::kDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(service::ChooseSystemTrustStore(bundle.c_str(), c.folder.c_str(),
                                                  c.fileVariable ? c.fileVariable->c_str() : nullptr,
                                                  c.folderVariable ? c.folderVariable->c_str() : nullptr),
                  c.expected);
    }
}

}  // namespace
