// The shell's background service work. Requests that block run on the timer pool's threads, away
// from the UI thread, and hand their results back as replies (platform/Tasks.h) that run on the UI
// thread and are skipped when their window has closed: the login-time chain (tick-size tables, then
// the trading-platform login), the member web token, the keep-alive and reconnection of the
// login-server connection, the product-tree reload with its tree downloads and the warning about
// incomplete product data, and the self update at exit.
//
// Each request goes over HTTPS when the switch "http" is on and over the ZRN message protocol
// otherwise.
#pragma once

#include <functional>
#include <memory>

#include "platform/MultimediaTimer.h"
#include "platform/String.h"
#include "platform/Tasks.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

// Messages of the workers to the main window, which passes them on to the plug-in modules.
constexpr UINT WM_SHELL_TREE_RELOADED_SENT = WM_USER + 277;    // 1301, sent to the main window
constexpr UINT WM_SHELL_TREE_RELOADED = WM_USER + 154;         // 1178, to the main window
constexpr UINT WM_SHELL_TREE_RELOADED_TOO = WM_USER + 286;     // 1310, to the main window
constexpr UINT WM_SHELL_RELOAD_TREE_OVER_TCP = WM_USER + 167;  // 1191, to the main window, lParam the callback

// Whether the switch set enables "http", which sends the service requests over HTTPS.
bool IsHttpSwitchOn();

// The outcome of the login-time chain, exactly one per chain.
struct LoginChainOutcome {
    enum class Step {
        kJumpPointsFailed,  // a tick-size table could not be fetched; no login was tried
        kTradeLoginFailed,  // the trading-platform login failed
        kTradeLoginOk,
    };
    Step step = Step::kTradeLoginFailed;
    CString error;  // the failure's text; empty on success
};

// The login-time chain, run after the trading module's login: the tick-size tables ("S", "F", "O"
// over HTTPS, "S" over the message channel), then the trading-platform login. Blocks; any thread.
LoginChainOutcome RunLoginChain();
// The trading-platform login alone, with the login id of the service record. Blocks; any thread.
LoginChainOutcome RunTradeLogin();
// Runs the chain on a worker; `reply` gets its outcome on the UI thread unless `window` has closed.
bool StartLoginChain(HWND window, platform::UniqueFunction<void(LoginChainOutcome)> reply);

// Fetches the member web token for `memberId` on a worker (always over the message channel); `reply`
// runs on the UI thread after a success, unless `window` has closed. A failure is not reported.
bool StartMemberToken(HWND window, const CString& memberId, platform::Task reply);

// The login-server connection: a keep-alive every 10 s from the update step on; a failed one starts
// one reconnection series (the next server of the list each second, pauses of 3 s more after each
// pass over the list, at most 180 s), which goes on until a connect and key exchange succeed.
void TolmKeepAliveProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
void TolmReconnectProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
// Starts the periodic keep-alive (a running one is kept); returns its id.
UINT StartTolmKeepAlive();
// Stops the keep-alive and a scheduled reconnection (the shutdown work).
void KillTolmTimers();

// The completion of a product reload: called once with whether the tree list and every tree file
// were reloaded.
using ProductReloadCallback = std::function<void(bool ok)>;

// Reloads the product tree: over HTTPS on a worker, then on the UI thread tells the main window (1301
// sent, 1178 and 1310 posted) and runs the callback, unless the main window has closed by then; over
// the message channel by asking the main window's reload worker (1191 with the callback). `mainWindow`
// is the main window, or null when there is none. Returns at once; UI thread.
void ReloadProductTree(HWND mainWindow, std::unique_ptr<ProductReloadCallback> callback);

// Downloads the trees of the current tree list whose versions changed into "DAT\TREE" and records
// them; true when every download succeeded (also for an empty list). Without a download base: false.
bool DownloadTreeFiles();

// After a reload: ok, a listed tree file that is missing on disk shows "商品資料尚不齊全!"; not ok, the
// tree version is reset and "商品重載失敗" is shown. `clearReloadRequest` runs when not ok.
void WarnProductDataIncomplete(bool ok, const std::function<void()>& clearReloadRequest);

// The self update at exit (a multimedia-timer thread of the shutdown work): a newer executable and the
// changed program files, when the service demands an update and the update hours allow it.
void SelfUpdateOnExit();

namespace shell {
// The quote module's log (level, text), where the tree reload writes its lines (from any thread, the
// clock's clear-out included); the application log while no module writer is set.
using QuoteLogWriter = std::function<void(char16_t level, const CString& text)>;
// Sets the module's writer. An empty one (the module is about to be freed) turns every later line to
// the application log and waits, at most kModuleCallsTimeout, until the lines being written have left
// the module: false when one has not, and the module must then stay loaded.
bool SetQuoteLogWriter(QuoteLogWriter writer);
void WriteQuoteLog(char16_t level, const CString& text);
// How long the unloading of a module waits for the calls into it that other threads are making.
constexpr DWORD kModuleCallsTimeout = 10000;

// For tests: the reconnection state and the two timers.
struct TolmReconnectState {
    int attempts = 0;
    int passes = 0;
    bool pending = false;
    UINT keepAliveTimer = 0;
    UINT reconnectTimer = 0;
    UINT lastDelay = 0;  // the delay of the last scheduled reconnection
};
TolmReconnectState TolmReconnectStateForTesting();
void ResetTolmReconnectForTesting();
}  // namespace shell
