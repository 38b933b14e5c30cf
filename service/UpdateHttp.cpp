#include "service/UpdateHttp.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "service/MyCurl.h"

namespace {

std::atomic<bool (*)()> g_beforeMoveHook{nullptr};
std::atomic<unsigned> g_tempCounter{0};

// What a temporary name adds to the file's own name: "." before it and ".part-<pid>-<n>" after it.
constexpr char kTempInfix[] = ".part-";
constexpr size_t kTempNameExtra = 32;
// The bound of a downloaded file when the settings give none.
constexpr uint64_t kDefaultMaxDownloadMB = 256;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Whether the file system can hold the file, its temporary name and its ".old" backup: each name
// short enough for a folder entry and the whole path short enough for a path.
bool FitsFileSystem(const std::string& nativeTarget) {
    if (nativeTarget.size() + kTempNameExtra >= PATH_MAX) return false;
    size_t start = 0;
    while (start < nativeTarget.size()) {
        size_t slash = nativeTarget.find('/', start);
        if (slash == std::string::npos) slash = nativeTarget.size();
        size_t extra = slash == nativeTarget.size() ? kTempNameExtra : 0;
        if (slash - start + extra > NAME_MAX) return false;
        start = slash + 1;
    }
    return true;
}

// The process that a temporary name ".<file>.part-<pid>-<n>" belongs to, or 0 when it is not one.
pid_t TemporaryOwner(const std::string& entry, const std::string& prefix) {
    if (entry.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* digits = entry.c_str() + prefix.size();
    char* end = nullptr;
    long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0 || pid > INT_MAX) return 0;
    return static_cast<pid_t>(pid);
}

// Copies a file into a new file (for a backup where the file system has no hard links).
bool CopyInto(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    int out = fstat(in, &st) == 0 ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777) : -1;
    bool copied = out >= 0;
    char buffer[65536];
    while (copied) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            copied = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    close(in);
    if (out >= 0 && close(out) != 0) copied = false;
    if (!copied && out >= 0) unlink(to.c_str());
    return copied;
}

// A new version of a file, written under a hidden temporary name beside it and moved over it with
// one rename: the file's name holds a whole file at every moment, the old one or the new one, even
// when the process is killed. Folders made for it and the temporary go again when it is not
// finished. Temporaries left by killed processes for the same file are removed when it opens.
class FileReplacement {
public:
    enum class Result { kOk, kCannotOpen, kShortWrite, kCannotDeleteBackup, kCannotBackUp, kCannotMove };

