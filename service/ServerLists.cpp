#include "service/ServerLists.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

#include "foundation/ConnectEnvironment.h"
#include "foundation/Log.h"
#include "foundation/SecretCipher.h"
#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceJson.h"
#include "service/ZrnSettings.h"

namespace {

constexpr char16_t kBackupSection[] = u"ZRN";
constexpr char16_t kApiListKey[] = u"tf1";
constexpr char16_t kMessageListKey[] = u"qdn1";
constexpr char16_t kOldApiListKey[] = u"tf";
constexpr char16_t kOldMessageListKey[] = u"qdn";

// The process-wide values beside the service record; guarded by the service-records lock.
ZRN::_ip_port g_currentMessageServer;
int g_messageServerCursor = 0;
std::vector<ZRN::_ip_port> g_fallbackMessageServers;

CString BackupFilePath() { return platform::GetProgramFolder() + u"\\SYS\\SET\\SBKIP.ini"; }

// The longest list the program saves: kMaxAnswerListElements entries of kMaxServerEntryLength, each
// after a ",". Encrypted, its ANSI text (at most two bytes a character) is padded to whole blocks of
// 16 bytes and written in base64.
constexpr size_t kMaxSavedListLength = kMaxAnswerListElements * (kMaxServerEntryLength + 1);
constexpr size_t kMaxEncryptedListLength = ((2 * kMaxSavedListLength / 16 + 1) * 16 + 2) / 3 * 4;

// The value of a key, or empty when it is longer than `bound`: no list the program wrote is, and
// such a value is neither decrypted nor split.
CString ReadBackupValue(const char16_t* key, size_t bound) {
    std::optional<std::u16string> value = platform::ReadProfileValue(BackupFilePath(), kBackupSection, key);
    if (!value || value->size() > bound) return CString();
    return CString(std::move(*value));
}

// The saved list of the encrypted key, or of the old plain key when the encrypted one is empty.
CString ReadSavedList(const char16_t* encryptedKey, const char16_t* plainKey) {
    CString encrypted = ReadBackupValue(encryptedKey, kMaxEncryptedListLength);
    if (!encrypted.IsEmpty()) return DecryptString(encrypted);
    return ReadBackupValue(plainKey, kMaxSavedListLength);
}

// The items of a saved list, trimmed; the first item that is empty after trimming ends the list, and
// so does the bound of one answer's lists: no answer the program takes holds more servers than that.
// An item longer than a server's entry can be is passed over.
std::vector<CString> SavedItems(const CString& list) {
    std::vector<CString> items;
    for (CString item : SplitCString(list, u",", static_cast<int>(kMaxAnswerListElements) + 1)) {
        item.Trim();
        if (item.IsEmpty() || items.size() == kMaxAnswerListElements) break;
        if (item.GetLength() <= kMaxServerEntryLength) items.push_back(std::move(item));
    }
    return items;
}

// The entry a message server is saved as.
CString SavedMessageEntry(const ZRN::_ip_port& server) {
    CString entry;
    entry.Format(u"%s:%i;%i", server.host, server.port, server.location);
    return entry;
}

// A saved message server "host:port;location": usable when both separators have text after them, the
// host is not empty and the port and the location are above 0.
bool ParseSavedMessageServer(const CString& item, ZRN::_ip_port& server) {
    int colon = item.Find(u':');
    if (colon < 0 || colon + 1 >= item.GetLength()) return false;
    int semicolon = item.Find(u';', colon + 1);
    if (semicolon < 0 || semicolon + 1 >= item.GetLength()) return false;
    CString host = item.Left(colon);
    int port = ReadLeadingDecimal(item, colon + 1);
    int location = ReadLeadingDecimal(item, semicolon + 1);
    if (host.IsEmpty() || port <= 0 || location <= 0) return false;
    server = ZRN::_ip_port{host, port, location, 0};
    return true;
}

struct SavedLists {
    std::vector<CString> apiServers;
    std::vector<ZRN::_ip_port> messageServers;
};

SavedLists ReadSavedLists() {
    SavedLists lists;
    lists.apiServers = SavedItems(ReadSavedList(kApiListKey, kOldApiListKey));
    for (const CString& item : SavedItems(ReadSavedList(kMessageListKey, kOldMessageListKey))) {
        ZRN::_ip_port server;
        if (ParseSavedMessageServer(item, server)) lists.messageServers.push_back(server);
    }
    return lists;
}

struct ServerKey {
    size_t operator()(const ZRN::_ip_port& server) const noexcept {
        return std::hash<CString>()(server.host) ^ (static_cast<size_t>(server.port) * 0x9E3779B97F4A7C15ULL) ^
               (static_cast<size_t>(server.location) << 20) ^ static_cast<size_t>(server.conn_type);
    }
    bool operator()(const ZRN::_ip_port& a, const ZRN::_ip_port& b) const noexcept {
        return a.host == b.host && a.port == b.port && a.location == b.location && a.conn_type == b.conn_type;
    }
};

// Appends the saved entries the lists do not hold yet: loading the saved lists again (a retry of the
// service information, another start of the queued channel) never repeats an entry, and so never
// saves a list that doubles with every start. The entries held are looked up in sets, once each.
void AppendSavedLists(ZRN::_ZRN& info, const SavedLists& lists) {
    std::unordered_set<CString> apiHeld;
    for (INT_PTR i = 0; i < info.api_servers.GetSize(); ++i) apiHeld.insert(info.api_servers[i]);
    for (const CString& api : lists.apiServers) {
        if (apiHeld.insert(api).second) info.api_servers.Add(api);
    }
    std::unordered_set<ZRN::_ip_port, ServerKey, ServerKey> messageHeld;
    for (INT_PTR i = 0; i < info.message_servers.GetSize(); ++i) messageHeld.insert(info.message_servers[i]);
    for (const ZRN::_ip_port& server : lists.messageServers) {
        if (messageHeld.insert(server).second) info.message_servers.Add(server);
    }
}

CString JoinTexts(const std::vector<CString>& texts) {
    CString joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) joined += u',';
        joined += texts[i];
    }
    return joined;
}

