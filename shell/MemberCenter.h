// The member centre: the window ("win_memberCenter", handler DuiHandlerMemberCenter) in which a
// customer sees the service membership of this installation and changes it, and its two login forms,
// each a CMemberCenterLoginDlg with a CDuiHandlerMemberLogin: "dlg_memberNormal" (account and password)
// and "dlg_memberOtp" (mobile number and a one-time code sent by SMS, which may be asked for again once
// the form's count-down ends). The centre can also remove this device's verification. When the centre
// ends with 1 (a login succeeded, or the verification was removed) the main window restarts the
// program, so that the new membership holds everywhere.
//
// Requests to the service run on the timer pool's workers (platform/Tasks.h) and answer on the UI
// thread only while the window that asked still exists: an answer that comes after its window closed
// is dropped with everything it carries and calls into nothing.
//
// The saved login, [LOGIN] of "USER\SET\VNLLogin.ini" in the program folder: "LOGIN_WAY" (0 password,
// 1 SMS code, -1 device verification removed), "LOGIN_MACC" (the account, number or hardware id) and
// "LOGIN_MACC_MM". "LOGIN_MACC_MM" never holds a password: after a password login it holds the
// password's digest, which is what the service's login sends; after an SMS login it is removed (a
// one-time code is worth nothing once used); after the verification was removed it holds the hardware
// id. Since the digest logs in as well as the password, both values are sealed for this machine and
// user with a secret kept outside the program folder (foundation/SealedSecret.h), and the file is the
// owner's alone (0600): a copy of it, or of the whole program folder, is useless elsewhere. Values in an
// older form (encrypted with the settings-secret key, readable by anyone who has the file; or sealed
// with a user's secret kept beside the file, which is then removed) are read once and written back
// sealed. Sealing may wait for the desktop's keyring, so it runs on workers: a login's worker seals
// the login, and its form writes what was sealed when it hears of the success.
//
// A login that cannot be kept on this computer (no keyring answers and the user's data folder cannot
// be used, so nothing can be sealed; or the file cannot be written) is not kept in a weaker form, nor
// half: the form tells the user so (kLoginNotKeptText and the reason) and ends with IDCANCEL, so the
// centre restarts nothing and shows the membership as it was. The service took the login all the same;
// it holds for this run.
#pragma once

#include <memory>
#include <optional>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiHandler.h"
#include "platform/String.h"
#include "platform/WinUser.h"

// The login window's private messages (also what its workers' answers do). 1360 carries a heap CString
// (the error text) and 1362 a heap MemberLoginSuccess, each taken over by the window; 1361 carries
// nothing. Only the window's own answers use them, by sending; never posted.
constexpr UINT WM_MEMBER_LOGIN_ERROR = WM_USER + 336;    // 1360
constexpr UINT WM_MEMBER_CODE_SENT = WM_USER + 337;      // 1361
constexpr UINT WM_MEMBER_LOGIN_SUCCESS = WM_USER + 338;  // 1362

// Login ways of the saved login.
constexpr int kMemberLoginPassword = 0;
constexpr int kMemberLoginSms = 1;
constexpr int kMemberVerificationRemoved = -1;

// What a login form says when the service took the login but this computer cannot keep it, followed on
// the next line by the reason.
inline constexpr char16_t kLoginNotKeptText[] =
    u"會員登入成功，但無法在這台電腦上保存此次登入，會員中心維持原本的狀態。";
inline constexpr char16_t kLoginNotSealedReason[] = u"原因：沒有可用的鑰匙圈，使用者資料夾也無法使用。";
inline constexpr char16_t kLoginNotWrittenReason[] = u"原因：無法寫入設定檔 USER\\SET\\VNLLogin.ini。";

// Modes of a login form.
constexpr int kMemberFormPassword = 0;
constexpr int kMemberFormSms = 1;

namespace shell {

// A login sealed for the saved login, ready to be written: the sealed account (nullopt: the stored one
// stays; empty: it is removed) and the sealed secret (empty: none is kept).
struct SealedMemberLogin {
    std::optional<CString> account;
    CString secret;
};

}  // namespace shell

// A login the service accepted: the account (or mobile number), and the saved login its worker sealed
// (the account, and the password's digest; no secret after an SMS code login), nullopt when it could
// not be sealed here.
struct MemberLoginSuccess {
    CString account;
    std::optional<shell::SealedMemberLogin> saved;
};

class DuiHandlerMemberCenter : public CDuiHandler {
public:
    DuiHandlerMemberCenter();
    ~DuiHandlerMemberCenter() override;

    // Shows the controls of the membership state (password member, SMS member, or not verified) and the
    // member's ids.
    void OnInit() override;

    // Runs the SMS form ("dlg_memberOtp"); the name is not used otherwise. Returns 1.
    int OpenLoginDialog(CString strName);
    // The verification of this device was removed (the saved login already holds it): the centre keeps
    // the hardware id as its saved login and ends with 1.
    void SaveLoginWay(const CString& strAccount, const CString& strPassword);

    CDlgBase* m_pDialog = nullptr;  // set by the opener; the runtime owns it
    int m_nLoginWay = 0;
    CString m_strAccount;
    CString m_strPassword;

private:
    // The centre's buttons (pressed): remove this device's verification, the SMS form, the password
    // form, the password page of the broker's site.
    LRESULT OnDeleteVerifyPressed();
    LRESULT OnSmsLoginPressed(const DuiEventArgs& args);
    LRESULT OnPasswordLoginPressed();
    LRESULT OnModifyPasswordPressed();
    // Runs a login form modally; a login there ends the centre with 1.
    void RunLoginForm(const char16_t* xmlName, int mode);
    // Asks the service to remove this device's verification, on a worker.
    void StartConfirmLogin();
    void EndCenter(int code);
};

