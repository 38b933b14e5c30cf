// The DirectUI runtime's own log: a size-limited text file with dated backups, separate from the
// application log. The skin's resource list switches it on and tunes it (DuiSystem::InitLog).
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

#include "platform/Format.h"
#include "platform/String.h"

// Levels of a log line; a line is written when its level is at least the threshold.
constexpr int DUI_LOG_DEBUG = 1;
constexpr int DUI_LOG_INFO = 2;
constexpr int DUI_LOG_ERROR = 4;
constexpr int DUI_LOG_CRITICAL = 8;

class DuiLogManager {
public:
    // The process-wide log, created on first use.
    static DuiLogManager& Instance();
    // Shutdown: the log goes off and forgets its file and settings, as a fresh object would be.
    static void Close();

    // The file to write. The first usable path also fixes the folder and base name of the backups
    // and switches the log on; later calls change only the file.
    void SetLogFile(const CString& path);

    // Writes one line: 0 written or dropped because the file cannot be opened, -1 when the file's
    // size cannot be read, -2 when the file cannot be opened again after its rotation.
    template <class... A>
    int WriteLine(int level, const char16_t* format, const A&... args) {
        std::u16string_view fmt = format ? std::u16string_view(format) : std::u16string_view();
        if constexpr (sizeof...(A) == 0) {
            return WriteLineArgs(level, fmt, nullptr, 0);
        } else {
            const FormatArg list[] = {MakeFormatArg(args)...};
            return WriteLineArgs(level, fmt, list, sizeof...(A));
        }
    }
    int WriteLineArgs(int level, std::u16string_view format, const FormatArg* args, size_t count);

    bool IsOn() const { return m_on.load(std::memory_order_relaxed) != 0; }
    int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    void SetLevel(int level) { m_level = level; }
    // Rotation size in bytes; a value that is not positive keeps the current limit.
    void SetFileSize(long long bytes);
    void SetFileNumber(int count);

    // Backup clean-up: of the files in `folder` matching `pattern` (folders excepted), the oldest by
    // last-write time are deleted until `count` remain.
    static void RemoveOldBackups(const CString& folder, const CString& pattern, int count);

    static constexpr int kDefaultLevel = DUI_LOG_ERROR;
    static constexpr long long kDefaultFileSize = 1048576;
    static constexpr int kDefaultFileNumber = 5;
    // Messages are cut to this many UTF-16 units.
    static constexpr int kMaxMessage = 519;

private:
    DuiLogManager() = default;
    void Reset();
    // Renames the full log to its dated backup name; false when it could not be moved.
    bool BackupLogFile();

    CString m_folder;  // ends in "\"
    CString m_path;
    CString m_baseName;  // file name without extension
    std::atomic<int> m_level{kDefaultLevel};
    std::atomic<int> m_on{0};
    long long m_fileSize = kDefaultFileSize;
    int m_fileNumber = kDefaultFileNumber;
    std::mutex m_lock;
};

// Writes a line to the runtime's log when the log is on and `level` reaches its threshold.
template <class... A>
void DuiLogEvent(int level, const char16_t* format, const A&... args) {
    DuiLogManager& log = DuiLogManager::Instance();
    if (!log.IsOn() || level < log.GetLevel()) return;
    log.WriteLine(level, format, args...);
}