// Writes the two lists and deletes their older plain keys, in one change of the file.
void WriteBackupLists(const CString& apiList, const CString& messageList) {
    const platform::ProfileKeyValue values[] = {{kApiListKey, apiList},
                                                {kMessageListKey, messageList},
                                                {kOldMessageListKey, nullptr},
                                                {kOldApiListKey, nullptr}};
    if (!platform::WriteProfileStrings(BackupFilePath(), kBackupSection, values)) {
        CString line;
        line.Format(u"[ServerLists]SBKIP.ini cannot be written (error %u).", GetLastError());
        WriteLog(line, u'E');
    }
}

// The values of "ZRN.ini" that the overrides read, in the order they are applied.
struct OverrideValues {
    CString kelp;
    CString trade;
    CString ai;
    CString hwz;
    CString orba;
    CString news;
    CString cdn;
};

OverrideValues ReadOverrideValues(bool withNews) {
    OverrideValues values;
    values.kelp = ReadZrnSetting(u"KELP");
    values.trade = ReadZrnSetting(u"TRADE");
    values.ai = ReadZrnSetting(u"AI");
    values.hwz = ReadZrnSetting(u"HWZ");
    values.orba = ReadZrnSetting(u"ORBA");
    if (withNews) values.news = ReadZrnSetting(u"NEWS");
    values.cdn = ReadZrnSetting(u"CDN");
    return values;
}

