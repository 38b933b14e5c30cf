/*
 * Fetches update files named by the service into the program folder. The three downloads share one
 * order: clear the refusal, check the address, check the name, and only then let CUpdateHttp
 * fetch. The executable gets its execute bits as a last step. A failure leaves its text in the
 * error argument, and the refusal tells the caller whether the address or the name was turned
 * down. No state is kept between calls.
 */
#include "shell/UpdateDownloads.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/StringHelpers.h"
#include "platform/Paths.h"
#include "service/UpdateHttp.h"
#include "service/ZRN.h"

namespace shell {

namespace {

// The first label of the download host, which the log hides.
constexpr char16_t kDownloadHostLabel[] = u"vcdn";

// Records a refusal for the caller that asked for it.
void Refuse(service::DownloadRefusal* refusal, service::DownloadRefusal why) {
    // The refusal is optional; callers that pass null get only the error text.
    if (refusal) *refusal = why;
}

// Returns true when the address is refused, the opposite sense of RefuseName, which returns false
// so that a caller can return its result directly.
bool RefuseUrl(const CString& url, CString& error, service::DownloadRefusal* refusal) {
    if (IsVerifiedUpdateUrl(url)) return false;
    error.Format(u"CUpdateHttp::DownloadFile => 下載位址未經驗證(%s)", MaskAddressForLog(url));
    Refuse(refusal, service::DownloadRefusal::kNotHttps);
    return true;
}

bool RefuseName(const CString& name, CString& error, service::DownloadRefusal* refusal,
                service::DownloadRefusal why = service::DownloadRefusal::kBadName) {
    error.Format(u"CUpdateHttp::Write2FILE => 檔名不合法(%s)", name);
    Refuse(refusal, why);
    return false;
}

// Adds the execute bits wherever the file can be read.
bool MakeExecutable(const CString& path, CString& error) {
    std::string native = platform::ResolvePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) == 0) {
        // The mask drops the file type and keeps the permission and special bits, which chmod then
        // writes back.
        mode_t mode = st.st_mode & 07777;
        // Each read bit brings its execute bit: 0644 becomes 0755 and 0640 becomes 0750. The
        // owner's execute bit is added below in any case, so 0044 becomes 0155.
        mode |= (mode & S_IRUSR ? S_IXUSR : 0) | (mode & S_IRGRP ? S_IXGRP : 0) | (mode & S_IROTH ? S_IXOTH : 0);
        if (chmod(native.c_str(), mode | S_IXUSR) == 0) return true;
    }
    error.Format(u"CUpdateHttp::DownloadFile => 無法設定執行權限(%s) errno=%d", path, errno);
    return false;
}

}  // namespace

bool GetFirstCdnBase(CString& base) {
    base = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return records.info.cdn_urls.IsEmpty() ? CString() : records.info.cdn_urls[0];
    });
    // Only the first entry counts: if it is empty the result is false, even when later entries
    // hold addresses.
    return !base.IsEmpty();
}

bool IsPlainFileName(const CString& name) {
    // IsContainedFileName is also used for names with folders, so both separators are ruled out
    // here.
    return service::IsContainedFileName(name.View()) && name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}

CString ExecutableNameFromUrl(const CString& appUrl) {
    int slash = appUrl.ReverseFind(u'/');
    return slash > 0 ? appUrl.Mid(slash + 1) : CString(kDefaultExecutableName);
}

bool IsVerifiedUpdateUrl(const CString& url) {
    constexpr int kSchemeLength = 8;  // "https://"
    if (url.GetLength() <= kSchemeLength || url.Left(kSchemeLength).CompareNoCase(u"https://") != 0) return false;
    char16_t first = url[kSchemeLength];
    return first != u'/' && first != u'\\' && first != u'@' && first != u':';
}

CString MaskedCdnForLog(const CString& cdnBase) {
    CString masked = MaskAddressForLog(cdnBase);
    masked.Replace(kDownloadHostLabel, u"****");
    return masked;
}

CString ProgramFilePath(const CString& fileName) { return platform::GetProgramFolder() + u"\\" + fileName; }

bool DownloadExecutable(const CString& url, const CString& fileName, CString& error,
                        service::DownloadRefusal* refusal) {
    // Cleared first, so a failure that is no refusal does not leave an earlier call's value
    // behind.
    Refuse(refusal, service::DownloadRefusal::kNone);
    if (RefuseUrl(url, error, refusal)) return false;
    if (!IsPlainFileName(fileName)) return RefuseName(fileName, error, refusal);
    if (!CUpdateHttp::DownloadFile(url, platform::GetProgramFolder(), fileName, error, refusal)) return false;
    // Runs last because the file must exist. If it fails, the result is false but the downloaded
    // file stays on disk.
    return MakeExecutable(ProgramFilePath(fileName), error);
}

bool DownloadProgramFile(const CString& url, const CString& entryName, CString& filePart, CString& error,
                         service::DownloadRefusal* refusal) {
    Refuse(refusal, service::DownloadRefusal::kNone);
    int slash = entryName.ReverseFind(u'/');
    // Set before the checks, so the caller has the name even when the download is refused.
    filePart = slash >= 0 ? entryName.Mid(slash + 1) : entryName;
    if (RefuseUrl(url, error, refusal)) return false;
    // The whole name is checked, not only its last part: "../x" would otherwise name a folder outside.
    if (!service::IsContainedFileName(entryName.View())) return RefuseName(entryName, error, refusal);
    CString folder = platform::GetProgramFolder();
    if (slash >= 0) {
        // For "lang/zh/a.txt" the last slash is at 7: the folder part becomes "lang\zh" and
        // filePart is "a.txt".
        CString folderPart = entryName.Left(slash);
        folderPart.Replace(u"/", u"\\");
        folder += u"\\" + folderPart;
    }
    // A local value, because the choice below needs the reason even when the caller passed no
    // refusal.
    service::DownloadRefusal why = service::DownloadRefusal::kNone;
    if (CUpdateHttp::DownloadFile(url, folder, filePart, error, &why)) return true;
    // A refused name (one too long for this machine's folders) is named whole, not by its last part.
    if (why == service::DownloadRefusal::kBadName || why == service::DownloadRefusal::kNameTooLong) {
        return RefuseName(entryName, error, refusal, why);
    }
    // For other failures the error text from DownloadFile stands as it is.
    Refuse(refusal, why);
    return false;
}

bool DownloadTreeFile(const CString& url, const CString& treeFileName, CString& filePart, CString& error,
                      service::DownloadRefusal* refusal) {
    Refuse(refusal, service::DownloadRefusal::kNone);
    int slash = treeFileName.ReverseFind(u'/');
    filePart = slash >= 0 ? treeFileName.Mid(slash + 1) : treeFileName;
    if (RefuseUrl(url, error, refusal)) return false;
    // The name is in the address too: it is checked whole before it is asked for.
    if (!service::IsContainedFileName(treeFileName.View()) || !IsPlainFileName(filePart)) {
        return RefuseName(treeFileName, error, refusal);
    }
    // The name's folder part is not recreated: "a/b/x" is stored as "x" directly in this folder.
    return CUpdateHttp::DownloadFile(url, platform::GetProgramFolder() + u"\\DAT\\TREE", filePart, error, refusal);
}

}  // namespace shell
