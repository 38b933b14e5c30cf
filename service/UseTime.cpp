#include "service/UseTime.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "foundation/SecretCipher.h"
#include "platform/Profile.h"
#include "service/ClientIdentity.h"
#include "service/MemberCalls.h"
#include "service/MyCurl.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/TolmClient.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "service/ZRNTcpClient.h"

namespace {

constexpr char16_t kSection[] = u"UseTime";
constexpr int kValueLimit = 2048;

constexpr char16_t kHttpsRecordTemplate[] =
    u"{\"mem\":\"%s\",\"vornel_token\":\"%s\",\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\","
    u"\"platform\":\"WINDOWS\",\"device\":\"PC\",\"hid\":\"%s\",\"mac\":\"%s\",\"device_mode\":\"%s\","
    u"\"app_ver_name\":\"%s\",\"ua\":\"\",\"conn_type\":\"WIFI\",\"platform_os\":\"%s\",\"ip\":\"%s\","
    u"\"sdt\":\"%s\",\"edt\":\"%s\"}";
constexpr char16_t kDirectRecordTemplate[] =
    u"{\"mem\":\"%s\",\"vornel_token\":\"%s\",\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\","
    u"\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\",\"mac\":\"%s\",\"device_mode\":\"%s\","
    u"\"app_ver_name\":\"%s\",\"ua\":\"\",\"conn_type\":\"WIFI\",\"platform_os\":\"%s\",\"ip\":\"%s\","
    u"\"sdt\":\"%s\",\"edt\":\"%s\"}";

bool IsStoredBodyKey(const CString& key) { return key.CompareNoCase(kUseTimePostJsonKey) == 0; }

// The body with every character outside ASCII written as a JSON escape. Such characters stand only
// inside the body's strings, so the text means the same; the ini-secret cipher works on the ANSI code
// page, which would turn characters it cannot hold into "?".
CString AsciiJson(const CString& body) {
    CString text;
    for (char16_t ch : body.View()) {
        if (ch < 0x80) {
            text.AppendChar(ch);
        } else {
            text.AppendFormat(u"\\u%04x", static_cast<unsigned>(ch));
        }
    }
    return text;
}

// Stores the result of an upload: a success leaves no body behind, a refusal the body that was sent.
int StoreUploadResult(bool accepted, const CString& body) {
    SetUseTimeValue(accepted ? CString() : body, kUseTimePostJsonKey);
    return accepted ? 1 : 0;
}

}  // namespace

CString GetUseTimeValue(CString key) {
    if (!IsStoredBodyKey(key)) {
        std::vector<char16_t> buffer(kValueLimit + 1, u'\0');
        GetPrivateProfileString(kSection, key, u"", buffer.data(), static_cast<DWORD>(buffer.size() - 1),
                                UpdateNotePath());
        return buffer.data();
    }
    // The stored body is read whole: a body cut at any read limit would still decrypt, block by block,
    // to a prefix that looks like JSON, and be resent and stored again cut.
    CString value(platform::ReadProfileValue(UpdateNotePath(), kSection, key.View()).value_or(u""));
    if (value.IsEmpty()) return value;
    // A body stored in the clear by an earlier version is taken as it is (the next store encrypts it).
    CString body = value[0] == u'{' ? value : DecryptString(value);
    // Only a body that is one whole JSON object is a body: another key, a damaged or cut value holds none.
    rapidjson::Document parsed;
    return ParseJsonObject(body.ToUtf8(), parsed) ? body : CString();
}

void SetUseTimeValue(CString value, CString key) {
    if (IsStoredBodyKey(key) && !value.IsEmpty()) value = EncryptString(AsciiJson(value));
    // The stored body carries the member token: the file is the owner's alone.
    platform::WriteProfileString(UpdateNotePath(), kSection, key, value, platform::ProfileEncoding::Ansi,
                                 platform::FileAccess::OwnerOnly);
}

bool ParseUseTimeReply(std::string_view reply) {
    rapidjson::Document answer;
    if (!ParseJsonObject(reply, answer)) return false;
    CString code;
    return !ReadJsonString(answer, service::kKeyCode, code) || code == service::kCodeSuccess;
}

int HttpUseTimeLog(CString sdt, CString edt, CString stored) {
    // The look-up of the local address comes first, whatever happens next.
    RequestIdentity forms = IdentityForRequest(IdentityRequest::HttpUseTimeLog);
    CString base;
    if (!service::GetApiBaseInUse(base)) return 0;

    CString body = stored;
    if (body.IsEmpty()) {
        ClientIdentity& identity = GetClientIdentity();
        service::MemberIds member = service::ReadMemberIds();
        body = service::FormatJsonTemplate(kHttpsRecordTemplate, member.mem, member.memberToken, service::kProductCode,
                                           GetApplicationKey(), identity.AppVersion(), forms.hid, forms.mac,
                                           identity.DeviceName(), forms.app_ver_name, identity.OsName(), forms.ip, sdt,
                                           edt);
    }
    std::string response;
    CString transferError;
    CMyCurl::RequestJSONEx(base + u"/v1/useTimeLog", body, response, transferError);
    return StoreUploadResult(ParseUseTimeReply(response), body);
}

int TCPUseTimeLog(CString sdt, CString edt, CString stored) {
    CString body = stored;
    if (body.IsEmpty()) {
        ClientIdentity& identity = GetClientIdentity();
        RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPUseTimeLog);
        service::MemberIds member = service::ReadMemberIds();
        body = service::FormatJsonTemplate(kDirectRecordTemplate, member.mem, member.memberToken, service::kProductCode,
                                           GetApplicationKey(), identity.AppVersion(), identity.Platform(), forms.hid,
                                           forms.mac, identity.DeviceName(), forms.app_ver_name, identity.OsCopy(),
                                           forms.ip, sdt, edt);
    }
    std::string reply;
    if (TolmDirectCall(tolm::kUseTimeLog, body, reply) != ZRNTCP_SUCCESS) return 0;
    return StoreUploadResult(ParseUseTimeReply(reply), body);
}
