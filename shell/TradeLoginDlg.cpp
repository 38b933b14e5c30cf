/*
 * Runs the login window's side of the login. Private messages arrive in DefWindowProc, and their
 * handlers update the service records and connection flags, show boxes or post the message that
 * ends the dialog's loop. A login result that is not a first login starts the login chain, whose
 * outcome comes back to OnLoginChainDone and becomes the exit code. Text travels in messages as
 * heap strings owned by the receiver: a handler frees what it takes, and the discard hook frees
 * what was never delivered. That hook works only for handles in the LoginWindows set, so a window
 * must be registered before such messages are posted to it.
 */
#include "shell/TradeLoginDlg.h"

#include <cstring>
#include <memory>
#include <set>

#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiSystem.h"
#include "modules/PluginInterface.h"
#include "platform/CodePage.h"
#include "platform/Windowing.h"
#include "service/Announcements.h"
#include "service/CheckConnect.h"
#include "service/ZRN.h"
#include "shell/AnnouncementHandlers.h"
#include "shell/AppServices.h"
#include "shell/LoginAnnouncement.h"
#include "shell/PluginModules.h"
#include "shell/ServiceWorkers.h"

namespace {

constexpr char16_t kNoticeTitle[] = u"訊息通知";
constexpr char16_t kExitQuestion[] = u"確認是否要離開程式";

// The windows that have been login windows. The discard hook frees a payload only for them, so that a
// message of the same number to another window (the main window takes 1525 and 1526 too) is left to
// that window's own hook. UI thread only.
std::set<HWND>& LoginWindows() {
    // Never destroyed, so a hook that runs while the process ends finds it whole. Handles are
    // added but not removed, because a message may be discarded after its window is gone.
    static auto* windows = new std::set<HWND>;
    return *windows;
}

// A narrow text of the trading module's record: at most the field, up to its first zero.
CString RecordText(const char* field, size_t size) {
    // strnlen stops at the field's size, so a field filled to its last byte without a closing zero
    // is not read past its end.
    return CString::FromAnsi(std::string_view(field, strnlen(field, size)));
}

template <class T>
std::unique_ptr<T> TakeHeap(WPARAM value) {
    // Takes over the pointer a message carries; zero gives an empty pointer. Called as a bare
    // statement, the temporary deletes the object at the semicolon. T must be the type that was
    // allocated.
    return std::unique_ptr<T>(reinterpret_cast<T*>(value));
}

}  // namespace

void InstallLoginWindowDiscardHook() {
    // Each constructor calls this function; a second hook would delete the same payload twice.
    static bool installed = false;
    if (installed) return;
    installed = true;
    platform::AddDiscardHook([](const MSG& msg) {
        if (!LoginWindows().count(msg.hwnd)) return;
        switch (msg.message) {
            case WM_TP_TRADE_SERVER_STATE:
                TakeHeap<CString>(msg.wParam);
                break;
            // Only lParam is freed here: wParam is the box's parent, which the message does not
            // own. These cases must free exactly the parameters that the handlers take over.
            case WM_TP_LOGIN_ERROR_BOX:
                TakeHeap<CString>(static_cast<WPARAM>(msg.lParam));
                break;
            case WM_TP_ANNOUNCEMENT_OPENED:
                TakeHeap<CString>(msg.wParam);
                TakeHeap<CString>(static_cast<WPARAM>(msg.lParam));
                break;
            default:
                break;
        }
    });
}

CTradeLoginDlg::CTradeLoginDlg(UINT nIDTemplate, CWnd* pParent, int flag) : CQVDlg(nIDTemplate, pParent, flag) {
    InstallLoginWindowDiscardHook();
}

CTradeLoginDlg::~CTradeLoginDlg() = default;

BOOL CTradeLoginDlg::OnInitDialog() {
    // Comes before the module's Init and the skin, so that the window is already registered if
    // either leads to messages for it.
    LoginWindows().insert(GetSafeHwnd());
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    if (modules && modules->IsTradeModuleLoaded() && modules->Trade().Init)
        modules->Trade().Init(AfxGetApp()->m_pMainWnd);
    // Must precede ListAnnouncements, which looks for its panel among the body controls.
    BOOL result = CQVDlg::OnInitDialog();
    ListAnnouncements();
    ShowImportantAnnouncement();
    return result;
}

