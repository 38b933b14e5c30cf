// Fetching the service information over HTTPS and over the queued channel.
#include "service/ServiceInfo.h"

#include <atomic>
#include <random>
#include <string>

#include "foundation/ConnectEnvironment.h"
#include "foundation/SingletonManager.h"
#include "foundation/VersionControl.h"
#include "platform/Time.h"
#include "service/ClientIdentity.h"
#include "service/MyCurl.h"
#include "service/ServerLists.h"
#include "service/ServiceApi.h"
#include "service/ServiceEndpoints.h"
#include "service/ZRNSocketManager.h"
#include "service/ZrnSettings.h"

namespace {

constexpr char16_t kServiceInfoPath[] = u"/v3/getInfo";
constexpr char16_t kHttpsInfoTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\" :\"WINDOWS\",\"device\":\"PC\","
    u"\"hid\":\"%s\",\"platform_os\":\"25\",\"conn_type\":\"NET\"}";

constexpr uint32_t kServiceInfoApi = 101;
constexpr uint16_t kServiceInfoVersion = 5;
constexpr char16_t kMessageInfoTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
    u"\"platform_os\":\"%s\",\"conn_type\":\"%s\",\"t\":\"%s\"}";

// Tells the connection environment which server is in use: with the switch "http", the entry of
// `api_servers` at `api_server_index` (empty when the index is outside the list); otherwise the queued
// channel's current server as "host:port" (empty without a channel).
void PublishCurrentServer() {
    CSingletonManager* registry = CSingletonManager::Instance();
    CString server;
    if (registry->GetInstance<CVersionControl>()->IsEnabled(u"http")) {
        service::GetApiBaseInUse(server);
    } else {
        bool connected = false;
        ZRNSocketManager::ServerEntry current;
        if (GetZRNConnectState(connected, current)) server.Format(u"%s:%d", current.host, current.port);
    }
    registry->GetInstance<CConnectEnvironment>()->DetectEnvironment(server);
}

// The saved API server the next attempt of LoadServiceInfo starts with. Only the update step calls it.
std::atomic<int> g_apiServerCursor{0};

struct BaseChoice {
    CString base;
    int savedCount = 0;  // the number of saved API servers the base was chosen from
};

// The saved API server at the cursor without its ";location" suffix, or a built-in endpoint when no
// server is saved or `builtIn` asks for one.
BaseChoice ChooseBase(bool builtIn) {
    BaseChoice choice;
    const int cursor = g_apiServerCursor.load();
    ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.api_servers;
        choice.savedCount = static_cast<int>(servers.GetSize());
        if (choice.savedCount == 0 || builtIn) return;
        const CString& entry = servers[cursor >= 0 && cursor < choice.savedCount ? cursor : 0];
        const int semicolon = entry.Find(u';');
        choice.base = semicolon < 0 ? entry : entry.Left(semicolon);
    });
    if (choice.savedCount == 0 || builtIn) {
        const service::ServiceEndpointSettings endpoints = service::GetServiceEndpointSettings();
        std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(platform::Time()));
        choice.base = service::HttpsBaseAddress(endpoints.infoEndpoints[generator() % 2]);
    }
    return choice;
}

}  // namespace

int LoadServiceInfo(CString& code) {
    // Once every saved server has failed, one attempt goes to a built-in endpoint: a broker that moved
    // its servers would otherwise leave every installation unable to start until its saved list is
    // deleted by hand.
    bool builtInFallback = false;
    for (;;) {
        code.Empty();
        const CString appKey = GetApplicationKey();
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
            records.info.pid = service::kProductCode;
            records.info.app_key = appKey;
            records.info.api_servers.RemoveAll();
        });
        LoadBackupServerLists();

        BaseChoice choice = ChooseBase(builtInFallback);
        const CString overrideBase = ReadZrnSetting(u"ZRN");
        if (!overrideBase.IsEmpty()) choice.base = overrideBase;

        const CString body = service::FormatJsonTemplate(kHttpsInfoTemplate, service::kProductCode, appKey,
                                                         service::kAppVersion, GetClientIdentity().MacText());
        std::string answer;
        CString error;
        const bool done = CMyCurl::RequestJSON(choice.base + kServiceInfoPath, body, answer, error) == CMyCurl::kOk &&
                          ParseServiceInfo(answer, code);
        if (!done) {
            // A failure, of the transport or of the answer, moves on to the next saved server; once the
            // saved list has been tried to its end, the next call starts again at its first entry.
            const int next = g_apiServerCursor.load() + 1;
            if (!builtInFallback && next < choice.savedCount) {
                g_apiServerCursor = next;
                continue;
            }
            g_apiServerCursor = 0;
            if (!builtInFallback && choice.savedCount > 0 && overrideBase.IsEmpty()) {
                builtInFallback = true;
                continue;
            }
            return 0;
        }
        g_apiServerCursor = 0;
        SaveBackupServerLists();
        PublishCurrentServer();
        ApplyStartupServerOverrides();
        return 1;
    }
}

bool TCPZRNGetInfo(CString& code, CString& error) {
    code.Empty();
    const ClientIdentity& identity = GetClientIdentity();
    const CString body = service::FormatJsonTemplate(
        kMessageInfoTemplate, service::kProductCode, GetApplicationKey(), service::kAppVersion, identity.Platform(),
        service::kDeviceText, identity.MacText(), identity.OsName(), service::kConnTypeMessage, GetLocalTimestamp());
    const ZrnQueuedReply reply = SendQueuedRequest(kServiceInfoApi, kServiceInfoVersion, body);
    if (!reply.Answered()) {
        error = service::ChannelStatusText(reply.status);
        return false;
    }
    if (!ParseZRNServiceInfo(reply.body, code) || code != service::kCodeSuccess) {
        error = service::ChannelStatusText(reply.status);
        return false;
    }
    const CString news = service::GetServiceEndpointSettings().newsUrl;
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        auto& urls = records.info.news_urls;
        for (INT_PTR i = 0; i < urls.GetSize(); ++i) {
            if (urls[i] == news) return;
        }
        urls.Add(news);
    });
    SaveBackupServerLists();
    PublishCurrentServer();
    LoadServerOverrides();
    return true;
}

namespace service {

int GetApiServerCursorForTesting() { return g_apiServerCursor.load(); }

void SetApiServerCursorForTesting(int cursor) { g_apiServerCursor = cursor; }

}  // namespace service
