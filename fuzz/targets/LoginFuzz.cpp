// The login answers: the trading-platform and member logins, the one-time-password request and login,
// the device confirmation, the member token, the key token and the login server's heartbeat. Each
// parser reads the same answer; none has a connected login-server client, so a "90085" answer's key
// login ends at once.
//
// Input: the answer, or its pieces repeated (fuzz::ExpandedText), up to the 32 MiB of an HTTPS answer.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/AccountLogin.h"
#include "service/MemberToken.h"
#include "service/OtpLogin.h"
#include "service/ServiceJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ProgramFolder();
    // The direct calls hand their parsers a zero-terminated reply.
    std::string storage;
    const std::string reply(fuzz::ExpandedText(data, size, fuzz::kMaxAnswerBytes, storage));
    CString error, ktime, kid, message, code;
    ParseLoginReply(reply.c_str(), error);
    ParseOtpRequestReply(reply.c_str(), error);
    ParseOtpLoginReply(reply.c_str(), error);
    ParseConfirmLoginReply(reply.c_str(), ktime, kid, message);
    ParseMemberTokenReply(reply);
    ParseKeyTokenReply(reply, code);
    ParseTolmHeartbeatReply(reply, code);
    return 0;
}
