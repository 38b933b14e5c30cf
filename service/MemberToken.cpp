/*
 * Sends two queued requests, for the member token and for the key token, and stores what the
 * answers carry in the service records. Both parsers write to the same texts "t", "d" and "sdt",
 * so the later answer wins. They treat a refusal differently: the member-token parser stores its
 * texts before it looks at the code, the key-token parser only after the code is accepted.
 */
#include "service/MemberToken.h"

#include <rapidjson/document.h>

#include <string>

#include "service/MemberCalls.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"
#include "service/ZRNTcpClient.h"

namespace {

constexpr uint32_t kMemberTokenApi = 229;
constexpr uint16_t kMemberTokenVersion = 1;
constexpr uint32_t kKeyTokenApi = 214;
constexpr uint16_t kKeyTokenVersion = 3;

// The shared body builder supplies the first six values; "mbid" and "t" follow from the caller in
// that order.
constexpr char16_t kMemberTokenTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
    u"\"mbid\":\"%s\",\"t\":\"%s\"}";
constexpr char16_t kKeyTokenTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
    u"\"t\":\"%s\"}";

}  // namespace

// `error` is written only when the channel brought no answer. A refused or unreadable answer
// returns FALSE and leaves it as the caller passed it.
BOOL TCPZRNGetMemberToken(CString mbid, CString& error) {
    CString body = service::FormatQueuedMemberBody(kMemberTokenTemplate, mbid, GetLocalTimestamp());
    const ZrnQueuedReply reply = SendQueuedRequest(kMemberTokenApi, kMemberTokenVersion, body);
    if (!reply.Answered()) {
        error = GetZRNTCPErrorText(reply.status);
        return FALSE;
    }
    return ParseMemberTokenReply(reply.body);
}

BOOL ParseMemberTokenReply(std::string_view reply) {
    rapidjson::Document answer;
    if (!ParseJsonObject(reply, answer)) return FALSE;
    CString t, d, k, sdt, url;
    ReadJsonString(answer, "t", t);
    ReadJsonString(answer, "d", d);
    ReadJsonString(answer, "k", k);
    ReadJsonString(answer, "sdt", sdt);
    ReadJsonString(answer, "url", url);
    // All five texts are replaced together, whatever the code says, so a member the answer lacks
    // ends up empty. A reply that is not a JSON object has already returned and changes nothing.
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        records.info.t = t;
        records.info.d = d;
        records.info.k = k;
        records.info.sdt = sdt;
        records.info.url = url;
    });
    CString code;
    return ReadJsonString(answer, service::kKeyCode, code) && code == service::kCodeSuccess ? TRUE : FALSE;
}

// Here `error` is the channel's status as a number, not a message, and it is set for a refused
// answer too.
BOOL TCPZRNGetKeyToken(CString& code, CString& error) {
    CString body = service::FormatQueuedMemberBody(kKeyTokenTemplate, GetLocalTimestamp());
    const ZrnQueuedReply reply = SendQueuedRequest(kKeyTokenApi, kKeyTokenVersion, body);
    if (!reply.Answered()) {
        error = service::ChannelStatusText(reply.status);
        return FALSE;
    }
    // The parser's TRUE means only that the reply was a JSON object, so the code is compared here
    // again. For a reply with code "80009" the parser returns TRUE, `code` becomes "80009" and
    // this method returns FALSE.
    if (ParseKeyTokenReply(reply.body, code) && code == service::kCodeSuccess) return TRUE;
    error = service::ChannelStatusText(reply.status);
    return FALSE;
}

BOOL ParseKeyTokenReply(std::string_view reply, CString& code) {
    rapidjson::Document answer;
    if (!ParseJsonObject(reply, answer)) return FALSE;
    CString value;
    // Without a "code" the caller's text is kept and `value` stays empty, which the next test
    // treats as not accepted.
    if (ReadJsonString(answer, service::kKeyCode, value)) code = value;
    // Only an accepted answer carries the token: a refused one leaves the member-token texts alone.
    if (value != service::kCodeSuccess) return TRUE;
    // An accepted answer without a "pub" object still counts as success, so TRUE does not promise
    // that a new token was stored.
    auto pub = answer.FindMember("pub");
    if (pub == answer.MemberEnd() || !pub->value.IsObject()) return TRUE;
    const rapidjson::Value& token = pub->value;
    // A member that is there is read (a value of another type empties the text); a missing one changes
    // nothing. The announcement's publication date "sdt" is read the same way, so that the announcement
    // shown with it carries its own date.
    bool hasT = token.HasMember("t");
    bool hasD = token.HasMember("d");
    bool hasSdt = token.HasMember("sdt");
    CString t, d, sdt;
    ReadJsonString(token, "t", t);
    ReadJsonString(token, "d", d);
    ReadJsonString(token, "sdt", sdt);
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        if (hasT) records.info.t = t;
        if (hasD) records.info.d = d;
        if (hasSdt) records.info.sdt = sdt;
    });
    return TRUE;
}
