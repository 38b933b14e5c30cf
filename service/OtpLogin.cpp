/*
 * Builds the JSON bodies of four login-server requests, sends each as one blocking direct call and
 * turns the reply into a BOOL and text out-parameters. Each sender fills its template from the
 * client identity and gives CallDirectLogin a parser, which runs only after a successful exchange.
 * The login parsers end in StoreOtpLoginData, the shared step that writes to the service records.
 * Two of the calls form a chain: a refused TCPConfirmLogin yields the `kid` and `ktime` that
 * TCPTryLogin needs.
 */
#include "service/OtpLogin.h"

#include <rapidjson/document.h>

#include <string>

#include "service/AccountLogin.h"
#include "service/ClientIdentity.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/TolmClient.h"
#include "service/ZRN.h"
#include "service/ZRNTcpClient.h"

namespace {

// Placeholders are filled by position, so the seven arguments in TCPRequestOtp must keep this
// order. A value added in the middle has to be added at the same place in both.
constexpr char16_t kOtpRequestTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\","
    u"\"mobile\":\"%s\",\"platform_os\":\"%s\"}";

// Twelve placeholders. Here "uid" is the user id the caller passes, unlike the two "HW" templates
// below, where it repeats the device id.
constexpr char16_t kOtpLoginTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\","
    u"\"type\":\"MOB\",\"uid\":\"%s\",\"platform_os\":\"%s\",\"conn_type\":\"WIFI\",\"device_mode\":\"%s\","
    u"\"app_ver_name\":\"%s\",\"otp\":\"%s\",\"name\":\"\",\"gsn\":\"\",\"rsn\":\"\",\"ip\":\"%s\",\"mac\":\"%s\","
    u"\"ua\":\"\"}";

constexpr char16_t kConfirmLoginTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\","
    u"\"type\":\"HW\",\"uid\":\"%s\",\"acc\":\"\",\"platform_os\":\"%s\",\"conn_type\":\"WIFI\","
    u"\"device_mode\":\"%s\",\"app_ver_name\":\"%s\",\"name\":\"\",\"first_name\":\"\",\"last_name\":\"\","
    u"\"sex\":\"\",\"email\":\"\",\"age\":\"\",\"pic\":\"\",\"gsn\":\"\",\"rsn\":\"\",\"ip\":\"%s\",\"mac\":\"%s\"}";

// Thirteen placeholders. Compared with the confirmation it has no "mac", sends fourteen zeros for
// "gsn" and "rsn", and ends with the key id, the key time and the proof.
constexpr char16_t kTryLoginTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\","
    u"\"type\":\"HW\",\"uid\":\"%s\",\"acc\":\"\",\"platform_os\":\"%s\",\"conn_type\":\"WIFI\","
    u"\"device_mode\":\"%s\",\"app_ver_name\":\"%s\",\"name\":\"\",\"first_name\":\"\",\"last_name\":\"\","
    u"\"sex\":\"\",\"email\":\"\",\"age\":\"\",\"pic\":\"\",\"gsn\":\"00000000000000\","
    u"\"rsn\":\"00000000000000\",\"ip\":\"%s\",\"kid\":\"%s\",\"ktime\":\"%s\",\"ak\":\"%s\"}";

// The member login data of an accepted answer, then the fixed authority entries.
bool StoreOtpLoginData(const rapidjson::Value& answer, CString& error) {
    // The order matters: a failure here returns before the authority entries are touched, and
    // because the fixed values are written second they win over anything stored earlier under the
    // same numbers.
    if (!service::StoreMemberLoginData(answer, error)) return false;
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) {
        service::ApplyFixedAuthorities(records.info.authority, service::IsMakerEdition());
    });
    return true;
}

// Sends a login body as a direct call; the reply goes to `parse`. Without a connected client the
// error text becomes the connection-failure text; a failed send or receive leaves it as it was.
template <class Parse>
BOOL CallDirectLogin(const TolmCall& call, const CString& body, CString& error, const char16_t* connectFailedText,
                     Parse&& parse) {
    // The parser gets a pointer into this local string, valid only until the function returns, so
    // it must copy whatever it keeps. It gets no length and therefore reads up to the first zero
    // byte.
    std::string reply;
    int status = TolmDirectCall(call, body, reply);
    if (status == ZRNTCP_CONNECT_FAILED) {
        error = connectFailedText;
        return FALSE;
    }
    if (status != ZRNTCP_SUCCESS) return FALSE;
    return parse(reply.c_str());
}

}  // namespace

namespace service {

void ApplyFixedAuthorities(std::map<int, CString>& authority, bool makerEdition) {
    // Missing entries are created, existing ones overwritten, and keys outside the range stay as
    // they are. With `makerEdition` true, 10 becomes "C" and 11 becomes "D"; with false both
    // become "C".
    for (int mid = 7; mid <= 13; ++mid) authority[mid] = (makerEdition && mid >= 11) ? u"D" : u"C";
}

}  // namespace service

BOOL ParseOtpRequestReply(const char* reply, CString& error) {
    // Set before anything is read, so that each early FALSE already carries a text. It stays in
    // place on success too, so a caller must go by the result and not by whether `error` is empty.
    error = kOtpSendFailedText;
    rapidjson::Document answer;
    if (!reply || !ParseJsonObject(reply, answer)) return FALSE;
    CString code;
    // `code` is compared only when it could be read. An answer with just a "message" is therefore
    // TRUE, while a refused code without a "message" is FALSE and keeps the general text.
    if (!ReadJsonString(answer, service::kKeyCode, code) || code == service::kCodeSuccess) return TRUE;
    CString message;
    if (ReadJsonString(answer, service::kKeyMessage, message)) error = LoginRefusedText(code, message);
    return FALSE;
}

