// The service information fetched from the local service: over HTTPS with the fall-back over the
// saved API servers, and over the queued channel.
#include "service/ServiceApi.h"
#include "service/ServiceInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devservice/ProgramFolder.h"
#include "foundation/ConnectEnvironment.h"
#include "foundation/SecretCipher.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "platform/Profile.h"
#include "service/ClientIdentity.h"
#include "service/ServerLists.h"
#include "service/ServiceEndpoints.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/service/HttpsTestSupport.h"

namespace {

using devservice::HttpReply;
using devservice::HttpRequestRecord;

// A base on which nothing listens: a connection there is refused at once.
CString DeadBase() {
    // Static, so that repeated calls give the same address; tests build the expected saved list by
    // calling this again.
    static const int port = channeltest::UnusedPort();
    CString base;
    base.Format(u"https://127.0.0.1:%d", port);
    return base;
}

// Returns a copy of the process-wide record as it is at this moment. A later request does not show
// in it, so tests call this again after one.
ZRN::_ZRN Record() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info; });
}

std::vector<CString> Texts(const CArray<CString, CString&>& list) {
    std::vector<CString> texts;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) texts.push_back(list[i]);
    return texts;
}

// A process-wide object: what a test sets on it outlasts the test unless TearDown puts it back.
std::shared_ptr<CConnectEnvironment> Environment() {
    return CSingletonManager::Instance()->GetInstance<CConnectEnvironment>();
}

std::shared_ptr<CVersionControl> Switches() { return CSingletonManager::Instance()->GetInstance<CVersionControl>(); }

// Runs requests against the shared local HTTPS service from a prepared program folder. Settings,
// record and environment are process-wide, so SetUp gives them known values and TearDown undoes
// that.
class ServiceInfoTest : public ProgramFolderTest {
protected:
    // The base comes first because the settings files lie below the program folder, and SYS/SET
    // must exist before a test writes to them.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SYS/SET");
        ResetRecord();
        identity_.emplace();
        service::SetApiServerCursorForTesting(0);
        // The service is shared between tests, so requests recorded for a former one would spoil
        // the counts.
        Https().ClearRequests();
        // Both built-in endpoints are the local service, once by name and once by address.
        service::ServiceEndpointSettings endpoints;
        endpoints.infoEndpoints = {Endpoint(u"localhost"), Endpoint(u"127.0.0.1")};
        endpoints.messageServers = endpoints.infoEndpoints;
        endpoints.newsUrl = u"https://news.test";
        service::SetServiceEndpointSettingsForTesting(&endpoints);
        const CString key = u"com.vornel.plnx.test";
        SetApplicationKeyForTesting(&key);
        savedDevelopList_ = Environment()->m_developList;
        savedUatList_ = Environment()->m_uatList;
        Environment()->m_override = false;
        Environment()->m_kind = CConnectEnvironment::kUnknown;
        // With the loopback address as development server, a test can see from the kind, unknown
        // at the start, that the address in use was handed on to the environment.
        Environment()->m_developList = {u"127.0.0.1"};
        Environment()->m_uatList = {u"uat.test"};
        Switches()->m_keys = {u"http"};
    }
    void TearDown() override {
        Switches()->m_keys.clear();
        Environment()->m_developList = savedDevelopList_;
        Environment()->m_uatList = savedUatList_;
        Environment()->m_kind = CConnectEnvironment::kUnknown;
        Environment()->m_override = false;
        SetApplicationKeyForTesting(nullptr);
        service::SetServiceEndpointSettingsForTesting(nullptr);
        identity_.reset();
        ResetRecord();
        ProgramFolderTest::TearDown();
    }

    // The state of the server lists is cleared together with the record, so that neither carries
    // over from a former test.
    static void ResetRecord() {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info = ZRN::_ZRN(); });
        ResetServerListStateForTesting();
    }
    static devservice::HttpsServer& Https() { return httpstest::SharedService().Https(); }
    static CString Base() { return CString::FromUtf8(Https().BaseUrl()); }
    static service::ServiceEndpoint Endpoint(const char16_t* host) {
        return service::ServiceEndpoint{host, static_cast<int>(Https().Port())};
    }
    // Answers "/v3/getInfo" with the given bodies in turn (the last one again after that).
    static void Answer(std::vector<std::string> bodies) {
        // The counter is shared so that copies of the handler count together, and atomic because
        // the service answers while the test's thread waits in its request.
        auto count = std::make_shared<std::atomic<size_t>>(0);
        Https().AddPath("/v3/getInfo", [bodies, count](const HttpRequestRecord&) {
            HttpReply reply;
            size_t n = (*count)++;
            // With two bodies, requests 0, 1 and 2 get bodies 0, 1 and 1. The list must not be
            // empty, as size() - 1 would then wrap round.
            reply.body = bodies[n < bodies.size() ? n : bodies.size() - 1];
            return reply;
        });
    }
    // The list is one text of "address;location" entries separated by commas, and it is stored
    // encrypted.
    static void SaveApiServers(const CString& list) {
        ASSERT_TRUE(WritePrivateProfileString(u"ZRN", u"tf1", EncryptString(list), u"SYS\\SET\\SBKIP.ini"));
    }
    static CString SavedApiServers() {
        return DecryptString(CString(platform::ReadProfileValue(u"SYS\\SET\\SBKIP.ini", u"ZRN", u"tf1").value_or(u"")));
    }
    static std::vector<std::string> RequestedHosts() {
        std::vector<std::string> hosts;
        for (const HttpRequestRecord& request : Https().RequestsTo("/v3/getInfo"))
            hosts.push_back(request.Header("Host"));
        return hosts;
    }

    httpstest::ScopedTrust trust_;
    // Optional, so that the identity begins and ends inside SetUp and TearDown, while the program
    // folder is in place.
    std::optional<channeltest::TestClientIdentity> identity_;
    std::vector<CString> savedDevelopList_;
    std::vector<CString> savedUatList_;
};

