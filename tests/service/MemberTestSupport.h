// Helpers of the tests of the member operations (logins, one-time passwords, member token,
// announcements, usage time, portfolio lists): a program folder, the local service on free ports with
// its queued channel, login-server channel and HTTPS side, the program trusting the service's test CA,
// and the steps that connect the program's channels to it.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "platform/Clock.h"
#include "service/ClientIdentity.h"
#include "service/MyCurl.h"
#include "service/TlsSettings.h"
#include "service/TolmClient.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"
#include "tests/platform/ProgramFolderFixture.h"
#include "tests/platform/TestSync.h"
#include "tests/service/ChannelTestSupport.h"
#include "tests/service/FakeMachine.h"
#include "tests/service/KeepServiceRecords.h"
#include "tests/service/ZrnTestSupport.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace membertest {

using devservice::ZrnChannel;

// The texts the fake machine gives the requests.
inline constexpr char kMacText[] = "0123456789AB";
inline constexpr char kDeviceId[] = "0123456789AB4C4C4544003335108052B4C04F4A4D32";
inline constexpr char kOsName[] = "Debian GNU/Linux 12 (bookworm)";
inline constexpr char kProductVersion[] = "1.2.3";
inline constexpr char kVersionName[] = "1.2.3.20260101";

// The tests of the reply parsers, which write the service records as a reply does: the records are
// left as found.
class ServiceRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { zrntest::KeepServiceRecords(services_); }
    SharedServicesGuard services_;
};

class MemberServiceTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The tests log in, name servers and list notices there.
        zrntest::KeepServiceRecords(services_);
        // The tests fill the client identity.
        services_.AtEnd(ResetClientIdentityForTesting);
        machine_.mac = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
        machine_.uuid = u"4C4C4544-0033-3510-8052-B4C04F4A4D32";
        machine_.host = u"trader-pc";
        machine_.ip = u"192.0.2.7";
        services_.Redirect(platform::SetMachineIdentityForTesting, static_cast<platform::MachineIdentity*>(&machine_));
        GetClientIdentity().SetOsName(CString::FromUtf8(kOsName));
        InitClientIdentity();
        GetClientIdentity().SetProductVersion(CString::FromUtf8(kProductVersion));
        GetClientIdentity().SetAppVersionName(CString::FromUtf8(kVersionName));
        zrntest::TrustTestCa();
        services_.AtEnd([] { service::SetTlsTrustSettingsForTesting(nullptr); });
        // Plain sockets for both channels: "QDN" set and "QDNOfficial" empty.
        WriteBytes("SYS/SET/ZRN.ini", "[SYS]\r\nQDN=127.0.0.1:1\r\n");
        MakeFolder("USER/UPDATE");
        ResetTolmForTesting();
        CMyCurl::CreateSharedClient();
    }
    void TearDown() override {
        ResetTolmForTesting();
        if (manager_) manager_->Stop();
        SetZRNSocketManagerForTesting(nullptr);
        CMyCurl::DeleteSharedClient();
        ProgramFolderTest::TearDown();
    }

    // The login-server client connected to the service's login channel, its key exchanged.
    void ConnectLoginServer() {
        ZRN::WriteServiceRecords([this](const ZRN::ServiceRecords& records) {
            records.info.login_servers.RemoveAll();
            ZRN::_ip_port server;
            server.host = u"127.0.0.1";
            server.port = service_.TolmPort(false);
            records.info.login_servers.Add(server);
        });
        ASSERT_TRUE(ConnectTolm());
        CString code;
        CString error;
        ASSERT_TRUE(TCPTolmGetKey(code, error)) << error.ToUtf8();
    }

    // The queued channel connected to the service's message channel.
    void ConnectQueuedChannel() {
        std::vector<ZRNSocketManager::ServerEntry> servers{{u"127.0.0.1", service_.Port(false), 3}};
        manager_ = std::make_shared<ZRNSocketManager>(
            servers, false,
            ZRNSocketManager::IdentityTexts{u"PLNX", u"com.vornel.plnx", u"39", u"WINDOWS", u"0123456789AB", u"Linux"});
        SetZRNSocketManagerForTesting(manager_);
        manager_->Start();
        ASSERT_TRUE(testsync::Eventually([this] { return manager_->IsConnected(); }));
    }

    // Runs a queued operation on a thread of its own, as the shell's timer callbacks do, and moves the
    // fake clock one poll at a time once its reply has been filed (or it has returned), so the caller
    // finds the reply at its next poll without any real time passing.
    template <class F>
    auto RunQueued(F&& operation) {
        using Result = decltype(operation());
        std::packaged_task<Result()> task(std::forward<F>(operation));
        std::future<Result> done = task.get_future();
        std::thread caller(std::move(task));
        auto finished = [&done] { return done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; };
        EXPECT_TRUE(testsync::Eventually([&] { return finished() || manager_->FiledReplyCountForTesting() > 0; }));
        for (int i = 0; i < 200 && done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready; ++i) {
            clock_.Advance(ZRNSocketManager::kReplyPollInterval);
        }
        caller.join();
        return done.get();
    }

    // The API base address of the service record: the service's HTTPS side.
    void UseApiBase() { zrntest::UseApiServer(CString::FromUtf8(Https().BaseUrl())); }

    // Answers `path` with whatever `answer` holds when the request comes.
    void AnswerPath(const std::string& path, std::shared_ptr<std::string> answer) {
        Https().AddPath(path, [answer](const devservice::HttpRequestRecord&) {
            devservice::HttpReply reply;
            reply.body = *answer;
            return reply;
        });
    }

    devservice::HttpsServer& Https() { return *service_.server().Https(); }

    // The requests of `api` that the service received on `channel`, oldest first.
    std::vector<devservice::ReceivedRequest> Requests(ZrnChannel channel, uint32_t api) {
        std::vector<devservice::ReceivedRequest> found;
        for (const auto& request : service_.server().ReceivedRequests()) {
            if (request.channel == channel && request.api == api) found.push_back(request);
        }
        return found;
    }

    FakeMachine machine_;
    channeltest::FakeClockScope clock_;
    zrntest::ServiceUnderTest service_;
    std::shared_ptr<ZRNSocketManager> manager_;
};

// The string member `key` of a JSON body ("<missing>" when it is not there or not a string).
inline std::string JsonMember(const std::string& json, const char* key) {
    rapidjson::Document body;
    body.Parse(json.c_str());
    if (!body.IsObject()) return "<not an object>";
    auto member = body.FindMember(key);
    return member != body.MemberEnd() && member->value.IsString() ? member->value.GetString() : "<missing>";
}

// Sets the member's ids as a login would.
inline void SetMemberIds(const CString& mem, const CString& memberToken) {
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        records.info.mem = mem;
        records.info.member_token = memberToken;
    });
}

// Empties the member login data and the authorities of the service record.
inline void ClearMemberLogin() {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        records.info.mem.Empty();
        records.info.token.Empty();
        records.info.uid.Empty();
        records.info.member_token.Empty();
        records.info.authority.clear();
    });
}

struct MemberLogin {
    CString mem;
    CString token;
    CString uid;
    CString memberToken;
    std::map<int, CString> authority;
};

inline MemberLogin StoredMemberLogin() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return MemberLogin{records.info.mem, records.info.token, records.info.uid, records.info.member_token,
                           records.info.authority};
    });
}

}  // namespace membertest
