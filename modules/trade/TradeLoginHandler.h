// The trading module's login panel handler "DuiHandlerTradeLogin", which the login window's skin
// binds to its panel "Login.panel". It reads the account ("Login.edit.account") and the password
// ("Login.edit.password"), and on "Login.btn.Login" (or Enter in the password) logs the account in
// away from the UI thread; "Login.btn.Exit" asks the login window to leave the program (1530). Once the
// box of a refused login is answered, the field to correct takes the focus with its text selected.
//
// The login checks the account and password with the service's account login on the login-server
// connection (the password travels only as its digest) on a thread of the timer pool. The outcome
// comes back to the UI thread as the reply of that work (dropped when the window has closed); the
// module then reports as the login window expects, each report a task of the window that sends its
// message with a payload the task owns (no address waits in the message queue): on success the trade
// server's state (1525) and the login result (1527), on failure an error box (1526). The login button
// stays disabled while a login runs.
#pragma once

#include <functional>
#include <memory>

#include "dui/core/DuiHandler.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/WinUser.h"

class CControlBase;

namespace ordrix {

inline constexpr char16_t kTradeLoginHandlerName[] = u"DuiHandlerTradeLogin";

// Texts the login shows.
inline constexpr char16_t kAccountMissingText[] = u"請輸入帳號";
inline constexpr char16_t kPasswordMissingText[] = u"請輸入密碼";
// The login window's notice once the user answered the box of a refused login.
inline constexpr char16_t kLoginRefusedNotice[] = u"tp.login.failed.response";

class CDuiHandlerTradeLogin : public CDuiHandler {
public:
    explicit CDuiHandlerTradeLogin(CControlBase* panel);

    CControlBase* GetPanel() const { return m_pPanel; }
    bool IsInitialised() const { return m_bInitialised; }

    void OnInit() override;

private:
    LRESULT OnLoginClicked();
    // Enter in the password logs in.
    LRESULT OnPasswordKeyDown(const DuiEventArgs& args);
    LRESULT OnLoginRefused();
    LRESULT OnExitClicked();
    void StartLogin();
    CString FieldText(const char16_t* name) const;
    // After a refused login: the field to correct (the account when it is empty, else the password)
    // takes the focus with its whole text selected.
    void FocusFieldToCorrect();

    CControlBase* m_pPanel;  // not owned
    bool m_bInitialised = false;
};

// A new handler for the name, which the caller registers with the runtime; null for a name the module
// does not know.
std::unique_ptr<CDuiHandler> CreatePanelHandler(CControlBase* control, const CString& name);

// The account login of the module. `login` runs on a thread of the timer pool with the account and password and
// returns the error text ("" on success); the default is the service's account login. Tests replace it.
using AccountLoginFunction = std::function<CString(const CString& account, const CString& password)>;
void SetAccountLoginForTesting(AccountLoginFunction login);

// Starts a login for the login window `window` (false when one is running). The outcome turns into
// the reports on the UI thread while the window lives.
bool StartAccountLogin(HWND window, const CString& account, CString password);
// Waits for a login function that still runs on its pool thread (the module's unloading).
void WaitForLoginWork();

}  // namespace ordrix