    explicit FileReplacement(std::string target) : target_(std::move(target)) {}
    ~FileReplacement() {
        if (fd_ >= 0) close(fd_);
        if (!temp_.empty()) unlink(temp_.c_str());
        if (!finished_) {
            // Newest first, so that each folder is empty when its turn comes.
            for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) rmdir(it->c_str());
        }
    }
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the temporary (and, with `makeFolders`, the missing folders), which takes the
    // permissions of the file it will replace (an executable stays executable).
    Result Open(bool makeFolders) {
        std::string folder(platform::NativeParent(target_));
        if (makeFolders) MakeFolders(folder);
        std::string prefix = (folder == "/" ? std::string() : folder) + "/." +
                             std::string(platform::NativeFileName(target_)) + kTempInfix;
        RemoveStaleTemporaries(folder, prefix);
        prefix += std::to_string(getpid()) + "-";
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temp_ = prefix + std::to_string(g_tempCounter++);
            fd_ = open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) {
            temp_.clear();
            return Result::kCannotOpen;
        }
        struct stat st;
        if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd_, st.st_mode & 07777);
        return Result::kOk;
    }

    int Descriptor() const { return fd_; }

    bool Write(const char* data, size_t length) {
        while (length > 0) {
            ssize_t n = write(fd_, data, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    // The bytes written so far (0 when they cannot be told).
    uint64_t Size() const {
        struct stat st;
        return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    // Flushes the new file to disk with `fileTime` (seconds since 1970, -1 for the time of writing)
    // as its last-write time and moves it over the file. With `backupPath`, the previous file is
    // linked (or copied) there first and the link removed once the new file is in place.
    Result Commit(int64_t fileTime, const std::string& backupPath) {
        if (fileTime >= 0) {
            struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(fileTime), 0}};
            futimens(fd_, times);
        }
        bool flushed = fsync(fd_) == 0;
        if (close(fd_) != 0) flushed = false;
        fd_ = -1;
        if (!flushed) return Result::kShortWrite;

        bool backedUp = false;
        if (!backupPath.empty()) {
            if (Exists(backupPath) && unlink(backupPath.c_str()) != 0) return Result::kCannotDeleteBackup;
            struct stat st;
            if (lstat(target_.c_str(), &st) == 0) {
                if (link(target_.c_str(), backupPath.c_str()) != 0 && !CopyInto(target_, backupPath)) {
                    return Result::kCannotBackUp;
                }
                backedUp = true;
            }
        }
        bool (*hook)() = g_beforeMoveHook.load();
        if ((hook && !hook()) || rename(temp_.c_str(), target_.c_str()) != 0) {
            if (backedUp) unlink(backupPath.c_str());
            return Result::kCannotMove;
        }
        temp_.clear();
        finished_ = true;
        if (backedUp) unlink(backupPath.c_str());
        platform::SyncParentFolder(target_);
        return Result::kOk;
    }

private:
    // Makes every missing folder of an absolute path, remembering which it made.
    void MakeFolders(const std::string& folder) {
        struct stat st;
        if (folder.empty() || stat(folder.c_str(), &st) == 0) return;
        for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            std::string part = folder.substr(0, slash);
            if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0777) == 0) madeFolders_.push_back(part);
            if (slash == std::string::npos) break;
        }
    }

    // Removes the temporaries of this file whose process has ended.
    static void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
        std::string namePrefix = prefix.substr(prefix.rfind('/') + 1);
        DIR* dir = opendir(folder.c_str());
        if (!dir) return;
        while (struct dirent* entry = readdir(dir)) {
            pid_t owner = TemporaryOwner(entry->d_name, namePrefix);
            if (owner == 0 || owner == getpid()) continue;
            if (kill(owner, 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), entry->d_name, 0);
        }
        closedir(dir);
    }

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool finished_ = false;
    std::vector<std::string> madeFolders_;
};

using Result = FileReplacement::Result;

// 0, or 899 with the error text of the failed step as the update shows it.
int Report(Result result, const CString& target, const CString& backup, CString& error) {
    switch (result) {
        case Result::kOk:
            return CUpdateHttp::kOk;
        case Result::kCannotOpen:
        case Result::kCannotMove:
            error.Format(u"CUpdateHttp::Write2FILE => 無法開檔案(%s)", target);
            break;
        case Result::kShortWrite:
            error = u"CUpdateHttp::Write2FILE:寫入長度不符合";
            break;
        case Result::kCannotDeleteBackup:
            error.Format(u"CUpdateHttp::Write2FILE => 無法刪除舊檔(%s)", backup);
            break;
        case Result::kCannotBackUp:
            error.Format(u"CUpdateHttp::Write2FILE => 無法改名(%s)", backup);
            break;
    }
    return CUpdateHttp::kFailed;
}

// The target of a file from a server, checked before anything is asked for or made: "<folder>\<name>"
// in the program's form and on the file system, and its backup. False with the error text (and the
// refusal) when the name would leave the folder or cannot be held by the file system.
bool CheckTarget(const CString& folder, const CString& fileName, CString& target, CString& backup,
                 std::string& nativeTarget, CString& error, service::DownloadRefusal& refusal) {
    refusal = service::DownloadRefusal::kBadName;
    if (service::IsContainedFileName(fileName.View())) {
        target.Format(u"%s\\%s", folder, fileName);
        backup.Format(u"%s.old", target);
        nativeTarget = platform::ResolvePath(target);
        if (FitsFileSystem(nativeTarget)) {
            refusal = service::DownloadRefusal::kNone;
            return true;
        }
        refusal = service::DownloadRefusal::kNameTooLong;
    }
    error.Format(u"CUpdateHttp::Write2FILE => 檔名不合法(%s)", fileName);
    return false;
}

// [UPDATE] "MaxDownloadMB" of "SYS\SET\SystemSetting.ini": the largest file an update downloads.
uint64_t MaxDownloadBytes() {
    CString settings = platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini";
    UINT megabytes =
        GetPrivateProfileInt(u"UPDATE", u"MaxDownloadMB", static_cast<INT>(kDefaultMaxDownloadMB), settings);
    return static_cast<uint64_t>(megabytes > 0 ? megabytes : kDefaultMaxDownloadMB) << 20;
}

}  // namespace