BOOL ParseOtpLoginReply(const char* reply, CString& error) {
    error = kLoginFailedText;
    rapidjson::Document answer;
    if (!reply || !ParseJsonObject(reply, answer)) return FALSE;
    CString code;
    // A missing code does not settle the matter here, as it does for the password request: the
    // answer goes on to StoreOtpLoginData, and the login succeeds only if the member data can be
    // stored.
    if (ReadJsonString(answer, service::kKeyCode, code) && code != service::kCodeSuccess) {
        CString message;
        if (ReadJsonString(answer, service::kKeyMessage, message)) error = LoginRefusedText(code, message);
        return FALSE;
    }
    return StoreOtpLoginData(answer, error) ? TRUE : FALSE;
}

// Takes `ktime` before `kid`, the reverse of TCPConfirmLogin and TCPTryLogin. All are CString
// references, so a swapped pair would compile unnoticed.
BOOL ParseConfirmLoginReply(const char* reply, CString& ktime, CString& kid, CString& message) {
    rapidjson::Document answer;
    if (!reply || !ParseJsonObject(reply, answer)) return FALSE;
    CString code;
    if (ReadJsonString(answer, service::kKeyCode, code) && code != service::kCodeSuccess) {
        // Reading through `value` means an out-parameter changes only when its member was read: a
        // refusal carrying "kid" alone leaves the caller's `ktime` as it was.
        CString value;
        if (ReadJsonString(answer, service::kKeyMessage, value)) message = value;
        if (ReadJsonString(answer, "ktime", value)) ktime = value;
        if (ReadJsonString(answer, "kid", value)) kid = value;
        return FALSE;
    }
    return StoreOtpLoginData(answer, message) ? TRUE : FALSE;
}

BOOL TCPRequestOtp(CString mobile, CString& error) {
    ClientIdentity& identity = GetClientIdentity();
    // The identity forms are chosen per request kind, so each sender must ask with its own
    // enumerator. This request also takes "platform_os" from OsCopy, where the logins use OsName.
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPRequestOtp);
    CString body =
        service::FormatJsonTemplate(kOtpRequestTemplate, service::kProductCode, GetApplicationKey(),
                                    identity.AppVersion(), identity.Platform(), forms.hid, mobile, identity.OsCopy());
    return CallDirectLogin(tolm::kRequestOtp, body, error, kOtpConnectFailedText,
                           [&error](const char* reply) { return ParseOtpRequestReply(reply, error); });
}

namespace ZRNHelper {

BOOL TCPOtpLogin(CString uid, CString otp, CString& error) {
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPOtpLogin);
    // One builder serves both the log and the request, so the two bodies can differ only in the
    // password field.
    auto build = [&](const CString& password) {
        return service::FormatJsonTemplate(kOtpLoginTemplate, service::kProductCode, GetApplicationKey(),
                                           identity.AppVersion(), identity.Platform(), forms.hid, uid,
                                           identity.OsName(), identity.DeviceName(), forms.app_ver_name, password,
                                           forms.ip, forms.mac);
    };
    // Logged before sending, so the attempt is on record even when no client is connected.
    service::WriteLoginRequestLog(u"ZRNHelper::TCPOtpLogin", build(CString()));
    return CallDirectLogin(tolm::kOtpLogin, build(otp), error, kLoginConnectFailedText,
                           [&error](const char* reply) { return ParseOtpLoginReply(reply, error); });
}

BOOL TCPConfirmLogin(CString& error, CString& kid, CString& ktime, CString& deviceId) {
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPConfirmLogin);
    deviceId = forms.hid;
    // `forms.hid` is passed twice because the template wants it for "hid" and again for "uid";
    // dropping one would shift every later value by one placeholder.
    CString body = service::FormatJsonTemplate(
        kConfirmLoginTemplate, service::kProductCode, GetApplicationKey(), identity.AppVersion(), identity.Platform(),
        forms.hid, forms.hid, identity.OsName(), identity.DeviceName(), forms.app_ver_name, forms.ip, forms.mac);
    service::WriteLoginRequestLog(u"ZRNHelper::TCPConfirmLogin", body);
    return CallDirectLogin(tolm::kConfirmLogin, body, error, kLoginConnectFailedText, [&](const char* reply) {
        // Only the parser's text ends here. A missing connection is still reported through
        // `error`, because CallDirectLogin writes that itself.
        CString message;
        return ParseConfirmLoginReply(reply, ktime, kid, message);
    });
}

BOOL TCPTryLogin(CString& error, CString& kid, CString& ktime) {
    ClientIdentity& identity = GetClientIdentity();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPTryLogin);
    auto build = [&](const CString& keyId, const CString& keyTime, const CString& proof) {
        return service::FormatJsonTemplate(kTryLoginTemplate, service::kProductCode, GetApplicationKey(),
                                           identity.AppVersion(), identity.Platform(), forms.hid, forms.hid,
                                           identity.OsName(), identity.DeviceName(), forms.app_ver_name, forms.ip,
                                           keyId, keyTime, proof);
    };
    // The key id and key time are left out of the log with the proof: the proof is made from them.
    service::WriteLoginRequestLog(u"ZRNHelper::TCPTryLogin", build(CString(), CString(), CString()));
    // The proof must be made from the same `kid` and `ktime` that the body carries, so neither may
    // change between this line and the send. Both are only read here, although they come in as
    // non-const references.
    CString proof = CString::FromUtf8(MakeKeyTokenProof(kid.ToUtf8(), ktime.ToUtf8()));
    return CallDirectLogin(tolm::kTryLogin, build(kid, ktime, proof), error, kLoginConnectFailedText,
                           [&error](const char* reply) { return ParseOtpLoginReply(reply, error); });
}

}  // namespace ZRNHelper
