// The quote module's exports. This module keeps what the shell hands it, supplies its views, reports
// the saved membership in the service record (the member centre reads it), and answers every other
// request with "not mine" (a null handler, 0 for an unhandled message), so the shell's own defaults
// apply.
#include "modules/quote/QuoteModule.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "foundation/Log.h"
#include "modules/quote/QuoteView.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Time.h"
#include "platform/Wnd.h"
#include "service/ZRN.h"

QV_DEFINE_PRODUCT_VERSION(u"" QV_PRODUCT_VERSION);

namespace qvquote {

QuoteModuleState& ModuleState() {
    static QuoteModuleState state;
    return state;
}

// The membership of this installation, as the member centre saved it at its last change: [LOGIN]
// "LOGIN_WAY" of "USER\SET\VNLLogin.ini", 0 a password member, 1 an SMS member; anything else (no
// saved login, or the device's verification removed) is an installation that is not verified (2).
void PublishSavedMemberState() {
    WCHAR way[16] = {};
    GetPrivateProfileString(u"LOGIN", u"LOGIN_WAY", u"", way, 16,
                            platform::GetProgramFolder() + u"\\USER\\SET\\VNLLogin.ini");
    const CString text(way);
    const int state = text == u"0" ? 0 : text == u"1" ? 1 : 2;
    ZRN::WriteServiceRecords([state](const ZRN::ServiceRecords& records) { records.info.member_login_way = state; });
}

}  // namespace qvquote

using qvquote::ModuleState;

int QVDlg_SetZRNInfo(ZRN::_ZRN& info, checkconnect::_checkConnect& check) {
    ModuleState().serviceInfo = &info;
    ModuleState().connectionCheck = &check;
    return 0;
}

void QVDlg_SetAlertCondition(ZRN::AlertCondition& condition) { ModuleState().alertCondition = &condition; }

void QVDlg_SetDuiSystem(DuiSystem* system, UINT templateId) {
    ModuleState().duiSystem = system;
    ModuleState().dialogTemplateId = templateId;
}

// The shell shows its start-up notes until the quote module has loaded what it needs: this module
// loads nothing, so it tells the main window at once that its start-up work has ended.
// Test hook for the end-to-end script: with QV_TEST_REQUEST_RESTART=1 the module asks the main window
// for a restart, as a real module does after an update of its own, on the first second tick of the
// running main window. The variable leaves the environment here, so the restarted process, which
// inherits it, never asks again.
// With QV_TEST_CRASH=1 the module crashes, in QvTestCrashInMainWindow, on that tick instead, so that
// the crash reporter's road can be taken end to end.
void QVDlg_Init(CWnd* mainWnd) {
    ModuleState().mainWnd = mainWnd;
    qvquote::PublishSavedMemberState();
    const char* restart = std::getenv("QV_TEST_REQUEST_RESTART");
    if (restart && std::strcmp(restart, "1") == 0) ModuleState().restartPending = true;
    if (restart) unsetenv("QV_TEST_REQUEST_RESTART");
    const char* crash = std::getenv("QV_TEST_CRASH");
    if (crash && std::strcmp(crash, "1") == 0) ModuleState().crashPending = true;
    if (crash) unsetenv("QV_TEST_CRASH");
    constexpr UINT kStartupWorkEnded = WM_USER + 170;  // 1194: "EndPatchNode" to the notes
    if (mainWnd && mainWnd->GetSafeHwnd()) mainWnd->PostMessage(kStartupWorkEnded, 0, 0);
}

void QVDlg_Finish(CWnd*) {
    ModuleState().mainWnd = nullptr;
    ModuleState().clockSet = false;
}

CWnd* QVDlg_GetView(CWnd* parent, LPCWSTR type, LPCWSTR param) {
    return qvquote::CreateQuoteView(parent, type ? CString(type) : CString(), param ? CString(param) : CString());
}

CDuiHandler* QVDlg_GetPanelHandler(CControlBase*, LPCWSTR) { return nullptr; }