LRESULT CTradeLoginDlg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // The window's own messages return 1 here and reach neither the module nor the base class,
        // so their payloads have a single owner.
        case WM_TP_ANNOUNCEMENT_OPENED:
            OnAnnouncementOpened(wParam, lParam);
            return 1;
        case WM_TP_TRADE_SERVER_STATE:
            OnTradeServerState(wParam, lParam);
            return 1;
        case WM_TP_LOGIN_ERROR_BOX:
            OnLoginErrorBox(wParam, lParam);
            return 1;
        case WM_TP_LOGIN_RESULT:
            OnLoginResult(wParam);
            return 1;
        case WM_TP_EXIT_CONFIRM:
            OnExitConfirm();
            return 1;
        default:
            break;
    }
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    // A nonzero answer means the module handled the message; zero, or no loaded module, passes it
    // on to the base class.
    if (modules && modules->IsTradeModuleLoaded() && modules->Trade().DefWindowProc &&
        modules->Trade().DefWindowProc(message, wParam, lParam) != 0) {
        return 1;
    }
    return CQVDlg::DefWindowProc(message, wParam, lParam);
}

// Posted, so the code that asked for the close returns before the question opens.
void CTradeLoginDlg::DoCloseWindow() { PostMessage(WM_TP_EXIT_CONFIRM, 0, 0); }

// The exit code travels in wParam. Posting lets the running handler finish before the loop ends.
void CTradeLoginDlg::EndLogin(int code) { PostMessage(DUI_WM_END_DIALOG, static_cast<WPARAM>(code), 0); }

void CTradeLoginDlg::OnLoginChainDone(const LoginChainOutcome& outcome) {
    using Step = LoginChainOutcome::Step;
    if (outcome.step == Step::kTradeLoginOk) {
        EndLogin(IDOK);
        return;
    }
    if (!outcome.error.IsEmpty()) {
        if (outcome.step == Step::kJumpPointsFailed) {
            DuiMessageBox(this, outcome.error, kNoticeTitle, MB_ICONERROR, 500, 0);
        } else {
            DuiMessageBox(this, outcome.error, kNoticeTitle, MB_ICONERROR);
        }
    }
    // A confirmed exit ends with the same IDNO, but only that one sets m_bUserLeft, which tells
    // the two apart.
    EndLogin(IDNO);
}

void CTradeLoginDlg::OnAnnouncementOpened(WPARAM wParam, LPARAM lParam) {
    // Both strings are taken over before anything else, so they are freed on every way out.
    std::unique_ptr<CString> id = TakeHeap<CString>(wParam);
    std::unique_ptr<CString> kind = TakeHeap<CString>(static_cast<WPARAM>(lParam));
    CString announcementId = id ? *id : CString();
    // Only kind "2" is recorded under "ReadIDList"; with another kind or none, the details open
    // without a record.
    if (kind && *kind == u"2") AppendAnnouncementList(announcementId, u"ReadIDList");
    // The details open once the member web token is there; the reply never outlives this window.
    StartMemberToken(GetSafeHwnd(), announcementId, [] {
        RunAnnouncementDialog(u"dlg_announcement_detail", std::make_unique<CDuiHandlerAnnouncementDetail>());
    });
}

void CTradeLoginDlg::OnTradeServerState(WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<CString> text = TakeHeap<CString>(wParam);
    checkconnect::_checkConnect& check = checkconnect::GetCheckConnect();
    // The flag and the text are stored before SetZRNInfo, which hands this same record to the
    // quote module.
    checkconnect::SetCheckFlag(check.trade_ok, static_cast<int>(lParam));
    check.trade = text ? *text : CString();
    const IPluginModuleHost* modules = AppService<const IPluginModuleHost>();
    if (modules && modules->Quote().SetZRNInfo) modules->Quote().SetZRNInfo(ZRN::GetServiceInfo(), check);
}

