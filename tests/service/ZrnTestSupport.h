// Helpers of the tests that talk ZRN to the local service on loopback: a service with its own
// fixture folder on free ports, and a client that connects, exchanges the key and sends requests as
// the queued channel and the login-server client do.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devservice/DevService.h"
#include "service/TlsSettings.h"
#include "service/ZRN.h"
#include "service/ZRNCipher.h"
#include "service/ZRNFrame.h"
#include "service/ZRNTcpClient.h"
#include "tests/support/TempFolder.h"

namespace zrntest {

inline std::string CertPath(const std::string& name) { return std::string(QV_DEVSERVICE_CERT_DIR) + "/" + name; }

// Trusts the local service's test CA (and the system store) for the test's TLS connections.
inline void TrustTestCa() {
    service::TlsTrustSettings trust;
    trust.caFile = CertPath("ca.crt");
    service::SetTlsTrustSettingsForTesting(&trust);
}

using ::TempFolder;

// The service records name `base` (the local service's HTTPS side) as their one API server and the
// API server index is `index`: 0 selects it, any other index none.
inline void UseApiServer(const CString& base, int index = 0) {
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        records.info.api_servers.RemoveAll();
        records.info.api_servers.Add(CString(base));
        records.info.api_server_index = index;
    });
}

// The local service on free loopback ports, both listeners on, with a fixture folder of its own.
class ServiceUnderTest {
public:
    explicit ServiceUnderTest(const std::string& certificate = "server") {
        devservice::Options options;
        options.fixtureFolder = fixtures_.Path();
        options.certificateFile = CertPath(certificate + ".crt");
        options.privateKeyFile = CertPath(certificate + ".key");
        server_ = std::make_unique<devservice::Server>(options);
        std::string error;
        started_ = server_->Start(&error);
        EXPECT_TRUE(started_) << error;
    }

    devservice::Server& server() { return *server_; }
    // The queued channel's ports, and the login-server channel's.
    int Port(bool tls) const { return tls ? server_->ZrnTlsPort() : server_->ZrnPort(); }
    int TolmPort(bool tls) const { return tls ? server_->TolmTlsPort() : server_->TolmPort(); }

    // Writes a file of the fixture folder ("tolm/accounts.json").
    void SetFixtureFile(const std::string& relative, const std::string& body) {
        const std::filesystem::path path = fixtures_.Path() + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << body;
    }
    // Writes the answer to api/version of a channel into the fixture folder.
    void SetAnswer(devservice::ZrnChannel channel, uint32_t api, uint16_t version, const std::string& body) {
        SetFixtureFile(std::string(channel == devservice::ZrnChannel::kLogin ? "tolm/" : "zrn/") + std::to_string(api) +
                           "-" + std::to_string(version) + ".json",
                       body);
    }
    void SetAnswer(uint32_t api, uint16_t version, const std::string& body) {
        SetAnswer(devservice::ZrnChannel::kQueued, api, version, body);
    }
    // The answer of the queued channel's api/version for one key of a keyed operation.
    void SetKeyedAnswer(uint32_t api, uint16_t version, const std::string& key, const std::string& body) {
        std::string folder = fixtures_.Path() + "/zrn/" + std::to_string(api) + "-" + std::to_string(version);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + key + ".json", std::ios::binary) << body;
    }

private:
    TempFolder fixtures_;
    std::unique_ptr<devservice::Server> server_;
    bool started_ = false;
};

struct ClientDeleter {
    void operator()(ZRNTcpClient* client) const { ZRNTcpClient::Release(client); }
};
using ClientPtr = std::unique_ptr<ZRNTcpClient, ClientDeleter>;

// A connected client record, or null (with a test failure) when creating or connecting failed.
inline ClientPtr Connect(bool tls, int port, const char16_t* host = u"127.0.0.1") {
    ClientPtr client(new ZRNTcpClient);
    if (!client->CreateClientSocket(!tls, 0)) {
        ADD_FAILURE() << "CreateClientSocket failed";
        return nullptr;
    }
    client->host = host;
    client->port = port;
    client->connected = client->socket->ConnectToHost(host, static_cast<UINT>(port)) == TRUE;
    if (!client->connected) {
        ADD_FAILURE() << "connect failed, last error " << client->socket->GetLastError();
        return nullptr;
    }
    return client;
}

inline std::string KeyRequestBody(const std::string& times) {
    return "{\"pid\":\"PLNX\",\"app\":\"QVAPPKEY\",\"ver\":\"39\",\"platform\":\"WINDOWS\",\"device\":\"PC\","
           "\"hid\":\"0123456789AB\",\"os\":\"Windows 10 Pro\",\"times\":\"" +
           times + "\"}";
}

// Sends one frame; the body is encrypted with the session key for flag 3.
inline int SendRequest(ZRNTcpClient& client, uint32_t requestId, uint8_t flag, uint32_t api, uint16_t version,
                       const std::string& body) {
    std::string wire = body;
    if (flag == zrn::kEncryptedBody) {
        int rc = AesEncrypt(wire, client.sessionKey.data(), static_cast<int>(client.sessionKey.size()), body.data(),
                            static_cast<int>(body.size()));
        if (rc != kAesOk) return ZRNTCP_ENCRYPT_FAILED;
    }
    zrn::RequestHeader header;
    header.requestId = requestId;
    header.flag = flag;
    header.api = api;
    header.version = version;
    return client.SendFrame(header, wire);
}

// The key exchange of the queued channel: builds the key, sends the plain key request, reads the
// answer. The result code of the first step that failed, else 0 with the answer in `reply`.
inline int ExchangeKey(ZRNTcpClient& client, std::string* reply, const std::string& times = "20240305070809") {
    std::string key;
    if (MakeSessionKey(key, "PLNX", "39", "Windows 10 Pro", times, "QVAPPKEY") != 0) return ZRNTCP_KEY_FAILED;
    client.sessionKey = key;
    int rc = SendRequest(client, 0, zrn::kPlainBody, zrn::kApiKeyRequest, 2, KeyRequestBody(times));
    if (rc != ZRNTCP_SUCCESS) return rc;
    return client.ReceiveFrameHeader(*reply);
}

// One request and its answer.
inline int RoundTrip(ZRNTcpClient& client, uint32_t requestId, uint32_t api, uint16_t version, const std::string& body,
                     std::string* reply) {
    int rc = SendRequest(client, requestId, zrn::kEncryptedBody, api, version, body);
    if (rc != ZRNTCP_SUCCESS) return rc;
    return client.ReceiveFrameHeader(*reply);
}

// A client that has connected and exchanged the key (null with a test failure otherwise).
inline ClientPtr ConnectWithKey(bool tls, int port, const char16_t* host = u"127.0.0.1") {
    ClientPtr client = Connect(tls, port, host);
    if (!client) return nullptr;
    std::string reply;
    int rc = ExchangeKey(*client, &reply);
    if (rc != ZRNTCP_SUCCESS || reply != "{\"code\":\"00000\"}") {
        ADD_FAILURE() << "key exchange: code " << rc << ", answer " << reply;
        return nullptr;
    }
    return client;
}

inline const char* TransportName(const testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; }

}  // namespace zrntest
