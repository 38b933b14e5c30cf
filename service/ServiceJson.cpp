#include "service/ServiceJson.h"

#include <rapidjson/document.h>

#include "service/ServiceApi.h"

bool ParseJsonObject(std::string_view text, rapidjson::Document& document) {
    document.Parse(text.data(), text.size());
    return !document.HasParseError() && document.IsObject();
}

bool ReadJsonString(const rapidjson::Value& object, const char* key, CString& out) {
    if (object.IsObject()) {
        auto member = object.FindMember(key);
        if (member != object.MemberEnd() && member->value.IsString()) {
            out = CString::FromUtf8(std::string_view(member->value.GetString(), member->value.GetStringLength()));
            return true;
        }
    }
    out.Empty();
    return false;
}

bool ParseTolmHeartbeatReply(std::string_view reply, CString& code) {
    rapidjson::Document document;
    if (!ParseJsonObject(reply, document)) return false;
    CString value;
    if (ReadJsonString(document, service::kKeyCode, value)) {
        code = value;
        if (value != service::kCodeSuccess) return false;
    }
    return true;
}