// The answer's location 2 matches the second "tf" entry, whose address counts as a development
// server in this fixture. The tests do not connect to it; it is saved and handed on.
const char kGoodAnswer[] = R"({"code":"00000","server_location":"2","app":{"ver":"40"},"quote":[],
  "tf":[{"ip":"https://other.test","sl":"1"},{"ip":"https://127.0.0.1:4431","sl":"2"}],
  "qdn":[{"ip":"qdnhost:9000","sl":"2"}],"cdn":["https://cdn.test"]})";

TEST_F(ServiceInfoTest, FirstSavedServerDownTheSecondAnswers) {
    Answer({kGoodAnswer});
    SaveApiServers(DeadBase() + u";1," + Base() + u";2");
    // Written before the request because the override is applied as part of it, in place of the
    // answer's own "cdn" entry.
    WritePrivateProfileString(u"SYS", u"CDN", u"https://cdn.override", u"SYS\\SET\\ZRN.ini");

    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 1);
    EXPECT_EQ(code, u"00000");
    EXPECT_EQ(service::GetApiServerCursorForTesting(), 0);

    // One request, since the dead address received nothing.
    std::vector<HttpRequestRecord> requests = Https().RequestsTo("/v3/getInfo");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The body is compared as exact text, including the space before the colon after "platform";
    // the message form has no such space.
    EXPECT_EQ(requests[0].body,
              R"({"pid":"PLNX","app_key":"com.vornel.plnx.test","app_ver":"39","platform" :"WINDOWS","device":"PC",)"
              R"("hid":"0123456789AB","platform_os":"25","conn_type":"NET"})");

    ZRN::_ZRN r = Record();
    // SetUp emptied the record, so the request itself filled in these two. The version went out as
    // 39 and is 40 from the answer.
    EXPECT_EQ(r.pid, u"PLNX");
    EXPECT_EQ(r.app_key, u"com.vornel.plnx.test");
    EXPECT_EQ(r.app_ver, u"40");
    // The answer's servers were saved with their locations and are now bare base addresses.
    EXPECT_EQ(SavedApiServers(), u"https://other.test;1,https://127.0.0.1:4431;2");
    EXPECT_EQ(Texts(r.api_servers), (std::vector<CString>{u"https://other.test", u"https://127.0.0.1:4431"}));
    EXPECT_EQ(r.api_server_index, 1);
    // The server in use went to the connection environment; the start-up overrides were applied.
    EXPECT_EQ(Environment()->m_kind.load(), CConnectEnvironment::kDevelopment);
    EXPECT_EQ(Texts(r.cdn_urls), std::vector<CString>{u"https://cdn.override"});
}

