/*
 * Runs the shell's blocking service requests and keeps the state around them. The login chain
 * fetches its tables, logs in and hands one outcome to the UI thread. A failed keep-alive raises a
 * pending flag and starts one-shot reconnect timers, each of which arms the next until a key
 * exchange succeeds, the server list is empty or the shutdown flag is set. A tree reload and the
 * exit update download file by file and record a version after each success, the list's own stamp
 * only when nothing failed. Log lines pass a gate to the quote module's writer or fall back to the
 * application log.
 */
#include "shell/ServiceWorkers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "dui/core/DlgBase.h"
#include "foundation/Log.h"
#include "foundation/SingletonManager.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionControl.h"
#include "platform/Files.h"
#include "platform/ModuleGate.h"
#include "platform/Time.h"
#include "service/AccountLogin.h"
#include "service/ClientIdentity.h"
#include "service/FileList.h"
#include "service/JumpPoint.h"
#include "service/MemberToken.h"
#include "service/ProductTree.h"
#include "service/TolmClient.h"
#include "service/UpdateHttp.h"
#include "service/UpdateNotes.h"
#include "service/ZRN.h"
#include "shell/ShellTimers.h"
#include "shell/UpdateDownloads.h"

namespace {

constexpr UINT kKeepAlivePeriod = 10000;
constexpr UINT kNextServerDelay = 1000;
// The pause grows by this step with each full pass over the servers: 3 s, 6 s, 9 s, until the 60th
// pass reaches kLongestPassPause.
constexpr UINT kPassPauseStep = 3000;
constexpr UINT kLongestPassPause = 180000;

// ---- Login-server reconnection ----

// The reconnection counters are touched by the keep-alive and reconnect callbacks only, which the
// pending flag keeps from overlapping; they are atomics because the timer pool runs the callbacks on
// different threads.
std::atomic<int> g_attempts{0};
std::atomic<int> g_passes{0};
std::atomic<bool> g_reconnectPending{false};
// The timer ids live in the shell's timer record, where the shutdown work kills them.
std::atomic<UINT>& KeepAliveTimer() { return GetShellTimerIds().tolmKeepAlive; }
std::atomic<UINT>& ReconnectTimer() { return GetShellTimerIds().tolmReconnect; }
std::atomic<UINT> g_lastReconnectDelay{0};

// Set by the shutdown work: no reconnection is scheduled any more, so none outlives the closing.
std::atomic<bool> g_tolmStopped{false};

void ScheduleReconnect(UINT delay) {
    if (g_tolmStopped) return;
    g_lastReconnectDelay = delay;
    // One-shot, so that a connect that takes longer than the delay does not overlap the next: each
    // attempt arms its successor only when it has failed.
    ReconnectTimer() = timeSetEvent(delay, 1, &TolmReconnectProc, 0, TIME_ONESHOT);
}

int LoginServerCount() {
    return ZRN::ReadServiceRecords(
        [](const ZRN::ConstServiceRecords& records) { return static_cast<int>(records.info.login_servers.GetSize()); });
}

// ---- Quote-module log ----

// The writer is the quote module's code: every call runs inside the module's gate, which the module's
// unloading closes first.
std::mutex g_quoteLogLock;
// Allocated on first use and not freed, so that a thread that logs while the process closes still
// finds it. The gate below is kept the same way.
shell::QuoteLogWriter& QuoteLogWriterSlot() {
    static auto* writer = new shell::QuoteLogWriter;
    return *writer;
}
platform::ModuleCallGate& QuoteLogGate() {
    static auto* gate = new platform::ModuleCallGate;
    return *gate;
}

// `format` must take six integers, in the order year, month, day, hour, minute, second.
CString FormattedNow(const char16_t* format) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString text;
    text.Format(format, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}

}  // namespace

bool IsHttpSwitchOn() {
    std::shared_ptr<CVersionControl> versions = CSingletonManager::Instance()->GetInstance<CVersionControl>();
    // Without a CVersionControl instance the answer is no, and the requests take the message
    // channel.
    return versions && versions->IsEnabled(u"http");
}

// ---- Login-time chain ----

LoginChainOutcome RunLoginChain() {
    using Step = LoginChainOutcome::Step;
    if (IsHttpSwitchOn()) {
        // The first failure ends the chain: when "F" fails, "O" is not asked for and no login is
        // tried.
        for (const char16_t* letter : {u"S", u"F", u"O"}) {
            CString error = HttpGetJumpPoint(letter);
            if (!error.IsEmpty()) return {Step::kJumpPointsFailed, error};
        }
    } else {
        CString error = TCPZRNGetJumpPoint(u"S");
        if (!error.IsEmpty()) return {Step::kJumpPointsFailed, error};
    }
    return RunTradeLogin();
}

