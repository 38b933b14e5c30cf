// Helpers of the tests of the versioned downloads (update file list, product trees, alert conditions,
// jump points): a fresh program folder, the local service with its HTTPS side and its plain ZRN
// listener answering from a fixture folder of the test's own, the service record pointing the HTTPS
// operations at it, the shared HTTPS client, a queued channel connected to the service, the client
// identity of a machine of the test's own, a fake process clock, and the application log's lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "platform/Profile.h"
#include "platform/String.h"
#include "service/ChannelIdentity.h"
#include "service/ClientIdentity.h"
#include "service/MyCurl.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/service/FakeMachine.h"
#include "tests/service/HttpsTestSupport.h"
#include "tests/service/KeepServiceRecords.h"
#include "tests/service/ZrnTestSupport.h"

namespace updatetest {

// The identity of the requests: the application key and the MAC text of the test's machine.
inline constexpr char16_t kAppKey[] = u"com.vornel.plnx.test";
inline constexpr char kMacUtf8[] = "0123456789AB";

// Nothing listens on port 1 of the loopback address: a connection there is refused at once.
inline constexpr char16_t kDeadBase[] = u"https://127.0.0.1:1";

// How a case reaches the service.
enum class Transport { kHttps, kQueued };

inline const char* TransportName(Transport transport) { return transport == Transport::kHttps ? "https" : "queued"; }

// The transports every table runs over.
inline std::vector<Transport> Transports() { return {Transport::kHttps, Transport::kQueued}; }

// A body built from a template that ends with the request time: `prefix`, 17 digits, then "\"}".
inline void ExpectTemplateWithTime(const std::string& body, const std::string& prefix) {
    ASSERT_GE(body.size(), prefix.size() + 19) << body;
    EXPECT_EQ(body.substr(0, prefix.size()), prefix);
    const std::string time = body.substr(prefix.size(), 17);
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << body;
    EXPECT_EQ(body.substr(prefix.size() + 17), "\"}");
}

// The local service with HTTPS and plain ZRN on free loopback ports and a fixture folder of its own;
// one per test, so that the answers one test gives it and the requests it received never reach the
// next test of the same process.
class UpdateService {
public:
    UpdateService() {
        devservice::Options options;
        options.fixtureFolder = fixtures_.Path();
        options.zrnTlsPort = -1;
        options.certificateFile = zrntest::CertPath("server.crt");
        options.privateKeyFile = zrntest::CertPath("server.key");
        server_ = std::make_unique<devservice::Server>(options);
        std::string error;
        EXPECT_TRUE(server_->Start(&error)) << error;
    }

    devservice::Server& Server() { return *server_; }
    devservice::HttpsServer& Https() { return *server_->Https(); }
    CString Base() { return CString::FromUtf8(Https().BaseUrl()); }
    int ZrnPort() const { return server_->ZrnPort(); }

    // The answer of an HTTPS fixture file ("getTree.json") and of a ZRN request; nullopt removes it,
    // so the service answers its own failure ("99999").
    void SetHttpsAnswer(const std::string& file, const std::optional<std::string>& body) {
        SetFile("https/" + file, body);
    }
    void SetZrnAnswer(uint32_t api, uint16_t version, const std::optional<std::string>& body) {
        SetFile("zrn/" + std::to_string(api) + "-" + std::to_string(version) + ".json", body);
    }

    // The bodies the service received on `path` (HTTPS) or for `api` (ZRN), oldest first.
    std::vector<std::string> HttpsBodies(const std::string& path) {
        std::vector<std::string> bodies;
        for (const auto& request : Https().RequestsTo(path)) bodies.push_back(request.body);
        return bodies;
    }
    std::vector<std::string> ZrnBodies(uint32_t api) {
        std::vector<std::string> bodies;
        for (const auto& request : server_->ReceivedRequests()) {
            if (request.api == api) bodies.push_back(request.body);
        }
        return bodies;
    }

private:
    void SetFile(const std::string& relative, const std::optional<std::string>& body) {
        const std::string path = fixtures_.Path() + "/" + relative;
        if (!body) {
            std::filesystem::remove(path);
            return;
        }
        httpstest::HttpsService::WriteFile(path, *body);
    }