TEST_F(ServiceInfoTest, ARefusedAnswerAlsoMovesOnToTheNextSavedServer) {
    // Both saved entries lead to the same service, so the first gets the refusal and the second
    // the good answer. The hosts checked below prove that the request did not simply repeat on the
    // first.
    Answer({R"({"code":"90001","message":"busy"})", kGoodAnswer});
    SaveApiServers(Base() + u";1,https://127.0.0.1:" + CString(std::to_string(Https().Port()).c_str()) + u";2");
    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 1);
    EXPECT_EQ(code, u"00000");
    EXPECT_EQ(RequestedHosts(), (std::vector<std::string>{"localhost:" + std::to_string(Https().Port()),
                                                          "127.0.0.1:" + std::to_string(Https().Port())}));
}

// After the last saved server, one built-in endpoint is asked before the attempt fails.
TEST_F(ServiceInfoTest, EverySavedServerFailingGivesZeroAndStartsOverNextTime) {
    Answer({R"({"code":"90001"})"});
    SaveApiServers(DeadBase() + u";1," + Base() + u";2");
    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 0);
    EXPECT_EQ(code, u"90001");
    EXPECT_EQ(service::GetApiServerCursorForTesting(), 0);
    std::vector<std::string> hosts = RequestedHosts();
    const std::string port = ":" + std::to_string(Https().Port());
    // The dead first entry leaves no record, so these two are the second saved server and the
    // built-in endpoint asked last.
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0], "localhost" + port);  // the second saved server
    EXPECT_TRUE(hosts[1] == "localhost" + port || hosts[1] == "127.0.0.1" + port) << hosts[1];
    // Nothing was saved.
    EXPECT_EQ(SavedApiServers(), DeadBase() + u";1," + Base() + u";2");
}

// Saved servers that have all gone (a service that moved) do not lock the user out: a built-in endpoint
// answers, and its servers replace the saved ones.
TEST_F(ServiceInfoTest, SavedServersAllGoneFallBackToABuiltInEndpoint) {
    Answer({kGoodAnswer});
    // Both entries are the same dead address, so the one request counted below must have gone to a
    // built-in endpoint.
    SaveApiServers(DeadBase() + u";1," + DeadBase() + u";2");
    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 1);
    EXPECT_EQ(code, u"00000");
    EXPECT_EQ(Https().RequestsTo("/v3/getInfo").size(), 1u);
    EXPECT_EQ(SavedApiServers(), u"https://other.test;1,https://127.0.0.1:4431;2");
    EXPECT_EQ(service::GetApiServerCursorForTesting(), 0);
}

TEST_F(ServiceInfoTest, WithoutSavedServersOneBuiltInEndpointIsAskedOnce) {
    Answer({kGoodAnswer});
    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 1);
    std::vector<std::string> hosts = RequestedHosts();
    ASSERT_EQ(hosts.size(), 1u);
    const std::string port = ":" + std::to_string(Https().Port());
    // Which of the two endpoints is asked is left open, so either host passes.
    EXPECT_TRUE(hosts[0] == "localhost" + port || hosts[0] == "127.0.0.1" + port) << hosts[0];

    // A failure there is not retried on the other built-in endpoint.
    ResetRecord();
    // The success above saved its servers. A null key removes the whole section from the file, so
    // the next request again finds no saved servers and goes to a built-in endpoint.
    WritePrivateProfileString(u"ZRN", nullptr, nullptr, u"SYS\\SET\\SBKIP.ini");
    Https().ClearRequests();
    Answer({"not json"});
    EXPECT_EQ(LoadServiceInfo(code), 0);
    EXPECT_EQ(code, service::kCodeAnswerRefused);
    EXPECT_EQ(Https().RequestsTo("/v3/getInfo").size(), 1u);
}

