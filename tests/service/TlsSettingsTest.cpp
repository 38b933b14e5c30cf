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
    void WriteSettings(const std::string& text) {
        std::ofstream(folder_.Path() + "/SYS/SET/SystemSetting.ini", std::ios::binary) << text;
    }

    zrntest::TempFolder folder_;
};

TEST_F(TlsSettingsTest, WithoutTheSettingOnlyTheSystemStoreIsTrusted) {
    EXPECT_EQ(service::GetTlsTrustSettings().caFile, "");
    WriteSettings("[TLS]\r\nCAFile=\r\n");
    service::SetTlsTrustSettingsForTesting(nullptr);
    EXPECT_EQ(service::GetTlsTrustSettings().caFile, "");
}

TEST_F(TlsSettingsTest, ARelativeCaFileIsInTheProgramFolder) {
    std::filesystem::create_directories(folder_.Path() + "/SYS/CERT");
    std::filesystem::copy_file(zrntest::CertPath("ca.crt"), folder_.Path() + "/SYS/CERT/ca.crt");
    WriteSettings("[Cipher]\r\n[tls]\r\ncafile = SYS\\CERT\\CA.CRT\r\n");
    EXPECT_EQ(service::GetTlsTrustSettings().caFile, folder_.Path() + "/SYS/CERT/ca.crt");

    // The setting is what lets the program trust the local service.
    zrntest::ServiceUnderTest service;
    CSslSocket socket;
    ASSERT_TRUE(socket.CreateSocket());
    EXPECT_TRUE(socket.ConnectToHost(u"localhost", static_cast<UINT>(service.Port(true)))) << socket.GetFailureText();
}

// The system store is read from the folder of hashed certificates alone where that folder is laid out
// so and nothing moves the store elsewhere; otherwise from OpenSSL's defaults, which follow the move.
TEST(SystemTrustStoreTest, TheHashedFolderAloneOnlyWhereItHoldsTheStore) {
    namespace fs = std::filesystem;
    using service::SystemTrustStore;
    zrntest::TempFolder root;
    const std::string hashed = root.Path() + "/hashed", plain = root.Path() + "/plain",
                      bundle = root.Path() + "/bundle.pem", other = root.Path() + "/other.pem";
    fs::create_directories(hashed);
    fs::create_directories(plain);
    std::ofstream(hashed + "/cert.pem") << "-";
    std::ofstream(hashed + "/5ad8a5d6.0") << "-";
    // Names that only look hashed.
    std::ofstream(plain + "/cert.pem") << "-";
    std::ofstream(plain + "/5ad8a5d6.pem") << "-";
    std::ofstream(plain + "/5ad8a5dx.0") << "-";
    std::ofstream(plain + "/5ad8a5d.0") << "-";
    std::ofstream(bundle) << "-";
    std::ofstream(other) << "-";
    fs::create_directory_symlink(hashed, root.Path() + "/hashed-link");
    fs::create_symlink(bundle, root.Path() + "/bundle-link.pem");

    struct Case {
        const char* name;
        std::string folder;
        std::optional<std::string> fileVariable, folderVariable;
        SystemTrustStore expected;
    } cases[] = {
        {"a hashed folder", hashed, {}, {}, SystemTrustStore::kHashedFolder},
        {"a folder without hashed names", plain, {}, {}, SystemTrustStore::kDefaults},
        {"a missing folder", root.Path() + "/missing", {}, {}, SystemTrustStore::kDefaults},
        {"variables naming the defaults", hashed, root.Path() + "/bundle-link.pem", root.Path() + "/hashed-link",
         SystemTrustStore::kHashedFolder},
        {"empty variables", hashed, "", "", SystemTrustStore::kHashedFolder},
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
