/*
 * Serves one connection as a loop: read a header and body, decrypt if flagged, record the request,
 * build an answer and write it as the current misbehaviour demands. The session key and any
 * held-back frame live in the coroutine, so each connection has its own, while ZrnServiceState is
 * shared by the connections and guards its request list and fixture values with one mutex. A key
 * request must succeed before an encrypted body can be read. On the login channel the fixture
 * answer can be replaced by the account lockout and then by the OTP codes, before the answer is
 * framed.
 */
#include "devservice/ZrnSession.h"

#include <rapidjson/document.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "service/AccountLogin.h"
#include "service/TolmClient.h"
#include "service/ZRNCipher.h"
#include "service/ZRNFrame.h"

namespace devservice {

namespace asio = boost::asio;

namespace {

// The answer to a key request whose fields cannot make a key.
constexpr char kKeyRefused[] = "{\"code\":\"99001\",\"message\":\"devservice cannot build a session key\"}";
constexpr char kKeyAccepted[] = "{\"code\":\"00000\"}";

// A missing member and one that is not a string both give an empty string, so {"ver":5} reads like
// {}. The document must already be known to be an object, because FindMember requires one; that is
// why the callers test IsObject first.
std::string StringMember(const rapidjson::Document& document, const char* name) {
    auto member = document.FindMember(name);
    if (member == document.MemberEnd() || !member->value.IsString()) return {};
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

// The key-token logins of the login channel (the trading-platform key login and the device key login)
// prove the key token they got: "ak" must be the proof of their "kid" and "ktime".
constexpr uint32_t kKeyTokenLoginApis[] = {138, 141};
// The usage-time report of the login channel: the service's log keeps a line of each.
constexpr uint32_t kUseTimeLogApi = 127;

constexpr char kProofRefused[] = "{\"code\":\"90086\",\"message\":\"devservice: the key-token proof does not match\"}";

// Only the listed apis on the login channel are tested. Api 138 on another channel returns true
// without its body being parsed.
bool KeyTokenProofHolds(ZrnChannel channel, uint32_t api, const std::string& body) {
    if (channel != ZrnChannel::kLogin ||
        std::find(std::begin(kKeyTokenLoginApis), std::end(kKeyTokenLoginApis), api) == std::end(kKeyTokenLoginApis)) {
        return true;
    }
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError() || !document.IsObject()) return false;
    // The proof is computed again from the request's own "kid" and "ktime", so the test needs
    // nothing remembered from earlier requests.
    return StringMember(document, "ak") ==
           MakeKeyTokenProof(StringMember(document, "kid"), StringMember(document, "ktime"));
}

// Operations whose answers differ by a member of the request: the answer kept for that member's value
// (FixtureFolder::ZrnKeyedAnswer) comes before the operation's plain answer.
struct KeyedOperation {
    ZrnChannel channel;
    uint32_t api;
    const char* member;
};
// A new row is enough to make another operation depend on a request member, because FixtureAnswer
// walks the whole table.
constexpr KeyedOperation kKeyedOperations[] = {
    {ZrnChannel::kQueued, 229, "mbid"},  // the member token and an announcement's details, by its id
};

// Gives no value when neither a keyed nor a plain answer is kept; the session then puts
// MissingZrnAnswer in its place.
std::optional<std::string> FixtureAnswer(const FixtureFolder& fixtures, ZrnChannel channel, uint32_t api,
                                         uint16_t version, const std::string& body) {
    for (const KeyedOperation& keyed : kKeyedOperations) {
        if (keyed.channel != channel || keyed.api != api) continue;
        rapidjson::Document document;
        document.Parse(body.data(), body.size());
        // A body that is not a JSON object cannot select a keyed answer, but it still gets the
        // operation's plain one.
        if (document.HasParseError() || !document.IsObject()) break;
        // When nothing is kept for this value, the search goes on and ends at the plain answer. A
        // request without the member is looked up with an empty value.
        if (auto answer = fixtures.ZrnKeyedAnswer(channel, api, version, StringMember(document, keyed.member))) {
            return answer;
        }
    }
    return fixtures.ZrnAnswer(channel, api, version);
}

// The session key that the client derived from the same key request, or empty when it has none.
std::string SessionKeyOf(const std::string& keyRequest) {
    rapidjson::Document document;
    document.Parse(keyRequest.data(), keyRequest.size());
    if (document.HasParseError() || !document.IsObject()) return {};
    std::string key;
    // Absent fields arrive here as empty strings, so MakeSessionKey decides whether they can make
    // a key; any result but 0 is a failure.
    if (MakeSessionKey(key, StringMember(document, "pid"), StringMember(document, "ver"), StringMember(document, "os"),
                       StringMember(document, "times"), StringMember(document, "app")) != 0) {
        return {};
    }
    return key;
}

// Two blocks that decrypt under `key` to bytes ending in a zero byte, which is no valid padding.
std::string BadlyPaddedBody(std::string key) {
    // EVP takes the key as a bare pointer and reads a full AES-256 key from it, so an empty key
    // (no key request yet) must be filled out first.
    if (key.size() != kSessionKeyLength) key.assign(kSessionKeyLength, 'k');
    unsigned char plain[32];
    std::memset(plain, 'x', sizeof plain);
    plain[31] = 0;
    unsigned char cipher[32];
    int length = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       nullptr);
    // With padding on, OpenSSL would hold data back for a final block of its own. With it off, the
    // 32 bytes are exactly two 16-byte blocks and one update writes them all, so no final call is
    // needed.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, cipher, &length, plain, sizeof plain);
    EVP_CIPHER_CTX_free(context);
    return std::string(reinterpret_cast<const char*>(cipher), sizeof cipher);
}

// The announced length is separate from the body so that the oversized-length misbehaviour can
// announce bytes that never follow.
std::string Frame(uint32_t requestId, uint8_t flag, const std::string& body, uint32_t announcedLength) {
    zrn::ReplyHeader header;
    header.requestId = requestId;
    header.flag = flag;
    header.length = announcedLength;
    uint8_t bytes[zrn::kReplyHeaderSize];
    zrn::EncodeReplyHeader(header, bytes);
    std::string frame(reinterpret_cast<const char*>(bytes), sizeof bytes);
    frame += body;
    return frame;
}

// The frame that carries `answer` with the given flag: encrypted under the session key for flag 3
// (plain with flag 0 when the connection has no key), as it is for any other flag.
std::string AnswerFrame(uint32_t requestId, uint8_t flag, const std::string& answer, const std::string& key) {
    if (flag != zrn::kEncryptedBody) return Frame(requestId, flag, answer, static_cast<uint32_t>(answer.size()));
    std::string encrypted;
    if (key.empty() || AesEncrypt(encrypted, key.data(), static_cast<int>(key.size()), answer.data(),
                                  static_cast<int>(answer.size())) != kAesOk) {
        // The flag changes along with the body: a reply marked as encrypted but sent in plain text
        // could not be decrypted by the client.
        return Frame(requestId, zrn::kPlainBody, answer, static_cast<uint32_t>(answer.size()));
    }
    // The header counts the bytes on the wire, so this is the size of the encrypted text and not
    // of the answer.
    return Frame(requestId, flag, encrypted, static_cast<uint32_t>(encrypted.size()));
}

}  // namespace