TEST_F(ServiceInfoTest, TheZrnSettingReplacesTheBase) {
    service::ServiceEndpointSettings endpoints = service::GetServiceEndpointSettings();
    // Nothing listens on these two ports, so a request can arrive only if the setting written
    // below took the place of the built-in endpoints.
    endpoints.infoEndpoints = {service::ServiceEndpoint{u"127.0.0.1", channeltest::UnusedPort()},
                               service::ServiceEndpoint{u"127.0.0.1", channeltest::UnusedPort()}};
    service::SetServiceEndpointSettingsForTesting(&endpoints);
    WritePrivateProfileString(u"SYS", u"ZRN", Base(), u"SYS\\SET\\ZRN.ini");
    Answer({kGoodAnswer});
    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 1);
    EXPECT_EQ(Https().RequestsTo("/v3/getInfo").size(), 1u);
}

TEST_F(ServiceInfoTest, AnAnswerWithoutCdnFailsAndKeepsWhatCameBefore) {
    Answer({R"({"code":"00000","app":{"ver":"41","enforce":"Y"},"quote":[],"tf":[{"ip":"https://x.test","sl":"1"}]})"});
    CString code;
    EXPECT_EQ(LoadServiceInfo(code), 0);
    // The code is the good one while the result is 0, so a caller has to look at the result: a
    // missing "cdn" fails the answer in spite of its code.
    EXPECT_EQ(code, u"00000");
    ZRN::_ZRN r = Record();
    EXPECT_EQ(r.app_ver, u"41");
    EXPECT_EQ(r.app_enforce, 1);
    // The location is still attached. Bare addresses are left after a successful request, which
    // saves the list with its locations.
    EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"https://x.test;1"});
}

// ---- The queued channel ------------------------------------------------------------------------------

class TcpServiceInfoTest : public ServiceInfoTest {
protected:
    void SetUp() override {
        ServiceInfoTest::SetUp();
        Switches()->m_keys.clear();
        // The test CA is trusted before the manager starts, since the channel may begin to connect
        // from then on.
        zrntest::TrustTestCa();
        std::vector<ZRNSocketManager::ServerEntry> servers{{u"127.0.0.1", service_.Port(false), 1}};
        // The application key and the system text differ from those expected in the request body,
        // which shows that the body does not take them from the channel.
        ZRNSocketManager::IdentityTexts identity{u"PLNX",    u"QVAPPKEY",     u"39",
                                                 u"WINDOWS", u"0123456789AB", u"Windows 10 Pro"};
        manager_ = std::make_shared<ZRNSocketManager>(servers, false, identity);
        manager_->Start();
        SetZRNSocketManagerForTesting(manager_);
    }
    // The manager is taken out of use, then stopped, and after that the trust settings and the
    // base fixture go, so a running channel does not lose what it relies on.
    void TearDown() override {
        SetZRNSocketManagerForTesting(nullptr);
        manager_->Stop();
        service::SetTlsTrustSettingsForTesting(nullptr);
        ServiceInfoTest::TearDown();
    }

    // Declared before the manager so that it is destroyed after it: members go in reverse order.
    zrntest::ServiceUnderTest service_;
    std::shared_ptr<ZRNSocketManager> manager_;
};

const char kMessageAnswer[] = R"({"code":"00000","server_location":"1","app":{"ver":"41"},
  "tf":[{"ip":"https://api.test","sl":"1"}],
  "qdn":[{"ip":"qdnhost1:9000","sl":"1"}],"tolm":["tolmhost:9100"],
  "quote":[{"name":"KELP","ip":["q1:80"]}],"cdn":["https://cdn.test"]})";

