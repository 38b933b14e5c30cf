#include "service/AlertCondition.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

#include "foundation/Log.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "service/MyCurl.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/UpdateHttp.h"
#include "service/UpdateNotes.h"
#include "service/VersionedDownload.h"
#include "service/ZRNSocketManager.h"

namespace ZRN {

AlertCondition& GetAlertCondition() {
    static AlertCondition* const record = new AlertCondition();
    return *record;
}

}  // namespace ZRN

namespace {

constexpr char kAlertPath[] = "/v1/getAlert";
constexpr uint32_t kAlertApi = 206;
constexpr uint16_t kAlertVersion = 2;

// Market types are two digits, so a range "a-b" names at most this many of them; a wider range
// from an answer is not applied (it would fill the map with millions of keys).
constexpr int64_t kMaxMarketTypeRange = 100;

void LogPatchError(const CString& text) { WritePatchLog(text, u'E'); }

CString ReadText(const rapidjson::Value& object, const char* key) {
    CString text;
    ReadJsonString(object, key, text);
    return text;
}

int KindOfUnit(const CString& unit) {
    if (unit.IsEmpty()) return 0;
    return unit == u"HH:MM" ? 2 : 1;
}

void ReadConditions(const rapidjson::Value& array, ZRN::AlertCondition& record) {
    for (const rapidjson::Value& element : array.GetArray()) {
        if (!element.IsObject()) continue;
        ZRN::AlertConditionItem item;
        ReadJsonString(element, "id", item.id);
        ReadJsonString(element, "code", item.code);
        ReadJsonString(element, "name", item.name);
        ReadJsonString(element, "desc", item.desc);
        ReadJsonString(element, "unit", item.unit);
        ReadJsonString(element, "it", item.it);
        item.kind_of_unit = KindOfUnit(item.unit);
        record.conditions[item.id] = item;
    }
}

// The market-type keys of one market element: "default" for no type, every type from a to b (two
// digits) for "a-b", the type itself otherwise.
void MapMarketTypes(const CString& mid, const CString& mt, int index, ZRN::AlertCondition& record) {
    std::map<CString, int>& types = record.market_map[mid];
    if (mt.IsEmpty()) {
        types[u"default"] = index;
        return;
    }
    const int dash = mt.Find(u'-');
    if (dash < 0) {
        types[mt] = index;
        return;
    }
    const int64_t first = wtoi16(mt.Left(dash));
    const int64_t last = wtoi16(mt.Mid(dash + 1));
    if (last < first) return;
    if (last - first >= kMaxMarketTypeRange) {
        LogPatchError(FormatString(u"Alert condition market %s type range %s is too wide; not applied.", mid, mt));
        return;
    }
    for (int64_t k = first; k <= last; ++k) types[FormatString(u"%02d", static_cast<int>(k))] = index;
}

void ReadMarkets(const rapidjson::Value& array, ZRN::AlertCondition& record) {
    int index = 0;
    for (const rapidjson::Value& element : array.GetArray()) {
        const int position = index++;
        if (!element.IsObject()) continue;
        MapMarketTypes(ReadText(element, "mid"), ReadText(element, "mt"), position, record);
        auto groups = element.FindMember("group");
        if (groups == element.MemberEnd() || !groups->value.IsArray()) continue;
        for (const rapidjson::Value& groupValue : groups->value.GetArray()) {
            if (!groupValue.IsObject()) continue;
            ZRN::AlertGroup group;
            ReadJsonString(groupValue, "code", group.code);
            ReadJsonString(groupValue, "name", group.name);
            auto items = groupValue.FindMember("items");
            if (items != groupValue.MemberEnd() && items->value.IsArray()) {
                for (const rapidjson::Value& item : items->value.GetArray()) {
                    if (!item.IsString()) continue;
                    // Read as UTF-8 like every other text of the answer, so that an id matches the
                    // condition of the same id whatever characters it holds.
                    const CString id = CString::FromUtf8(std::string_view(item.GetString(), item.GetStringLength()));
                    auto condition = record.conditions.find(id);
                    if (condition != record.conditions.end()) group.items.emplace_back(id, condition->second.code);
                }
            }
            record.groups[position].push_back(std::move(group));
        }
    }
}

void ReadNotifies(const rapidjson::Value& array, ZRN::AlertCondition& record) {
    for (const rapidjson::Value& element : array.GetArray()) {
        if (!element.IsObject()) continue;
        ZRN::AlertNotify notify;
        ReadJsonString(element, "display", notify.display);
        ReadJsonString(element, "desc", notify.desc);
        ReadJsonString(element, "def", notify.def);
        ReadJsonString(element, "value", notify.value);
        notify.value_number = wtoi16(notify.value);
        record.notifies[notify.value_number] = notify;
    }
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* key) {
    auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsArray() ? &member->value : nullptr;
}

// What became of an answer after its code was read.
enum class AlertOutcome {
    kDone,
    kRefused,      // the code is neither "00000" nor "80009"
    kNotSaved,     // "00000" applied, but the local file could not be written
    kNoLocalFile,  // "80009" with nothing loaded and no readable local file
    kFileRefused,  // the local file's own code refused it
};

// Applies an answer document to the process's record and keeps the local file in step with it.
AlertOutcome ApplyAlertAnswer(const rapidjson::Document& answer, CString& code) {
    bool parsed = false;
    CString ver;
    ZRN::WriteAlertCondition([&](ZRN::AlertCondition& record) {
        parsed = ParseAlertCondition(record, answer, code);
        ver = record.ver;
    });
    if (!parsed) return AlertOutcome::kRefused;
    if (code == service::kCodeSuccess) {
        return SaveAlertConditionFile(ver, answer) ? AlertOutcome::kDone : AlertOutcome::kNotSaved;
    }
    if (!ver.IsEmpty()) return AlertOutcome::kDone;
    // "80009" before anything was loaded in this process: the local file is what is current.
    rapidjson::Document file;
    if (!ValidateAlertConditionFile(file)) return AlertOutcome::kNoLocalFile;
    CString fileCode;
    const bool loaded = ZRN::WriteAlertCondition(
        [&](ZRN::AlertCondition& record) { return ParseAlertCondition(record, file, fileCode); });
    return loaded ? AlertOutcome::kDone : AlertOutcome::kFileRefused;
}

}  // namespace

