// A program folder pointed at the local service, run after run: the service takes the ports the
// folder's settings name again, and when one of them is taken it points every file that names the old
// ports (the endpoint settings and the server lists the program saved) at its new ones.
#include "devservice/ProgramFolder.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devservice/HttpsServer.h"
#include "foundation/SecretCipher.h"
#include "platform/Profile.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/ZrnTestSupport.h"

namespace {

class DevServiceProgramFolderTest : public ProgramFolderTest {
protected:
    devservice::Options FolderOptions() const {
        devservice::Options options;
        options.fixtureFolder = QV_DEVSERVICE_FIXTURE_DIR;
        options.certificateFile = zrntest::CertPath("server.crt");
        options.privateKeyFile = zrntest::CertPath("server.key");
        options.programFolder = root_.string();
        return options;
    }
    std::unique_ptr<devservice::Server> StartPointed() {
        std::string error;
        std::unique_ptr<devservice::Server> server = devservice::StartServiceForProgramFolder(FolderOptions(), &error);
        EXPECT_TRUE(server) << error;
        if (!server) return nullptr;
        EXPECT_TRUE(devservice::PointProgramFolderAt(*server, root_.string(), zrntest::CertPath("ca.crt"), &error))
            << error;
        return server;
    }
    static CString Setting(const char16_t* section, const char16_t* key, const char16_t* file) {
        return CString(platform::ReadProfileValue(file, section, key).value_or(u""));
    }
    static CString Saved(const char16_t* key) { return Setting(u"ZRN", key, u"SYS\\SET\\SBKIP.ini"); }
    static void Save(const char16_t* key, const CString& value) {
        ASSERT_TRUE(WritePrivateProfileString(u"ZRN", key, value, u"SYS\\SET\\SBKIP.ini"));
    }
    static CString Local(int port) { return CString::FromUtf8("localhost:" + std::to_string(port)); }
};

TEST_F(DevServiceProgramFolderTest, ASecondRunKeepsThePortsTheFolderNames) {
    int https = 0, zrnTls = 0, tolmTls = 0, probe = 0;
    {
        std::unique_ptr<devservice::Server> first = StartPointed();
        ASSERT_TRUE(first);
        https = first->HttpsPort();
        zrnTls = first->ZrnTlsPort();
        tolmTls = first->TolmTlsPort();
        probe = first->ProbePort(0);
        // Kept ports lie below the ports the kernel gives outgoing connections, so no connection of
        // another process takes one while the service is stopped between two runs.
        int ephemeralStart = 32768;
        std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralStart;
        for (const int port : {https, zrnTls, tolmTls, probe, first->ZrnPort(), first->TolmPort()}) {
            EXPECT_GT(port, 0);
            EXPECT_LT(port, ephemeralStart);
        }
        EXPECT_EQ(Setting(u"Service", u"InfoHost1", u"SYS\\SET\\SystemSetting.ini"), Local(https));
        EXPECT_EQ(Setting(u"Service", u"MessageHost1", u"SYS\\SET\\SystemSetting.ini"), Local(zrnTls));
    }
    const devservice::ProgramFolderPorts named = devservice::ReadProgramFolderPorts(root_.string());
    EXPECT_EQ(named.https, https);
    EXPECT_EQ(named.zrnTls, zrnTls);

    std::unique_ptr<devservice::Server> second = StartPointed();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->HttpsPort(), https);
    EXPECT_EQ(second->ZrnTlsPort(), zrnTls);
    // The login server's address reaches a running program only in the service's answers: it stays too.
    EXPECT_EQ(second->TolmTlsPort(), tolmTls);
    EXPECT_EQ(second->ProbePort(0), probe);
}

// The help, video and password links of the folder name pages the service serves.
TEST_F(DevServiceProgramFolderTest, TheFoldersLinksNameTheServicesPages) {
    std::unique_ptr<devservice::Server> server = StartPointed();
    ASSERT_TRUE(server);
    const std::string base = server->Https()->BaseUrl() + "/web/";
    for (const auto& [key, page] : {std::pair{u"HelpUrl", "help.html"}, std::pair{u"VideoUrl", "video.html"},
                                    std::pair{u"PasswordUrl", "password.html"}}) {
        EXPECT_EQ(Setting(u"Links", key, u"SYS\\SET\\SystemSetting.ini"), CString::FromUtf8(base + page));
        EXPECT_TRUE(std::filesystem::exists(std::string(QV_DEVSERVICE_FIXTURE_DIR) + "/web/" + page)) << page;
    }
}

TEST_F(DevServiceProgramFolderTest, TakenPortsMoveEveryFileThatNamesThem) {
    int oldHttps = 0;
    int oldZrnTls = 0;
    {
        std::unique_ptr<devservice::Server> first = StartPointed();
        ASSERT_TRUE(first);
        oldHttps = first->HttpsPort();
        oldZrnTls = first->ZrnTlsPort();
    }
    // The lists the program saved from the first run's answer, beside entries of real servers.
    const CString oldBase = CString::FromUtf8("https://localhost:" + std::to_string(oldHttps));
    Save(u"tf1", EncryptString(oldBase + u";1,https://api.broker.test;2"));
    Save(u"qdn1", EncryptString(Local(oldZrnTls) + u";1,qdn.broker.test:443;3"));
    Save(u"qdn", Local(oldZrnTls) + u";1");

    // Something else holds the old HTTPS port now.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                                             static_cast<uint16_t>(oldHttps)));

    std::unique_ptr<devservice::Server> second = StartPointed();
    ASSERT_TRUE(second);
    ASSERT_NE(second->HttpsPort(), oldHttps);
    const CString base = CString::FromUtf8(second->Https()->BaseUrl());
    const CString zrn = Local(second->ZrnTlsPort());
    EXPECT_EQ(Setting(u"Service", u"InfoHost1", u"SYS\\SET\\SystemSetting.ini"), Local(second->HttpsPort()));
    EXPECT_EQ(DecryptString(Saved(u"tf1")), base + u";1,https://api.broker.test;2");
    EXPECT_EQ(DecryptString(Saved(u"qdn1")), zrn + u";1,qdn.broker.test:443;3");
    EXPECT_EQ(Saved(u"qdn"), zrn + u";1");
}

}  // namespace
