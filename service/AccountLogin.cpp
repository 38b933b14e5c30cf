/*
 * Logs an account in over HTTPS or over the TCP service client and stores what the service
 * returns. Each login fills a JSON template with the client's identity and the account, sends it
 * and hands the reply to one common parser. The parser reports a refusal, stores the member data,
 * or, when the service asks for a key token, makes a key login whose reply comes back to the same
 * parser. A counter passed along that loop bounds it. Success is TRUE with the data in the shared
 * service records; the parser puts the reason for a failure in the error text.
 */
#include "service/AccountLogin.h"

#include <rapidjson/document.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Md5.h"
#include "foundation/StringHelpers.h"
#include "service/ClientIdentity.h"
#include "service/MyCurl.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/TolmClient.h"
#include "service/ZRN.h"
#include "service/ZRNTcpClient.h"

namespace {

// The placeholders are filled by position, so the arguments in TCPTPLogin must keep this order: a
// field added or moved here has to be added or moved there too.
constexpr char16_t kTradePlatformLoginTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"app_ver_name\":\"%s\",\"platform\":\"%s\","
    u"\"device\":\"PC\",\"hid\":\"%s\",\"type\":\"%s\",\"uid\":\"%s\",\"acc\":\"%s\",\"platform_os\":\"%s\","
    u"\"conn_type\":\"WIFI\",\"device_mode\":\"%s\",\"name\":\"\",\"first_name\":\"\",\"last_name\":\"\","
    u"\"sex\":\"\",\"email\":\"\",\"age\":\"\",\"pic\":\"\",\"gsn\":\"00000000000000\","
    u"\"rsn\":\"00000000000000\",\"ip\":\"%s\"}";

// The same body with the key token after "ip".
constexpr char16_t kTradePlatformKeyLoginTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"app_ver_name\":\"%s\",\"platform\":\"%s\","
    u"\"device\":\"PC\",\"hid\":\"%s\",\"type\":\"%s\",\"uid\":\"%s\",\"acc\":\"%s\",\"platform_os\":\"%s\","
    u"\"conn_type\":\"WIFI\",\"device_mode\":\"%s\",\"name\":\"\",\"first_name\":\"\",\"last_name\":\"\","
    u"\"sex\":\"\",\"email\":\"\",\"age\":\"\",\"pic\":\"\",\"gsn\":\"00000000000000\","
    u"\"rsn\":\"00000000000000\",\"ip\":\"%s\",\"kid\":\"%s\",\"ktime\":\"%s\",\"ak\":\"%s\"}";

// The order differs from the trading templates: the device name comes before the version name
// here, and the password's digest follows the account.
constexpr char16_t kMemberLoginTemplate[] =
    u"{\"type\":\"MOB\",\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\","
    u"\"device\":\"PC\",\"hid\":\"%s\",\"acc\":\"%s\",\"upw\":\"%s\",\"grade\":\"1\",\"device_mode\":\"%s\","
    u"\"app_ver_name\":\"%s\",\"conn_type\":\"WIFI\",\"platform_os\":\"%s\"}";

// The HTTPS securities login ("/v2/login").
constexpr char16_t kSecuritiesLoginTemplate[] =
    u"{\"type\":\"SEC\",\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\","
    u"\"hid\":\"%s\",\"uid\":\"%s\",\"acc\":\"%s\",\"device_mode\":\"Chrome\",\"app_ver_name\":\"%s\","
    u"\"conn_type\":\"%s\",\"platform_os\":\"%s\",\"gsn\":\"00000000000000\",\"rsn\":\"00000000000000\"}";

// The login type of the trading-platform login: the maker's own edition logs in as a mobile client.
const char16_t* TradePlatformLoginType() { return service::IsMakerEdition() ? u"MOB" : u"SEC"; }

// Returns a copy, so the id can be used after the records have been released.
CString LoginId() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.login_id; });
}

// Declared ahead because the parser and the key login call each other.
BOOL ParseLoginReplyAt(const char* reply, CString& error, int keyLoginsMade);

