/*
 * Exchanges the member's portfolio and main-force list with the service over two routes. Portfolio
 * requests are template texts sent through CallPortfolio, which hands back the raw answer. The
 * list operations build their body as a map, send it as a queued request and pass the reply
 * through ReadMainForceAnswer before using it. The member ids are read again for each request, so
 * nothing is kept here between calls.
 */
#include "service/Portfolio.h"

#include <rapidjson/document.h>
#include <boost/any.hpp>

#include <map>
#include <string>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "service/ClientIdentity.h"
#include "service/MemberCalls.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/Telegram.h"
#include "service/TolmClient.h"
#include "service/ZRN.h"
#include "service/ZRNSocketManager.h"
#include "service/ZRNTcpClient.h"

namespace {

// The token is the fourth value here but the last one in the set prefix, so the argument lists of
// the two `build` lambdas are not interchangeable.
constexpr char16_t kGetPortfolioTemplate[] =
    u"{\"pid\":\"%s\",\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\",\"vornel_token\":\"%s\",\"mem\":\"%s\","
    u"\"gsn\":\"%s\",\"app_key\":\"%s\"}";
// The identity part of the set request; the caller's text completes the object.
constexpr char16_t kSetPortfolioPrefix[] =
    u"{\"pid\":\"%s\",\"platform\":\"%s\",\"device\":\"PC\",\"hid\":\"%s\",\"mem\":\"%s\",\"app_key\":\"%s\","
    u"\"vornel_token\":\"%s\"";

constexpr uint32_t kSetMainForceApi = 168;
constexpr uint32_t kGetMainForceApi = 169;
constexpr uint16_t kMainForceVersion = 1;

// Sends a portfolio request; `reply` becomes the answer's bytes (a buffer the caller used before
// never lends its old text to the answer) or empty on failure. The debug log gets the body
// without the member token (`logBody`) and the answer.
BOOL CallPortfolio(const TolmCall& call, const char16_t* name, const std::string& utf8Body, const CString& logBody,
                   CStringA& reply) {
    // Only `utf8Body` is sent; nothing compares it with `logBody`, so callers must build both from
    // the same values. A failed exchange writes no Receive line, which leaves its Send line
    // without a partner in the debug log.
    if (DebugLogEnabled) WriteLog(FormatString(u"%s(Send):%s", name, logBody), u'D');
    std::string answer;
    if (TolmDirectCallUtf8(call, utf8Body, answer) != ZRNTCP_SUCCESS) {
        reply.clear();
        return FALSE;
    }
    reply = answer;
    if (DebugLogEnabled) WriteLog(FormatString(u"%s(Receive):%s", name, CString::FromUtf8(answer)), u'D');
    return TRUE;
}

// The members every main-force request carries.
std::map<CString, boost::any> MainForceBody(const CString& times) {
    CString mem = service::ReadMemberIds().mem;
    // boost::any keeps the exact type it is given. Taking `times` as a CString makes sure that a
    // literal passed by a caller is stored as a CString and not as a character pointer.
    std::map<CString, boost::any> body;
    body[u"hid"] = IdentityForRequest(IdentityRequest::QueuedMemberRequest).hid;
    body[u"mem"] = mem;
    body[u"platform"] = GetClientIdentity().Platform();
    body[u"times"] = times;
    return body;
}

// Reads the answer of a main-force request; `name` labels the log lines.
bool ReadMainForceAnswer(std::string_view reply, const char16_t* name, rapidjson::Document& answer) {
    if (!ParseJsonObject(reply, answer)) {
        WriteLog(FormatString(u"%s Error Code:%s", name, GetZRNTCPErrorText(ZRNTCP_JSON_FAILED)), u'E');
        return false;
    }
    CString code;
    // An answer without a string code passes as accepted, so callers must check for the members
    // they need.
    if (ReadJsonString(answer, service::kKeyCode, code) && code != service::kCodeSuccess) {
        WriteLog(FormatString(u"%s Failed Error Code:%s", name, code), u'E');
        return false;
    }
    return true;
}

}  // namespace