bool CUpdateHttp::DownloadFile(const CString& url, const CString& folder, const CString& fileName, CString& error,
                               service::DownloadRefusal* refusal) {
    service::DownloadRefusal refused = service::DownloadRefusal::kNone;
    if (!refusal) refusal = &refused;
    CString target, backup;
    std::string nativeTarget;
    if (!CheckTarget(folder, fileName, target, backup, nativeTarget, error, *refusal)) return false;
    FileReplacement file(nativeTarget);
    if (Report(file.Open(true), target, backup, error) != kOk) return false;
    int64_t fileTime = -1;
    CMyCurl::Outcome outcome;
    if (CMyCurl::GetFile(url, file.Descriptor(), MaxDownloadBytes(), fileTime, error, &outcome) != CMyCurl::kOk) {
        // Files come over https only: the client says whether it refused the address or a redirect's.
        if (outcome.refusal == CMyCurl::Refusal::kInsecureRedirect) {
            *refusal = service::DownloadRefusal::kInsecureRedirect;
        } else if (outcome.refusal == CMyCurl::Refusal::kNotHttps) {
            *refusal = service::DownloadRefusal::kNotHttps;
        }
        return false;
    }
    if (file.Size() == 0) {
        error = u"CUpdateHttp::Write2FILE => fdat->File_Data==NULL";
        return false;
    }
    return Report(file.Commit(fileTime, nativeTarget + ".old"), target, backup, error) == kOk;
}

int CUpdateHttp::Write2FILE(const CString& folder, const CString& fileName, const char* data, size_t length,
                            CString& error, int64_t fileTime) {
    if (!data || length == 0) {
        error = u"CUpdateHttp::Write2FILE => fdat->File_Data==NULL";
        return kFailed;
    }
    CString target, backup;
    std::string nativeTarget;
    service::DownloadRefusal refusal;
    if (!CheckTarget(folder, fileName, target, backup, nativeTarget, error, refusal)) return kFailed;
    FileReplacement file(nativeTarget);
    if (Report(file.Open(true), target, backup, error) != kOk) return kFailed;
    if (!file.Write(data, length)) return Report(Result::kShortWrite, target, backup, error);
    return Report(file.Commit(fileTime, nativeTarget + ".old"), target, backup, error);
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
    // The service sends the same set on most starts: a file that already holds exactly these bytes is
    // left as it is, which spares a synced rewrite (tens of milliseconds before the login window).
    const std::string_view text(buffer.GetString(), buffer.GetSize());
    std::string existing;
    if (platform::ReadRegularFileBytes(nativePath, text.size(), existing) && existing == text) return true;
    FileReplacement file(nativePath);
    return file.Open(false) == Result::kOk && file.Write(buffer.GetString(), buffer.GetSize()) &&
           file.Commit(-1, std::string()) == Result::kOk;
}

namespace service {

CString DownloadRefusalText(DownloadRefusal refusal, const CString& name) {
    // A name of any length is shown whole enough to be recognised: its beginning and its end.
    constexpr int kShownEnds = 24;
    const CString shown =
        name.GetLength() > 2 * kShownEnds + 1 ? name.Left(kShownEnds) + u"…" + name.Right(kShownEnds) : name;
    CString text;
    switch (refusal) {
        case DownloadRefusal::kNone:
            break;
        case DownloadRefusal::kBadName:
            text.Format(u"伺服器提供的檔名不合法，為保護您的電腦已拒絕下載：%s", shown);
            break;
        case DownloadRefusal::kNameTooLong:
            text.Format(u"伺服器提供的檔名過長，無法存入本機，已拒絕下載：%s", shown);
            break;
        case DownloadRefusal::kNotHttps:
            text.Format(u"%s 的下載位址不是加密連線(https)，為安全起見已拒絕下載", shown);
            break;
        case DownloadRefusal::kInsecureRedirect:
            text.Format(u"伺服器將 %s 的下載轉往未加密的連線(http)，為安全起見已拒絕下載", shown);
            break;
    }
    return text;
}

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