// The main window's software clock ticks through here (1300, the time as "hh:mm:ss"): the status bar's
// clock shows it. The message goes on to the trading module as well.
// The shell's product reload ends with its notices (1178, then 1310) once the tree files are in place;
// a module takes its products from those files and then tells the main window that its products are
// reloaded (1246), which tells the user who asked for the reload. This module has no products of its
// own to load: its products are reloaded once the files are.
int QVDlg_DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    constexpr UINT kClockTick = WM_USER + 276;         // 1300
    constexpr UINT kTreeReloaded = WM_USER + 286;      // 1310, the last notice of a product reload
    constexpr UINT kProductsReloaded = WM_USER + 222;  // 1246
    if (message == kTreeReloaded) {
        CWnd* main = ModuleState().mainWnd;
        if (main && main->GetSafeHwnd()) main->PostMessage(kProductsReloaded, 0, 0);
        return 0;
    }
    if (message != kClockTick || !wParam) return 0;
    auto* main = dynamic_cast<CDlgBase*>(ModuleState().mainWnd);
    auto* clock = main ? dynamic_cast<CControlBaseFont*>(main->GetControl(CString(u"status.clock"))) : nullptr;
    if (clock) clock->SetTitleAndRedraw(*reinterpret_cast<const CString*>(wParam));
    return 0;
}

namespace {

// The quote servers' time sets the main window's software clock; this module, without a quote server,
// sets it from the machine's local time on the main window's first second tick.
void SetMainWindowClock(CWnd* mainWnd) {
    constexpr UINT kSetClock = WM_USER + 275;  // 1299: "YYYYMMDDhhmmssmmm", sent
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString text;
    text.Format(u"%04d%02d%02d%02d%02d%02d%03d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds);
    mainWnd->SendMessage(kSetClock, reinterpret_cast<WPARAM>(&text), 0);
    ModuleState().clockSet = true;
}

}  // namespace

// The test hook's crash: a write through a null pointer (the sanitizer's own null check is off here,
// so the fault is the real one that the crash reporter catches).
extern "C" __attribute__((noinline, visibility("default"), no_sanitize("undefined"))) void QvTestCrashInMainWindow() {
    static volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

void QVDlg_OnTimer(UINT id) {
    constexpr UINT kSecondTick = 1148;               // the main window's "WM_TIMER_SEC"
    constexpr UINT kRequestRestart = WM_USER + 280;  // 1304: restart the program
    CWnd* mainWnd = ModuleState().mainWnd;
    if (id == kSecondTick && ModuleState().crashPending && mainWnd && mainWnd->GetSafeHwnd()) {
        ModuleState().crashPending = false;
        WriteLog(u"test hook: the quote module crashes", 'W');
        QvTestCrashInMainWindow();
    }
    if (id != kSecondTick || !mainWnd || !mainWnd->GetSafeHwnd()) return;
    if (!ModuleState().clockSet) SetMainWindowClock(mainWnd);
    if (!ModuleState().restartPending) return;
    ModuleState().restartPending = false;
    WriteLog(u"test hook: the quote module asks for a restart", 'W');
    mainWnd->PostMessage(kRequestRestart, 0, 0);
}

void QVDlg_SetDlgBuilder(IDuiDialogBuilder* builder) { ModuleState().dialogBuilder = builder; }

bool QVDlg_SaveLayoutSetting(CDuiPanel*) { return false; }

bool QVDlg_LoadLayoutSetting(CDuiPanel*) { return false; }

void QVDlg_ControlFUZZYVIew(CDuiEdit*, LPARAM, int) {}

void* QVDlg_GetAllStockProfile() { return nullptr; }

CString QVDlg_GetStockMarketType(CString) { return CString(); }

int QVDlg_CreateDialog(UINT, WPARAM, LPARAM) { return 0; }

void QVDlg_SetSystemInfo(qvsystem::_systemInfo info) { ModuleState().systemInfo = std::move(info); }

void QVDlg_SetAppMainWnd(CWnd* mainWnd) { ModuleState().mainWnd = mainWnd; }

// The module's log is the program's application log.
void QVDlg_WriteLog(CString text, WCHAR level, bool) { WriteLog(text, level); }

BOOL QVDlg_PreTranslateMessage(MSG*) { return FALSE; }

CWnd* QVDlg_FromHandlePermanent(HWND) { return nullptr; }

void QVDlg_SetSingletonManagerInstance(CSingletonManager* registry) { ModuleState().registry = registry; }