class CDuiHandlerMemberLogin : public CDuiHandler {
public:
    CDuiHandlerMemberLogin(CDlgBase* pDialog, int nMode);
    ~CDuiHandlerMemberLogin() override;

    // Starts the one-second count-down timer, shows the masked password and reads the resend period.
    void OnInit() override;
    using CDuiHandler::OnTimer;
    // A tick of the count-down: the seconds left, then the hint and the code image again at 0.
    void OnTimer(UINT uTimerID, CString strTimerName) override;

    // Reads the account and secret of the form and starts the login on a worker; while it runs the
    // login button is disabled and a second submit sends nothing. Returns 1.
    int SubmitLogin(const CString& strName);
    // Shows the password edit masked or in the clear, with its eye image.
    void TogglePasswordEye();
    // Writes the saved login with the form's mode (sealed by the login's worker); false when the file
    // could not be written.
    bool SaveMemberLogin(const shell::SealedMemberLogin& login);
    // [SYS] "VERIFY_TIMER" of "SYS\SET\SystemSetting.ini": the wait before a new code, in ms.
    void ReadVerifyTimer();
    // An SMS code was sent: no new one until the count-down ends.
    void OnCodeSent();

    CDlgBase* GetDialog() const { return m_pDialog; }
    int GetMode() const { return m_nMode; }
    int IsMasked() const { return m_nMasked; }
    int IsCodeAllowed() const { return m_nCodeAllowed; }
    int GetCount() const { return m_nCount; }
    int GetVerifyPeriod() const { return m_nVerifyPeriod; }
    UINT GetCountTimer() const { return m_uCountTimer; }
    bool IsLoginRunning() const { return m_bLoginRunning; }

private:
    // The form's controls: 取消; the password's eye image held (lParam 1 with wParam 1) or let go
    // (lParam 2); the number edit's send-code part (wParam 1, lParam 1); 登入.
    LRESULT OnCancelClicked();
    LRESULT OnPasswordEye(const DuiEventArgs& args);
    LRESULT OnNumberPart(const DuiEventArgs& args);
    LRESULT OnLoginClicked(const DuiEventArgs& args);
    void SetLoginRunning(bool running);
    // Asks the service to send a code to the number in the number edit, on a worker.
    void RequestSmsCode();
    CControlBase* FindControl(const char16_t* name) const;

    CDlgBase* m_pDialog = nullptr;  // the runtime owns it
    int m_nMode = kMemberFormPassword;
    int m_nMasked = 1;
    int m_nCodeAllowed = 1;
    CString m_strAccount;
    CString m_strPassword;
    UINT m_uCountTimer = 0;
    int m_nCount = 0;
    int m_nVerifyPeriod = 0;
    bool m_bLoginRunning = false;        // a login waits for the service's answer
    bool m_bCodeRequestRunning = false;  // a code request waits for it
};

class CMemberCenterLoginDlg : public CDlgBase {
public:
    using CDlgBase::CDlgBase;
    ~CMemberCenterLoginDlg() override;

    // 1360 shows the error text, 1361 starts the count-down, 1362 saves the login and ends the form with
    // 1 (or says that it cannot be kept and ends with 2); each takes over the heap object it carries.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Over the window that opened it (the member centre), centred across it and below its caption, so
    // that the two captions and their close buttons never stand side by side as one; without a shown
    // owner, as any dialog.
    void SetWindowPosition() override;

    // What the workers' answers do (the messages above call the same).
    void ShowLoginError(const CString& strText);
    void OnCodeSent();
    void OnLoginSucceeded(const MemberLoginSuccess& success);
    CDuiHandlerMemberLogin* LoginHandler() const;
};

// A login form on the skin dialog of that name, added to the runtime's dialogs; its window is made by
// the modal run. Null when the skin has no such dialog.
CMemberCenterLoginDlg* CreateMemberLoginDlg(CString strName);

// Runs the member centre modally with its handler and removes both; the result the centre ended with
// (0 when it could not be built).
INT_PTR RunMemberCenter();

namespace shell {

// The saved login's file in the program folder.
CString MemberLoginFile();
// Seals a login for the saved login: the account (when not empty) and the secret (when not empty).
// nullopt when a value cannot be sealed here (no keyring answers and the user's data folder cannot be
// used): nothing weaker is kept instead. May wait for the desktop's keyring: a worker's, never the UI
// thread's.
std::optional<SealedMemberLogin> SealMemberLogin(const CString& account, const CString& secret);
// Writes a sealed login with its way, the file the owner's alone; the way last, so that it never names
// a login whose values were not written. False when the file could not be written. Quick: any thread.
bool WriteSealedMemberLogin(int way, const SealedMemberLogin& login);
// Both, for the removal of the device's verification, which holds whether or not its values can be
// kept: a value that cannot be sealed here is removed from the file. A worker's.
void WriteSavedMemberLogin(int way, const CString& account, const CString& secret);

struct SavedMemberLogin {
    int way = 0;
    CString account;  // empty when none, or sealed elsewhere or changed
    CString secret;
};
// Reads the saved login (nullopt without the file). Values in an older form are written back sealed
// (unless a login was saved meanwhile), the older user's secret is removed from the program folder,
// and the file is made the owner's alone. Start-up calls it once, on a worker: it may wait for the
// desktop's keyring, as sealing does.
std::optional<SavedMemberLogin> ReadSavedMemberLogin();

// The account (or mobile number) of the saved login: the member this installation logged in as. The
// member centre shows it; the service records' login id is the trading account, which the trading
// login of every start writes. Empty without a saved login or when its value cannot be opened here.
// Reads the file as it is (start-up already sealed values of the older form). Any thread.
CString SavedMemberAccount();

}  // namespace shell
