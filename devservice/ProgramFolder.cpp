#include "devservice/ProgramFolder.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "devservice/DevService.h"
#include "devservice/HttpsServer.h"
#include "platform/Profile.h"
#include "platform/String.h"

namespace devservice {

bool PointProgramFolderAt(Server& server, const std::string& programFolder, const std::string& caFile,
                          std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (server.HttpsPort() < 0 || server.ZrnTlsPort() < 0) {
        *error = "the service needs its HTTPS and ZRN TLS listeners to serve a program folder";
        return false;
    }
    std::error_code ec;
    // A relative folder is taken in the working directory (the profile functions would take it in the
    // service's own program folder).
    const std::filesystem::path folder = std::filesystem::absolute(programFolder, ec) / "SYS" / "SET";
    std::filesystem::create_directories(folder, ec);
    const CString file = CString::FromUtf8((folder / "SystemSetting.ini").string());
    const std::string https = "localhost:" + std::to_string(server.HttpsPort());
    const std::string zrn = "localhost:" + std::to_string(server.ZrnTlsPort());
    const std::vector<std::pair<const char16_t*, std::string>> service = {
        {u"InfoHost1", https},
        {u"InfoHost2", https},
        {u"MessageHost1", zrn},
        {u"MessageHost2", zrn},
        {u"NewsUrl", server.Https()->BaseUrl() + "/news"},
    };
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
    return true;
}

}  // namespace devservice
