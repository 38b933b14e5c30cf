// The interface between the shell and its two plug-in modules: every function the shell resolves from
// the quote module (prefix "QVDlg_") and from the trading module (prefix "Ordrix_", and
// "Dlg_SendCloudDown"), and the records that cross between them. The shell includes this header for
// the function types it resolves with GetProcAddress; each module includes it for the declarations of
// the functions it exports.
//
// Every export is a free function with C linkage, so its symbol is its plain name. Values that carry
// a window message's parameters are WPARAM and LPARAM (pointer-sized), never narrower integers. All
// exports are called on the UI thread.
//
// The forms are the ones the modules are built against (plain pointers and references, as the
// handler's hooks keep their places in CDuiHandler), and who owns what crosses is written beside each.
// What the shell passes in (records, the runtime, the registry, the dialog builder, windows) stays the
// shell's and valid while the module is loaded; a module reads it in place and never frees it. What a
// module hands over as a new object becomes the shell's, which takes it into a std::unique_ptr (or its
// host control) where it receives it.
//
// The modules share the shell's process-wide objects (the service registry, the DirectUI runtime, the
// logs): they are shared libraries with default symbol visibility linked against the same layers, and
// keep their own helpers in anonymous namespaces so that no helper of one module can stand in for a
// symbol of the other or of the executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

class CControlBase;
class CDuiEdit;
class CDuiHandler;
class CDuiPanel;
class CSingletonManager;
class CWnd;
class DuiSystem;
class IDuiDialogBuilder;

namespace ZRN {
struct _ZRN;
struct AlertCondition;
}  // namespace ZRN

namespace checkconnect {
struct _checkConnect;
}  // namespace checkconnect

#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace qvsystem {

// The product versions the quote module is told once at start-up: the program's, the quote
// module's and the trading module's (empty when no trading module is loaded). Passed by value.
struct _systemInfo {
    CString programVersion;
    CString quoteModuleVersion;
    CString tradeModuleVersion;
};

}  // namespace qvsystem

// One trading account as the trading module reports it. The shell relies on the first text being the
// account's market type ("S" securities, "F" futures) and copies the five texts after it, in this
// order, into its own account records; elements are destroyed through the virtual destructor. The
// shell owns the vector it passes; the module fills it.
class CUserDetailInfo {
public:
    virtual ~CUserDetailInfo() = default;

    std::string marketType;  // "S" securities, "F" futures
    std::string branch;      // broker branch code
    std::string account;     // account number within the branch
    std::string name;        // account holder's name
    std::string subAccount;  // sub-account, empty when none
    std::string trader;      // trader (sales) code
};

// ---- The login window's messages from the modules ----------------------------------------------
//
// Posted by the trading module (1525 to 1530) and the quote module's announcement list (1321) to the
// login window. Heap texts are `new CString` made by the sender; the login window frees them on every
// path, and the sender frees them itself when posting fails.

// 1321: an announcement was opened. wParam heap CString* (its id), lParam heap CString* (its kind).
constexpr UINT WM_TP_ANNOUNCEMENT_OPENED = WM_USER + 297;
// 1525: the trade server's state. wParam heap CString* (its address, shown as it is), lParam the
// connected flag.
constexpr UINT WM_TP_TRADE_SERVER_STATE = WM_USER + 501;
// 1526: an error box. wParam the box's parent object (CDuiObject*, may be null), lParam heap CString*.
constexpr UINT WM_TP_LOGIN_ERROR_BOX = WM_USER + 502;
// 1527: the account logged in. wParam a TradeLoginResult* the trading module keeps; lParam 0.
constexpr UINT WM_TP_LOGIN_RESULT = WM_USER + 503;
// 1530: the user asked to leave the program: the login window asks for confirmation.
constexpr UINT WM_TP_EXIT_CONFIRM = WM_USER + 506;

// The trading module's login result (wParam of 1527). The module owns it; the shell reads it in place
// while it handles the message and keeps no pointer to it. Texts are narrow, in the ANSI code page, each ended by
// a zero inside its field (the shell never reads past a field).
struct TradeLoginResult {
    char moduleData[28];  // the module's own
    char loginId[264];    // the account that logged in
    uint8_t firstLogin;   // nonzero: the account's first login, which the modules finish first
    char reserved[75];
    char loginText[128];  // a text for the service record, taken when not empty
};
static_assert(offsetof(TradeLoginResult, loginId) == 28);
static_assert(offsetof(TradeLoginResult, firstLogin) == 292);
static_assert(offsetof(TradeLoginResult, loginText) == 368);

// ---- Quote module --------------------------------------------------------------------------------

