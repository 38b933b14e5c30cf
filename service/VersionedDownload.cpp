#include "service/VersionedDownload.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "service/ClientIdentity.h"
#include "service/ServiceApi.h"
#include "service/ZRNSocketManager.h"

namespace service {

UpdateRequestIdentity GetUpdateRequestIdentity() {
    return UpdateRequestIdentity{GetApplicationKey(), GetClientIdentity().MacText()};
}

VersionedAnswer ReadUpdateListAnswer(std::string_view answer, rapidjson::Document& document, CString& code) {
    code.Empty();
    if (!ParseJsonObject(answer, document)) return VersionedAnswer::kRefused;
    if (!ReadJsonString(document, kKeyCode, code)) return VersionedAnswer::kNothingNew;
    if (code == kCodeSuccess) return VersionedAnswer::kData;
    if (code == kCodeNoNewData) return VersionedAnswer::kNothingNew;
    return VersionedAnswer::kRefused;
}

bool RequestUpdateListOnChannel(uint32_t api, uint16_t version, const CString& body,
                                bool (*parse)(std::string_view, CString&), CString& code, CString& error) {
    code.Empty();
    const ZrnQueuedReply reply = SendQueuedRequest(api, version, body);
    if (!reply.Answered()) {
        error = ChannelStatusText(reply.status);
        return false;
    }
    if (!parse(reply.body, code) || (code != kCodeSuccess && code != kCodeNoNewData)) {
        error = ChannelStatusText(reply.status);
        return false;
    }
    return true;
}

std::string WriteJsonBody(std::initializer_list<std::pair<const char*, CString>> members) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : members) {
        writer.Key(key);
        const std::string text = value.ToUtf8();
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace service
