// Helpers of the tests that talk HTTPS to the local service: the service with its HTTPS side on a
// free loopback port (one per test binary, with its own fixture folder), and the program made to
// trust the test CA through its CA-file setting (verification stays on).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "devservice/DevService.h"
#include "devservice/HttpForms.h"
#include "devservice/HttpsServer.h"
#include "platform/String.h"
#include "service/TlsSettings.h"
#include "tests/service/ZrnTestSupport.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace httpstest {

// The local service with only its HTTPS side, presenting the named certificate of the test set
// ("server", or "unknown" and "other" for a peer the program must refuse).
class HttpsService {
public:
    explicit HttpsService(const std::string& certificate = "server") {
        devservice::Options options;
        options.fixtureFolder = fixtures_.Path();
        options.zrnPort = -1;
        options.zrnTlsPort = -1;
        options.certificateFile = zrntest::CertPath(certificate + ".crt");
        options.privateKeyFile = zrntest::CertPath(certificate + ".key");
        server_ = std::make_unique<devservice::Server>(options);
        std::string error;
        EXPECT_TRUE(server_->Start(&error)) << error;
    }

    devservice::HttpsServer& Https() { return *server_->Https(); }
    const std::string& FixtureFolder() const { return fixtures_.Path(); }
    std::string Url(const std::string& path) { return Https().BaseUrl() + path; }
    CString WideUrl(const std::string& path) { return CString::FromUtf8(Url(path)); }
    // Publishes a file as "/cdn/<name>".
    std::string Publish(const std::string& name, const std::string& bytes) const {
        return WriteFile(fixtures_.Path() + "/cdn/" + name, bytes);
    }

    static std::string WriteFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    zrntest::TempFolder fixtures_;
    std::unique_ptr<devservice::Server> server_;
};

// The service shared by the tests of a binary, started on first use.
inline HttpsService& SharedService() {
    static HttpsService service;
    return service;
}

// While it lives, the program trusts the test CA besides the system store (or, with
// `systemStoreOnly`, the system store alone, as shipped).
class ScopedTrust {
public:
    explicit ScopedTrust(bool systemStoreOnly = false) {
        service::TlsTrustSettings trust;
        if (!systemStoreOnly) trust.caFile = zrntest::CertPath("ca.crt");
        service::SetTlsTrustSettingsForTesting(&trust);
    }
    ~ScopedTrust() { service::SetTlsTrustSettingsForTesting(nullptr); }
    ScopedTrust(const ScopedTrust&) = delete;
    ScopedTrust& operator=(const ScopedTrust&) = delete;
};

}  // namespace httpstest