// The service information and the connection-check results, read in place; the result is not used.
QV_PLUGIN_EXPORT int QVDlg_SetZRNInfo(ZRN::_ZRN& info, checkconnect::_checkConnect& check);
QV_PLUGIN_EXPORT void QVDlg_SetAlertCondition(ZRN::AlertCondition& condition);
// The DirectUI runtime (the shell's) and its default dialog template id.
QV_PLUGIN_EXPORT void QVDlg_SetDuiSystem(DuiSystem* system, UINT templateId);
// The application's main window at its first build.
QV_PLUGIN_EXPORT void QVDlg_Init(CWnd* mainWnd);
// The main window closes for good.
QV_PLUGIN_EXPORT void QVDlg_Finish(CWnd* mainWnd);
// A new view of the given type and parameter, created as a child of `parent`; null when it is not a
// view of this module. Handed over: the shell's host control destroys and deletes it, or, where the
// skin says "user_delete", asks it to close, and the module deletes it.
QV_PLUGIN_EXPORT CWnd* QVDlg_GetView(CWnd* parent, LPCWSTR type, LPCWSTR param);
// A new handler of that name for the control (null control: a handler without a control), which the
// shell registers with the runtime (the runtime owns it from then on); null when the name is not a
// handler of this module.
QV_PLUGIN_EXPORT CDuiHandler* QVDlg_GetPanelHandler(CControlBase* control, LPCWSTR handlerName);
// A message of the main window that the shell did not take; non-zero when the module handled it.
QV_PLUGIN_EXPORT int QVDlg_DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
// A tick of one of the main window's timers, by the module's id for it (1148 every second, 1198 for
// the latest news).
QV_PLUGIN_EXPORT void QVDlg_OnTimer(UINT id);
// The shell's dialog builder. Its BuildDialog returns a new dialog that the caller owns (a module hands
// it to the runtime, DuiSystem::AddDuiDialog, or deletes it).
QV_PLUGIN_EXPORT void QVDlg_SetDlgBuilder(IDuiDialogBuilder* builder);
// Saves or restores the module's layout inside the panel (lent for the call); the result is not used.
QV_PLUGIN_EXPORT bool QVDlg_SaveLayoutSetting(CDuiPanel* panel);
QV_PLUGIN_EXPORT bool QVDlg_LoadLayoutSetting(CDuiPanel* panel);
// The fuzzy product search of an edit (lent for the call): the edit from the message's wParam, its
// lParam, mode 1 or 3.
QV_PLUGIN_EXPORT void QVDlg_ControlFUZZYVIew(CDuiEdit* edit, LPARAM lParam, int mode);
// The module's product profiles (the module's: the shell only hands the pointer unchanged to
// Ordrix_SetAllStockProfile); may be null.
QV_PLUGIN_EXPORT void* QVDlg_GetAllStockProfile();
// The market-type code of a symbol (two digits, such as "01"); empty when unknown.
QV_PLUGIN_EXPORT CString QVDlg_GetStockMarketType(CString symbol);
// A message of any shell dialog that nothing before took; non-zero when the module handled it.
QV_PLUGIN_EXPORT int QVDlg_CreateDialog(UINT message, WPARAM wParam, LPARAM lParam);
QV_PLUGIN_EXPORT void QVDlg_SetSystemInfo(qvsystem::_systemInfo info);
// The main window after a rebuild.
QV_PLUGIN_EXPORT void QVDlg_SetAppMainWnd(CWnd* mainWnd);
// A line for the module's log: level 'M' (message) or 'E' (error).
QV_PLUGIN_EXPORT void QVDlg_WriteLog(CString text, WCHAR level, bool flag);
// A message, lent for the call; TRUE when the module took it.
QV_PLUGIN_EXPORT BOOL QVDlg_PreTranslateMessage(MSG* msg);
// The module's window object of that handle (the module's); null when the window is not the module's.
QV_PLUGIN_EXPORT CWnd* QVDlg_FromHandlePermanent(HWND hWnd);
// The shell's service registry, shared by the shell and both modules.
QV_PLUGIN_EXPORT void QVDlg_SetSingletonManagerInstance(CSingletonManager* registry);

// ---- Trading module ------------------------------------------------------------------------------

// The service information, read in place; the result is not used.
QV_PLUGIN_EXPORT int Ordrix_SetZRNInfo(ZRN::_ZRN& info);
QV_PLUGIN_EXPORT void Ordrix_SetDuiSystem(DuiSystem* system, UINT templateId);
// The login window, which is then the application's main window.
QV_PLUGIN_EXPORT void Ordrix_Init(CWnd* loginWnd);
// The main window, at every build.
QV_PLUGIN_EXPORT void Ordrix_SetDlgWnd(CWnd* mainWnd);
QV_PLUGIN_EXPORT void Ordrix_Finish(CWnd* mainWnd);
// As the quote module's: the builder, a new view and a new handler, owned as there.
QV_PLUGIN_EXPORT void Ordrix_SetDlgBuilder(IDuiDialogBuilder* builder);
QV_PLUGIN_EXPORT CWnd* Ordrix_GetView(CWnd* parent, LPCWSTR type, LPCWSTR param);
QV_PLUGIN_EXPORT CDuiHandler* Ordrix_GetPanelHandler(CControlBase* control, LPCWSTR handlerName);
QV_PLUGIN_EXPORT int Ordrix_DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
// The quote module's product profiles, as QVDlg_GetAllStockProfile gave them.
QV_PLUGIN_EXPORT void Ordrix_SetAllStockProfile(void* profile);
QV_PLUGIN_EXPORT void Ordrix_OnLoginDone();
QV_PLUGIN_EXPORT CString Ordrix_GetDecrypt(LPCWSTR text);
QV_PLUGIN_EXPORT CString Ordrix_GetEncrypt(LPCWSTR text);
// Fills the vector with the logged-in accounts.
QV_PLUGIN_EXPORT void Ordrix_GetAccount(std::vector<CUserDetailInfo>& accounts);
// Three texts of an inventory record and the window that receives the answer.
QV_PLUGIN_EXPORT void Ordrix_SendInventoryStock(std::string text2, std::string text3, std::string text5, HWND replyWnd);
// The accounts, a text and the window that receives the answer.
QV_PLUGIN_EXPORT void Dlg_SendCloudDown(std::vector<CUserDetailInfo>& accounts, CString text, HWND replyWnd);
QV_PLUGIN_EXPORT void Ordrix_SetSingletonManagerInstance(CSingletonManager* registry);