TEST_F(TcpServiceInfoTest, AppliesTheAnswerSavesTheListsAndPublishesTheChannelsServer) {
    service_.SetAnswer(101, 5, kMessageAnswer);
    WritePrivateProfileString(u"SYS", u"NEWS", u"", u"SYS\\SET\\ZRN.ini");
    // The answer has no "orba", so the entry expected below can come only from this setting.
    WritePrivateProfileString(u"SYS", u"ORBA", u"orba.override", u"SYS\\SET\\ZRN.ini");
    CString code;
    CString error = u"stale";
    ASSERT_TRUE(TCPZRNGetInfo(code, error));
    EXPECT_EQ(code, u"00000");

    std::vector<devservice::ReceivedRequest> requests = service_.server().ReceivedRequests();
    // back() needs at least one element. The last request is the one of interest, whatever the
    // channel sent before it.
    ASSERT_FALSE(requests.empty());
    const devservice::ReceivedRequest& request = requests.back();
    EXPECT_EQ(request.api, 101u);
    EXPECT_EQ(request.version, 5);
    EXPECT_EQ(request.flag, 3);
    const std::string head =
        R"({"pid":"PLNX","app_key":"com.vornel.plnx.test","app_ver":"39","platform":"WINDOWS","device":"PC",)"
        R"("hid":"0123456789AB","platform_os":"Debian GNU/Linux 12","conn_type":"WIFI","t":")";
    // After the head come 17 characters whose value is not compared, then the closing quote and
    // brace. The size is asserted first because substr throws when it starts past the end.
    ASSERT_EQ(request.body.size(), head.size() + 17 + 2) << request.body;
    EXPECT_EQ(request.body.substr(0, head.size()), head);
    EXPECT_EQ(request.body.substr(head.size() + 17), "\"}");

    ZRN::_ZRN r = Record();
    EXPECT_EQ(r.app_ver, u"41");
    // The address comes from the endpoint settings of the fixture; the answer carries none.
    EXPECT_EQ(Texts(r.news_urls), std::vector<CString>{u"https://news.test"});
    EXPECT_EQ(r.orba_list, std::vector<CString>{u"orba.override"});
    EXPECT_EQ(r.login_servers.GetSize(), 1);
    // Taken over from the first message server, which is at location 1; "tolm" itself gives no
    // location.
    EXPECT_EQ(r.login_servers[0].location, 1);
    EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{u"https://api.test"});
    EXPECT_EQ(SavedApiServers(), u"https://api.test;1");
    // The channel's current server is on the loopback address, a development server here.
    EXPECT_EQ(Environment()->m_kind.load(), CConnectEnvironment::kDevelopment);

    // A second success does not add the news-site base again.
    ASSERT_TRUE(TCPZRNGetInfo(code, error));
    EXPECT_EQ(Record().news_urls.GetSize(), 1);
}

// An answer that must fail, with the code that the caller still gets to see.
struct RefusedCase {
    const char* name;
    std::string answer;
    const char16_t* code;
};

// Uses WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class TcpServiceInfoRefusedTest : public TcpServiceInfoTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TcpServiceInfoRefusedTest, FailsWithStatusZero) {
    service_.SetAnswer(101, 5, GetParam().answer);
    CString code;
    CString error;
    EXPECT_FALSE(TCPZRNGetInfo(code, error));
    // Status "0" goes with an answer that arrived and failed; without a channel the status is "1".
    EXPECT_EQ(error, u"0");
    EXPECT_EQ(code, GetParam().code);
    // The news address is added on success, so it must not appear here.
    EXPECT_EQ(Record().news_urls.GetSize(), 0);
}

// The second row has the members the parser requires and would pass it without a code; it is the
// request that does not accept a missing code. In the third the code is good and the missing "qdn"
// makes it fail.
const RefusedCase kRefusedCases[] = {
    {"RefusedCode", R"({"code":"90001","message":"no"})", u"90001"},
    {"NoCode", R"({"qdn":[],"tolm":[],"quote":[],"cdn":[]})", u""},
    {"MissingQdn", R"({"code":"00000","tolm":[],"quote":[],"cdn":[]})", u"00000"},
    {"NotJson", "<html>", service::kCodeAnswerRefused},
};