LoginChainOutcome RunTradeLogin() {
    using Step = LoginChainOutcome::Step;
    // Copied out as a value, so that the blocking login below runs outside the access to the
    // service records.
    CString loginId =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.login_id; });
    CString error;
    BOOL ok = IsHttpSwitchOn() ? HttpTPLogin(loginId, loginId, error) : ZRNHelper::TCPTPLogin(loginId, loginId, error);
    if (ok) return {Step::kTradeLoginOk, CString()};
    // A login that reached no server leaves the text empty; the window still says that it failed.
    if (error.IsEmpty()) error = kLoginFailedText;
    return {Step::kTradeLoginFailed, error};
}

bool StartLoginChain(HWND window, platform::UniqueFunction<void(LoginChainOutcome)> reply) {
    // A null window returns before anything is posted, and `reply` is dropped without having run.
    if (!window) return false;
    return platform::PostWorkerTaskAndReply(window, &RunLoginChain, std::move(reply));
}

bool StartMemberToken(HWND window, const CString& memberId, platform::Task reply) {
    if (!window) return false;
    return platform::PostWorkerTaskAndReply(
        window,
        [memberId] {
            // The error text stays on the worker; only success or failure crosses over to the
            // reply.
            CString error;
            return TCPZRNGetMemberToken(memberId, error) != FALSE;
        },
        [reply = std::move(reply)](bool ok) mutable {
            if (ok) reply();
        });
}

// ---- Login-server keep-alive and reconnection ----

void TolmKeepAliveProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (TCPTolmHeartbeat()) return;
    bool expected = false;
    // Only the callback that turns the flag from false to true starts a series. Keep-alives that
    // go on failing while the series runs leave here.
    if (!g_reconnectPending.compare_exchange_strong(expected, true)) return;
    // The remainder is 0 to 122, so the first attempt comes after 123 to 245 ms; a remainder of 50
    // gives 173 ms.
    ScheduleReconnect(GetTickCount() % 123 + 123);
}

void TolmReconnectProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    // The one-shot timer has fired and its id is spent; clearing it keeps KillTolmTimers from
    // killing an id that no longer belongs to this timer.
    ReconnectTimer() = 0;
    if (ConnectTolm()) {
        CString code, error;
        if (TCPTolmGetKey(code, error)) {
            g_reconnectPending = false;
            g_passes = 0;
            g_attempts = 0;
            return;
        }
        // A connection without a key counts as a failed attempt, so it is released before the next
        // one.
        ReleaseTolmClient();
    }
    ++g_attempts;
    int servers = LoginServerCount();
    if (servers == 0) {
        // Nothing to connect to: the series ends, so that the next failed keep-alive starts another
        // once the lists have servers again.
        g_attempts = 0;
        g_reconnectPending = false;
        return;
    }
    // With three servers, attempts 1 and 2 are each followed by a wait of 1 s. The third ends the
    // pass: the attempts go back to 0 and the longer pause applies, 3 s after the first pass and 6
    // s after the second.
    if (g_attempts < servers) {
        ScheduleReconnect(kNextServerDelay);
        return;
    }
    g_attempts = 0;
    int passes = ++g_passes;
    // Multiplied in 64 bits, so that a long outage cannot overflow the product before the cap
    // applies: pass 70 gives 210000, cut to 180000.
    ScheduleReconnect(
        static_cast<UINT>(std::min<long long>(static_cast<long long>(kPassPauseStep) * passes, kLongestPassPause)));
}

UINT StartTolmKeepAlive() {
    g_tolmStopped = false;
    if (UINT running = KeepAliveTimer()) return running;
    UINT id = timeSetEvent(kKeepAlivePeriod, 1, &TolmKeepAliveProc, 0, TIME_PERIODIC);
    UINT expected = 0;
    // Two callers can both find the slot empty and each start a timer. The one that loses the
    // exchange kills its own and returns the winner's id, which the failed exchange has put into
    // `expected`.
    if (!KeepAliveTimer().compare_exchange_strong(expected, id)) {
        timeKillEvent(id);
        return expected;
    }
    return id;
}

void KillTolmTimers() {
    // Set before the ids are taken, so that a callback that reaches ScheduleReconnect from now on
    // arms nothing. The exchange with 0 lets only one caller kill a given id.
    g_tolmStopped = true;
    if (UINT id = KeepAliveTimer().exchange(0)) timeKillEvent(id);
    if (UINT id = ReconnectTimer().exchange(0)) timeKillEvent(id);
}

// ---- Product trees ----