    zrntest::TempFolder fixtures_;
    std::unique_ptr<devservice::Server> server_;
};

// An update list (file list or product trees) as the tables compare it.
struct ListState {
    CString ver;
    CString path;
    std::vector<std::pair<CString, CString>> entries;  // (file name, version)
};

// A case of the update-list tables: the answer, whether the transport fails, and what follows.
struct ListCase {
    const char* name;
    std::optional<std::string> answer;  // nullopt: no fixture, the service answers "99999"
    bool transportFails;
    bool httpsResult;
    bool queuedResult;
    const char16_t* code;
    const char16_t* queuedError;  // the error text over the queued channel ("" when it succeeds)
    ListState after;
};

// What a list table needs of its operation.
struct ListOperation {
    std::function<bool(Transport, CString&, CString&)> fetch;
    std::string httpsFixture;  // "getTree.json"
    uint32_t api = 0;
    uint16_t version = 0;
    std::function<void()> preload;  // the record as an earlier answer left it
    std::function<ListState()> read;
    // The list's own version key, which only the update step writes once it installed everything.
    const char16_t* section = nullptr;
    const char16_t* versionKey = nullptr;
};

// While it lives (and `on` is set), the transport fails: HTTPS goes to an address where nothing
// listens, the queued channel is not there.
class ScopedFailure {
public:
    ScopedFailure(Transport transport, bool on, std::shared_ptr<ZRNSocketManager> channel);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    Transport transport_;
    bool on_;
    std::shared_ptr<ZRNSocketManager> channel_;
};

// The service of the test that runs (UpdateTest starts and stops it).
inline std::unique_ptr<UpdateService>& CurrentUpdateService() {
    static std::unique_ptr<UpdateService> service;
    return service;
}

// A test with a fresh program folder (with "USER\UPDATE"), the client identity of a machine of the
// test's own, the record pointing the HTTPS operations at the local service, the shared HTTPS
// client, and a queued channel connected to the local service. The process clock is a fake one: a
// queued request runs through RunWithPolls, which moves it on while the request waits.
class UpdateTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        zrntest::KeepServiceRecords(services_);
        // The tests fill the client identity.
        services_.AtEnd(ResetClientIdentityForTesting);
        machine_.mac = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
        machine_.uuid = u"4C4C4544-0035-3010-8048-B4C04F4A4B31";
        services_.Redirect(platform::SetMachineIdentityForTesting, static_cast<platform::MachineIdentity*>(&machine_));
        const CString key = kAppKey;
        services_.Redirect(SetApplicationKeyForTesting, &key);
        GetClientIdentity().SetOsName(u"Debian GNU/Linux 12");
        ASSERT_TRUE(InitClientIdentity());  // also makes "USER\UPDATE"
        ResetRecords();
        CurrentUpdateService() = std::make_unique<UpdateService>();
        UseApiBase(Service().Base());
        CMyCurl::CreateSharedClient();
        StartChannel();
    }
    void TearDown() override {
        StopChannel();
        CMyCurl::DeleteSharedClient();
        CurrentUpdateService().reset();
        ResetRecords();
        ProgramFolderTest::TearDown();
    }

    static UpdateService& Service() { return *CurrentUpdateService(); }

    static void ResetRecords() {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) {
            r.files = ZRN::PatchFileList();
            r.trees = ZRN::AATreeList();
            r.info.api_servers.RemoveAll();
            r.info.api_server_index = 0;
        });
    }
    // The API servers hold `base` at index 0 and the index is `index`.
    static void UseApiBase(const CString& base, int index = 0) { zrntest::UseApiServer(base, index); }

    // Runs `operation` on a thread of its own, as the shell's timer callbacks do, and moves the fake
    // clock on by the queued channel's poll interval while it waits for its reply.
    template <class F>
    auto RunWithPolls(F&& operation) -> decltype(operation()) {
        std::packaged_task<decltype(operation())()> task(std::forward<F>(operation));
        auto result = task.get_future();
        std::thread worker(std::move(task));
        for (int step = 0; step < 5000 && result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready;
             ++step) {
            clock_.Advance(ZRNSocketManager::kReplyPollInterval);
        }
        worker.join();
        return result.get();
    }

    // Runs an update-list table over both transports.
    void RunListTable(const ListOperation& operation, const std::vector<ListCase>& cases);

    // A value of "USER\UPDATE\UpdateNote.ini" (nullopt when missing).
    std::optional<CString> Note(const char16_t* section, const char16_t* key) const {
        std::optional<std::u16string> value = platform::ReadProfileValue(u"USER\\UPDATE\\UpdateNote.ini", section, key);
        if (!value) return std::nullopt;
        return CString(*value);
    }
    void SetNote(const char16_t* section, const char16_t* key, const char16_t* value) const {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value, u"USER\\UPDATE\\UpdateNote.ini"));
    }

    // The queued channel to the local service, connected.
    void StartChannel() {
        channel_ = std::make_shared<ZRNSocketManager>(
            std::vector<ZRNSocketManager::ServerEntry>{{u"127.0.0.1", Service().ZrnPort(), 3}}, false,
            QueuedChannelIdentity());
        channel_->Start();
        SetZRNSocketManagerForTesting(channel_);
        ASSERT_TRUE(testsync::Eventually([&] { return channel_->IsConnected(); })) << [&] {
            std::string lines;
            for (const auto& [level, text] : log_.Lines()) lines += text + "\n";
            return lines;
        }();
    }
    void StopChannel() {
        SetZRNSocketManagerForTesting(nullptr);
        if (channel_) channel_->Stop();
        channel_.reset();
    }

    channeltest::FakeClockScope clock_;
    channeltest::LogCapture log_;
    FakeMachine machine_;
    httpstest::ScopedTrust trust_;
    std::shared_ptr<ZRNSocketManager> channel_;
};

