#include "service/TolmClient.h"

#include <rapidjson/document.h>

#include <functional>
#include <map>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/CodePage.h"
#include "platform/Time.h"
#include "service/ChannelIdentity.h"
#include "service/CheckConnect.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/ZRNCipher.h"
#include "service/ZRNTcpClient.h"
#include "service/ZrnSettings.h"

namespace {

// The client and its round robin, all under one lock held for each whole exchange.
std::mutex g_mutex;
ZRNTcpClient* g_client = nullptr;
// Whether the client's socket has been used for a connect: a socket whose connect ran (failed or
// not) is never connected again.
bool g_socketUsed = false;
int g_serverIndex = 0;
ZRN::_ip_port g_currentServer;

// Who hears of the connection's changes (SubscribeTolmStateChanges), under a lock of their own.
struct StateListeners {
    std::mutex mutex;
    std::map<int, std::function<void()>> listeners;
    int next = 1;
};

StateListeners& Listeners() {
    static auto* listeners = new StateListeners;
    return *listeners;
}

// The login flag follows the connection; every change of it may change IsTolmConnected. A keep-alive
// sets it again unchanged every few seconds: the listeners hear only of a change, so that a watching
// thread sleeps while the connection stays as it is.
void SetLoginFlag(int value) {
    int& flag = checkconnect::GetCheckConnect().login_ok;
    if (std::atomic_ref<int>(flag).exchange(value) == value) return;
    StateListeners& l = Listeners();
    std::lock_guard<std::mutex> lock(l.mutex);
    for (const auto& [id, listener] : l.listeners) listener();
}

std::string Ansi(const CString& text) { return WideToAnsi(text.View()); }

bool CreateClientLocked() {
    bool plain = UsePlainZrnSockets();
    g_client = new ZRNTcpClient;
    g_socketUsed = false;
    INT_PTR context = reinterpret_cast<INT_PTR>(&ZRN::GetServiceInfo().spare_texts);
    if (!g_client->CreateClientSocket(plain, context)) {
        ZRNTcpClient::Release(g_client);
        g_client = nullptr;
        return false;
    }
    return true;
}

void ReleaseClientLocked() {
    if (g_client) {
        g_client->connected = false;
        if (g_client->socket) g_client->socket->Close();
        ZRNTcpClient::Release(g_client);
        g_client = nullptr;
    }
    SetLoginFlag(0);
}

bool ConnectLocked() {
    // A socket that has been through a connect is replaced: each attempt gets a fresh one.
    if (g_client && g_socketUsed) ReleaseClientLocked();
    if (!g_client && !CreateClientLocked()) return false;

    ZRN::_ip_port server;
    bool found = ZRN::ReadServiceRecords([&](const ZRN::ConstServiceRecords& records) {
        const auto& servers = records.info.login_servers;
        if (g_serverIndex >= servers.GetSize()) g_serverIndex = 0;
        if (servers.GetSize() == 0) return false;
        server = servers[g_serverIndex];
        return true;
    });
    if (!found) return false;
    g_currentServer = server;
    WriteLog(FormatString(u"Connecting Tolm IP:%s Port:%d", MaskAddressForLog(server.host), server.port), u'M');

    g_socketUsed = true;
    g_client->host = server.host;
    g_client->port = server.port;
    g_client->connected = g_client->socket && !server.host.IsEmpty() && server.port > 0 &&
                          g_client->socket->ConnectToHost(server.host, static_cast<UINT>(server.port)) == TRUE;
    if (!g_client->connected) {
        ++g_serverIndex;
        SetLoginFlag(0);
        return false;
    }
    int connectedIndex = g_serverIndex;
    ZRN::WriteServiceRecords(
        [&](const ZRN::ServiceRecords& records) { records.info.login_server_index = connectedIndex; });
    g_serverIndex = 0;
    SetLoginFlag(1);
    WriteLog(FormatString(u"Tolm Connected!! IP:%s Port:%d", MaskAddressForLog(server.host), server.port), u'M');
    return true;
}

// Sends one frame and reads the reply. Any failure after the request may have gone out closes the
// connection: a reply still on its way would otherwise be read as the answer to the next request.
int ExchangeLocked(const TolmCall& call, uint8_t flag, const std::string& wireBody, std::string& reply) {
    zrn::RequestHeader header;
    header.requestId = call.requestId;
    header.flag = flag;
    header.api = call.api;
    header.version = call.version;
    int code = g_client->SendFrame(header, wireBody);
    if (code == ZRNTCP_SUCCESS) code = g_client->ReceiveFrameHeader(reply);
    if (code != ZRNTCP_SUCCESS) {
        g_client->connected = false;
        if (g_client->socket) g_client->socket->Close();
        SetLoginFlag(0);
    }
    return code;
}

// The key exchange; see TCPTolmGetKey.
bool GetKeyLocked(CString& code, CString& error) {
    ChannelIdentity identity = LoginChannelIdentity();
    std::string times = platform::FormatLocalTime("%Y%m%d%H%M%S");
    std::string key;
    int keyResult =
        MakeSessionKey(key, Ansi(identity.pid), Ansi(identity.ver), Ansi(identity.os), times, Ansi(identity.app));
    if (g_client && keyResult == 0) g_client->sessionKey = key;
    if (!g_client || !g_client->connected) return false;
    if (keyResult != 0) {
        error = service::ChannelStatusText(ZRNTCP_KEY_FAILED);
        return false;
    }

    CString body = service::FormatJsonTemplate(
        u"{\"pid\":\"%s\",\"app\":\"%s\",\"ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
        u"\"os\":\"%s\",\"times\":\"%s\"}",
        identity.pid, identity.app, identity.ver, identity.platform, service::kDeviceText, identity.hid, identity.os,
        CString::FromUtf8(times));
    std::string reply;
    int result = ExchangeLocked(tolm::kKeyRequest, zrn::kPlainBody, Ansi(body), reply);
    if (result != ZRNTCP_SUCCESS) {
        error = service::ChannelStatusText(result);
        return false;
    }
    rapidjson::Document document;
    if (!ParseJsonObject(reply, document)) return false;
    CString answerCode;
    if (ReadJsonString(document, service::kKeyCode, answerCode)) code = answerCode;
    return answerCode == service::kCodeSuccess;
}

// Encrypts and exchanges a direct call's bytes (UTF-8).
int DirectCallLocked(const TolmCall& call, const std::string& utf8Body, std::string& reply) {
    if (!g_client || !g_client->connected) return ZRNTCP_CONNECT_FAILED;
    std::string encrypted;
    if (AesEncrypt(encrypted, g_client->sessionKey.data(), static_cast<int>(g_client->sessionKey.size()),
                   utf8Body.data(), static_cast<int>(utf8Body.size())) != kAesOk) {
        return ZRNTCP_ENCRYPT_FAILED;
    }
    int code = ExchangeLocked(call, zrn::kEncryptedBody, encrypted, reply);
    if (code != ZRNTCP_SUCCESS) {
        reply.clear();
        // The connection was closed: connect and key it again for the calls that follow.
        CString keyCode;
        CString keyError;
        if (!ConnectLocked() || !GetKeyLocked(keyCode, keyError)) ReleaseClientLocked();
    }
    return code;
}

// A wide body as the direct calls send it: the ANSI code page's bytes, read as "BIG5", in UTF-8.
std::string DirectCallBytes(const CString& body) { return Big5ToUtf8(Ansi(body)); }

}  // namespace