// `keyLoginsMade` counts the key logins before this one; the reply is parsed with one more.
BOOL KeyLoginAt(const CString& uid, const CString& acc, CString& error, const CString& ktime, const CString& kid,
                int keyLoginsMade) {
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPTPKeyLogin);
    // The proof is computed from the same kid and ktime that go into the body, so the three have
    // to stay together.
    CString proof = CString::FromUtf8(MakeKeyTokenProof(kid.ToUtf8(), ktime.ToUtf8()));
    CString body = service::FormatJsonTemplate(kTradePlatformKeyLoginTemplate, service::kProductCode,
                                               GetApplicationKey(), identity.AppVersion(), forms.app_ver_name,
                                               identity.Platform(), forms.hid, TradePlatformLoginType(), uid, acc,
                                               identity.OsCopy(), identity.DeviceName(), forms.ip, kid, ktime, proof);
    std::string reply;
    // When the call comes from the parser, `error` already holds the general failure text at this
    // point.
    if (TolmDirectCall(tolm::kTradePlatformKeyLogin, body, reply) != ZRNTCP_SUCCESS) return FALSE;
    return ParseLoginReplyAt(reply.c_str(), error, keyLoginsMade + 1);
}

BOOL ParseLoginReplyAt(const char* reply, CString& error, int keyLoginsMade) {
    // Set first so that every early return below leaves a message; a more exact one replaces it
    // where the service gives a reason.
    error = kLoginFailedText;
    rapidjson::Document answer;
    if (!reply || !ParseJsonObject(reply, answer)) return FALSE;
    CString code;
    // A reply without a code is not refused here: it goes on to StoreMemberLoginData, where a
    // missing member decides.
    if (ReadJsonString(answer, service::kKeyCode, code)) {
        if (code == kCodeKeyTokenRequired) {
            // The service wants the login again with its key token, on the login-server client. A key
            // login answered "90085" is repeated a few times at most, never for ever.
            if (keyLoginsMade > service::kMaxKeyLoginRepeats) return FALSE;
            CString kid;
            CString ktime;
            ReadJsonString(answer, "kid", kid);
            ReadJsonString(answer, "ktime", ktime);
            CString loginId = LoginId();
            // The stored login id serves as both user id and account, as the reply carries neither
            // to this point.
            return KeyLoginAt(loginId, loginId, error, ktime, kid, keyLoginsMade);
        }
        if (code != service::kCodeSuccess) {
            CString message;
            if (ReadJsonString(answer, service::kKeyMessage, message)) error = LoginRefusedText(code, message);
            return FALSE;
        }
    }
    return service::StoreMemberLoginData(answer, error) ? TRUE : FALSE;
}

}  // namespace

namespace service {

// The view compares the characters; comparing the bare arrays would compare addresses.
bool IsMakerEdition() { return std::u16string_view(kProductCode) == kMakerEditionCode; }

bool StoreMemberLoginData(const rapidjson::Value& answer, CString& error) {
    // The members read so far; written together, also when a later one is missing.
    std::optional<CString> mem;
    std::optional<CString> token;
    std::optional<CString> uid;
    std::optional<CString> memberToken;
    std::vector<std::pair<int, CString>> authorities;
    auto store = [&] {
        // Everything goes in through a single write call, so the members are not spread over
        // several separate updates.
        ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
            if (mem) records.info.mem = *mem;
            if (token) records.info.token = *token;
            if (uid) records.info.uid = *uid;
            if (memberToken) records.info.member_token = *memberToken;
            for (auto& [mid, push] : authorities) records.info.authority[mid] = push;
        });
    };

    const std::pair<const char*, std::optional<CString>*> required[] = {
        {"mem", &mem}, {"token", &token}, {"uid", &uid}};
    for (const auto& [key, slot] : required) {
        // A missing member ends the login as failed, but what was read before it is still stored:
        // a reply with "mem" and no "token" updates mem and returns false. A member that is
        // present but cannot be read as a string only leaves its old value.
        if (!answer.HasMember(key)) {
            CString message;
            if (ReadJsonString(answer, kKeyMessage, message)) error = message;
            store();
            return false;
        }
        CString value;
        if (ReadJsonString(answer, key, value)) *slot = value;
    }
    CString value;
    // Optional: without it the login still succeeds and the old member token stays.
    if (ReadJsonString(answer, "vornel_token", value)) memberToken = value;
    auto list = answer.FindMember("authority");
    if (list != answer.MemberEnd() && list->value.IsArray()) {
        // Entries that are no objects are skipped. Of two entries with the same mid the later one
        // wins, as they are written in order. Authorities from an earlier login that this list
        // does not name are left as they are.
        for (const rapidjson::Value& entry : list->value.GetArray()) {
            if (!entry.IsObject()) continue;
            CString mid;
            CString push;
            ReadJsonString(entry, "mid", mid);
            ReadJsonString(entry, "push", push);
            authorities.emplace_back(wtoi16(mid), push);
        }
    }
    store();
    return true;
}