INSTANTIATE_TEST_SUITE_P(Answers, TcpServiceInfoRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the plain fixture, which sets no manager, so there is no channel to send on.
TEST_F(ServiceInfoTest, WithoutAChannelTheMessageRequestFailsWithStatusOne) {
    CString code;
    CString error;
    EXPECT_FALSE(TCPZRNGetInfo(code, error));
    EXPECT_EQ(error, u"1");
}

// The program folder that `make run` stages: its settings point at the local service with its default
// fixtures, and both ways of fetching the service information reach it.
class StagedProgramFolderTest : public ProgramFolderTest {
protected:
    // Starts a server of its own and sets no endpoints in code, so the addresses have to come from
    // the files in the program folder.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info = ZRN::_ZRN(); });
        ResetServerListStateForTesting();
        identity_.emplace();
        devservice::Options options;
        options.fixtureFolder = QV_DEVSERVICE_FIXTURE_DIR;
        options.certificateFile = zrntest::CertPath("server.crt");
        options.privateKeyFile = zrntest::CertPath("server.key");
        server_ = std::make_unique<devservice::Server>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        // The settings files are written once the server runs and before the settings are read
        // again; otherwise the requests would not find it.
        ASSERT_TRUE(devservice::PointProgramFolderAt(*server_, root_.string(), zrntest::CertPath("ca.crt"), &error))
            << error;
        ReadSettingsAgain();
    }
    // The channel is stopped before the server it talks to. The settings are read again after the
    // base has finished, so later tests do not keep those of this folder.
    void TearDown() override {
        StopZRNSocketManager();
        server_.reset();
        identity_.reset();
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info = ZRN::_ZRN(); });
        ResetServerListStateForTesting();
        ProgramFolderTest::TearDown();
        ReadSettingsAgain();
    }
    static void ReadSettingsAgain() {
        service::SetServiceEndpointSettingsForTesting(nullptr);
        service::SetTlsTrustSettingsForTesting(nullptr);
    }

    std::optional<channeltest::TestClientIdentity> identity_;
    std::unique_ptr<devservice::Server> server_;
};

TEST_F(StagedProgramFolderTest, BothRequestsReachTheLocalService) {
    CString code;
    // Comes first because the lists it fetches and saves name the message server on which the
    // channel starts later.
    ASSERT_EQ(LoadServiceInfo(code), 1);
    const std::string zrn = "localhost:" + std::to_string(server_->ZrnTlsPort());
    const std::string tolm = "localhost:" + std::to_string(server_->TolmTlsPort());
    ZRN::_ZRN r = Record();
    EXPECT_EQ(Texts(r.api_servers), std::vector<CString>{CString::FromUtf8(server_->Https()->BaseUrl())});
    ASSERT_EQ(r.message_servers.GetSize(), 1);
    EXPECT_EQ(r.message_servers[0].host.ToUtf8() + ":" + std::to_string(r.message_servers[0].port), zrn);
    ASSERT_EQ(r.login_servers.GetSize(), 1);
    EXPECT_EQ(r.login_servers[0].host.ToUtf8() + ":" + std::to_string(r.login_servers[0].port), tolm);

    // The queued channel starts on the saved message server, over TLS with the test CA of the settings.
    ASSERT_TRUE(StartZRNSocketManager());
    // The port matches the TLS port of the server, so the channel took its address from the lists
    // fetched over HTTPS.
    EXPECT_EQ(GetCurrentMessageServer().port, server_->ZrnTlsPort());
    CString error;
    ASSERT_TRUE(TCPZRNGetInfo(code, error)) << error.ToUtf8();
    EXPECT_EQ(code, u"00000");
    EXPECT_EQ(Texts(Record().news_urls),
              std::vector<CString>{CString::FromUtf8(server_->Https()->BaseUrl() + "/news")});
}

}  // namespace
