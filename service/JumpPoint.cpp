#include "service/JumpPoint.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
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
#include "service/ZRNTcpClient.h"

namespace service {

JumpPointTables& JumpPointTablesUnlocked() {
    static JumpPointTables* const tables = new JumpPointTables();
    return *tables;
}

std::shared_mutex& JumpPointTablesMutex() {
    static std::shared_mutex* const mutex = new std::shared_mutex();
    return *mutex;
}

void ResetJumpPointTablesForTesting() {
    std::unique_lock lock(JumpPointTablesMutex());
    JumpPointTablesUnlocked() = JumpPointTables();
}

int JumpPointTick(double u) {
    // (1 - trunc(-100000 u)) / 10 with truncating division: exactly u x 10000 for a u of at most four
    // decimals, also when the product in floating point falls just below it. Computed in 64 bits and
    // held to the int range, so no answer can overflow it; a "u" that is not a number gives 0.
    if (std::isnan(u)) return 0;
    const double scaled = std::clamp(-100000.0 * u, -1e17, 1e17);
    const int64_t tick = (1 - static_cast<int64_t>(std::trunc(scaled))) / 10;
    return static_cast<int>(
        std::clamp<int64_t>(tick, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace service

namespace {

constexpr char kJumpPointPath[] = "/v2/getJumpPoint";
constexpr uint32_t kJumpPointApi = 208;
constexpr uint16_t kJumpPointVersion = 4;
constexpr char16_t kErrorFormat[] = u"更新%s跳動點發生錯誤 錯誤類型(%s) 錯誤代碼(%s)";
constexpr char16_t kFailedCode[] = u"899";

// The lowest and highest bounds of a table: below its first range and above its last.
constexpr double kLowestBound = -99999.0;
constexpr double kHighestBound = 999999.0;

// Whether an "80009" without a local file may ask the queued channel once more.
enum class Retry { kAllowed, kDone };

CString MarketName(const CString& letter) {
    if (letter == u"F") return u"期貨";
    if (letter == u"O") return u"選擇權";
    return u"證券";
}

CString ErrorText(const CString& letter, const CString& type, const CString& code) {
    return FormatString(kErrorFormat, MarketName(letter), type, code);
}

double ReadNumber(const rapidjson::Value& object, const char* key) {
    CString text;
    return ReadJsonString(object, key, text) ? wtof16(text) : 0.0;
}

std::vector<JumpPointRule> ReadRules(const rapidjson::Value& array) {
    std::vector<JumpPointRule> rules;
    const rapidjson::SizeType count = array.Size();
    for (rapidjson::SizeType j = 0; j < count; ++j) {
        const rapidjson::Value& rule = array[j];
        JumpPointRule range;
        range.from = j == 0 ? kLowestBound : rules.back().to;
        range.tick = service::JumpPointTick(ReadNumber(rule, "u"));
        range.to = j + 1 == count ? kHighestBound : ReadNumber(rule, "v");
        rules.push_back(range);
    }
    return rules;
}

std::vector<JumpPointEntry>* TablesOfMarket(JumpPointTables& tables, const CString& market) {
    if (market == u"01" || market == u"02" || market == u"06") return &tables.StockJumpPoints;
    if (market == u"03") return &tables.FutureJumpPoints;
    if (market == u"04") return &tables.OptionJumpPoints;
    return nullptr;
}

// The tables of a document's "data", in order, up to the first element that ends the processing (one
// that is not an object, or one with an empty "rule").
JumpPointTables ReadTables(const rapidjson::Value& document) {
    JumpPointTables tables;
    auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsArray()) return tables;
    for (const rapidjson::Value& element : data->value.GetArray()) {
        if (!element.IsObject()) break;
        CString market;
        CString type;
        ReadJsonString(element, "market", market);
        ReadJsonString(element, "type", type);
        JumpPointEntry entry;
        entry.key = market == u"03" || market == u"04" ? type : market + type;
        auto rule = element.FindMember("rule");
        if (rule != element.MemberEnd() && rule->value.IsArray()) {
            if (rule->value.Empty()) break;
            entry.rules = ReadRules(rule->value);
        }
        if (std::vector<JumpPointEntry>* target = TablesOfMarket(tables, market)) target->push_back(std::move(entry));
    }
    return tables;
}

// A newer table replaces the tables of the same name (an answer applied again, or the local file
// after an answer, never leaves an older table to be found first); new names are appended.
void MergeInto(std::vector<JumpPointEntry>& target, std::vector<JumpPointEntry>& fresh) {
    if (fresh.empty()) return;
    std::set<CString> keys;
    for (const JumpPointEntry& entry : fresh) keys.insert(entry.key);
    std::erase_if(target, [&](const JumpPointEntry& entry) { return keys.count(entry.key) > 0; });
    for (JumpPointEntry& entry : fresh) target.push_back(std::move(entry));
}

// Applies a read document: records its version (when the document is the one in the file) and
// merges its tables.
CString ApplyDocument(const CString& letter, const rapidjson::Value& document, bool inFile) {
    CString ver;
    if (inFile && ReadJsonString(document, service::kKeyVer, ver)) SetJumpPointTimestamp(letter, ver);
    JumpPointTables fresh = ReadTables(document);
    std::unique_lock lock(service::JumpPointTablesMutex());
    JumpPointTables& tables = service::JumpPointTablesUnlocked();
    MergeInto(tables.StockJumpPoints, fresh.StockJumpPoints);
    MergeInto(tables.FutureJumpPoints, fresh.FutureJumpPoints);
    MergeInto(tables.OptionJumpPoints, fresh.OptionJumpPoints);
    return CString();
}

// A request that failed, or an answer that is not JSON: the local file stands in when there is one;
// otherwise the failure is the message.
CString AnswerFromFile(const CString& letter, const CString& type, const CString& code) {
    rapidjson::Document file;
    if (LoadJumpPointFile(file, JumpPointFilePath(letter))) return ApplyDocument(letter, file, true);
    return ErrorText(letter, type, code);
}

CString RequestOnChannel(const CString& letter, Retry retry);
CString RequestOverHttps(const CString& letter, Retry retry);

// The queued request names no market and is answered with the securities tables; only the HTTPS
// request names the futures and options markets.
bool ChannelServesMarket(const CString& letter) { return letter != u"F" && letter != u"O"; }

CString ApplyAnswer(const CString& letter, std::string_view answer, Retry retry) {
    const CString path = JumpPointFilePath(letter);
    rapidjson::Document document;
    if (!ParseJsonObject(answer, document)) {
        return AnswerFromFile(letter, GetZRNTCPErrorText(ZRNTCP_JSON_FAILED), FormatString(u"%d", ZRNTCP_JSON_FAILED));
    }
    CString code;
    bool inFile = false;
    if (ReadJsonString(document, service::kKeyCode, code)) {
        if (code == service::kCodeSuccess) {
            inFile = SaveJumpPointFile(document, path, JumpPointFolderPath());
            if (!inFile)
                WriteLog(FormatString(u"[JumpPoint]%s cannot be written; its version is not kept.", path), u'E');
        } else {
            rapidjson::Document file;
            if (LoadJumpPointFile(file, path)) return ApplyDocument(letter, file, true);
            if (code != service::kCodeNoNewData) {
                CString message;
                ReadJsonString(document, service::kKeyMessage, message);
                return ErrorText(letter, message, code);
            }
            // "80009" with no local file: ask for the full tables, once, on a road that answers for this
            // market.
            if (retry == Retry::kDone) {
                WriteLog(FormatString(u"[JumpPoint]%s: the full tables were asked for and the answer is 80009 again.",
                                      letter),
                         u'E');
                return CString();
            }
            SetJumpPointTimestamp(letter, kNoVersion);
            return ChannelServesMarket(letter) ? RequestOnChannel(letter, Retry::kDone)
                                               : RequestOverHttps(letter, Retry::kDone);
        }
    }
    return ApplyDocument(letter, document, inFile);
}

CString RequestOnChannel(const CString& letter, Retry retry) {
    const CString body = service::FormatJsonTemplate(service::kVersionRequestTemplate, service::kProductCode,
                                                     GetJumpPointTimestamp(letter), GetLocalTimestamp());
    const ZrnQueuedReply reply = SendQueuedRequest(kJumpPointApi, kJumpPointVersion, body);
    if (!reply.Answered()) {
        return AnswerFromFile(letter, GetZRNTCPErrorText(reply.status), service::ChannelStatusText(reply.status));
    }
    return ApplyAnswer(letter, reply.body, retry);
}

CString RequestOverHttps(const CString& letter, Retry retry) {
    CString base;
    if (!service::GetApiBaseInUse(base)) return AnswerFromFile(letter, service::kNoApiServerError, kFailedCode);
    const std::string body = service::FormatJsonTemplate(u"{\"pid\":\"%s\",\"type\":\"%s\",\"ver\":\"%s\"}",
                                                         service::kProductCode, letter, GetJumpPointTimestamp(letter))
                                 .ToUtf8();
    std::string answer;
    CString error;
    if (CMyCurl::RequestJSONUtf8(base.ToUtf8() + kJumpPointPath, body, answer, error) != CMyCurl::kOk) {
        return AnswerFromFile(letter, error, kFailedCode);
    }
    return ApplyAnswer(letter, answer, retry);
}

}  // namespace

const std::vector<JumpPointEntry>& JumpPointsForMarketType(const JumpPointTables& tables, const CString& marketType) {
    const CString marketClass = marketType.Left(2);
    if (marketClass == u"03") return tables.FutureJumpPoints;
    if (marketClass == u"04") return tables.OptionJumpPoints;
    return tables.StockJumpPoints;
}

const JumpPointEntry* FindJumpPointEntry(const std::vector<JumpPointEntry>& entries, const CString& key) {
    for (const JumpPointEntry& entry : entries) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

CString JumpPointFolderPath() { return platform::GetProgramFolder() + u"\\DAT\\JumpPoint"; }

CString JumpPointFilePath(const CString& letter) { return JumpPointFolderPath() + u"\\" + letter + u"_JumpPoint.json"; }

bool LoadJumpPointFile(rapidjson::Document& document, const CString& path) {
    std::string bytes;
    if (!platform::ReadFileBytes(platform::ResolvePath(path), bytes)) return false;
    return ParseJsonObject(bytes, document);
}

bool SaveJumpPointFile(const rapidjson::Document& document, const CString& path, const CString& folder) {
    if (!PathIsDirectory(folder)) {
        const int separator = folder.ReverseFind(u'\\');
        if (separator > 0 && !PathIsDirectory(folder.Left(separator))) CreateDirectory(folder.Left(separator));
        CreateDirectory(folder);
    }
    return SaveJsonFile(document, path);
}

CString UpdateJumpPointFiles(const CString& letter, std::string_view answer) {
    return ApplyAnswer(letter, answer, Retry::kAllowed);
}

CString TCPZRNGetJumpPoint(const CString& letter) { return RequestOnChannel(letter, Retry::kAllowed); }

CString HttpGetJumpPoint(const CString& letter) { return RequestOverHttps(letter, Retry::kAllowed); }
