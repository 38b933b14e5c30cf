/*
 * Asks for the update file list over one of two roads, HTTPS or the queued channel, and applies
 * the answer to the process's records. Each road fills its own JSON template with the product, the
 * identity and the stored list version, and both end in the same parser, so an answer is judged
 * alike whichever way it came. The HTTPS body also carries a uid, which comes from a cached
 * setting.
 */
#include "service/FileList.h"

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/SettingsCache.h"
#include "platform/Profile.h"
#include "service/MyCurl.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/UpdateNotes.h"
#include "service/VersionedDownload.h"
#include "service/ZRN.h"

namespace {

constexpr char16_t kFileListPath[] = u"/v1/getFileList";
// The blank before the colon after "platform" is part of the body the service expects.
constexpr char16_t kHttpsTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"file_ver\":\"%s\",\"platform\" :\"WINDOWS\","
    u"\"device\":\"PC\",\"hid\":\"%s\",\"uid\":\"%s\"}";

constexpr uint32_t kFileListApi = 203;
constexpr uint16_t kFileListVersion = 2;
// Differs from the HTTPS body: platform and device are filled in as values, and a local timestamp
// "t" takes the place of "uid". Values go in by position, so the arguments must keep the order of
// the placeholders.
constexpr char16_t kMessageTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"file_ver\":\"%s\",\"platform\":\"%s\","
    u"\"device\":\"%s\","
    u"\"hid\":\"%s\",\"t\":\"%s\"}";

CString FileListVersion() {
    CString version = GetVerTimestamp();
    return version.IsEmpty() ? CString(u"0") : version;
}

// Tests for exactly 15 ASCII digits; leading zeros pass, while a sign, a blank or a 14-digit text
// does not.
bool IsUid(const CString& text) {
    if (text.GetLength() != 15) return false;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
    }
    return true;
}

// A missing or empty setting quietly gives the default; only a value that is present but malformed
// adds a line to `problems`.
CString LoadFileListUid(std::vector<CString>& problems) {
    std::optional<std::u16string> value =
        platform::ReadProfileValue(u"SYS\\SET\\SystemSetting.ini", u"Service", u"FileListUid");
    if (!value || value->empty()) return service::kDefaultFileListUid;
    if (IsUid(CString(*value))) return CString(*value);
    problems.push_back(u"[Service]FileListUid is not 15 decimal digits; the default is used.");
    return service::kDefaultFileListUid;
}

foundation::SettingsCache<CString> g_fileListUid(LoadFileListUid);

}  // namespace

namespace service {

CString GetFileListUid() { return g_fileListUid.Get(); }

void SetFileListUidForTesting(const CString* uid) { g_fileListUid.SetForTesting(uid); }

}  // namespace service

bool HttpGetFileList(CString& code) {
    std::string answer;
    CString base;
    // Without a server in use the request is skipped and the answer stays empty, which then takes
    // the same way through the parser as a failed transfer.
    if (service::GetApiBaseInUse(base)) {
        const service::UpdateRequestIdentity identity = service::GetUpdateRequestIdentity();
        const CString body =
            service::FormatJsonTemplate(kHttpsTemplate, service::kProductCode, identity.appKey, service::kAppVersion,
                                        FileListVersion(), identity.macText, service::GetFileListUid());
        CString error;
        CMyCurl::RequestJSONEx(base + kFileListPath, body, answer, error);
    }
    // A failed transfer leaves the answer empty, which the parser refuses with an empty code.
    return ParseFileList(answer, code);
}

bool TCPZRNGetFileList(CString& code, CString& error) {
    const service::UpdateRequestIdentity identity = service::GetUpdateRequestIdentity();
    const CString body = service::FormatJsonTemplate(kMessageTemplate, service::kProductCode, identity.appKey,
                                                     service::kAppVersion, FileListVersion(), service::kPlatformText,
                                                     service::kDeviceText, identity.macText, GetLocalTimestamp());
    // The parser is passed along as a function, so the channel code decides between a failed
    // channel and a refused answer and fills `error` accordingly.
    return service::RequestUpdateListOnChannel(kFileListApi, kFileListVersion, body, ParseFileList, code, error);
}

// The shared update-list parser does the checking; the two callbacks supply what is particular to
// this list: which record to fill and how one array element becomes an entry.
bool ParseFileList(std::string_view answer, CString& code) {
    return service::ParseUpdateList(
        answer, code, [](const ZRN::ServiceRecords& records) -> ZRN::PatchFileList& { return records.files; },
        [](const rapidjson::Value& element) {
            // The results of the two reads are not checked, so an element lacking "name" or "ver"
            // still yields an entry.
            ZRN::PatchFileList::FileInfo file;
            ReadJsonString(element, "name", file.name);
            ReadJsonString(element, "ver", file.ver);
            return file;
        });
}
