#include "foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Time.h"

std::atomic<bool> DebugLogEnabled{false};

namespace {

constexpr char16_t kModuleName[] = u"msg";

std::mutex g_fatalMutex;
foundation::FatalErrorHandler g_fatalHandler;

// Set by tests: the writer thread cannot be started, as when the system has no thread to give.
std::atomic<bool> g_failWriterStartForTesting{false};

// The two folders given to Log_init, remembered for the process.
CString g_programFolder;
CString g_logFolder;

void ReportFatal(const CString& message, int exitCode) {
    foundation::FatalErrorHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_fatalMutex);
        handler = g_fatalHandler;
    }
    if (handler) {
        handler(message, exitCode);
        return;
    }
    std::fprintf(stderr, "%s\n", message.ToUtf8().c_str());
    std::fflush(stderr);
    // The writer thread may be the one that fails: end at once rather than run the exit handlers on
    // a thread the rest of the program does not expect them on.
    std::_Exit(exitCode);
}

SYSTEMTIME LocalNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st;
}

int32_t DayNumber(const SYSTEMTIME& st) { return st.wYear * 10000 + st.wMonth * 100 + st.wDay; }

CLog_File* RegistryLog() {
    CSingletonManager* registry = CSingletonManager::Instance();
    return registry->m_pLog ? registry->m_pLog.get() : registry->GetInstance<CLog_File>().get();
}

bool IsErrorLevel(char16_t level) { return level == u'E' || level == u'W' || level == u'e' || level == u'w'; }

// One of the two files of a day, opened for appending and shared with readers.
struct DayFile {
    FILE* file = nullptr;
    bool written = false;

    bool Open(const std::string& path) {
        Close();
        file = std::fopen(path.c_str(), "ab+e");
        if (!file) return false;
        // A byte-order mark starts a file, and only an empty one: a restart on the same day, or a
        // day whose files already exist, appends to them.
        std::fseek(file, 0, SEEK_END);
        if (std::ftell(file) == 0) {
            static const unsigned char kBom[2] = {0xFF, 0xFE};
            std::fwrite(kBom, 1, sizeof(kBom), file);
            std::fflush(file);
        }
        written = false;
        return true;
    }
    void Write(const std::u16string& text) {
        if (text.empty()) return;
        // UTF-16 units as they lie in memory: little-endian on every machine the program runs on.
        std::fwrite(text.data(), sizeof(char16_t), text.size(), file);
        written = true;
    }
    void Close() {
        if (file) std::fclose(file);
        file = nullptr;
        written = false;
    }
};

void ShutdownRegistryLogAtExit() { RegistryLog()->Shutdown(); }

}  // namespace

CLog_File::CLog_File() = default;

CLog_File::~CLog_File() { Shutdown(); }

void CLog_File::AddLog(const CString& text, char16_t level) {
    if (m_nStop) return;
    SYSTEMTIME st = LocalNow();
    STRUCT_LOG_Q entry;
    entry.level = level;
    entry.day = DayNumber(st);
    entry.line.Format(u"%04d/%02d/%02d %02d:%02d:%02d %03d = %c = %s\r\n", st.wYear, st.wMonth, st.wDay, st.wHour,
                      st.wMinute, st.wSecond, st.wMilliseconds, level, text);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_nStop) return;
        m_queue.push_back(std::move(entry));
    }
    m_queueSignal.notify_one();
}

bool CLog_File::Start(const CString& logFolder) {
    if (m_writer.joinable()) return false;  // one writer per log
    m_strLogFolder = logFolder;
    m_nativeFolder = platform::ResolvePath(logFolder);
    try {
        if (g_failWriterStartForTesting) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        m_writer = std::thread(LOG_Q_threadProc, this);
    } catch (const std::system_error& e) {
        CString line;
        line.Format(u" CreateThread:LOG_Q_threadProc失敗!,Err=[%d]", e.code().value());
        AddLog(line, u'E');
        return false;
    }
    return true;
}

bool CLog_File::HasWriter() const { return m_writer.joinable(); }

void CLog_File::WaitUntilWritten() {
    if (!m_writer.joinable()) return;
    std::unique_lock<std::mutex> lock(m_queueLock);
    m_writtenSignal.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void CLog_File::StopTakingLines() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_nStop = 1;
    m_queue.clear();
}

void CLog_File::Shutdown() {
    std::lock_guard<std::mutex> shutdownLock(m_shutdownLock);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_nStop = 1;
    }
    m_queueSignal.notify_all();
    if (m_writer.joinable() && m_writer.get_id() != std::this_thread::get_id()) m_writer.join();
}

unsigned int LOG_Q_threadProc(void* param) {
    if (!param) {
        std::fprintf(stderr, "LOG_Q_threadProc: pParam==NULL\n");
        return 0;
    }
    return static_cast<CLog_File*>(param)->RunWriter();
}

