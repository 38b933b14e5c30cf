#include "modules/trade/TradeLoginHandler.h"

#include "modules/trade/TradeConnectionWatch.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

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

// The outcome of one login, handed from the login thread to the UI thread.
struct LoginOutcome {
    CString account;
    CString error;   // empty: logged in
    CString server;  // the server the account logged in on, masked for display
};

// The login that runs or ran. The record is what 1527 points at: it stays unchanged until the next
// login starts, so the login window reads it whenever the message arrives.
struct LoginWork {
    std::mutex lock;
    std::thread thread;
    bool busy = false;
    std::optional<LoginOutcome> outcome;  // under the lock
    TradeLoginResult record{};
    AccountLoginFunction login;
    ~LoginWork() {
        if (thread.joinable()) thread.join();
    }
};

LoginWork& Work() {
    static LoginWork work;
    return work;
}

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

// Posts a heap text; frees it when the window cannot take it.
void PostText(HWND window, UINT message, WPARAM wParam, CString* text, bool textInWParam) {
    WPARAM w = textInWParam ? reinterpret_cast<WPARAM>(text) : wParam;
    LPARAM l = textInWParam ? static_cast<LPARAM>(wParam) : reinterpret_cast<LPARAM>(text);
    if (!window || !::PostMessage(window, message, w, l)) delete text;
}

void PostErrorBox(const CString& text) {
    HWND window = ModuleState().loginHwnd;
    CDlgBase* dialog = LoginDialog();
    auto* parent = dialog ? static_cast<CDuiObject*>(dialog) : nullptr;
    PostText(window, WM_TP_LOGIN_ERROR_BOX, reinterpret_cast<WPARAM>(parent), new CString(text), false);
}

// On the UI thread once the login thread has its outcome: the reports the login window expects.
void FinishLogin() {
    LoginWork& work = Work();
    std::optional<LoginOutcome> outcome;
    {
        std::lock_guard<std::mutex> lock(work.lock);
        outcome = std::move(work.outcome);
        work.outcome.reset();
        work.busy = false;
    }
    if (!outcome) return;
    HWND window = ModuleState().loginHwnd;
    if (!outcome->error.IsEmpty()) {
        SetLoginButtonEnabled(true);
        PostErrorBox(outcome->error);
        return;
    }
    TradeLoginResult& record = work.record;
    std::memset(&record, 0, sizeof record);
    CopyField(record.loginId, sizeof record.loginId, outcome->account);
    RememberLoginServer(outcome->server);
    PostText(window, WM_TP_TRADE_SERVER_STATE, 1, new CString(outcome->server), true);
    if (window) ::PostMessage(window, WM_TP_LOGIN_RESULT, reinterpret_cast<WPARAM>(&record), 0);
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
        PostErrorBox(kAccountMissingText);
        return;
    }
    if (password.IsEmpty()) {
        PostErrorBox(kPasswordMissingText);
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
    {
        std::lock_guard<std::mutex> lock(work.lock);
        if (work.busy || !window) {
            Wipe(password);
            return false;
        }
        work.busy = true;
        work.outcome.reset();
    }
    if (work.thread.joinable()) work.thread.join();
    AccountLoginFunction login;
    {
        std::lock_guard<std::mutex> lock(work.lock);
        login = work.login ? work.login : AccountLoginFunction(&ServiceAccountLogin);
    }
    work.thread = std::thread([window, account, password, login]() mutable {
        CString error = login(account, password);
        Wipe(password);
        CString server = error.IsEmpty() ? LoginServerText() : CString();
        {
            std::lock_guard<std::mutex> lock(Work().lock);
            Work().outcome = LoginOutcome{account, error, server};
        }
        // Back on the UI thread as a task of the login window. Without the window (it closed
        // meanwhile) the outcome waits for nobody; the next login starts afresh.
        if (!platform::PostUiTask(window, &FinishLogin)) {
            std::lock_guard<std::mutex> lock(Work().lock);
            Work().busy = false;
        }
    });
    Wipe(password);
    return true;
}

void JoinLoginThread() {
    if (Work().thread.joinable()) Work().thread.join();
}

}  // namespace ordrix
