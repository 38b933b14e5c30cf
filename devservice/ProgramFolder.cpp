/*
 * Keeps a program folder's settings and the local service's ports in step from one run to the
 * next. StartServiceForProgramFolder reads the ports noted in the folder, tries to start on them
 * and falls back to the ports originally asked for; PointProgramFolderAt then writes the addresses
 * of the started server back, which is what the next run reads. The order matters: the ports are
 * known only once the server has started. Loopback entries in the saved server lists are rewritten
 * last.
 */
#include "devservice/ProgramFolder.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "foundation/SecretCipher.h"
#include "foundation/StringHelpers.h"
#include "platform/Profile.h"
#include "platform/String.h"

namespace devservice {
namespace {

// A relative folder is taken in the working directory (the profile functions would take it in the
// service's own program folder).
std::filesystem::path SettingsFolder(const std::string& programFolder) {
    std::error_code ec;
    return std::filesystem::absolute(programFolder, ec) / "SYS" / "SET";
}

// The port of a "localhost:PORT" value, 0 for any other value.
int LocalPort(const std::optional<std::u16string>& value) {
    constexpr std::u16string_view kPrefix = u"localhost:";
    // The size test also turns away a bare "localhost:" with no digits after it.
    if (!value || value->size() <= kPrefix.size() || value->compare(0, kPrefix.size(), kPrefix) != 0) return 0;
    int port = 0;
    for (size_t i = kPrefix.size(); i < value->size(); ++i) {
        const char16_t c = (*value)[i];
        if (c < u'0' || c > u'9') return 0;
        port = port * 10 + (c - u'0');
        // Tested after each digit, so `port` cannot overflow however long the text is:
        // "localhost:70000" gets from 7000 to 70000 and gives 0.
        if (port > 65535) return 0;
    }
    return port;
}

// True when an address ("https://host:port" or "host:port") names a loopback host.
bool NamesLoopback(const CString& address) {
    CString host = address;
    if (host.Left(8) == u"https://") host = host.Mid(8);
    const int colon = host.Find(u':');
    if (colon >= 0) host = host.Left(colon);
    return host == u"localhost" || host.Left(4) == u"127.";
}

// One saved list of "SBKIP.ini" (encrypted key, or the old plain key) with every loopback entry's
// address replaced by `address`; the ";location" of each entry is kept. Nothing is written when no
// entry changes.
bool RepointSavedList(const CString& file, const char16_t* key, bool encrypted, const CString& address) {
    std::optional<std::u16string> stored = platform::ReadProfileValue(file, u"ZRN", key);
    // A missing or empty list counts as success, since the caller joins the four lists with && and
    // a failure would stop it there.
    if (!stored || stored->empty()) return true;
    const CString list = encrypted ? DecryptString(CString(*stored)) : CString(*stored);
    CString rewritten;
    bool changed = false;
    bool first = true;
    for (CString item : SplitCString(list, u",", 0)) {
        item.Trim();
        const int semicolon = item.ReverseFind(u';');
        const CString entry = semicolon < 0 ? item : item.Left(semicolon);
        // An entry that already has the new address does not count as a change, so pointing a
        // folder at the same ports again leaves the list unwritten.
        if (!entry.IsEmpty() && NamesLoopback(entry) && entry != address) {
            item = address + (semicolon < 0 ? CString() : item.Mid(semicolon));
            changed = true;
        }
        if (!first) rewritten += u',';
        rewritten += item;
        first = false;
    }
    // Spaces trimmed from the items do not count as a change on their own.
    if (!changed) return true;
    // The list goes back in the form it was read in, encrypted or plain, because the key decides
    // how it is read the next time.
    return WritePrivateProfileString(u"ZRN", key, encrypted ? EncryptString(rewritten) : rewritten, file);
}

}  // namespace

ProgramFolderPorts ReadProgramFolderPorts(const std::string& programFolder) {
    const CString file = CString::FromUtf8((SettingsFolder(programFolder) / "SystemSetting.ini").string());
    ProgramFolderPorts ports;
    ports.https = LocalPort(platform::ReadProfileValue(file, u"Service", u"InfoHost1"));
    ports.zrnTls = LocalPort(platform::ReadProfileValue(file, u"Service", u"MessageHost1"));
    // Each key is paired with a pointer to its field of `ports`, so the loop fills the result
    // directly.
    for (const auto& [key, port] : {std::pair{u"Zrn", &ports.zrn}, std::pair{u"Tolm", &ports.tolm},
                                    std::pair{u"TolmTls", &ports.tolmTls}, std::pair{u"Probe", &ports.probe}}) {
        // A missing key reads as 0, and a number outside 1 to 65535 is turned into 0 as well, so
        // callers have one value for "no earlier port".
        const int value = GetPrivateProfileInt(u"LocalService", key, 0, file);
        *port = value > 0 && value <= 65535 ? value : 0;
    }
    return ports;
}

std::unique_ptr<Server> StartServiceForProgramFolder(const Options& options, std::string* error) {
    Options earlier = options;
    earlier.keptPorts = true;
    const ProgramFolderPorts ports = ReadProgramFolderPorts(options.programFolder);
    for (const auto& [asked, earlierPort] :
         {std::pair{&earlier.httpsPort, ports.https}, std::pair{&earlier.zrnTlsPort, ports.zrnTls},
          std::pair{&earlier.zrnPort, ports.zrn}, std::pair{&earlier.tolmPort, ports.tolm},
          std::pair{&earlier.tolmTlsPort, ports.tolmTls}}) {
        // Only a port left at 0 takes the earlier one; a port asked for by number stays. Where the
        // folder names none, the value remains 0.
        if (*asked == 0) *asked = earlierPort;
    }
    // The settings note the port of the first probe alone, so it is reused only when there is
    // exactly one probe.
    if (earlier.probes.size() == 1 && earlier.probes[0].port == 0) earlier.probes[0].port = ports.probe;
    auto server = std::make_unique<Server>(earlier);
    if (server->Start(error)) return server;
    // A second try makes sense only if an earlier port was put in. When all ports equal those
    // asked for, the same start would just be repeated, so the first reason is returned.
    const bool sameAsAsked = earlier.httpsPort == options.httpsPort && earlier.zrnTlsPort == options.zrnTlsPort &&
                             earlier.zrnPort == options.zrnPort && earlier.tolmPort == options.tolmPort &&
                             earlier.tolmTlsPort == options.tolmTlsPort &&
                             (earlier.probes.empty() || earlier.probes[0].port == options.probes[0].port);
    if (sameAsAsked) return nullptr;
    // The reason of the first try is read through `error`, so it must point to a string here; the
    // second start may then replace it.
    if (options.log) options.log("the earlier ports are taken (" + *error + "); taking free ones");
    Options free = options;
    free.keptPorts = true;
    // The assignment destroys the failed server before the new one is started.
    server = std::make_unique<Server>(free);
    if (server->Start(error)) return server;
    return nullptr;
}

bool PointProgramFolderAt(Server& server, const std::string& programFolder, const std::string& caFile,
                          std::string* error) {
    std::string ignored;
    // Lets the code below write its reason without testing the pointer each time.
    if (!error) error = &ignored;
    // A negative port means that there is no such listener. This is settled before anything is
    // written, so a refusal here leaves the folder untouched.
    if (server.HttpsPort() < 0 || server.ZrnTlsPort() < 0) {
        *error = "the service needs its HTTPS and ZRN TLS listeners to serve a program folder";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path folder = SettingsFolder(programFolder);
    // The result is not looked at; a folder that cannot be made shows up as a failed write below.
    std::filesystem::create_directories(folder, ec);
    const CString file = CString::FromUtf8((folder / "SystemSetting.ini").string());
    const std::string https = "localhost:" + std::to_string(server.HttpsPort());
    const std::string zrn = "localhost:" + std::to_string(server.ZrnTlsPort());
    // Both hosts of a pair get the same address, as the service has one listener for each kind.
    const std::vector<std::pair<const char16_t*, std::string>> service = {
        {u"InfoHost1", https},
        {u"InfoHost2", https},
        {u"MessageHost1", zrn},
        {u"MessageHost2", zrn},
        {u"NewsUrl", server.Https()->BaseUrl() + "/news"},
    };
    // The pages the system bar and the member centre open in the browser.
    const std::vector<std::pair<const char16_t*, std::string>> links = {
        {u"HelpUrl", server.Https()->BaseUrl() + "/web/help.html"},
        {u"VideoUrl", server.Https()->BaseUrl() + "/web/video.html"},
        {u"PasswordUrl", server.Https()->BaseUrl() + "/web/password.html"},
    };
    // Settings are written one by one and the first failure ends the call; those already written
    // stay, and a later call writes them all again.
    for (const auto& [key, value] : links) {
        if (!WritePrivateProfileString(u"Links", key, CString::FromUtf8(value), file)) {
            *error = "cannot write " + (folder / "SystemSetting.ini").string();
            return false;
        }
    }
    for (const auto& [key, value] : service) {
        if (!WritePrivateProfileString(u"Service", key, CString::FromUtf8(value), file)) {
            *error = "cannot write " + (folder / "SystemSetting.ini").string();
            return false;
        }
    }
    if (!WritePrivateProfileString(u"TLS", u"CAFile", CString::FromUtf8(caFile), file)) {
        *error = "cannot write " + (folder / "SystemSetting.ini").string();
        return false;
    }
    // The service's other ports, for its next run on this folder (ReadProgramFolderPorts).
    for (const auto& [key, port] :
         {std::pair{u"Zrn", server.ZrnPort()}, std::pair{u"Tolm", server.TolmPort()},
          std::pair{u"TolmTls", server.TolmTlsPort()}, std::pair{u"Probe", server.ProbePort(0)}}) {
        // A port that is not positive is not noted, so a value from an earlier run stays in the
        // file.
        if (port > 0 &&
            !WritePrivateProfileString(u"LocalService", key, CString::FromUtf8(std::to_string(port)), file)) {
            *error = "cannot write " + (folder / "SystemSetting.ini").string();
            return false;
        }
    }
    // The lists the program saved from an earlier service's answer are tried before the endpoints
    // above: they must name this service too.
    const CString backup = CString::FromUtf8((folder / "SBKIP.ini").string());
    const CString base = CString::FromUtf8(server.Https()->BaseUrl());
    const CString message = CString::FromUtf8(zrn);
    // The "tf" lists take the HTTPS base URL and the "qdn" lists the bare "localhost:PORT". Each
    // is repointed under both its encrypted and its plain key.
    const bool repointed =
        RepointSavedList(backup, u"tf1", true, base) && RepointSavedList(backup, u"tf", false, base) &&
        RepointSavedList(backup, u"qdn1", true, message) && RepointSavedList(backup, u"qdn", false, message);
    if (!repointed) {
        *error = "cannot write " + (folder / "SBKIP.ini").string();
        return false;
    }
    return true;
}

}  // namespace devservice