unsigned int CLog_File::RunWriter() {
    // However the writer ends, nobody waits for it any longer.
    struct EndOfWriting {
        CLog_File* log;
        ~EndOfWriting() {
            {
                std::lock_guard<std::mutex> lock(log->m_queueLock);
                log->m_writing = false;
            }
            log->m_writtenSignal.notify_all();
        }
    } endOfWriting{this};
    DayFile dayFile;
    DayFile errorFile;
    int32_t openDay = 0;

    // Opens both files of a day; a file that cannot be opened ends the program (the handler decides).
    auto openFor = [&](int32_t day) {
        dayFile.Close();
        errorFile.Close();
        std::u16string date = FormatWideArgs(u"%08d", day);
        std::string dayPath = m_nativeFolder + "/" + WideToUtf8(date) + "_" + WideToUtf8(kModuleName) + ".LOG";
        std::string errorPath = m_nativeFolder + "/" + WideToUtf8(date) + "_err.LOG";
        for (const auto& [file, path] : {std::pair{&dayFile, dayPath}, std::pair{&errorFile, errorPath}}) {
            if (!file->Open(path)) {
                dayFile.Close();
                errorFile.Close();
                // The writer ends here: the log stops taking lines, so none pile up unwritten.
                StopTakingLines();
                CString message;
                message.Format(u"無法開檔案 %s", platform::ToWindowsPath(path));
                ReportFatal(message, 899);
                return false;
            }
        }
        openDay = day;
        return true;
    };

    if (!openFor(DayNumber(LocalNow()))) return 0;

    std::deque<STRUCT_LOG_Q> batch;
    std::u16string dayText;
    std::u16string errorText;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_queueLock);
            // The last batch is written and, when nothing followed it, its files are closed.
            m_writing = false;
            m_writtenSignal.notify_all();
            m_queueSignal.wait(lock, [this] { return !m_queue.empty() || m_nStop; });
            // After a stop, everything queued before it is still written.
            if (m_queue.empty()) break;
            batch.swap(m_queue);
            m_writing = true;
        }
        auto flushTexts = [&] {
            dayFile.Write(dayText);
            if (errorFile.file) errorFile.Write(errorText);
            dayText.clear();
            errorText.clear();
        };
        for (const STRUCT_LOG_Q& entry : batch) {
            if (entry.day != openDay || !dayFile.file || !errorFile.file) {
                flushTexts();
                if (!openFor(entry.day)) return 0;
            }
            if (!m_nWriteEnabled) continue;
            dayText += entry.line.View();
            if (IsErrorLevel(entry.level)) errorText += entry.line.View();
        }
        flushTexts();
        batch.clear();

        bool drained;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            drained = m_queue.empty();
        }
        // Between bursts the files that were written are closed, so other programs read whole lines;
        // the next line opens them again.
        if (drained) {
            if (dayFile.written) dayFile.Close();
            if (errorFile.written) errorFile.Close();
        }
    }
    dayFile.Close();
    errorFile.Close();
    return 1;
}

int Log_init(const CString& programFolder, const CString& logFolder) {
    if (programFolder.IsEmpty() || logFolder.IsEmpty()) {
        ReportFatal(u"Log_init Err", 899);
        return 0;
    }
    g_programFolder = programFolder;
    g_logFolder = logFolder;
    CString folder;
    folder.Format(u"%s\\Log", programFolder);
    for (const CString& path : {logFolder, folder}) {
        if (!FileExists(path) && !CreateDirectory(path)) {
            ReportFatal(u"Log_init Err", 899);
            return 0;
        }
    }
    // The clock must outlive the exit-time flush, so it is created before that is registered.
    platform::GetClock();
    CLog_File* log = RegistryLog();
    // Without its writer the log would only pile lines up in memory: that is a log that cannot run.
    // (A log whose writer runs already is simply kept.)
    if (!log->Start(folder) && !log->HasWriter()) {
        log->StopTakingLines();
        ReportFatal(u"Log_init Err", 899);
        return 0;
    }
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(ShutdownRegistryLogAtExit); });
    log->m_nRunning = 1;
    return 1;
}

void WriteLog(const char16_t* text, char16_t level) {
    CLog_File* log = RegistryLog();
    if (log->m_nRunning) log->AddLog(CString(text), level);
}

void WritePatchLog(const CString& text, const char16_t& level) { WriteLog(CString(u"[Patch]") + text, level); }

void WriteLoginLog(const CString& text) {
    if (DebugLogEnabled) WriteLog(CString(u"[Login]") + text, u'M');
}

namespace foundation {

void QueueLogLine(const CString& text, char16_t level) { RegistryLog()->AddLog(text, level); }

void FailLogWriterStartForTesting(bool fail) { g_failWriterStartForTesting = fail; }

void ResetLogForTesting() {
    CLog_File* log = RegistryLog();
    log->Shutdown();
    {
        std::lock_guard<std::mutex> lock(log->m_queueLock);
        log->m_queue.clear();
        log->m_nRunning = 0;
        log->m_nWriteEnabled = 1;
        log->m_strLogFolder.Empty();
        log->m_nStop = 0;
    }
    g_programFolder.Empty();
    g_logFolder.Empty();
    DebugLogEnabled = false;
}

void SetFatalErrorHandler(FatalErrorHandler handler) {
    std::lock_guard<std::mutex> lock(g_fatalMutex);
    g_fatalHandler = std::move(handler);
}

}  // namespace foundation