void CTradeLoginDlg::OnLoginErrorBox(WPARAM wParam, LPARAM lParam) {
    std::unique_ptr<CString> text = TakeHeap<CString>(static_cast<WPARAM>(lParam));
    CString shown = text ? *text : CString();
    // 1 is IDOK; any other answer sends no notice. The parent in wParam is used but not owned, so
    // it must stay alive until the box closes.
    if (DuiMessageBox(reinterpret_cast<CDuiObject*>(wParam), shown, kNoticeTitle, MB_ICONERROR, 300, 230) == 1) {
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) {
            system->CallDuiHandler(0, u"tp.login.failed.response", DUI_MSG_NOTICE, 0, 0);
        }
    }
}

void CTradeLoginDlg::OnLoginResult(WPARAM wParam) {
    // The record is read, not taken over: the sender keeps ownership, and the record must stay
    // valid while this handler runs. The discard hook therefore does not free it either.
    const auto* result = reinterpret_cast<const TradeLoginResult*>(wParam);
    if (!result) return;
    const CString loginId = RecordText(result->loginId, sizeof result->loginId);
    const CString loginText = RecordText(result->loginText, sizeof result->loginText);
    ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) {
        records.info.login_id = loginId;
        // An empty text keeps the one already stored, while the login id is overwritten in any
        // case.
        if (!loginText.IsEmpty()) records.info.trade_login_text = loginText;
    });
    checkconnect::SetCheckFlag(checkconnect::GetCheckConnect().trade_ok, 1);
    // A first login goes to the "tp.login.first" handler instead of the chain, and nothing here
    // ends the window's loop.
    if (result->firstLogin) {
        if (DuiSystem* system = DuiSystem::GetInstancePointer())
            system->CallDuiHandler(0, u"tp.login.first", DUI_MSG_NOTICE, 0, 0);
        return;
    }
    // The callback keeps the handle, not this object, since the window may be gone when the chain
    // finishes. The lookup or the cast then gives null and the outcome is dropped.
    const HWND window = GetSafeHwnd();
    StartLoginChain(window, [window](LoginChainOutcome outcome) {
        if (auto* dialog = dynamic_cast<CTradeLoginDlg*>(CWnd::FromHandlePermanent(window))) {
            dialog->OnLoginChainDone(outcome);
        }
    });
}

void CTradeLoginDlg::OnExitConfirm() {
    if (DuiMessageBox(nullptr, kExitQuestion, kNoticeTitle, MB_OKCANCEL | MB_ICONERROR) != 1) return;
    // Set before the end is posted, so the flag is already right when the loop returns.
    m_bUserLeft = true;
    EndLogin(IDNO);
}

void CTradeLoginDlg::ListAnnouncements() {
    CDuiLoginAnnouncement* panel = FindLoginAnnouncement(GetBodyControls());
    if (!panel) return;
    // The lambda returns a copy of the list, so the panel is filled after the read callback has
    // finished.
    const std::vector<ZRN::_notice> notices =
        ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) { return records.info.notice_list; });
    FillLoginAnnouncements(*panel, notices, GetSafeHwnd());
}

void CTradeLoginDlg::ShowImportantAnnouncement() {
    // Both fields must hold text; one empty field is enough to skip the dialog.
    bool present = ZRN::ReadServiceRecords(
        [](const ZRN::ConstServiceRecords& records) { return !records.info.t.IsEmpty() && !records.info.d.IsEmpty(); });
    if (!present) return;
    RunAnnouncementDialog(u"dlg_announcement_important", std::make_unique<CDuiHandlerAnnouncementInportant>());
}

void CTradeLoginDlg::SetLoginConnState(BOOL showError, CString text, BOOL disableLogin) {
    if (m_nCountdown != 0) return;
    // Each control is looked up on its own, so a skin without the error text still gets its login
    // button updated.
    if (auto* error = dynamic_cast<CControlBaseFont*>(GetControl(CString(u"Login.text.connErr")))) {
        error->ShowControl(showError);
        error->SetTitleAndRedraw(text);
    }
    if (CControlBase* login = GetControl(CString(u"Login.btn.Login"))) login->SetControlDisable(disableLogin);
}
