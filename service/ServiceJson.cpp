#include "service/ServiceJson.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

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

namespace {

// Members whose values never reach a log: password digests, one-time codes, access keys, tokens
// (the member-token and key-token texts "t", "d", "k"), device-key ids and times, and the key
// request's time, which together with its public fields makes the session key.
bool IsSecretMember(std::string_view name) {
    static constexpr std::string_view kSecretMembers[] = {
        "upw",          "pw", "pwd", "password", "otp", "ak",    "key",   "token",
        "vornel_token", "t",  "d",   "k",        "kid", "ktime", "times",
    };
    for (std::string_view secret : kSecretMembers) {
        if (name == secret) return true;
    }
    return false;
}

void Redact(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
    if (value.IsObject()) {
        for (auto& member : value.GetObject()) {
            if (IsSecretMember(std::string_view(member.name.GetString(), member.name.GetStringLength()))) {
                member.value.SetString("***", allocator);
            } else {
                Redact(member.value, allocator);
            }
        }
    } else if (value.IsArray()) {
        for (auto& element : value.GetArray()) Redact(element, allocator);
    }
}

}  // namespace

std::string RedactJsonForLog(std::string_view text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) return "(" + std::to_string(text.size()) + " bytes, not JSON)";
    Redact(document, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