// The body is logged as it is given, so the caller has to leave the password digest out
// beforehand, as TCPLogin does.
void WriteLoginRequestLog(const char16_t* label, const CString& logBody) {
    WriteLoginLog(FormatString(u"%s LOGIN:%s", label, logBody));
}

}  // namespace service

CString LoginRefusedText(const CString& code, const CString& message) {
    return FormatString(kLoginRefusedFormat, code, message);
}

// The bar separates the parts, so "a1" and "170" are hashed as "a1|170" and cannot be confused
// with "a" and "1170". The extra one in the reserved size is for the bar.
std::string MakeKeyTokenProof(std::string_view kid, std::string_view ktime) {
    std::string joined;
    joined.reserve(kid.size() + ktime.size() + 1);
    joined.append(kid).append("|").append(ktime);
    return Md5HexString(joined);
}

// Starts the count at 0, so a reply that asks for a key token gets the full number of repeats.
BOOL ParseLoginReply(const char* reply, CString& error) { return ParseLoginReplyAt(reply, error, 0); }

BOOL HttpTPLogin(CString uid, CString acc, CString& error) {
    CString base;
    if (!service::GetApiBaseInUse(base)) {
        // No API base address: nothing to send the login to.
        error = kLoginFailedText;
        return FALSE;
    }

    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::HttpTPLogin);
    const CString body =
        service::FormatJsonTemplate(kSecuritiesLoginTemplate, service::kProductCode, GetApplicationKey(),
                                    identity.AppVersion(), service::kPlatformText, service::kDeviceText, forms.hid, uid,
                                    acc, forms.app_ver_name, service::kConnTypeHttps, identity.OsName());

    std::string response;
    CString transferError;
    // The outcome is judged by the response alone: if it stays empty it is no JSON object, and
    // ParseLoginReply answers with the general failure text.
    CMyCurl::RequestJSONUtf8((base + u"/v2/login").ToUtf8(), body.ToUtf8(), response, transferError);
    return ParseLoginReply(response.c_str(), error);
}

// The count starts at 0 here too, although this call is itself a key login; its reply is then
// parsed with 1.
BOOL TCPTPKeyLogin(CString uid, CString acc, CString& error, CString ktime, CString kid) {
    return KeyLoginAt(uid, acc, error, ktime, kid, 0);
}

namespace ZRNHelper {

BOOL TCPTPLogin(CString uid, CString acc, CString& error) {
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPTPLogin);
    CString body = service::FormatJsonTemplate(kTradePlatformLoginTemplate, service::kProductCode, GetApplicationKey(),
                                               identity.AppVersion(), forms.app_ver_name, identity.Platform(),
                                               forms.hid, TradePlatformLoginType(), uid, acc, identity.OsName(),
                                               identity.DeviceName(), forms.ip);
    service::WriteLoginRequestLog(u"ZRNHelper::TCPTPLogin", body);
    std::string reply;
    if (TolmDirectCall(tolm::kTradePlatformLogin, body, reply) != ZRNTCP_SUCCESS) return FALSE;
    return ParseLoginReply(reply.c_str(), error);
}

BOOL TCPLogin(CString acc, CString password, CString& error) {
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPLogin);
    // One builder makes both bodies, so the logged one differs from the one sent only in the
    // digest.
    auto build = [&](const CString& digest) {
        return service::FormatJsonTemplate(kMemberLoginTemplate, service::kProductCode, GetApplicationKey(),
                                           identity.AppVersion(), identity.Platform(), forms.hid, acc, digest,
                                           identity.DeviceName(), forms.app_ver_name, identity.OsName());
    };
    // The log gets the body without the password's digest.
    service::WriteLoginRequestLog(u"ZRNHelper::TCPLogin", build(CString()));
    std::string reply;
    int status = TolmDirectCall(tolm::kLogin, build(DigestPassword(password)), reply);
    // A failed connection gets its own text, so that the user can tell it from a refused login.
    if (status == ZRNTCP_CONNECT_FAILED) {
        error = kLoginConnectFailedText;
        return FALSE;
    }
    if (status != ZRNTCP_SUCCESS) return FALSE;
    return ParseLoginReply(reply.c_str(), error);
}

}  // namespace ZRNHelper
