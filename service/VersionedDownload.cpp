/*
 * Supplies the identity values of the versioned requests, sorts update-list answers by their code,
 * and sends a list request over the queued channel. The channel request hands the reply body to
 * the caller's parser and then tests the code itself. Both functions empty `code` first, so a
 * failure never shows one left from an earlier call.
 */
#include "service/VersionedDownload.h"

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
    // A parser built on ReadUpdateListAnswer accepts an answer without "code" and leaves `code`
    // empty; the second test refuses it here.
    if (!parse(reply.body, code) || (code != kCodeSuccess && code != kCodeNoNewData)) {
        error = ChannelStatusText(reply.status);
        return false;
    }
    return true;
}

}  // namespace service
