// The application log. Any thread queues a formatted line; one writer thread appends the lines to the
// day file "<log folder>\YYYYMMDD_msg.LOG" and copies error and warning lines ('E', 'W', 'e', 'w') to
// "<log folder>\YYYYMMDD_err.LOG". Both files are UTF-16LE with a byte-order mark at the start, each
// line "YYYY/MM/DD hh:mm:ss mmm = L = text\r\n", stamped on the process clock when it is queued.
// The logger is a registry service shared with the plug-in modules; queued lines are written before
// the program ends normally.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/String.h"

// One queued line.
struct STRUCT_LOG_Q {
    char16_t level = 0;
    CString line;
    int32_t day = 0;  // the local date when queued (YYYYMMDD): the line goes into that day's files
};

class CLog_File {
public:
    CLog_File();
    // Writes what was queued, then ends the writer.
    virtual ~CLog_File();
    CLog_File(const CLog_File&) = delete;
    CLog_File& operator=(const CLog_File&) = delete;

    // Queues one line unless the log is stopped. Callable from any thread, before the writer runs too.
    void AddLog(const CString& text, char16_t level);

    // Starts the writer on `logFolder` (the program's form of a path), which must exist. Returns false
    // when the writer thread cannot be started (the failure is then queued as an 'E' line) or when
    // this log already has one.
    bool Start(const CString& logFolder);

    // Stops taking lines, writes everything queued before, closes the files and ends the writer.
    void Shutdown();
    // Whether a writer thread was started (and not yet joined).
    bool HasWriter() const;
    // Stops taking lines and drops the queued ones: the log cannot write them.
    void StopTakingLines();
    // Returns once every line queued before the call is written and the files are closed (at once
    // when no writer runs): the folder can then be moved or removed without the writer opening it.
    void WaitUntilWritten();

    // Non-zero: no more lines are queued and the writer ends.
    std::atomic<int32_t> m_nStop{0};
    // Zero: queued lines are taken and dropped instead of written.
    std::atomic<int32_t> m_nWriteEnabled{1};
    // Set once the log runs; WriteLog, WritePatchLog and WriteLoginLog queue only while it is set.
    std::atomic<int32_t> m_nRunning{0};
    CString m_strLogFolder;
    std::deque<STRUCT_LOG_Q> m_queue;
    std::mutex m_queueLock;
    std::mutex m_secondLock;
    int32_t m_reserved = 0;

private:
    friend unsigned int LOG_Q_threadProc(void* param);
    unsigned int RunWriter();

    std::string m_nativeFolder;
    std::condition_variable m_queueSignal;
    // Set while the writer holds a batch taken from the queue; m_writtenSignal tells when it clears.
    bool m_writing = false;
    std::condition_variable m_writtenSignal;
    std::thread m_writer;
    std::mutex m_shutdownLock;
};

// The writer thread: returns 1 when it ends, 0 when started without a logger.
unsigned int LOG_Q_threadProc(void* param);

// Starts the registry's log: creates `logFolder` when missing, then writes into "<programFolder>\Log"
// (created when missing). Returns 1; when an argument is missing, a folder cannot be created or the
// writer thread cannot be started, the fatal-error handler reports "Log_init Err" and ends the process
// with exit code 899 (a handler that returns leaves 0 and a stopped log).
int Log_init(const CString& programFolder, const CString& logFolder);

// A line on the registry's log while it runs.
void WriteLog(const char16_t* text, char16_t level);
// "[Patch]" and the text, at the given level, while the log runs.
void WritePatchLog(const CString& text, const char16_t& level);
// "[Login]" and the text at 'M', only when DebugLogEnabled is set.
void WriteLoginLog(const CString& text);

// Set once at start-up when "USER\SET\DEBUG.INI" exists: extra login, socket and portfolio lines.
extern std::atomic<bool> DebugLogEnabled;

namespace foundation {

// Queues a line on the registry's log even before Log_init (start-up problems such as a settings table
// that does not decrypt); it is written once the writer runs.
void QueueLogLine(const CString& text, char16_t level);

// What the log does when it cannot go on: a folder or file that cannot be created or opened. The
// default writes the message to standard error and ends the process with the exit code; the shell
// installs one that shows a message box first. A handler that returns leaves the log stopped.
using FatalErrorHandler = std::function<void(const CString& message, int exitCode)>;
void SetFatalErrorHandler(FatalErrorHandler handler);

// For tests: the log's writer thread cannot be started while `fail` is set.
void FailLogWriterStartForTesting(bool fail);

// For tests: ends the registry's log as the program's exit does (what was queued is written, the files
// closed, the writer joined), so that the test's program folder can go, then leaves it as before
// Log_init: not running, taking lines again, with no folder, nothing queued and debug logging off. The
// next Log_init starts it on its own folder.
void ResetLogForTesting();

}  // namespace foundation
