/*
 * Appends formatted lines to a text file, opening and closing it for each line, so no handle
 * outlives a call. WriteLineArgs builds the line first, then takes the mutex to check the file's
 * size, rotate it if needed and write. Rotation renames the full file through BackupLogFile, trims
 * the old backups with RemoveOldBackups and starts an empty file. The mutex guards the paths and
 * limits, while the level and the on flag are atomics. SetLogFile has to supply a path with a
 * folder before the log counts as on.
 */
#include "dui/core/DuiLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Files.h"
#include "platform/Time.h"

namespace {

SYSTEMTIME LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

// Levels match by exact value, so an in-between level such as 3 is labelled DEBUG.
const char16_t* LevelWord(int level) {
    switch (level) {
        case DUI_LOG_INFO:
            return u"INFO";
        case DUI_LOG_ERROR:
            return u"ERROR";
        case DUI_LOG_CRITICAL:
            return u"CRITICAL";
        default:
            return u"DEBUG";
    }
}

unsigned CurrentThreadId() { return static_cast<unsigned>(gettid()); }

}  // namespace

DuiLogManager& DuiLogManager::Instance() {
    // Never destroyed: threads may still log while the process ends.
    static DuiLogManager* instance = new DuiLogManager();
    return *instance;
}

void DuiLogManager::Close() { Instance().Reset(); }

void DuiLogManager::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_on = 0;
    m_level = kDefaultLevel;
    // The empty folder is what lets the next SetLogFile fix a new folder and base name.
    m_folder.Empty();
    m_path.Empty();
    m_baseName.Empty();
    m_fileSize = kDefaultFileSize;
    m_fileNumber = kDefaultFileNumber;
}

void DuiLogManager::SetLogFile(const CString& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_path = path;
    if (m_folder.IsEmpty()) {
        int slash = path.ReverseFind(u'\\');
        if (slash >= 0) {
            m_folder = path.Left(slash + 1);
            m_baseName = path.Mid(slash + 1);
            int dot = m_baseName.ReverseFind(u'.');
            // "dui.log" becomes "dui"; a leading dot is no extension, so ".log" stays whole.
            if (dot > 0) m_baseName = m_baseName.Left(dot);
        }
    }
    if (!m_path.IsEmpty() && !m_folder.IsEmpty()) m_on = 1;
}

void DuiLogManager::SetFileSize(long long bytes) {
    // A missing or broken "logFileSize" would otherwise make every line rotate the file.
    if (bytes <= 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileSize = bytes;
}

void DuiLogManager::SetFileNumber(int count) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileNumber = count;
}

int DuiLogManager::WriteLineArgs(int level, std::u16string_view format, const FormatArg* args, size_t count) {
    std::u16string message = FormatWide(format, args, count);
    // The cut applies to the message alone; the level, time and thread prefix come on top.
    if (message.size() > static_cast<size_t>(kMaxMessage)) message.resize(kMaxMessage);

    SYSTEMTIME now = LocalNow();
    CString line;
    line.Format(u"%s %02d-%02d-%02d %02d:%02d:%02d[%u] : %s", LevelWord(level), now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, CurrentThreadId(), message);
    // The format decides, not the finished message: a newline brought in by an argument still gets
    // another one after it.
    if (format.find(u'\n') == std::u16string_view::npos) line += u'\n';
    std::string bytes = line.ToUtf8();

    // Held from the size check to the write, so two threads cannot both rotate the file.
    std::lock_guard<std::mutex> guard(m_lock);
    FILE* file = _wfopen(m_path, u"a+");
    if (!file) return 0;
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        fclose(file);
        return -1;
    }
    // The size is tested before the line is added: a file of exactly m_fileSize bytes still takes
    // one more line, and the next call rotates it.
    if (st.st_size > m_fileSize) {
        fclose(file);
        BackupLogFile();
        RemoveOldBackups(m_folder, m_baseName + u".logbak.*", m_fileNumber);
        file = _wfopen(m_path, u"w+");
        if (!file) return -2;
    }
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return 0;
}

// Runs with m_lock already held by WriteLineArgs; locking the non-recursive mutex again here would
// deadlock.
bool DuiLogManager::BackupLogFile() {
    SYSTEMTIME now = LocalNow();
    CString stamp;
    stamp.Format(u"%02d-%02d-%02d-%02d-%02d-%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                 now.wSecond);
    CString stem = m_folder + m_baseName + u".logbak." + stamp;
    // Two rotations within one second would share a name: the second takes a numbered one, so no
    // backup is replaced.
    for (int n = 0; n < 1000; ++n) {
        CString target = stem;
        if (n > 0) target.AppendFormat(u"_%d", n);
        target += u".log";
        if (MoveFile(m_path, target)) return true;
        // Only a taken name is worth another number; any other error ends the attempts.
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

void DuiLogManager::RemoveOldBackups(const CString& folder, const CString& pattern, int count) {
    if (!PathIsDirectory(folder)) return;
    struct Backup {
        CString path;
        ULONGLONG written;
    };
    std::vector<Backup> backups;
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(folder + pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // In a do-while, continue goes to the condition, so the search still advances.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        backups.push_back({folder + CString(data.cFileName), platform::FileTimeToUInt64(data.ftLastWriteTime)});
    } while (FindNextFile(find, &data));
    FindClose(find);

    // A negative count is treated as 0, which deletes every match.
    size_t keep = static_cast<size_t>(std::max(count, 0));
    if (backups.size() <= keep) return;
    // Oldest first; equal times (file times are coarse) fall back to the name, whose stamp and
    // number grow with each rotation.
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        if (a.written != b.written) return a.written < b.written;
        // The shorter name goes first because plain text order would put "_10" before "_9".
        if (a.path.GetLength() != b.path.GetLength()) return a.path.GetLength() < b.path.GetLength();
        return a.path < b.path;
    });
    // With 7 backups and 5 to keep, indexes 0 and 1 are deleted.
    for (size_t i = 0; i + keep < backups.size(); ++i) DeleteFile(backups[i].path);
}
