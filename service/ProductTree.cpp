/*
 * Fetches the list of tree files and keeps the DAT\TREE folder in line with it. The HTTP route and
 * the message-channel route both hand their answer to ParseTreeList, which names the shared
 * `trees` record as the target. RemoveStaleTreeFiles works from that record, so it has an effect
 * only once a list is there. IsMissingTreeFile looks the other way and tells whether a noted tree
 * has no file on disk.
 */
#include "service/ProductTree.h"

#include <rapidjson/document.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "platform/CaseFold.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "service/MyCurl.h"
#include "service/ServiceApi.h"
#include "service/ServiceJson.h"
#include "service/UpdateHttp.h"
#include "service/UpdateNotes.h"
#include "service/VersionedDownload.h"
#include "service/ZRN.h"

namespace {

// Begins with a slash because it is appended directly to the API base.
constexpr char kTreePath[] = "/v1/getTree";

constexpr uint32_t kTreeApi = 207;
constexpr uint16_t kTreeVersion = 2;
constexpr char16_t kHttpsTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%s\","
    u"\"uid\":\"%s\",\"tree_ver\":\"%s\"}";
// Nine placeholders, one more than the HTTP body: "t" takes the local time. The "%" and "s" split
// over two literals still form one placeholder, since adjacent literals are joined at compile
// time.
constexpr char16_t kMessageTemplate[] =
    u"{\"pid\":\"%s\",\"app_key\":\"%s\",\"app_ver\":\"%s\",\"platform\":\"%s\",\"device\":\"%s\",\"hid\":\"%"
    u"s\","
    u"\"uid\":\"%s\",\"tree_ver\":\"%s\",\"t\":\"%s\"}";

struct TreeFile {
    CString name;
    bool folder = false;
};

// The entries of "DAT\TREE" that match "*.tree" (names without case, as the program's file names go).
std::vector<TreeFile> ListTreeFolder() {
    std::vector<TreeFile> files;
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(platform::GetProgramFolder() + u"\\DAT\\TREE\\*.tree", &data);
    // A missing folder and a folder without a match both end here and give an empty list.
    if (find == INVALID_HANDLE_VALUE) return files;
    // The first entry is already in `data` after FindFirstFile, so it has to be stored before
    // FindNextFile overwrites it.
    do {
        files.push_back({CString(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFile(find, &data));
    FindClose(find);
    return files;
}

}  // namespace

bool HttpGetTree(CString& code) {
    std::string answer;
    CString base;
    // Without an API base no request is made, but the parser still runs on the empty answer, so
    // the caller sees the same result as after a failed transfer.
    if (service::GetApiBaseInUse(base)) {
        const service::UpdateRequestIdentity identity = service::GetUpdateRequestIdentity();
        const std::string body =
            service::FormatJsonTemplate(kHttpsTemplate, service::kProductCode, identity.appKey, service::kAppVersion,
                                        service::kPlatformText, service::kDeviceText, identity.macText,
                                        identity.macText, GetAATreeTimestamp())
                .ToUtf8();
        CString error;
        CMyCurl::RequestJSONUtf8(base.ToUtf8() + kTreePath, body, answer, error);
    }
    // A failed transfer leaves the answer empty, which the parser refuses with an empty code.
    return ParseTreeList(answer, code);
}

bool TCPZRNGetAATree(CString& code, CString& error) {
    const service::UpdateRequestIdentity identity = service::GetUpdateRequestIdentity();
    const CString body = service::FormatJsonTemplate(
        kMessageTemplate, service::kProductCode, identity.appKey, service::kAppVersion, service::kPlatformText,
        service::kDeviceText, identity.macText, identity.macText, GetAATreeTimestamp(), GetLocalTimestamp());
    // Passing ParseTreeList as the callback makes this route read the list exactly as HttpGetTree
    // does.
    return service::RequestUpdateListOnChannel(kTreeApi, kTreeVersion, body, ParseTreeList, code, error);
}

bool ParseTreeList(std::string_view answer, CString& code) {
    return service::ParseUpdateList(
        answer, code, [](const ZRN::ServiceRecords& records) -> ZRN::AATreeList& { return records.trees; },
        [](const rapidjson::Value& element) {
            // The read results are not checked, so an element lacking one of these members still
            // yields an entry.
            ZRN::AATreeList::AATreeInfo tree;
            ReadJsonString(element, "treeID", tree.treeID);
            ReadJsonString(element, "func", tree.func);
            ReadJsonString(element, "type", tree.type);
            ReadJsonString(element, "ver", tree.ver);
            ReadJsonString(element, "fileName", tree.fileName);
            return tree;
        });
}

void RemoveStaleTreeFiles() {
    // The names are copied out so that the folder scan and the deletions run after the records
    // callback has returned.
    const std::vector<CString> listed = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        std::vector<CString> names;
        for (const auto& tree : records.trees.list) names.push_back(tree.fileName);
        return names;
    });
    // Without this return an empty list would make every tree file in the folder look stale and be
    // deleted.
    if (listed.empty()) return;

    const std::vector<TreeFile> files = ListTreeFolder();
    std::set<CString> onDisk;
    for (const TreeFile& file : files) onDisk.insert(file.name);
    const std::set<CString> exact(listed.begin(), listed.end());

    for (const TreeFile& file : files) {
        if (file.folder || exact.count(file.name)) continue;
        // A listed name that differs only in case: that is the listed tree as the case-blind file
        // names find it, unless the listed name's own file is there too (then this is a stray copy).
        bool caseVariant = false;
        bool listedFilePresent = false;
        for (const CString& name : listed) {
            if (platform::EqualsNoCase(name.View(), file.name.View())) {
                caseVariant = true;
                listedFilePresent = listedFilePresent || onDisk.count(name) > 0;
            }
        }
        // With "A.tree" listed, a lone "a.tree" is kept. If "A.tree" is on disk as well, "a.tree"
        // is deleted but the version entry stays. An unlisted "b.tree" is deleted and its version
        // entry cleared.
        if (caseVariant && !listedFilePresent) continue;

        const CString path = platform::GetProgramFolder() + u"\\DAT\\TREE\\" + file.name;
        // A failed deletion is logged and the loop goes on with the next file.
        if (!DeleteFile(path)) {
            CString line;
            line.Format(u"[Update]The stale tree %s cannot be deleted (error %u).", file.name, GetLastError());
            WriteLog(line, u'E');
        }
        // The key of a case variant is the listed tree's own key (ini keys have no case).
        if (!caseVariant) SetAATreeVersion(file.name, CString());
    }
}

// The trailing backslash is needed because IsMissingTreeFile joins folder and key without a
// separator.
CString TreeFolderPath() { return platform::GetProgramFolder() + u"\\DAT\\TREE\\"; }

bool IsMissingTreeFile(const CString& key, const CString& value, const CString& folder) {
    // Keys without ".tree" and keys with an empty value are never reported. The text may stand
    // anywhere in the key, not just at its end.
    if (key.Find(u".tree") < 0 || value.IsEmpty()) return false;
    // This check comes before the key is joined to the folder, so a name that fails it counts as
    // missing without a look at the disk.
    if (!service::IsContainedFileName(key.View())) return true;
    const DWORD attributes = GetFileAttributes(folder + key);
    // A folder of that name does not count as the file.
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