// Keeps the newest Server::kKeptRequests requests; the oldest are dropped from the front.
void ZrnServiceState::Record(ReceivedRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(std::move(request));
    while (received_.size() > Server::kKeptRequests) received_.pop_front();
}

// Returns a copy made under the lock, so the caller can walk it while sessions go on recording.
std::vector<ReceivedRequest> ZrnServiceState::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<ReceivedRequest>(received_.begin(), received_.end());
}

void ZrnServiceState::SetFixtureValues(FixtureValues values) {
    std::lock_guard<std::mutex> lock(mutex_);
    fixtureValues_ = std::move(values);
}

// The lock is held for the whole replacement, so one answer never mixes values from before and
// after SetFixtureValues.
std::string ZrnServiceState::Expand(std::string answer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ExpandFixtureValues(std::move(answer), fixtureValues_);
}

// The parameters are taken by value because the coroutine can outlive the call that started it: it
// owns the transport and keeps the shared state alive until it returns.
asio::awaitable<void> RunZrnSession(std::unique_ptr<Transport> transport, std::shared_ptr<ZrnServiceState> state,
                                    ZrnChannel channel) {
    if (!co_await transport->Open()) co_return;
    // Empty until a key request succeeds. A later key request replaces it, and a refused one
    // leaves the earlier key in use.
    std::string sessionKey;
    // The answer that late-by-one holds back until the next request has come.
    std::string heldFrame;
    for (;;) {
        uint8_t headerBytes[zrn::kRequestHeaderSize];
        if (!co_await transport->ReadExactly(reinterpret_cast<char*>(headerBytes), sizeof headerBytes)) co_return;
        zrn::RequestHeader header;
        // After a wrong magic nothing tells where the next frame begins, so the connection cannot
        // go on.
        if (!zrn::DecodeRequestHeader(headerBytes, header)) {
            state->Log("zrn: a request with a wrong magic, closing");
            co_return;
        }
        // Tested before the body is allocated, so the client's number cannot cause a huge
        // allocation. A length of exactly kMaxBodyLength is still accepted.
        if (header.length > zrn::kMaxBodyLength) {
            state->Log("zrn: a request announcing " + std::to_string(header.length) + " bytes, closing");
            co_return;
        }
        std::string body(header.length, '\0');
        if (!co_await transport->ReadExactly(body.data(), body.size())) co_return;

        std::string plain;
        if (header.flag == zrn::kEncryptedBody) {
            if (sessionKey.empty() || AesDecrypt(plain, sessionKey.data(), static_cast<int>(sessionKey.size()),
                                                 body.data(), static_cast<int>(body.size())) != kAesOk) {
                state->Log("zrn: a request body that does not decrypt (api " + std::to_string(header.api) +
                           "), closing");
                co_return;
            }
        } else {
            plain = body;
        }
        // Recorded in decrypted form and before any answer is chosen, so requests that get no
        // answer are listed too.
        state->Record({header.requestId, header.flag, header.api, header.version, plain, transport->IsTls(), channel});
        if (channel == ZrnChannel::kLogin && header.api == kUseTimeLogApi) state->Log(UsageTimeLogLine(plain));

        // Key requests are answered before the misbehaviour is looked at, so a session can be set
        // up normally whichever one is active. A held frame also stays held across them.
        if (header.api == zrn::kApiKeyRequest) {
            std::string key = SessionKeyOf(plain);
            std::string frame;
            if (key.empty()) {
                state->Log("zrn: a key request without the fields of a key");
                frame = AnswerFrame(header.requestId, zrn::kPlainBody, kKeyRefused, {});
            } else {
                // Set before the answer is built, because the acceptance is already encrypted
                // under the new key. The client must have derived the same key to read it.
                sessionKey = key;
                frame = AnswerFrame(header.requestId, zrn::kEncryptedBody, kKeyAccepted, sessionKey);
            }
            if (!co_await transport->Write(frame, WriteStyle::kWhole, 0)) co_return;
            continue;
        }

        // With late-by-one, request 1 gets nothing, request 2 brings the answer to 1, and request
        // 3 the answer to 2. The held frame keeps its own request id. It goes out here even if the
        // misbehaviour has been changed meanwhile.
        if (!heldFrame.empty()) {
            if (!co_await transport->Write(heldFrame, WriteStyle::kWhole, 0)) co_return;
            heldFrame.clear();
        }
        // Read once per request, so a change made meanwhile cannot give the tests below different
        // values.
        Misbehaviour misbehaviour = state->misbehaviour.load();
        if (misbehaviour == Misbehaviour::kSilent) continue;
        std::string answer =
            KeyTokenProofHolds(channel, header.api, plain)
                ? state->Expand(FixtureAnswer(state->fixtures, channel, header.api, header.version, plain)
                                    .value_or(MissingZrnAnswer(header.api, header.version)))
                : std::string(kProofRefused);
        if (channel == ZrnChannel::kLogin) {
            // The account login names an account of the accounts file with its password digest, and
            // guessing makes the account wait (every login holds without the file).
            if (header.api == tolm::kLogin.api) {
                if (std::optional<std::string> refused =
                        state->accountLockout.Answer(plain, state->fixtures.LoginAccounts())) {
                    answer = *refused;
                }
            }
            // Asked for each api of this channel, after the lockout, so an answer from here
            // replaces a lockout refusal as well.
            if (std::optional<std::string> own =
                    state->otpCodes.Answer(header.api, plain, state->fixtures.LoginAccounts(), state->log)) {
                answer = *own;
            }
        }
        std::string frame = AnswerFrame(header.requestId, state->replyFlag.load(), answer, sessionKey);
        if (misbehaviour == Misbehaviour::kLateByOne) {
            heldFrame = std::move(frame);
            continue;
        }
        WriteStyle style = WriteStyle::kWhole;
        switch (misbehaviour) {
            case Misbehaviour::kSplitBytes:
                style = WriteStyle::kByteByByte;
                break;
            case Misbehaviour::kCloseMidHeader:
                // The result is ignored because the connection is aborted either way.
                co_await transport->Write(std::string_view(frame).substr(0, 10), WriteStyle::kWhole, 0);
                transport->Abort();
                co_return;
            case Misbehaviour::kWrongMagic:
                // Flipping one bit guarantees a different byte, whatever the magic holds there:
                // 0x41 would become 0x40.
                frame[3] = static_cast<char>(frame[3] ^ 0x01);
                break;
            case Misbehaviour::kOversizedLength:
                // One byte over the limit that this service applies to requests, with no body
                // behind the header.
                frame = Frame(header.requestId, zrn::kEncryptedBody, {}, zrn::kMaxBodyLength + 1);
                break;
            case Misbehaviour::kBadBody:
                // The announced 32 matches the two blocks, so the framing is right and only the
                // decryption can fail.
                frame = Frame(header.requestId, zrn::kEncryptedBody, BadlyPaddedBody(sessionKey), 32);
                break;
            case Misbehaviour::kTwoRecords:
                style = WriteStyle::kTwoRecords;
                break;
            case Misbehaviour::kCorruptRecord:
                style = WriteStyle::kCorruptRecord;
                break;
            case Misbehaviour::kNone:
            case Misbehaviour::kSilent:
            case Misbehaviour::kLateByOne:
                break;
        }
        // The split falls between header and body, so kTwoRecords puts them in separate TLS
        // records.
        if (!co_await transport->Write(frame, style, zrn::kReplyHeaderSize)) co_return;
    }
}

}  // namespace devservice