void ReloadProductTree(HWND mainWindow, std::unique_ptr<ProductReloadCallback> callback) {
    // Emptied for both routes before the new list is requested, so that old entries cannot pass
    // for the new ones.
    ZRN::WriteServiceRecords([](const ZRN::ServiceRecords& records) { records.trees.list.RemoveAll(); });
    if (IsHttpSwitchOn()) {
        // The request and the tree downloads take seconds: they run on a worker, so the window keeps
        // answering meanwhile. The main window hears of the result, and the callback runs, on the UI
        // thread; both are skipped when the main window has closed by then.
        platform::PostWorkerTaskAndReply(
            mainWindow,
            [] {
                // A list that could not be fetched skips the downloads; `ok` is true only when
                // both steps succeeded.
                CString code;
                return HttpGetTree(code) && DownloadTreeFiles();
            },
            [mainWindow, callback = std::move(callback)](bool ok) mutable {
                if (mainWindow && ::IsWindow(mainWindow)) {
                    ::SendMessage(mainWindow, WM_SHELL_TREE_RELOADED_SENT, 0, 0);
                    ::PostMessage(mainWindow, WM_SHELL_TREE_RELOADED, 0, 0);
                    BOOL posted = ::PostMessage(mainWindow, WM_SHELL_TREE_RELOADED_TOO, 0, 0);
                    shell::WriteQuoteLog(u'M', FormatString(u"更新多筆下單商品%s", posted ? u"成功" : u"失敗"));
                }
                // Two things can be absent: the pointer itself and the function inside it.
                if (callback && *callback) (*callback)(ok);
            });
        return;
    }
    // The posted message carries a raw pointer, and ownership goes with it to the receiver. When
    // there is no window or the post fails, `unsent` takes the pointer back, reports the failure
    // and frees it.
    ProductReloadCallback* raw = callback.release();
    if (mainWindow && ::PostMessage(mainWindow, WM_SHELL_RELOAD_TREE_OVER_TCP, 0, reinterpret_cast<LPARAM>(raw)))
        return;
    // Nobody runs the reload: it failed, and the caller hears so.
    std::unique_ptr<ProductReloadCallback> unsent(raw);
    if (unsent && *unsent) (*unsent)(false);
}

bool DownloadTreeFiles() {
    CString cdn;
    if (!shell::GetFirstCdnBase(cdn)) return false;
    // A copy, so that the slow downloads do not run inside the access to the service records.
    ZRN::AATreeList trees =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.trees; });

    bool allDone = true;
    for (int i = 0; i < trees.list.GetSize(); ++i) {
        const ZRN::AATreeList::AATreeInfo& entry = trees.list[i];
        CString filePart, error;
        if (shell::DownloadTreeFile(cdn + trees.path + entry.fileName, entry.fileName, filePart, error)) {
            // Recorded file by file, so that a later failure does not undo the files that did
            // arrive.
            SetAATreeVersion(entry.fileName, entry.ver);
            shell::WriteQuoteLog(u'M', FormatString(u"下載%s成功", filePart));
        } else {
            shell::WriteQuoteLog(u'E', error);
            shell::WriteQuoteLog(u'M', FormatString(u"下載%s失敗", filePart));
            allDone = false;
        }
    }
    // With one failure among five files, four versions are recorded but the list's timestamp stays
    // as it was and no stale file is removed. An empty list returns true and changes neither.
    if (!trees.list.IsEmpty() && allDone) {
        SetAATreeTimestamp(trees.ver);
        RemoveStaleTreeFiles();
    }
    shell::WriteQuoteLog(u'M', u"下載tree檔完成");
    return allDone;
}

void WarnProductDataIncomplete(bool ok, const std::function<void()>& clearReloadRequest) {
    CString stamp = FormattedNow(u"[%04d/%02d/%02d] %02d:%02d:%02d");
    CString text;
    if (ok) {
        std::vector<NoteVersionPair> pairs;
        LoadAATreeVersions(pairs);
        // Every listed file is on disk: no message is shown.
        if (FindMissingTreeFile(pairs.begin(), pairs.end(), TreeFolderPath()) == pairs.end()) return;
        text.Format(u"%s\n\n商品資料尚不齊全!\n建議至「個人設定」點選\n重載商品資訊」。謝謝 !", stamp);
    } else {
        SetAATreeTimestamp(kNoVersion);
        if (clearReloadRequest) clearReloadRequest();
        text.Format(u"%s\n\n商品重載失敗\n建議您退出重登， 謝謝 !!", stamp);
    }
    CDlgBase::DuiMessageBox(nullptr, text, u"訊息通知", 0);
}

// ---- Exit-time update ----