// Applies the overrides; `replaceLists` is the message-channel form ("HWZ" and "ORBA" replace their
// lists, "NEWS" is applied), otherwise the start-up form ("HWZ" and "ORBA" append). True when "TRADE"
// is not empty: the connection environment then shows that a server was overridden.
bool ApplyOverrides(const OverrideValues& values, bool replaceLists) {
    CString host;
    int port = 0;
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        ZRN::_ZRN& info = records.info;
        if (ParseHostPort(values.kelp, host, port)) {
            info.quote_servers.RemoveAll();
            info.quote_servers.Add(ZRN::_quote_server{host, port});
        }
        if (ParseHostPort(values.trade, host, port)) {
            ZRN::_trade_server trade;
            trade.servers.Add(ZRN::_ip_port{host, port, 0, 0});
            info.trade_servers.RemoveAll();
            info.trade_servers.Add(std::move(trade));
        }
        if (ParseHostPort(values.ai, host, port)) {
            info.ai_servers.RemoveAll();
            info.ai_servers.Add(ZRN::_ip_port{host, port, 0, 0});
        }
        if (!values.hwz.IsEmpty()) {
            ZRN::_ip_port hwz;
            SplitHostPort(values.hwz, hwz.host, hwz.port);
            if (replaceLists) info.hwz_servers.clear();
            info.hwz_servers.push_back(hwz);
        }
        if (!values.orba.IsEmpty()) {
            if (replaceLists) info.orba_list.clear();
            info.orba_list.push_back(values.orba);
        }
        if (replaceLists && !values.news.IsEmpty()) {
            info.news_urls.RemoveAll();
            info.news_urls.Add(values.news);
        }
        if (!values.cdn.IsEmpty()) {
            info.cdn_urls.RemoveAll();
            info.cdn_urls.Add(values.cdn);
        }
    });
    return !values.trade.IsEmpty();
}

void MarkServerOverridden() { CSingletonManager::Instance()->GetInstance<CConnectEnvironment>()->m_override = true; }

}  // namespace

bool IsApiServerEntryWithinBound(const CString& entry) { return entry.GetLength() <= kMaxServerEntryLength; }

bool IsMessageServerWithinBound(const ZRN::_ip_port& server) {
    // The host alone decides for most entries; only one near the bound is formatted to be measured.
    if (server.host.GetLength() > kMaxServerEntryLength) return false;
    return SavedMessageEntry(server).GetLength() <= kMaxServerEntryLength;
}

int ReadLeadingDecimal(const CString& text, int from) {
    long long value = 0;
    for (int i = std::max(from, 0); i < text.GetLength(); ++i) {
        char16_t c = text[i];
        if (c < u'0' || c > u'9') break;
        value = std::min<long long>(value * 10 + (c - u'0'), INT_MAX);
    }
    return static_cast<int>(value);
}

bool ParseHostPort(const CString& text, CString& host, int& port, int from) {
    int colon = text.Find(u':', from);
    if (colon < 0 || colon + 1 >= text.GetLength()) return false;
    int value = ReadLeadingDecimal(text, colon + 1);
    if (colon == 0 || value <= 0) return false;
    host = text.Left(colon);
    port = value;
    return true;
}

void SplitHostPort(const CString& text, CString& host, int& port) {
    int colon = text.Find(u':');
    if (colon >= 1) {
        host = text.Left(colon);
        port = ReadLeadingDecimal(text, colon + 1);
    } else {
        host.Empty();
        port = 0;
    }
}

void SaveBackupServerLists() {
    CString apiList;
    CString messageList;
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        ZRN::_ZRN& info = records.info;
        std::vector<CString> api;
        for (INT_PTR i = 0; i < info.api_servers.GetSize(); ++i) {
            if (IsApiServerEntryWithinBound(info.api_servers[i])) api.push_back(info.api_servers[i]);
        }
        apiList = JoinTexts(api);
        // From here on the entries are the bare base addresses the HTTPS operations use.
        for (INT_PTR i = 0; i < info.api_servers.GetSize(); ++i) {
            CString& entry = info.api_servers[i];
            int semicolon = entry.ReverseFind(u';');
            if (semicolon >= 0) entry = entry.Left(semicolon);
        }
        std::vector<CString> message;
        for (INT_PTR i = 0; i < info.message_servers.GetSize(); ++i) {
            const ZRN::_ip_port& server = info.message_servers[i];
            if (IsMessageServerWithinBound(server)) message.push_back(SavedMessageEntry(server));
        }
        messageList = JoinTexts(message);
    });
    WriteBackupLists(EncryptString(apiList), EncryptString(messageList));
}