bool ParseAlertCondition(ZRN::AlertCondition& record, const rapidjson::Value& document, CString& code) {
    ReadJsonString(document, service::kKeyCode, code);
    if (code == service::kCodeNoNewData) return true;
    if (code != service::kCodeSuccess) return false;

    // A "00000" answer is the whole set: nothing of an earlier answer or file may stay behind.
    record.ver.Empty();
    record.market_map.clear();
    record.groups.clear();
    record.conditions.clear();
    record.notifies.clear();

    ReadJsonString(document, "ver", record.ver);
    if (const rapidjson::Value* conditions = ArrayMember(document, "condition")) ReadConditions(*conditions, record);
    if (const rapidjson::Value* markets = ArrayMember(document, "markets")) ReadMarkets(*markets, record);
    if (const rapidjson::Value* notifies = ArrayMember(document, "notify")) ReadNotifies(*notifies, record);
    return true;
}

CString AlertConditionFilePath() {
    return platform::GetProgramFolder() + u"\\DAT\\AlertCondition\\AlertCondition.json";
}

bool SaveAlertConditionFile(const CString& version, const rapidjson::Document& document) {
    const CString data = platform::GetProgramFolder() + u"\\DAT";
    if (!PathIsDirectory(data)) CreateDirectory(data);
    if (!SaveJsonFile(document, AlertConditionFilePath())) {
        LogPatchError(u"Save alert condition file failed.");
        return false;
    }
    SetConditionVersion(version);
    return true;
}

bool ValidateAlertConditionFile(rapidjson::Document& document) {
    std::string bytes;
    if (!platform::ReadFileBytes(platform::ResolvePath(AlertConditionFilePath()), bytes)) return false;
    return ParseJsonObject(bytes, document);
}

namespace {

// "80009" told the client that its version is current, but the local file it names is gone or
// refused: the version is reset, so that the service sends the whole set. True when there was a
// version to reset (asking again can help); with the zero version already sent it cannot.
bool ResetStaleConditionVersion() {
    if (GetConditionVersion() == kNoVersion) return false;
    SetConditionVersion(CString());
    return true;
}

bool HttpGetAlertOnce(CString& code, CString& error, bool mayAskAgain) {
    code.Empty();
    error.Empty();
    std::string answer;
    CString base;
    int result = CMyCurl::kFailed;
    if (service::GetApiBaseInUse(base)) {
        const std::string body = service::FormatJsonTemplate(u"{\"pid\":\"%s\",\"ver\":\"%s\"}", service::kProductCode,
                                                             GetConditionVersion())
                                     .ToUtf8();
        result = CMyCurl::RequestJSONUtf8(base.ToUtf8() + kAlertPath, body, answer, error);
    } else {
        error = service::kNoApiServerError;
    }
    if (result != CMyCurl::kOk) {
        code.Format(u"%d", result);
        LogPatchError(u"Get Alert condition from the server failed.");
        return false;
    }
    rapidjson::Document document;
    if (!ParseJsonObject(answer, document)) {
        LogPatchError(u"Parse the server's alert condition response failed.");
        return false;
    }
    switch (ApplyAlertAnswer(document, code)) {
        case AlertOutcome::kDone:
            return true;
        case AlertOutcome::kRefused:
            LogPatchError(FormatString(u"getAlert error message(code:%s message:%s)", code, error));
            return false;
        case AlertOutcome::kNoLocalFile:
            LogPatchError(u"Read alert condition file failed.");
            return ResetStaleConditionVersion() && mayAskAgain && HttpGetAlertOnce(code, error, false);
        case AlertOutcome::kFileRefused:
            return ResetStaleConditionVersion() && mayAskAgain && HttpGetAlertOnce(code, error, false);
        case AlertOutcome::kNotSaved:
            return false;
    }
    return false;
}

bool TCPZRNGetAlertOnce(CString& code, CString& error, bool mayAskAgain) {
    code.Empty();
    const CString body = service::FormatJsonTemplate(service::kVersionRequestTemplate, service::kProductCode,
                                                     GetConditionVersion(), GetLocalTimestamp());
    const ZrnQueuedReply reply = SendQueuedRequest(kAlertApi, kAlertVersion, body);
    if (!reply.Answered()) {
        error = service::ChannelStatusText(reply.status);
        return false;
    }
    rapidjson::Document document;
    if (!ParseJsonObject(reply.body, document)) return false;
    switch (ApplyAlertAnswer(document, code)) {
        case AlertOutcome::kDone:
            return true;
        case AlertOutcome::kRefused:
            error = service::ChannelStatusText(reply.status);
            return false;
        case AlertOutcome::kNoLocalFile:
        case AlertOutcome::kFileRefused:
            return ResetStaleConditionVersion() && mayAskAgain && TCPZRNGetAlertOnce(code, error, false);
        case AlertOutcome::kNotSaved:
            return false;
    }
    return false;
}

}  // namespace

bool HttpGetAlert(CString& code, CString& error) { return HttpGetAlertOnce(code, error, true); }

bool TCPZRNGetAlert(CString& code, CString& error) { return TCPZRNGetAlertOnce(code, error, true); }