void SelfUpdateOnExit() {
    struct AppBlock {
        int enforce;
        CString url;
        CString version;
    };
    // Read in one access, so that the flag, the address and the version belong to the same state
    // of the records.
    AppBlock app = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return AppBlock{records.info.app_enforce, records.info.app_url, records.info.app_ver};
    });
    if (!app.enforce || !IsUpdateTimeAllowed()) return;

    // The local name is what follows the last slash: "a/b/c.exe" gives "c.exe", and a text without
    // a slash is taken whole. It is checked before any path is built from it.
    int slash = app.url.ReverseFind(u'/');
    CString exeName = slash >= 0 ? app.url.Mid(slash + 1) : app.url;
    if (!shell::IsPlainFileName(exeName)) {
        WritePatchLog(FormatString(u"CUpdateHttp::Write2FILE => 檔名不合法(%s)", exeName), u'E');
        return;
    }
    CString leftover = shell::ProgramFilePath(exeName + u".old");
    if (FileExists(leftover)) DeleteFile(leftover);

    CString cdn;
    if (!shell::GetFirstCdnBase(cdn)) return;
    CString error;
    if (!shell::DownloadExecutable(cdn + app.url, exeName, error)) {
        WritePatchLog(error, u'E');
        return;
    }
    // Reached only after the executable has arrived; a failed download leaves the version alone
    // and also skips the program files.
    GetClientIdentity().SetAppVersion(app.version);

    CString code;
    // Over the message channel this function only requests the list; the downloads below belong to
    // the HTTPS route.
    if (!IsHttpSwitchOn()) {
        CString channelError;
        TCPZRNGetFileList(code, channelError);
        return;
    }
    if (!HttpGetFileList(code)) return;
    ZRN::PatchFileList files =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.files; });
    bool allDone = true;
    for (int i = 0; i < files.list.GetSize(); ++i) {
        const ZRN::PatchFileList::FileInfo& entry = files.list[i];
        // A file already recorded at the listed version is skipped and does not count against
        // `allDone`.
        if (GetFileListInfo(entry.name) == entry.ver) continue;
        CString filePart;
        if (shell::DownloadProgramFile(cdn + files.path + entry.name, entry.name, filePart, error)) {
            SetFileListInfo(entry.name, entry.ver);
        } else {
            WritePatchLog(error, u'E');
            allDone = false;
        }
    }
    // After a partial update the old timestamp stays, while the finished files keep their new
    // versions and are skipped on the next run.
    if (!files.list.IsEmpty() && allDone) SetVerTimestamp(files.ver);
}

namespace shell {

bool SetQuoteLogWriter(QuoteLogWriter writer) {
    if (writer) {
        {
            std::lock_guard<std::mutex> lock(g_quoteLogLock);
            QuoteLogWriterSlot() = std::move(writer);
        }
        // Opened after the writer is in its slot, so that a call let through by the gate finds it
        // there.
        QuoteLogGate().Open();
        return true;
    }
    // The gate closes first, so that no new call enters, and the slot is emptied afterwards.
    // g_quoteLogLock must not be held while waiting: a call already past the gate may still need
    // it to copy the writer, and the wait would run into its timeout.
    const bool allOut = QuoteLogGate().Close(kModuleCallsTimeout);
    std::lock_guard<std::mutex> lock(g_quoteLogLock);
    QuoteLogWriterSlot() = nullptr;
    return allOut;
}

void WriteQuoteLog(char16_t level, const CString& text) {
    // The pass is held until the function returns. `writer` is declared after it and so destroyed
    // before it, which keeps both the call and the destruction of the copied function object
    // inside the gate.
    platform::ModuleCallGate::Pass pass = QuoteLogGate().Enter();
    QuoteLogWriter writer;
    if (pass) {
        // The lock covers the copy only; the writer runs outside it, so a slow line does not hold
        // up other threads.
        std::lock_guard<std::mutex> lock(g_quoteLogLock);
        writer = QuoteLogWriterSlot();
    }
    if (writer) {
        writer(level, text);
    } else {
        WriteLog(text, level);
    }
}

TolmReconnectState TolmReconnectStateForTesting() {
    return TolmReconnectState{g_attempts,       g_passes,         g_reconnectPending,
                              KeepAliveTimer(), ReconnectTimer(), g_lastReconnectDelay};
}

void ResetTolmReconnectForTesting() {
    KillTolmTimers();
    // KillTolmTimers has raised this flag; left up, it would stop each later reconnection from
    // being scheduled.
    g_tolmStopped = false;
    g_attempts = 0;
    g_passes = 0;
    g_reconnectPending = false;
    g_lastReconnectDelay = 0;
}

}  // namespace shell
