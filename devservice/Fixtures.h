// The fixture folder from which the local service takes its answers.
//
//   <folder>/zrn/<api>-<version>.json   the body of the answer to a request of the queued channel
//                                       (for example "2-1.json" for the heartbeat, api 2 version 1);
//                                       a new queued operation needs only its file here
//   <folder>/zrn/<api>-<version>/<key>.json
//                                       the answer to a request that names <key> in the member its
//                                       operation is keyed by (ZrnSession.cpp: the member token and
//                                       announcement details by "mbid", the announcement's id); a
//                                       request whose key has no file of its own gets the plain answer
//   <folder>/tolm/<api>-<version>.json  the same for the login-server channel (its keep-alive,
//                                       "2-1.json", and the direct calls)
//   <folder>/https/<name>.json          the answer to an HTTPS API path (the table of paths is in
//                                       HttpsEndpoints.cpp)
//   <folder>/cdn/<path>                 files downloaded as <base>/cdn/<path>
//   <folder>/tolm/accounts.json         the accounts that the account login (api 139) accepts:
//                                       {"accounts":[{"acc":"...","upw":"<password digest>"}]}; without
//                                       the file every account login is answered from its fixture;
//                                       its "lockout" member sets how wrong passwords make an account
//                                       wait (AccountLockout.h), its "otp" member turns on the SMS
//                                       codes (OtpCodes.h)
//
// In the answers of the ZRN channels and of the API paths, "%BASE_URL%" stands for the HTTPS base,
// "%ZRN_TLS_ADDRESS%" and "%TOLM_TLS_ADDRESS%" for "localhost:<port>" of the queued and the
// login-server channel over TLS, so that the service information can point the program back at the
// service.
//
// Answers are held in memory and a file is read again only when it changed (FixtureFiles), so a test
// may write or change them while the service runs. Names are built from numbers, and a key is taken
// only when it is 1 to 64 letters, digits, "-" or "_": nothing a client sends can reach a file
// outside the folder.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devservice/DevService.h"
#include "platform/FileIdentity.h"

namespace devservice {

// Fixture files held in memory: each request checks that the file is still the one read (its
// identity, size and times) and reads it again only when it changed. Thread-safe.
class FixtureFiles {
public:
    // The file's bytes, or nothing when there is no such file.
    std::optional<std::string> Read(const std::string& path);

private:
    struct Held {
        platform::FileIdentity identity;
        std::shared_ptr<const std::string> bytes;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Held> held_;
};

class FixtureFolder {
public:
    explicit FixtureFolder(std::string folder) : folder_(std::move(folder)) {}

    const std::string& Folder() const { return folder_; }
    // The path of a ZRN answer, whether or not it exists.
    std::string ZrnAnswerPath(ZrnChannel channel, uint32_t api, uint16_t version) const;
    // The answer's bytes, or nothing when there is no such file.
    std::optional<std::string> ZrnAnswer(ZrnChannel channel, uint32_t api, uint16_t version) const;
    // The answer kept for one key of the operation, or nothing when the key has no file of its own or
    // is not a plain name (FixtureKeyIsPlain).
    std::optional<std::string> ZrnKeyedAnswer(ZrnChannel channel, uint32_t api, uint16_t version,
                                              const std::string& key) const;
    // The accounts file of the account login, or nothing when there is none.
    std::optional<std::string> LoginAccounts() const;

private:
    std::string folder_;
    std::shared_ptr<FixtureFiles> files_ = std::make_shared<FixtureFiles>();
};

// Whether a key that a request names may be part of a fixture's name: 1 to 64 ASCII letters, digits,
// "-" or "_".
bool FixtureKeyIsPlain(const std::string& key);

// The texts that stand for the service's own addresses in the answers, with their values.
using FixtureValues = std::vector<std::pair<std::string, std::string>>;
// `text` with every name of `values` replaced by its value.
std::string ExpandFixtureValues(std::string text, const FixtureValues& values);

// Whether an account login's request body names an account of the accounts file with its password
// digest ("acc" and "upw", both compared exactly).
bool AccountListed(const std::string& accounts, const std::string& loginBody);
// The answer to an account login that names no listed account.
std::string RefusedAccountAnswer();

// The log line of a usage-time report: its body with the member token ("vornel_token") hidden, so
// that the log never holds the token; a body that is not a JSON object is not shown.
std::string UsageTimeLogLine(const std::string& body);

// The answer for a request that has no fixture: a failure code and a text naming the request.
std::string MissingZrnAnswer(uint32_t api, uint16_t version);

}  // namespace devservice