// ---- What the shell resolves ---------------------------------------------------------------------

// Every export, one line each: the export itself (its name and its type are the symbol's own) and
// the field of the shell's record of the module that keeps it (shell/PluginModules.h). The shell
// resolves them in this order; every one is required: a module that lacks one is refused whole, even
// the ones the shell never calls.
#define QV_QUOTE_MODULE_EXPORTS(X)                    \
    X(QVDlg_SetZRNInfo, SetZRNInfo)                   \
    X(QVDlg_SetAlertCondition, SetAlertCondition)     \
    X(QVDlg_SetDuiSystem, SetDuiSystem)               \
    X(QVDlg_Init, Init)                               \
    X(QVDlg_Finish, Finish)                           \
    X(QVDlg_GetView, GetView)                         \
    X(QVDlg_GetPanelHandler, GetPanelHandler)         \
    X(QVDlg_DefWindowProc, DefWindowProc)             \
    X(QVDlg_OnTimer, OnTimer)                         \
    X(QVDlg_SetDlgBuilder, SetDlgBuilder)             \
    X(QVDlg_SaveLayoutSetting, SaveLayoutSetting)     \
    X(QVDlg_LoadLayoutSetting, LoadLayoutSetting)     \
    X(QVDlg_ControlFUZZYVIew, ControlFUZZYVIew)       \
    X(QVDlg_GetAllStockProfile, GetAllStockProfile)   \
    X(QVDlg_GetStockMarketType, GetStockMarketType)   \
    X(QVDlg_CreateDialog, CreateDialog)               \
    X(QVDlg_SetSystemInfo, SetSystemInfo)             \
    X(QVDlg_SetAppMainWnd, SetAppMainWnd)             \
    X(QVDlg_WriteLog, WriteLog)                       \
    X(QVDlg_PreTranslateMessage, PreTranslateMessage) \
    X(QVDlg_FromHandlePermanent, FromHandlePermanent) \
    X(QVDlg_SetSingletonManagerInstance, SetSingletonManagerInstance)

#define QV_TRADE_MODULE_EXPORTS(X)                   \
    X(Ordrix_SetZRNInfo, SetZRNInfo)                 \
    X(Ordrix_SetDuiSystem, SetDuiSystem)             \
    X(Ordrix_Init, Init)                             \
    X(Ordrix_SetDlgWnd, SetDlgWnd)                   \
    X(Ordrix_Finish, Finish)                         \
    X(Ordrix_SetDlgBuilder, SetDlgBuilder)           \
    X(Ordrix_GetView, GetView)                       \
    X(Ordrix_GetPanelHandler, GetPanelHandler)       \
    X(Ordrix_DefWindowProc, DefWindowProc)           \
    X(Ordrix_SetAllStockProfile, SetAllStockProfile) \
    X(Ordrix_OnLoginDone, OnLoginDone)               \
    X(Ordrix_GetDecrypt, GetDecrypt)                 \
    X(Ordrix_GetEncrypt, GetEncrypt)                 \
    X(Ordrix_GetAccount, GetAccount)                 \
    X(Ordrix_SendInventoryStock, SendInventoryStock) \
    X(Dlg_SendCloudDown, SendCloudDown)              \
    X(Ordrix_SetSingletonManagerInstance, SetSingletonManagerInstance)

// The exports' names, in the shell's order.
#define QV_EXPORT_NAME(symbol, field) #symbol,
inline constexpr const char* kQuoteModuleExports[] = {QV_QUOTE_MODULE_EXPORTS(QV_EXPORT_NAME)};
inline constexpr const char* kTradeModuleExports[] = {QV_TRADE_MODULE_EXPORTS(QV_EXPORT_NAME)};
#undef QV_EXPORT_NAME

// The names under which the main skin's resource list gives the module files ("api" entries).
inline constexpr char16_t kQuoteModuleApiName[] = u"qvquote";
inline constexpr char16_t kTradeModuleApiName[] = u"ordrix";

// The pointer type of an export for GetProcAddress is decltype(&QVDlg_Init) and so on: decltype does
// not use the function, so the shell never links against a module.