BOOL TCPGetPortfolio(CString gsn, CStringA& reply) {
    // Ids, platform and key are fetched once, before the lambda, so the sent body and the logged
    // body differ in the token alone.
    service::MemberIds member = service::ReadMemberIds();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPPortfolio);
    CString platformText = GetClientIdentity().Platform();
    CString appKey = GetApplicationKey();
    auto build = [&](const CString& memberToken) {
        return service::FormatJsonTemplate(kGetPortfolioTemplate, service::kProductCode, platformText, forms.hid,
                                           memberToken, member.mem, gsn, appKey);
    };
    return CallPortfolio(tolm::kGetPortfolio, u"TCPGetPortfolio", build(member.memberToken).ToUtf8(), build(CString()),
                         reply);
}

BOOL TCPSetPortfolio(CString rest, CStringA& reply) {
    service::MemberIds member = service::ReadMemberIds();
    RequestIdentity forms = IdentityForRequest(IdentityRequest::TCPPortfolio);
    CString platformText = GetClientIdentity().Platform();
    CString appKey = GetApplicationKey();
    auto build = [&](const CString& memberToken) {
        return service::FormatJsonTemplate(kSetPortfolioPrefix, service::kProductCode, platformText, forms.hid,
                                           member.mem, appKey, memberToken);
    };
    // `rest` is joined after formatting, so a percent sign in it is not taken for a placeholder.
    // It is not checked: "}" alone sends just the identity, while an empty text would leave the
    // object unclosed.
    return CallPortfolio(tolm::kSetPortfolio, u"TCPSetPortfolio", build(member.memberToken).ToUtf8() + rest.ToUtf8(),
                         build(CString()) + rest, reply);
}

bool ParseMainForceCommonUse(std::string_view reply, std::vector<CString>& codes) {
    rapidjson::Document answer;
    if (!ReadMainForceAnswer(reply, u"TCPGetMainForceCommonUse", answer)) return false;
    auto list = answer.FindMember("list");
    if (list != answer.MemberEnd() && list->value.IsArray()) {
        for (const rapidjson::Value& element : list->value.GetArray()) {
            if (element.IsString()) {
                // The explicit length keeps a string whole even if it contains a zero character. A
                // list of "A", 5, "B" appends "A" and "B".
                codes.push_back(CString::FromUtf8(std::string_view(element.GetString(), element.GetStringLength())));
            }
        }
    }
    return true;
}

bool TCPSetMainForceCommonUse(const utility::CStream& params, utility::CStream&) {
    const auto* codes = params.Find<std::vector<CString>>(0);
    // Only a missing list is refused here; an empty one is still sent.
    if (!codes) return false;
    std::map<CString, boost::any> body = MainForceBody(GetLocalTimestamp());
    body[u"list"] = *codes;
    const ZrnQueuedReply reply = SendQueuedRequest(kSetMainForceApi, kMainForceVersion, BuildJsonObjectText(body));
    if (!reply.Answered()) return false;
    rapidjson::Document answer;
    return ReadMainForceAnswer(reply.body, u"TCPSetMainForceCommonUse", answer);
}

bool TCPGetMainForceCommonUse(const utility::CStream&, utility::CStream& answer) {
    const ZrnQueuedReply reply =
        SendQueuedRequest(kGetMainForceApi, kMainForceVersion, BuildJsonObjectText(MainForceBody(u"00000000000000")));
    if (!reply.Answered()) return false;
    // Codes are collected in a local list first, so `answer` gets nothing when the reply is
    // refused. A reply without "list" still adds an empty list and counts as success.
    std::vector<CString> codes;
    if (!ParseMainForceCommonUse(reply.body, codes)) return false;
    answer.Add(u"list", std::move(codes));
    return true;
}

void RegisterTelegramFunctions() {
    // Both handlers have the same signature, so the compiler would not notice if the two numbers
    // were exchanged.
    RegisterTelegramFunction(service::kTelegramSetMainForceCommonUse, TCPSetMainForceCommonUse);
    RegisterTelegramFunction(service::kTelegramGetMainForceCommonUse, TCPGetMainForceCommonUse);
}
