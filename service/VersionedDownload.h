// What the versioned downloads share (update file list, product trees, alert conditions, jump
// points): the identity values of their requests, the answer codes, and the reading of the two
// update lists.
//
// Each of them sends the version of the data it holds; the service answers "00000" with the data, or
// "80009" when the client's version is current; any other code is a failure.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/String.h"
#include "service/ServiceJson.h"
#include "service/ZRN.h"

namespace service {

// The identity values the versioned requests send: the application key and the MAC text of the
// client identity.
struct UpdateRequestIdentity {
    CString appKey;
    CString macText;
};
UpdateRequestIdentity GetUpdateRequestIdentity();

// The error text of an HTTPS operation that sent nothing because no API server is in use.
inline constexpr char16_t kNoApiServerError[] = u"CMyCurl::RequestJSON => the API server index selects no server";

// What an answer's code says.
enum class VersionedAnswer {
    kRefused,     // not a JSON object, or a code other than "00000" and "80009"
    kNothingNew,  // "80009", or (for the update lists) no "code" at all
    kData,        // "00000"
};

// The code rules of the two update lists: `code` is emptied, then receives the answer's "code" when
// that is a string. An answer without "code" is taken as having nothing new.
VersionedAnswer ReadUpdateListAnswer(std::string_view answer, rapidjson::Document& document, CString& code);

// The members of an update list's "00000" answer, applied to `list` (ZRN::PatchFileList or
// ZRN::AATreeList): "ver" and "path" are required, and an answer that lacks either is refused whole
// (false, the record as it was), so that a refused answer never leaves its version behind for the
// update step to record. A value that is not a string leaves the record's text as it is. The
// answer's "list" then replaces the list: every object element adds the entry that `readEntry`
// makes of it, other elements are skipped. An answer without "list" leaves the list empty.
template <class List, class ReadEntry>
bool ApplyUpdateList(const rapidjson::Value& answer, List& list, ReadEntry readEntry) {
    if (!answer.HasMember("ver") || !answer.HasMember("path")) return false;
    ReadJsonString(answer, "ver", list.ver);
    ReadJsonString(answer, "path", list.path);
    list.list.RemoveAll();
    auto entries = answer.FindMember("list");
    if (entries != answer.MemberEnd() && entries->value.IsArray()) {
        for (const rapidjson::Value& element : entries->value.GetArray()) {
            if (element.IsObject()) list.list.Add(readEntry(element));
        }
    }
    return true;
}

// The queued-channel request of an update list: sends `body` as `api`/`version`, parses the reply
// with `parse`. False when the channel failed, the parser refused the answer, or its code is neither
// "00000" nor "80009" (an answer without "code" included); `error` is then the channel's status as a
// decimal number ("0": the answer was refused).
bool RequestUpdateListOnChannel(uint32_t api, uint16_t version, const CString& body,
                                bool (*parse)(std::string_view, CString&), CString& code, CString& error);

// Applies an update-list answer (UTF-8 JSON) to the list `select` picks out of the process's records:
// false when ReadUpdateListAnswer refuses it or ApplyUpdateList fails, true for nothing new.
template <class Select, class ReadEntry>
bool ParseUpdateList(std::string_view answer, CString& code, Select select, ReadEntry readEntry) {
    rapidjson::Document document;
    switch (ReadUpdateListAnswer(answer, document, code)) {
        case VersionedAnswer::kRefused:
            return false;
        case VersionedAnswer::kNothingNew:
            return true;
        case VersionedAnswer::kData:
            break;
    }
    return ZRN::WriteServiceRecords(
        [&](const ZRN::ServiceRecords& records) { return ApplyUpdateList(document, select(records), readEntry); });
}

// The queued body of the alert-condition and jump-point requests: product code, version, request time.
inline constexpr char16_t kVersionRequestTemplate[] = u"{\"pid\":\"%s\",\"ver\":\"%s\",\"t\":\"%s\"}";

}  // namespace service
