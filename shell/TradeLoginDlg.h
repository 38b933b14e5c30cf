// CTradeLoginDlg: the login window ("dlg_login"). The trading module's panel handler inside it logs
// the account in; the window itself reacts to the private messages of the module and to the outcome
// of the login chain: it stores the login, starts the tick-size and service-login chain, shows the
// errors and ends its loop with OK (on to the main window) or 7 (the program ends). It also lists the
// broker's announcements in its announcement panel, shows the important announcement when it opens,
// and an announcement's details on request.
#pragma once

#include "shell/QVDlg.h"
#include "shell/ServiceWorkers.h"

class CTradeLoginDlg : public CQVDlg {
public:
    CTradeLoginDlg(UINT nIDTemplate, CWnd* pParent = nullptr, int flag = 1);
    ~CTradeLoginDlg() override;

    // The trading module gets the window first, then the skin loads; the important announcement runs
    // last.
    BOOL OnInitDialog() override;
    // The window's close (its caption's close button, the window manager's close, Alt+F4) asks whether
    // to leave, as 離開 does.
    void DoCloseWindow() override;
    // The login window's messages; any other goes to the trading module, then to the shell dialog.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The state of the login-server connection as the login stage shows it: "Login.text.connErr"
    // shown or hidden with the text, "Login.btn.Login" disabled or enabled. Nothing while the
    // countdown holds the controls (m_nCountdown not 0).
    void SetLoginConnState(BOOL showError, CString text, BOOL disableLogin);

    // The login chain's outcome: a failure shows its text (none when it is empty: a tick-size
    // failure in a box 500 wide, a login failure in the default size) and ends the program with 7; a
    // success ends the loop with OK.
    void OnLoginChainDone(const LoginChainOutcome& outcome);

    // Whether the user chose to leave here (離開 confirmed): the program then ends as the user asked,
    // not as a failed start.
    bool UserChoseToLeave() const { return m_bUserLeft; }

    // Nonzero while the reconnect countdown owns the connection controls.
    int m_nCountdown = 0;

private:
    bool m_bUserLeft = false;

    void OnAnnouncementOpened(WPARAM wParam, LPARAM lParam);
    void OnTradeServerState(WPARAM wParam, LPARAM lParam);
    void OnLoginErrorBox(WPARAM wParam, LPARAM lParam);
    void OnLoginResult(WPARAM wParam);
    void OnExitConfirm();
    // The announcements the service gave, in the window's announcement panel when its skin has one.
    void ListAnnouncements();
    void ShowImportantAnnouncement();
    void EndLogin(int code);
};

// Frees the heap payload of a login-window message that never reached its window (the window died
// first). Installed once by the first login window; frees only messages addressed to a login window.
void InstallLoginWindowDiscardHook();
