#include "service/TlsSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
