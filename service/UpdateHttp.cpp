#include "service/UpdateHttp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "service/MyCurl.h"

namespace {

std::atomic<bool (*)()> g_beforeMoveHook{nullptr};
std::atomic<unsigned> g_tempCounter{0};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Creates every missing folder of an absolute file-system path.
void MakeFolders(const std::string& folder) {
    struct stat st;
    if (folder.empty() || stat(folder.c_str(), &st) == 0) return;
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (stat(part.c_str(), &st) != 0) mkdir(part.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

enum class WriteResult { kOk, kCannotOpen, kShortWrite };

// Writes the bytes to a new hidden file beside `target` and flushes them to disk. The new file gets
// the permissions of the file it will replace (an executable stays executable).
WriteResult WriteBesideTarget(const std::string& target, const char* data, size_t length, std::string& temp) {
    std::string folder(platform::NativeParent(target));
    std::string prefix = (folder == "/" ? std::string() : folder) + "/." + std::string(platform::NativeFileName(target)) +
                         ".part-" + std::to_string(getpid()) + "-";
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = prefix + std::to_string(g_tempCounter++);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return WriteResult::kCannotOpen;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
    size_t written = 0;
    while (written < length) {
        ssize_t n = write(fd, data + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    bool complete = written == length && fsync(fd) == 0;
    if (close(fd) != 0) complete = false;
    if (!complete) {
        unlink(temp.c_str());
        return WriteResult::kShortWrite;
    }
    return WriteResult::kOk;
}

int Fail(CString& error, const char16_t* format, const CString& path, const std::string& temp) {
    if (!temp.empty()) unlink(temp.c_str());
    error.Format(format, path);
    return CUpdateHttp::kFailed;
}

}  // namespace

bool CUpdateHttp::DownloadFile(const CString& url, const CString& folder, const CString& fileName, CString& error) {
    std::string data;
    int64_t fileTime = -1;
    if (CMyCurl::GetFile(url, data, fileTime, error) != CMyCurl::kOk) return false;
    CString writeError;
    if (Write2FILE(folder, fileName, data.data(), data.size(), writeError, fileTime) != kOk) {
        error = writeError;
        return false;
    }
    return true;
}

int CUpdateHttp::Write2FILE(const CString& folder, const CString& fileName, const char* data, size_t length,
                            CString& error, int64_t fileTime) {
    if (!data || length == 0) {
        error = u"CUpdateHttp::Write2FILE => fdat->File_Data==NULL";
        return kFailed;
    }
    if (!service::IsContainedFileName(fileName.View())) {
        error.Format(u"CUpdateHttp::Write2FILE => 檔名不合法(%s)", fileName);
        return kFailed;
    }
    CString target;
    target.Format(u"%s\\%s", folder, fileName);
    CString backup;
    backup.Format(u"%s.old", target);
    std::string nativeTarget = platform::ResolvePath(target);
    std::string nativeBackup = nativeTarget + ".old";
    MakeFolders(std::string(platform::NativeParent(nativeTarget)));

    std::string temp;
    switch (WriteBesideTarget(nativeTarget, data, length, temp)) {
    case WriteResult::kCannotOpen:
        return Fail(error, u"CUpdateHttp::Write2FILE => 無法開檔案(%s)", target, std::string());
    case WriteResult::kShortWrite:
        error = u"CUpdateHttp::Write2FILE:寫入長度不符合";
        return kFailed;
    case WriteResult::kOk:
        break;
    }

    if (Exists(nativeBackup) && unlink(nativeBackup.c_str()) != 0) {
        return Fail(error, u"CUpdateHttp::Write2FILE => 無法刪除舊檔(%s)", backup, temp);
    }
    bool backedUp = false;
    if (Exists(nativeTarget)) {
        if (rename(nativeTarget.c_str(), nativeBackup.c_str()) != 0) {
            return Fail(error, u"CUpdateHttp::Write2FILE => 無法改名(%s)", backup, temp);
        }
        backedUp = true;
    }
    bool (*hook)() = g_beforeMoveHook.load();
    if ((hook && !hook()) || rename(temp.c_str(), nativeTarget.c_str()) != 0) {
        if (backedUp) rename(nativeBackup.c_str(), nativeTarget.c_str());
        return Fail(error, u"CUpdateHttp::Write2FILE => 無法開檔案(%s)", target, temp);
    }
    if (backedUp) unlink(nativeBackup.c_str());
    platform::SyncParentFolder(nativeTarget);

    if (fileTime >= 0) {
        FILETIME lastWrite = platform::FileTimeFromUnixSeconds(fileTime);
        SetFileTime(target, nullptr, nullptr, &lastWrite);
    }
    return kOk;
}

bool IsUpdateTimeAllowed() {
    CString settings = platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini";
    int before = static_cast<int>(GetPrivateProfileInt(u"UPDATE", u"UpdateBefore", 0, settings));
    int after = static_cast<int>(GetPrivateProfileInt(u"UPDATE", u"UpdateAfter", 0, settings));
    platform::Clock& clock = platform::GetClock();
    int64_t utc = clock.UtcMillis();
    SYSTEMTIME local = platform::MillisToSystemTime(utc + clock.LocalOffsetMillis(utc));
    int now = local.wHour * 60 + local.wMinute;
    return now < before || now > after || (before == 0 && after == 0);
}

bool SaveJsonFile(const rapidjson::Document& document, const CString& path) {
    int slash = -1;
    for (int i = path.GetLength() - 1; i >= 0; --i) {
        if (IsSeparator(path[i])) {
            slash = i;
            break;
        }
    }
    if (slash > 0) {
        CString folder = path.Left(slash);
        if (!PathIsDirectory(folder)) CreateDirectory(folder);
    }

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (!document.Accept(writer)) return false;

    std::string nativePath = platform::ResolvePath(path);
    std::string temp;
    if (WriteBesideTarget(nativePath, buffer.GetString(), buffer.GetSize(), temp) != WriteResult::kOk) return false;
    if (rename(temp.c_str(), nativePath.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    platform::SyncParentFolder(nativePath);
    return true;
}

namespace service {

bool IsContainedFileName(std::u16string_view name) {
    if (name.empty() || IsSeparator(name.front())) return false;
    if (name.find(u':') != std::u16string_view::npos || name.find(u'\0') != std::u16string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::u16string_view component = name.substr(start, end - start);
        if (component.empty() || component == u"." || component == u"..") return false;
        start = end + 1;
    }
    return true;
}

void SetBeforeUpdateMoveForTesting(bool (*hook)()) { g_beforeMoveHook.store(hook); }

}  // namespace service
