// The two readers of the service-information answer (HTTPS and message channel).
#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "platform/String.h"
#include "service/ServerLists.h"
#include "service/ServiceApi.h"
#include "service/ServiceInfo.h"
#include "service/ServiceJson.h"

namespace service {

namespace {

using rapidjson::Value;

// The location of a login server of the message answer: 1 when the first message server is at
// location 1, otherwise 3.
constexpr int kLoginLocationNear = 1;
constexpr int kLoginLocationOther = 3;

struct Context {
    ZRN::_ZRN& record;
    ServiceInfoForm form;
    const CString& currentMessageHost;
};

// Copies the string member to `out` when it is there; leaves `out` as it was otherwise.
void ReadPresentString(const Value& object, const char* key, CString& out) {
    CString value;
    if (ReadJsonString(object, key, value)) out = value;
}

// A member read as an int: a decimal text or a JSON integer; 0 otherwise.
int ReadJsonInt(const Value& object, const char* key) {
    const Value* value = FindJsonMember(object, key);
    if (!value) return 0;
    if (value->IsString())
        return wtoi16(CString::FromUtf8(std::string_view(value->GetString(), value->GetStringLength())));
    if (value->IsInt()) return value->GetInt();
    return 0;
}

// The first character of a string member; 0 when it is empty or missing.
char16_t ReadFirstCharacter(const Value& object, const char* key) {
    CString text;
    ReadJsonString(object, key, text);
    return text.IsEmpty() ? 0 : text[0];
}

CString StringElement(const Value& element) {
    return CString::FromUtf8(std::string_view(element.GetString(), element.GetStringLength()));
}

// Whether the string member is too long for a server entry without converting it: a UTF-8 text of more
// than three bytes a unit of the bound has more UTF-16 units than the bound.
bool IsPastServerEntryBound(const Value& object, const char* key) {
    const Value* value = FindJsonMember(object, key);
    return value && value->IsString() && value->GetStringLength() / 3 > static_cast<unsigned>(kMaxServerEntryLength);
}

ZRN::_ip_port LenientServer(const CString& text) {
    ZRN::_ip_port server;
    SplitHostPort(text, server.host, server.port);
    return server;
}

void ReadApp(const Value& app, Context& context) {
    ZRN::_ZRN& record = context.record;
    ReadPresentString(app, "ver", record.app_ver);
    ReadPresentString(app, "vn", record.app_vn);
    ReadPresentString(app, "url", record.app_url);
    ReadPresentString(app, "desc", record.app_desc);
    CString enforce;
    if (ReadJsonString(app, "enforce", enforce)) record.app_enforce = (enforce == u"Y" || enforce == u"y") ? 1 : 0;
}

void ReadDisclaimer(const Value& disclaimer, Context& context) {
    ReadPresentString(disclaimer, "id", context.record.disclaimer_id);
    ReadPresentString(disclaimer, "title", context.record.disclaimer_title);
    const Value* content = FindJsonMember(disclaimer, "content");
    if (content && content->IsString()) {
        context.record.disclaimer_content =
            UrlDecodeUtf8(std::string_view(content->GetString(), content->GetStringLength()));
    }
}

void ReadAnnouncements(const Value& list, Context& context) {
    context.record.announcements.RemoveAll();
    for (const Value& element : list.GetArray()) {
        if (!element.IsObject()) continue;
        ZRN::_announcement announcement;
        announcement.type = ReadFirstCharacter(element, "type");
        announcement.occasion = ReadFirstCharacter(element, "occasion");
        ReadJsonString(element, "title", announcement.title);
        ReadJsonString(element, "url", announcement.url);
        ReadJsonString(element, "sd", announcement.sd);
        ReadJsonString(element, "ed", announcement.ed);
        context.record.announcements.Add(std::move(announcement));
    }
}

void ReadTradeServers(const Value& list, Context& context) {
    auto& trades = context.record.trade_servers;
    trades.RemoveAll();
    if (context.form == ServiceInfoForm::kHttps) {
        // One trade server per object, with its "ip" array of host:port texts.
        for (const Value& element : list.GetArray()) {
            if (!element.IsObject()) continue;
            ZRN::_trade_server trade;
            ReadJsonString(element, "name", trade.name);
            const Value* ips = FindJsonMember(element, "ip");
            if (ips && ips->IsArray()) {
                for (const Value& ip : ips->GetArray()) {
                    if (ip.IsString()) trade.servers.Add(LenientServer(StringElement(ip)));
                }
            }
            trades.Add(std::move(trade));
        }
        return;
    }
    // One trade server for the whole array: the name of the last object, one entry per object.
    ZRN::_trade_server trade;
    for (const Value& element : list.GetArray()) {
        if (!element.IsObject()) continue;
        ReadJsonString(element, "name", trade.name);
        CString ip;
        ReadJsonString(element, "ip", ip);
        ZRN::_ip_port server = LenientServer(ip);
        server.conn_type = ReadJsonInt(element, "ct");
        trade.servers.Add(std::move(server));
    }
    trades.Add(std::move(trade));
}

void ReadQuoteServers(const Value& list, Context& context) {
    auto& quotes = context.record.quote_servers;
    quotes.RemoveAll();
    for (const Value& element : list.GetArray()) {
        CString name;
        if (!ReadJsonString(element, "name", name) || name != u"KELP") continue;
        const Value* ips = FindJsonMember(element, "ip");
        if (!ips || !ips->IsArray()) continue;
        for (const Value& ip : ips->GetArray()) {
            if (!ip.IsString()) continue;
            ZRN::_quote_server quote;
            SplitHostPort(StringElement(ip), quote.host, quote.port);
            quotes.Add(std::move(quote));
        }
    }
}

void ReadServerLocation(const Value& location, Context& context) {
    context.record.server_location = StringElement(location);
}

// "tf": the API servers as "address;location"; the server at the answer's own location is the one in
// use (the last such entry). An entry longer than a server's can be is refused (ServerLists.h).
void ReadApiServers(const Value& list, Context& context) {
    ZRN::_ZRN& record = context.record;
    record.api_servers.RemoveAll();
    for (const Value& element : list.GetArray()) {
        if (IsPastServerEntryBound(element, "ip") || IsPastServerEntryBound(element, "sl")) continue;
        CString ip;
        CString location;
        ReadJsonString(element, "ip", ip);
        ReadJsonString(element, "sl", location);
        if (ip.GetLength() + 1 + location.GetLength() > kMaxServerEntryLength) continue;
        CString entry;
        entry.Format(u"%s;%s", ip, location);
        if (location == record.server_location)
            record.api_server_index = static_cast<int>(record.api_servers.GetSize());
        record.api_servers.Add(entry);
    }
}

// The position of the API server at each location (the last one, as "tf" chooses). Entries are
// "address;location" until the lists are saved; a bare address, or one with nothing after its last
// ";", has no location.
std::unordered_map<int, int> ApiServersByLocation(const ZRN::_ZRN& record) {
    std::unordered_map<int, int> positions;
    for (INT_PTR i = 0; i < record.api_servers.GetSize(); ++i) {
        const std::u16string_view entry = record.api_servers[i].View();
        const size_t semicolon = entry.rfind(u';');
        if (semicolon == std::u16string_view::npos || semicolon + 1 == entry.size()) continue;
        positions[wtoi16(CString(entry.substr(semicolon + 1)))] = static_cast<int>(i);
    }
    return positions;
}

// "qdn": the message servers; the entry on the host of the queued channel's current server chooses
// the API server at its location. The API servers' locations are looked up once for the whole list.
// An entry longer than a server's can be is refused (ServerLists.h).
void ReadMessageServers(const Value& list, Context& context) {
    ZRN::_ZRN& record = context.record;
    record.message_servers.RemoveAll();
    std::optional<std::unordered_map<int, int>> apiByLocation;
    for (const Value& element : list.GetArray()) {
        if (!element.IsObject() || IsPastServerEntryBound(element, "ip")) continue;
        CString ip;
        ReadJsonString(element, "ip", ip);
        ZRN::_ip_port server;
        if (!ParseHostPort(ip, server.host, server.port)) continue;
        server.location = ReadJsonInt(element, "sl");
        if (!IsMessageServerWithinBound(server)) continue;
        record.message_servers.Add(server);
        if (server.host != context.currentMessageHost) continue;
        if (!apiByLocation) apiByLocation = ApiServersByLocation(record);
        const auto api = apiByLocation->find(server.location);
        if (api != apiByLocation->end()) record.api_server_index = api->second;
    }
}

void ReadCdnUrls(const Value& list, Context& context) {
    context.record.cdn_urls.RemoveAll();
    for (const Value& element : list.GetArray()) {
        if (element.IsString()) context.record.cdn_urls.Add(StringElement(element));
    }
}

void ReadAiServers(const Value& list, Context& context) {
    context.record.ai_servers.RemoveAll();
    for (const Value& element : list.GetArray()) {
        if (element.IsString()) context.record.ai_servers.Add(LenientServer(StringElement(element)));
    }
}

void ReadHwzServers(const Value& list, Context& context) {
    context.record.hwz_servers.clear();
    for (const Value& element : list.GetArray()) {
        if (element.IsString()) context.record.hwz_servers.push_back(LenientServer(StringElement(element)));
    }
}

void ReadLoginServers(const Value& list, Context& context) {
    ZRN::_ZRN& record = context.record;
    record.login_servers.RemoveAll();
    if (context.form == ServiceInfoForm::kHttps) {
        for (const Value& element : list.GetArray()) {
            if (element.IsString()) record.login_servers.Add(LenientServer(StringElement(element)));
        }
        return;
    }
    // Without a message server (the answer's "qdn" had no usable entry) the location is the other one.
    const int location =
        record.message_servers.GetSize() > 0 && record.message_servers[0].location == kLoginLocationNear
            ? kLoginLocationNear
            : kLoginLocationOther;
    for (const Value& element : list.GetArray()) {
        if (!element.IsString()) continue;
        ZRN::_ip_port server;
        if (!ParseHostPort(StringElement(element), server.host, server.port)) continue;
        server.location = location;
        record.login_servers.Add(server);
    }
}

void ReadTexts(const Value& list, std::vector<CString>& texts) {
    texts.clear();
    for (const Value& element : list.GetArray()) {
        if (element.IsString()) texts.push_back(StringElement(element));
    }
}

void ReadOrba(const Value& list, Context& context) { ReadTexts(list, context.record.orba_list); }
void ReadEx(const Value& list, Context& context) { ReadTexts(list, context.record.ex_list); }

enum class Shape { kObject, kArray, kString };

struct MemberStep {
    const char* key;
    Shape shape;
    void (*read)(const Value&, Context&);
    bool required;
};

// The members in the order each answer is read. A required member that is missing (or not of its
// shape) ends the parse after everything before it has been applied.
const MemberStep kHttpsSteps[] = {
    {"app", Shape::kObject, ReadApp, false},          {"disclaimer", Shape::kObject, ReadDisclaimer, false},
    {"ann", Shape::kArray, ReadAnnouncements, false}, {"trade", Shape::kArray, ReadTradeServers, false},
    {"quote", Shape::kArray, ReadQuoteServers, true}, {"server_location", Shape::kString, ReadServerLocation, false},
    {"tf", Shape::kArray, ReadApiServers, true},      {"qdn", Shape::kArray, ReadMessageServers, false},
    {"cdn", Shape::kArray, ReadCdnUrls, true},        {"ai", Shape::kArray, ReadAiServers, false},
    {"hwz", Shape::kArray, ReadHwzServers, false},    {"tolm", Shape::kArray, ReadLoginServers, false},
    {"orba", Shape::kArray, ReadOrba, false},         {"ex", Shape::kArray, ReadEx, false},
};

const MemberStep kMessageSteps[] = {
    {"server_location", Shape::kString, ReadServerLocation, false},
    {"app", Shape::kObject, ReadApp, false},
    {"tf", Shape::kArray, ReadApiServers, false},
    {"qdn", Shape::kArray, ReadMessageServers, true},
    {"tolm", Shape::kArray, ReadLoginServers, true},
    {"quote", Shape::kArray, ReadQuoteServers, true},
    {"cdn", Shape::kArray, ReadCdnUrls, true},
    {"trade", Shape::kArray, ReadTradeServers, false},
    {"ai", Shape::kArray, ReadAiServers, false},
    {"hwz", Shape::kArray, ReadHwzServers, false},
    {"orba", Shape::kArray, ReadOrba, false},
    {"ex", Shape::kArray, ReadEx, false},
};

bool HasShape(const Value& value, Shape shape) {
    switch (shape) {
        case Shape::kObject:
            return value.IsObject();
        case Shape::kArray:
            return value.IsArray();
        case Shape::kString:
            return value.IsString();
    }
    return false;
}

template <size_t N>
bool ApplySteps(const MemberStep (&steps)[N], const Value& answer, Context& context) {
    for (const MemberStep& step : steps) {
        const Value* member = FindJsonMember(answer, step.key);
        if (!member || !HasShape(*member, step.shape)) {
            if (step.required) return false;
            continue;
        }
        step.read(*member, context);
    }
    return true;
}

bool ApplyServiceInfoDocument(ServiceInfoForm form, const Value& answer, ZRN::_ZRN& record,
                              const CString& currentMessageHost, CString& code) {
    record.trade_server_index = 0;
    record.quote_server_index = 0;
    CString answerCode;
    if (ReadJsonString(answer, kKeyCode, answerCode)) {
        code = answerCode;
        if (answerCode != kCodeSuccess) return false;
    }
    Context context{record, form, currentMessageHost};
    return form == ServiceInfoForm::kHttps ? ApplySteps(kHttpsSteps, answer, context)
                                           : ApplySteps(kMessageSteps, answer, context);
}

// Parses the answer; a refused one gives the code kCodeAnswerRefused.
bool ParseServiceInfoDocument(ServiceInfoForm form, std::string_view answer, rapidjson::Document& document,
                              CString& code) {
    code.Empty();
    const char16_t* name =
        form == ServiceInfoForm::kHttps ? u"service-information (HTTPS)" : u"service-information (message channel)";
    if (ParseServiceAnswer(answer, document, name)) return true;
    code = kCodeAnswerRefused;
    return false;
}

// Parses outside the service-records lock, then applies under it.
bool ApplyToProcessRecord(ServiceInfoForm form, std::string_view answer, CString& code) {
    rapidjson::Document document;
    if (!ParseServiceInfoDocument(form, answer, document, code)) return false;
    return ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        return ApplyServiceInfoDocument(form, document, records.info, CurrentMessageServerUnderLock().host, code);
    });
}

}  // namespace

bool ApplyServiceInfoAnswer(ServiceInfoForm form, std::string_view answer, ZRN::_ZRN& record,
                            const CString& currentMessageHost, CString& code) {
    rapidjson::Document document;
    if (!ParseServiceInfoDocument(form, answer, document, code)) return false;
    return ApplyServiceInfoDocument(form, document, record, currentMessageHost, code);
}

CString UrlDecodeUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c != '%') {
            bytes.push_back(c);
        } else if (text.size() - i > 2) {
            int high = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
            int low = HexDigitValue(static_cast<unsigned char>(text[i + 2]));
            if (high < 0 || low < 0) {
                bytes.push_back(c);
                continue;
            }
            bytes.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        // A "%" with fewer than two characters after it is dropped.
    }
    size_t end = bytes.find('\0');
    if (end != std::string::npos) bytes.resize(end);
    return CString::FromUtf8(bytes);
}

}  // namespace service

bool ParseServiceInfo(std::string_view answer, CString& code) {
    return service::ApplyToProcessRecord(service::ServiceInfoForm::kHttps, answer, code);
}

bool ParseZRNServiceInfo(std::string_view answer, CString& code) {
    return service::ApplyToProcessRecord(service::ServiceInfoForm::kMessage, answer, code);
}
