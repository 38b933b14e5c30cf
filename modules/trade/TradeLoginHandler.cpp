#include "modules/trade/TradeLoginHandler.h"

#include "modules/trade/TradeConnectionWatch.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DlgBase.h"
#include "dui/core/DuiSystem.h"
#include "modules/PluginInterface.h"
#include "modules/trade/TradeModule.h"
#include "platform/CodePage.h"
#include "platform/Tasks.h"
#include "service/AccountLogin.h"
#include "service/ConnectionProbe.h"
#include "service/TolmClient.h"

namespace ordrix {
namespace {

// The outcome of one login, handed from the pool thread that ran it to the UI thread.
struct LoginOutcome {
    CString account;
    CString error;   // empty: logged in
    CString server;  // the server the account logged in on, masked for display
};

// The module's one login at a time. `busy` holds from StartAccountLogin until the login's reply has
// run or was dropped with its closed window; `working` while the login function runs on a pool
// thread, which the module's unloading waits for (the function is the module's code).
struct LoginWork {
    std::mutex lock;
    std::condition_variable idle;
    bool busy = false;
    bool working = false;
    AccountLoginFunction login;
    void WaitIdle() {
        std::unique_lock<std::mutex> held(lock);
        idle.wait(held, [this] { return !working; });
    }
    ~LoginWork() { WaitIdle(); }
};

LoginWork& Work() {
    static LoginWork work;
    return work;
}

// Clears one of the flags when the closure holding it is destroyed, whether it ran or not, on
// whichever thread lets it go.
template <bool LoginWork::*Flag>
struct ClearFlag {
    void operator()(LoginWork* work) const {
        {
            std::lock_guard<std::mutex> held(work->lock);
            work->*Flag = false;
        }
        work->idle.notify_all();
    }
};
using BusyHold = std::unique_ptr<LoginWork, ClearFlag<&LoginWork::busy>>;
using WorkingHold = std::unique_ptr<LoginWork, ClearFlag<&LoginWork::working>>;

void Wipe(CString& secret) {
    for (int i = 0; i < secret.GetLength(); ++i) secret.SetAt(i, u'\0');
    secret.Empty();
}

// The service's account login on the login-server connection; the server it used, masked.
CString ServiceAccountLogin(const CString& account, const CString& password) {
    CString error;
    if (ZRNHelper::TCPLogin(account, password, error)) return CString();
    return error.IsEmpty() ? CString(kLoginFailedText) : error;
}

CString LoginServerText() {
    ZRN::_ip_port server = GetCurrentLoginServer();
    if (server.host.IsEmpty()) return CString();
    CString hostPort;
    hostPort.Format(u"%s:%d", server.host, server.port);
    return service::TwoDotMaskText(hostPort);
}

void CopyField(char* field, size_t size, const CString& text) {
    std::memset(field, 0, size);
    std::string narrow = WideToAnsi(text.View());
    std::memcpy(field, narrow.data(), std::min(narrow.size(), size - 1));
}

CDlgBase* LoginDialog() {
    HWND window = ModuleState().loginHwnd;
    if (!window || !::IsWindow(window)) return nullptr;
    return dynamic_cast<CDlgBase*>(ModuleState().loginWnd);
}

void SetLoginButtonEnabled(bool enabled) {
    if (CDlgBase* dialog = LoginDialog()) {
        if (CControlBase* button = dialog->GetControl(CString(u"Login.btn.Login"))) button->SetControlDisable(!enabled);
    }
}

// Hands a report to the login window in the order a posted message would take (a task of the
// window). The payload belongs to the task until the window's procedure takes it during the send, and
// is freed with the task when the window has closed first: no address waits in the message queue.
void QueueReport(HWND window, platform::UniqueFunction<void(HWND)> send) {
    if (!window) return;
    platform::PostUiTask(window, [window, send = std::move(send)]() mutable { send(window); });
}

// 1526: the login window shows the text in a box over the login dialog (the parent as it is when the
// box opens); the window frees the text.
void ReportErrorBox(const CString& text) {
    QueueReport(ModuleState().loginHwnd, [text = std::make_unique<CString>(text)](HWND window) mutable {
        CDlgBase* dialog = LoginDialog();
        auto* parent = dialog ? static_cast<CDuiObject*>(dialog) : nullptr;
        ::SendMessage(window, WM_TP_LOGIN_ERROR_BOX, reinterpret_cast<WPARAM>(parent),
                      reinterpret_cast<LPARAM>(text.release()));
    });
}

// On the UI thread once the login has its outcome: the reports the login window expects.
void FinishLogin(const LoginOutcome& outcome) {
    if (!outcome.error.IsEmpty()) {
        SetLoginButtonEnabled(true);
        ReportErrorBox(outcome.error);
        return;
    }
    HWND window = ModuleState().loginHwnd;
    RememberLoginServer(outcome.server);
    // 1525: the server, connected; the window frees the text.
    QueueReport(window, [text = std::make_unique<CString>(outcome.server)](HWND target) mutable {
        ::SendMessage(target, WM_TP_TRADE_SERVER_STATE, reinterpret_cast<WPARAM>(text.release()), 1);
    });
    // 1527: the record, which the window reads while it handles the message.
    TradeLoginResult record{};
    CopyField(record.loginId, sizeof record.loginId, outcome.account);
    QueueReport(window, [record](HWND target) {
        ::SendMessage(target, WM_TP_LOGIN_RESULT, reinterpret_cast<WPARAM>(&record), 0);
    });
}

}  // namespace

void CDuiHandlerTradeLogin::OnInit() { m_bInitialised = true; }

CString CDuiHandlerTradeLogin::FieldText(const char16_t* name) const {
    auto* field = dynamic_cast<CControlBaseFont*>(GetControl(CString(name)));
    return field ? field->GetTitle() : CString();
}

CDuiHandlerTradeLogin::CDuiHandlerTradeLogin(CControlBase* panel) : m_pPanel(panel) {
    // Key messages carry the typed key: from the password edit that is the password.
    TraceAs(u"CDuiHandlerTradeLogin", KeyTrace::kWithoutKeys);
    BindEvent(u"Login.btn.Login", DUI_MSG_CLICKED, &CDuiHandlerTradeLogin::OnLoginClicked);
    BindEvent(u"Login.edit.password", DUI_MSG_KEY_DOWN, &CDuiHandlerTradeLogin::OnPasswordKeyDown);
    BindEvent(kLoginRefusedNotice, DUI_MSG_NOTICE, &CDuiHandlerTradeLogin::OnLoginRefused);
    BindEvent(u"Login.btn.Exit", DUI_MSG_CLICKED, &CDuiHandlerTradeLogin::OnExitClicked);
}

LRESULT CDuiHandlerTradeLogin::OnLoginClicked() {
    StartLogin();
    return 1;
}

LRESULT CDuiHandlerTradeLogin::OnPasswordKeyDown(const DuiEventArgs& args) {
    if (args.wParam != VK_RETURN) return 0;
    StartLogin();
    return 1;
}

LRESULT CDuiHandlerTradeLogin::OnLoginRefused() {
    FocusFieldToCorrect();
    return 0;  // a notice for every handler
}

LRESULT CDuiHandlerTradeLogin::OnExitClicked() {
    HWND window = ModuleState().loginHwnd;
    if (window) ::PostMessage(window, WM_TP_EXIT_CONFIRM, 0, 0);
    return 1;
}

void CDuiHandlerTradeLogin::FocusFieldToCorrect() {
    CDlgBase* dialog = m_pPanel ? m_pPanel->GetParentDialog() : nullptr;
    if (!dialog) return;
    CString account = FieldText(u"Login.edit.account");
    account.Trim();
    auto* field = dynamic_cast<CDuiEdit*>(
        GetControl(CString(account.IsEmpty() ? u"Login.edit.account" : u"Login.edit.password")));
    if (!field || !field->IsControlVisible() || field->GetDisable()) return;
    if (dialog->GetFocusControl() == field) {
        field->ShowEditWnd();  // still the focus: its native edit takes the keyboard again
    } else {
        dialog->SetFocusControl(field);
    }
    // The whole text selected: what is typed next replaces it.
    if (CVornelEdit4Dui* edit = field->GetEditWnd()) edit->SetSel(0, -1);
}

void CDuiHandlerTradeLogin::StartLogin() {
    CString account = FieldText(u"Login.edit.account");
    account.Trim();
    CString password = FieldText(u"Login.edit.password");
    if (account.IsEmpty()) {
        ReportErrorBox(kAccountMissingText);
        return;
    }
    if (password.IsEmpty()) {
        ReportErrorBox(kPasswordMissingText);
        return;
    }
    if (StartAccountLogin(ModuleState().loginHwnd, account, password)) SetLoginButtonEnabled(false);
}

std::unique_ptr<CDuiHandler> CreatePanelHandler(CControlBase* control, const CString& name) {
    if (name == kTradeLoginHandlerName)
        return std::unique_ptr<CDuiHandler>(new (std::nothrow) CDuiHandlerTradeLogin(control));
    return nullptr;
}

void SetAccountLoginForTesting(AccountLoginFunction login) {
    std::lock_guard<std::mutex> lock(Work().lock);
    Work().login = std::move(login);
}

bool StartAccountLogin(HWND window, const CString& account, CString password) {
    LoginWork& work = Work();
    AccountLoginFunction login;
    {
        std::lock_guard<std::mutex> lock(work.lock);
        if (work.busy || !window) {
            Wipe(password);
            return false;
        }
        work.busy = true;
        work.working = true;
        login = work.login ? work.login : AccountLoginFunction(&ServiceAccountLogin);
    }
    BusyHold busy(&work);
    WorkingHold working(&work);
    auto run = [account, password, login = std::move(login), working = std::move(working)]() mutable {
        CString error = login(account, password);
        Wipe(password);
        CString server = error.IsEmpty() ? LoginServerText() : CString();
        working.reset();
        return LoginOutcome{account, error, server};
    };
    // Back on the UI thread as a task of the login window. Without the window (it closed meanwhile)
    // the outcome waits for nobody: the reply is dropped, and the next login starts afresh.
    bool started = platform::PostWorkerTaskAndReply(window, std::move(run),
                                                    [busy = std::move(busy)](LoginOutcome outcome) mutable {
                                                        busy.reset();
                                                        FinishLogin(outcome);
                                                    });
    Wipe(password);
    return started;
}

void WaitForLoginWork() { Work().WaitIdle(); }

}  // namespace ordrix