inline void UpdateTest::RunListTable(const ListOperation& operation, const std::vector<ListCase>& cases) {
    for (Transport transport : Transports()) {
        for (const ListCase& c : cases) {
            SCOPED_TRACE(std::string(TransportName(transport)) + ": " + c.name);
            ResetRecords();
            UseApiBase(Service().Base());
            operation.preload();
            if (transport == Transport::kHttps) {
                Service().SetHttpsAnswer(operation.httpsFixture, c.answer);
            } else {
                Service().SetZrnAnswer(operation.api, operation.version, c.answer);
            }
            ScopedFailure failure(transport, c.transportFails, channel_);

            CString code = u"stale";
            CString error;
            EXPECT_EQ(operation.fetch(transport, code, error),
                      transport == Transport::kHttps ? c.httpsResult : c.queuedResult);
            EXPECT_EQ(code, c.code);
            if (transport == Transport::kQueued) {
                EXPECT_EQ(error, c.queuedError);
            }
            const ListState state = operation.read();
            EXPECT_EQ(state.ver, c.after.ver);
            EXPECT_EQ(state.path, c.after.path);
            EXPECT_EQ(state.entries, c.after.entries);
            EXPECT_EQ(Note(operation.section, operation.versionKey), std::nullopt);
        }
    }
}

inline ScopedFailure::ScopedFailure(Transport transport, bool on, std::shared_ptr<ZRNSocketManager> channel)
    : transport_(transport), on_(on), channel_(std::move(channel)) {
    if (!on_) return;
    if (transport_ == Transport::kHttps) {
        ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& r) { r.info.api_servers[0] = kDeadBase; });
    } else {
        SetZRNSocketManagerForTesting(nullptr);
    }
}

inline ScopedFailure::~ScopedFailure() {
    if (!on_) return;
    if (transport_ == Transport::kHttps) {
        const CString base = CurrentUpdateService()->Base();
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& r) { r.info.api_servers[0] = base; });
    } else {
        SetZRNSocketManagerForTesting(channel_);
    }
}

}  // namespace updatetest
