// The ZRN reply frames as a connection reads them from its socket: the 14-byte header, the body and,
// for flag 3, its decryption with the session key. The socket is a script that hands out the input in
// pieces of varying size, as a network does.
//
// Input: a choice byte, then
//   choice bit 0 clear: the bytes the server sends; frames are read until one fails.
//   choice bit 0 set:   a body that the server seals with the session key (flag 3), or sends in plain
//                       text (flag 0) when choice bit 1 is set. The body read must be the body sent,
//                       trimmed, and then goes through the reading of the key exchange's answer.
// Choice bits 2 to 7 set the piece size. The first 20 bytes also go through the request header's
// decoder, whose encoding must give them back.
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/ServiceJson.h"
#include "service/ZRNCipher.h"
#include "service/ZRNFrame.h"
#include "service/ZRNTcpClient.h"

namespace {

class ScriptedSocket : public CBaseSocket {
public:
    ScriptedSocket(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(std::max<size_t>(piece, 1)) {}
    int Receive(void* buffer, int length, int) override {
        if (length <= 0) return kSocketError;
        size_t n = std::min({static_cast<size_t>(length), piece_, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);  // 0 at the end: the peer closed
    }
    int Send(const void*, int length, int) override { return length; }

private:
    std::string bytes_;
    size_t piece_;
    size_t position_ = 0;
};

std::string SessionKey() {
    std::string key;
    if (MakeSessionKey(key, "VNL", "1.0.0.39", "Linux", "20240102030405", "QV") != 0) std::abort();
    return key;
}

void CheckRequestHeader(std::string_view input) {
    if (input.size() < zrn::kRequestHeaderSize) return;
    uint8_t in[zrn::kRequestHeaderSize];
    std::memcpy(in, input.data(), sizeof in);
    zrn::RequestHeader header;
    if (!zrn::DecodeRequestHeader(in, header)) return;
    uint8_t out[zrn::kRequestHeaderSize];
    zrn::EncodeRequestHeader(header, out);
    if (std::memcmp(in, out, sizeof in) != 0) {
        std::fprintf(stderr, "a request header does not encode back to its bytes\n");
        std::abort();
    }
}

std::string Trimmed(std::string text) {
    const char* blanks = " \t\n\r\f\v";
    text.erase(0, std::min(text.find_first_not_of(blanks), text.size()));
    text.erase(text.find_last_not_of(blanks) + 1);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string key = SessionKey();
    fuzz::InputReader input(data, size);
    const uint8_t choice = input.Byte();
    const std::string_view rest = input.Rest();
    CheckRequestHeader(rest);

    ZRNTcpClient client;
    client.sessionKey = key;
    const size_t piece = (choice >> 2) == 0 ? 4096 : (choice >> 2);

    if (!(choice & 1)) {
        client.socket = std::make_unique<ScriptedSocket>(std::string(rest), piece);
        std::string body;
        for (int frame = 0; frame < 64 && client.ReceiveFrameHeader(body) == ZRNTCP_SUCCESS; ++frame) {
            CString::FromUtf8(body);
        }
        return 0;
    }

    const bool plain = choice & 2;
    std::string body(rest);
    if (!plain && AesEncrypt(body, key.data(), static_cast<int>(key.size()), rest.data(),
                             static_cast<int>(rest.size())) != kAesOk) {
        return 0;  // an empty body cannot be sealed
    }
    zrn::ReplyHeader header;
    header.requestId = 7;
    header.flag = plain ? zrn::kPlainBody : zrn::kEncryptedBody;
    header.length = static_cast<uint32_t>(body.size());
    uint8_t head[zrn::kReplyHeaderSize];
    zrn::EncodeReplyHeader(header, head);
    client.socket =
        std::make_unique<ScriptedSocket>(std::string(reinterpret_cast<char*>(head), sizeof head) + body, piece);

    std::string received;
    const int code = client.ReceiveFrameHeader(received);
    if (code != ZRNTCP_SUCCESS || received != Trimmed(std::string(rest))) {
        std::fprintf(stderr, "a sealed body did not come back (code %d)\n", code);
        std::abort();
    }
    rapidjson::Document document;
    CString answerCode;
    if (ParseJsonObject(received, document)) ReadJsonString(document, "code", answerCode);
    CString::FromUtf8(received);
    return 0;
}