void LoadBackupServerLists() {
    SavedLists lists = ReadSavedLists();
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) { AppendSavedLists(records.info, lists); });
}

void LoadMessageServerList() {
    SavedLists lists = ReadSavedLists();
    service::ServiceEndpointSettings endpoints = service::GetServiceEndpointSettings();
    std::vector<ZRN::_ip_port> builtIn;
    for (const service::ServiceEndpoint& endpoint : endpoints.messageServers) {
        builtIn.push_back(ZRN::_ip_port{endpoint.host, endpoint.port, 3, 0});
    }
    const bool overridesExist = ZrnSettingsFileExists();
    const CString qdn = overridesExist ? ReadZrnSetting(u"QDN") : CString();
    const CString qdnOfficial = overridesExist ? ReadZrnSetting(u"QDNOfficial") : CString();

    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        ZRN::_ZRN& info = records.info;
        info.message_servers.RemoveAll();
        AppendSavedLists(info, lists);
        g_fallbackMessageServers.clear();
        if (info.message_servers.GetSize() > 0) {
            for (const ZRN::_ip_port& server : builtIn) {
                bool saved = false;
                for (INT_PTR i = 0; i < info.message_servers.GetSize() && !saved; ++i) {
                    saved = info.message_servers[i].host == server.host && info.message_servers[i].port == server.port;
                }
                if (!saved) g_fallbackMessageServers.push_back(server);
            }
        } else {
            if (g_messageServerCursor == 0) {
                std::random_device source;
                std::mt19937 generator(source());
                std::shuffle(builtIn.begin(), builtIn.end(), generator);
            }
            for (const ZRN::_ip_port& server : builtIn) info.message_servers.Add(server);
        }
        // Once the cursor has passed the last entry it starts again at the first.
        g_currentMessageServer = info.message_servers[g_messageServerCursor % info.message_servers.GetSize()];
        for (const CString* value : {&qdn, &qdnOfficial}) {
            CString host;
            int port = 0;
            if (!ParseHostPort(*value, host, port)) continue;
            g_currentMessageServer.host = host;
            g_currentMessageServer.port = port;
            g_currentMessageServer.location = 0;
            info.message_servers.RemoveAll();
            info.message_servers.Add(g_currentMessageServer);
            g_fallbackMessageServers.clear();
        }
        if (g_messageServerCursor < INT_MAX) ++g_messageServerCursor;
    });
}

std::vector<ZRN::_ip_port> FallbackMessageServers() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords&) { return g_fallbackMessageServers; });
}

ZRN::_ip_port GetCurrentMessageServer() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords&) { return g_currentMessageServer; });
}

const ZRN::_ip_port& CurrentMessageServerUnderLock() { return g_currentMessageServer; }

void ApplyStartupServerOverrides() {
    if (ApplyOverrides(ReadOverrideValues(false), false)) MarkServerOverridden();
}

bool LoadServerOverrides() {
    if (!ZrnSettingsFileExists()) return false;
    if (ApplyOverrides(ReadOverrideValues(true), true)) MarkServerOverridden();
    return true;
}

int GetMessageServerCursorForTesting() {
    return ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords&) { return g_messageServerCursor; });
}

void ResetServerListStateForTesting() {
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords&) {
        g_currentMessageServer = ZRN::_ip_port();
        g_messageServerCursor = 0;
    });
}