bool CreateTolmClient() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_client) ReleaseClientLocked();
    return CreateClientLocked();
}

bool ConnectTolm() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return ConnectLocked();
}

bool TCPTolmGetKey(CString& code, CString& error) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return GetKeyLocked(code, error);
}

bool TCPTolmHeartbeat() {
    std::lock_guard<std::mutex> lock(g_mutex);
    bool wasConnected = g_client && g_client->connected;
    if (wasConnected) {
        SetLoginFlag(1);
        ChannelIdentity identity = LoginChannelIdentity();
        CString body = service::FormatJsonTemplate(
            u"{\"pid\":\"%s\",\"app\":\"%s\",\"ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
            u"\"os\":\"%s\"}",
            identity.pid, identity.app, identity.ver, identity.platform, service::kDeviceText, identity.hid,
            identity.os);
        std::string bytes = DirectCallBytes(body);
        std::string encrypted;
        if (AesEncrypt(encrypted, g_client->sessionKey.data(), static_cast<int>(g_client->sessionKey.size()),
                       bytes.data(), static_cast<int>(bytes.size())) == kAesOk) {
            std::string reply;
            CString answerCode;
            if (ExchangeLocked(tolm::kKeepAlive, zrn::kEncryptedBody, encrypted, reply) == ZRNTCP_SUCCESS &&
                ParseTolmHeartbeatReply(reply, answerCode)) {
                return true;
            }
        }
        WriteLog(u"Tolm Disconnected!", u'M');
    }
    ReleaseClientLocked();
    return false;
}

void ReleaseTolmClient() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ReleaseClientLocked();
}

int TolmDirectCall(const TolmCall& call, const CString& body, std::string& reply) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_client || !g_client->connected) return ZRNTCP_CONNECT_FAILED;
    return DirectCallLocked(call, DirectCallBytes(body), reply);
}

int TolmDirectCallUtf8(const TolmCall& call, const std::string& utf8Body, std::string& reply) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return DirectCallLocked(call, utf8Body, reply);
}

ZRN::_ip_port GetCurrentLoginServer() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_currentServer;
}

bool IsTolmConnected() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_client && g_client->connected;
}

int SubscribeTolmStateChanges(std::function<void()> listener) {
    StateListeners& l = Listeners();
    std::lock_guard<std::mutex> lock(l.mutex);
    const int id = l.next++;
    l.listeners.emplace(id, std::move(listener));
    return id;
}

void UnsubscribeTolmStateChanges(int id) {
    StateListeners& l = Listeners();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.listeners.erase(id);
}

bool TolmClientConnectedForTesting() { return IsTolmConnected(); }

bool TolmClientExistsForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_client != nullptr;
}

int TolmServerIndexForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_serverIndex;
}

void ResetTolmForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ReleaseClientLocked();
    g_serverIndex = 0;
    g_currentServer = ZRN::_ip_port();
}
