#include "shell/MemberCenter.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/DuiText.h"
#include "dui/controls/VornelEdit4Dui.h"
#include "dui/core/ControlBaseFont.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiSystem.h"
#include "foundation/SealedSecret.h"
#include "foundation/SecretCipher.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Tasks.h"
#include "service/AccountLogin.h"
#include "service/ClientIdentity.h"
#include "service/OtpLogin.h"
#include "service/ZRN.h"
#include "shell/AppServices.h"
#include "shell/Links.h"

namespace {

constexpr char16_t kNoticeTitle[] = u"訊息通知";
constexpr char16_t kEmptyNumber[] = u"手機號碼不能為空";
constexpr char16_t kEmptyPassword[] = u"密碼不能為空";
constexpr char16_t kWrongSmsCode[] = u"簡訊驗證碼有誤，請重新輸入";
constexpr char16_t kCountFormat[] = u"驗證碼已發送，%d秒後可重新取得";
constexpr char16_t kCountEndedHint[] = u"驗證碼已發送，若未收到\r\n請點選[取得驗證碼]重新接收";
constexpr char16_t kCountTimerName[] = u"LoginCountSecond";

// The member centre's caption (its skin's "win.caption.back"), and how much of its body shows above a
// login form opened over it.
constexpr int kOpenerCaptionHeight = 36;
constexpr int kOpenerStripHeight = 16;

constexpr char16_t kLoginSection[] = u"LOGIN";
constexpr char16_t kLoginWayKey[] = u"LOGIN_WAY";
constexpr char16_t kLoginAccountKey[] = u"LOGIN_MACC";
constexpr char16_t kLoginSecretKey[] = u"LOGIN_MACC_MM";

constexpr char16_t kEyeClosed[] = u"skin:IDB_LOGIN_EYE_CLOSE";
constexpr char16_t kEyeOpen[] = u"skin:IDB_LOGIN_EYE_OPEN";
constexpr char16_t kCodeImage[] = u"skin:IDB_LOGIN_GETSMSPWD";
constexpr char16_t kCodeImageWaiting[] = u"skin:IDB_LOGIN_GETSMSPWD_UNCLICK";

CControlBaseFont* AsFont(CControlBase* control) { return dynamic_cast<CControlBaseFont*>(control); }

CString TitleOf(CControlBase* control) {
    CControlBaseFont* font = AsFont(control);
    return font ? font->GetTitle() : CString();
}

// ---- The blocking work of the workers (timer pool threads) ----

// The outcome of a request to the service: success, or the text to show.
struct MemberRequestResult {
    bool ok = false;
    CString error;
};

MemberRequestResult SmsCodeProc(const CString& number) {
    MemberRequestResult result;
    result.ok = TCPRequestOtp(number, result.error) != FALSE;
    return result;
}

// A login of either form: success carries what the saved login keeps.
struct MemberLoginResult {
    bool ok = false;
    CString error;
    MemberLoginSuccess success;
};

// An accepted login is sealed for the saved login here, on the worker: sealing may wait for the
// desktop's keyring. The form writes it when it hears of the success.
MemberLoginResult OtpLoginProc(const CString& number, const CString& code) {
    MemberLoginResult result;
    result.error = kWrongSmsCode;
    result.ok = ZRNHelper::TCPOtpLogin(number, code, result.error) != FALSE;
    if (result.ok) result.success = MemberLoginSuccess{number, shell::SealMemberLogin(number, CString())};
    return result;
}

MemberLoginResult PasswordLoginProc(const CString& account, const CString& password) {
    MemberLoginResult result;
    result.ok = ZRNHelper::TCPLogin(account, password, result.error) != FALSE;
    if (result.ok) {
        result.success = MemberLoginSuccess{account, shell::SealMemberLogin(account, DigestPassword(password))};
    } else if (result.error.IsEmpty()) {
        // A login that reached no server leaves the text empty; the form still says that it failed.
        result.error = kLoginFailedText;
    }
    return result;
}

// Removing this device's verification: the device's confirmation login, repeated once with the key
// token of a refusal. Only a failed repetition is shown.
struct ConfirmResult {
    bool ok = false;
    bool report = false;
    CString error;
    CString hardwareId;
};

ConfirmResult ConfirmLoginProc() {
    ConfirmResult result;
    CString kid;
    CString ktime;
    if (ZRNHelper::TCPConfirmLogin(result.error, kid, ktime, result.hardwareId)) {
        result.ok = !result.hardwareId.IsEmpty();
    } else if (!kid.IsEmpty() && !ktime.IsEmpty() && !result.hardwareId.IsEmpty()) {
        result.ok = ZRNHelper::TCPTryLogin(result.error, kid, ktime) != FALSE;
        result.report = !result.ok;
    }
    // The saved login follows what the service now knows, whether or not the centre is still open.
    if (result.ok) {
        shell::WriteSavedMemberLogin(kMemberVerificationRemoved, result.hardwareId, result.hardwareId);
    }
    return result;
}

// The live login form of a window, or null once it is gone.
CMemberCenterLoginDlg* LoginWindowOf(HWND window) {
    return dynamic_cast<CMemberCenterLoginDlg*>(CWnd::FromHandlePermanent(window));
}

}  // namespace

// ---- Saved login ---------------------------------------------------------------------------------------

namespace shell {

namespace {

// What each saved value is sealed for: a value moved to another key does not open.
std::u16string SealPurpose(const char16_t* key) { return std::u16string(u"VNLLogin.ini[LOGIN]") + key; }

// One writer of the saved login at a time in the process: the start-up's rewriting of an older form
// must not write its values over a login saved meanwhile. Held only for the profile writes (never while
// sealing waits for the keyring), so the UI thread never waits on it for long.
std::mutex& SavedLoginMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: a worker may write while the process ends
    return *mutex;
}

// The sealed form of one saved value: empty when the value is empty or cannot be sealed here (nothing
// weaker is kept in its place).
CString SealSavedValue(const char16_t* key, const CString& value) {
    if (value.IsEmpty()) return CString();
    return foundation::SealSecret(value, SealPurpose(key)).value_or(CString());
}

// Writes one sealed value of the file, the owner's alone (an empty one removes the key). False when the
// file could not be written.
bool WriteSealedValue(const CString& file, const char16_t* key, const CString& sealed) {
    return platform::WriteProfileString(file, kLoginSection, key, sealed.IsEmpty() ? nullptr : sealed.GetString(),
                                        platform::ProfileEncoding::Ansi, platform::FileAccess::OwnerOnly) != FALSE;
}

CString StoredValue(const CString& file, const char16_t* key) {
    return CString(platform::ReadProfileValue(file, kLoginSection, key).value_or(u""));
}

// One saved value as stored: sealed (opened here, or nothing when it was sealed elsewhere or changed),
// or in an older form that opens here and is to be sealed again (`older` is set): encrypted with the
// settings-secret key, readable by anyone who has the file, or sealed with a user's secret kept beside
// the file.
CString OpenSavedValue(const CString& stored, const char16_t* key, bool& older) {
    if (stored.IsEmpty()) return stored;
    if (foundation::IsSealedSecret(stored)) {
        std::optional<CString> opened = foundation::OpenSealedSecret(stored, SealPurpose(key));
        if (opened && foundation::IsSealedInOlderForm(stored)) older = true;
        return opened.value_or(CString());
    }
    older = true;
    return DecryptString(stored);
}

// The member's account as last opened, by its stored text: the member centre shows it on the UI
// thread, where opening the seal could wait for the desktop's keyring. The start-up reads the saved
// login on a worker, so the centre finds the account opened already.
struct OpenedAccount {
    std::mutex mutex;
    CString stored;
    CString opened;
};
OpenedAccount& LastOpenedAccount() {
    static OpenedAccount* last = new OpenedAccount;  // never destroyed: a worker may write while the process ends
    return *last;
}

void RememberOpenedAccount(const CString& stored, const CString& opened) {
    if (stored.IsEmpty() || opened.IsEmpty()) return;
    OpenedAccount& last = LastOpenedAccount();
    std::lock_guard<std::mutex> lock(last.mutex);
    last.stored = stored;
    last.opened = opened;
}

std::optional<CString> RememberedAccount(const CString& stored) {
    OpenedAccount& last = LastOpenedAccount();
    std::lock_guard<std::mutex> lock(last.mutex);
    if (stored.IsEmpty() || last.stored != stored) return std::nullopt;
    return last.opened;
}

}  // namespace

CString MemberLoginFile() { return platform::GetProgramFolder() + u"\\USER\\SET\\VNLLogin.ini"; }

std::optional<SealedMemberLogin> SealMemberLogin(const CString& account, const CString& secret) {
    SealedMemberLogin sealed;
    if (!account.IsEmpty()) sealed.account = SealSavedValue(kLoginAccountKey, account);
    sealed.secret = SealSavedValue(kLoginSecretKey, secret);
    if ((sealed.account && sealed.account->IsEmpty()) || (!secret.IsEmpty() && sealed.secret.IsEmpty())) {
        return std::nullopt;
    }
    return sealed;
}

bool WriteSealedMemberLogin(int way, const SealedMemberLogin& login) {
    std::lock_guard<std::mutex> lock(SavedLoginMutex());
    const CString folder = platform::GetProgramFolder();
    // A fresh program folder has no "USER\SET" yet; the profile write would not create it.
    CreateDirectory(folder + u"\\USER");
    CreateDirectory(folder + u"\\USER\\SET");
    const CString file = MemberLoginFile();
    bool written = !login.account || WriteSealedValue(file, kLoginAccountKey, *login.account);
    written = written && WriteSealedValue(file, kLoginSecretKey, login.secret);
    if (!written) return false;
    CString value;
    value.Format(u"%d", way);
    return platform::WriteProfileString(file, kLoginSection, kLoginWayKey, value, platform::ProfileEncoding::Ansi,
                                        platform::FileAccess::OwnerOnly) != FALSE;
}

void WriteSavedMemberLogin(int way, const CString& account, const CString& secret) {
    WriteSealedMemberLogin(way, SealMemberLogin(account, secret).value_or(SealedMemberLogin{CString(), CString()}));
}

CString SavedMemberAccount() {
    const CString file = MemberLoginFile();
    if (GetFileAttributes(file) == INVALID_FILE_ATTRIBUTES) return CString();
    const CString stored = StoredValue(file, kLoginAccountKey);
    if (std::optional<CString> known = RememberedAccount(stored)) return *known;
    bool older = false;
    const CString opened = OpenSavedValue(stored, kLoginAccountKey, older);
    if (!older) RememberOpenedAccount(stored, opened);
    return opened;
}

std::optional<SavedMemberLogin> ReadSavedMemberLogin() {
    const CString file = MemberLoginFile();
    if (GetFileAttributes(file) == INVALID_FILE_ATTRIBUTES) {
        // Nothing is sealed with an older user's secret without the file: it goes.
        foundation::RemoveOlderUserSecret();
        return std::nullopt;
    }
    SavedMemberLogin saved;
    saved.way = static_cast<int>(GetPrivateProfileInt(kLoginSection, kLoginWayKey, 0, file));
    // The older forms are read this once: from now on the values are sealed for this machine and user
    // with a secret kept outside the program folder. A value in the current form is left as it is, even
    // when it does not open now (the keyring may be locked for the moment).
    struct Value {
        const char16_t* key;
        CString* opened;
        CString stored{};
        bool older = false;
        CString sealed{};
    };
    Value values[] = {{.key = kLoginAccountKey, .opened = &saved.account},
                      {.key = kLoginSecretKey, .opened = &saved.secret}};
    for (Value& value : values) {
        value.stored = StoredValue(file, value.key);
        *value.opened = OpenSavedValue(value.stored, value.key, value.older);
        if (value.older) value.sealed = SealSavedValue(value.key, *value.opened);
    }
    RememberOpenedAccount(values[0].older ? values[0].sealed : values[0].stored, saved.account);
    bool rewritten = true;
    {
        std::lock_guard<std::mutex> lock(SavedLoginMutex());
        for (const Value& value : values) {
            // A login saved meanwhile is newer than what was read here: it stays.
            if (value.older && StoredValue(file, value.key) == value.stored) {
                rewritten = WriteSealedValue(file, value.key, value.sealed) && rewritten;
            }
        }
    }
    // The older user's secret opens nothing that is left (what it opened is sealed anew), unless a
    // value could not be written back: then it stays for the next reading.
    if (rewritten) foundation::RemoveOlderUserSecret();
    platform::RestrictToOwner(platform::ResolvePath(file));
    return saved;
}

}  // namespace shell

// ---- Member centre -----------------------------------------------------------------------------------

DuiHandlerMemberCenter::~DuiHandlerMemberCenter() = default;

void DuiHandlerMemberCenter::OnInit() {
    struct State {
        int way;
        CString memberId;
        CString uid;
        CString hardwareId;
    };
    const State state = ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& records) {
        return State{records.info.member_login_way, records.info.mem, records.info.uid, records.info.hid};
    });
    auto control = [this](const char16_t* name) { return m_pDialog ? m_pDialog->GetControl(CString(name)) : nullptr; };
    auto show = [&](const char16_t* name) {
        if (CControlBase* c = control(name)) c->ShowControl(TRUE);
    };
    CString phone = shell::SavedMemberAccount();
    CString way;
    if (state.way == kMemberLoginPassword) {
        // The password is changed on the member site: without its address the button would do nothing.
        if (!shell::LinkAddress(shell::kPasswordLink).IsEmpty()) show(u"member.btn.modifyPwd");
        show(u"member.btn.deleteVerify");
        way = u"一般登入";
    } else if (state.way == kMemberLoginSms) {
        show(u"member.btn.changeNums");
        show(u"member.btn.deleteVerify");
        way = u"簡訊登入";
    } else {
        show(u"member.btn.pwdLogin");
        show(u"member.btn.otpLogin");
        phone = u"未認證";
        way = u"免費試用";
    }
    if (CControlBaseFont* phoneNums = AsFont(control(u"member.phoneNums"))) phoneNums->SetTitleAndRedraw(phone);
    if (CControlBaseFont* loginWay = AsFont(control(u"member.login.way"))) loginWay->SetTitleAndRedraw(way);
    if (auto* memberId = dynamic_cast<CDuiText*>(control(u"member.memid"))) memberId->SetTitleAndRedraw(state.memberId);

    // The uid and the hardware id stand right-aligned one above the other, as wide as the longer of the
    // two needs (at least 120, at most the window's width): a hardware id is longer than most uids.
    auto* uid = dynamic_cast<CDuiText*>(control(u"member.uid"));
    auto* hid = dynamic_cast<CDuiText*>(control(u"member.hid"));
    int width = 120;
    if (uid) {
        uid->SetTitleAndRedraw(u"uid: " + state.uid);
        width = std::max(uid->GetTextWidth() + 10, width);
    }
    if (hid) {
        hid->SetTitleAndRedraw(u"hid: " + state.hardwareId);
        width = std::max(hid->GetTextWidth() + 10, width);
    }
    if (m_pDialog && m_pDialog->GetSafeHwnd()) {
        CRect client;
        m_pDialog->GetClientRect(&client);
        if (client.Width() > 0) width = std::min(width, static_cast<int>(client.Width()));
    }
    auto place = [width](CDuiText* text, const char16_t* format) {
        if (!text) return;
        CString pos;
        pos.Format(format, width);
        text->SetPos(pos);
        text->RefreshPosition();
    };
    place(uid, u"-%d,-36,-0,-18");
    place(hid, u"-%d,-18,-0,-0");
}

DuiHandlerMemberCenter::DuiHandlerMemberCenter() {
    TraceAs(u"DuiHandlerMemberCenter");
    BindEvent(u"member.btn.deleteVerify", DUI_MSG_PRESSED, &DuiHandlerMemberCenter::OnDeleteVerifyPressed);
    BindEvent(u"member.btn.changeNums", DUI_MSG_PRESSED, &DuiHandlerMemberCenter::OnSmsLoginPressed);
    BindEvent(u"member.btn.otpLogin", DUI_MSG_PRESSED, &DuiHandlerMemberCenter::OnSmsLoginPressed);
    BindEvent(u"member.btn.pwdLogin", DUI_MSG_PRESSED, &DuiHandlerMemberCenter::OnPasswordLoginPressed);
    BindEvent(u"member.btn.modifyPwd", DUI_MSG_PRESSED, &DuiHandlerMemberCenter::OnModifyPasswordPressed);
}

LRESULT DuiHandlerMemberCenter::OnDeleteVerifyPressed() {
    StartConfirmLogin();
    return 1;
}

LRESULT DuiHandlerMemberCenter::OnSmsLoginPressed(const DuiEventArgs& args) { return OpenLoginDialog(args.strName); }

LRESULT DuiHandlerMemberCenter::OnPasswordLoginPressed() {
    RunLoginForm(u"dlg_memberNormal", kMemberFormPassword);
    return 1;
}

LRESULT DuiHandlerMemberCenter::OnModifyPasswordPressed() {
    shell::OpenLinkOf(shell::kPasswordLink);
    return 1;
}

int DuiHandlerMemberCenter::OpenLoginDialog(CString) {
    RunLoginForm(u"dlg_memberOtp", kMemberFormSms);
    return 1;
}

void DuiHandlerMemberCenter::RunLoginForm(const char16_t* xmlName, int mode) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    CMemberCenterLoginDlg* dialog = CreateMemberLoginDlg(xmlName);
    if (!system || !dialog) return;
    auto* handler =
        DuiSystem::RegisterHandler(dialog, std::make_unique<CDuiHandlerMemberLogin>(dialog, mode), CString(), FALSE);
    const INT_PTR result = dialog->DoModal();
    system->RemoveDuiDialog(dialog);
    system->RemoveDuiHandler(handler);
    if (result == IDOK) EndCenter(IDOK);
}

void DuiHandlerMemberCenter::StartConfirmLogin() {
    const HWND window = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    if (!window) return;
    platform::PostWorkerTaskAndReply(window, &ConfirmLoginProc, [window](ConfirmResult result) {
        auto* dialog = dynamic_cast<CDlgBase*>(CWnd::FromHandlePermanent(window));
        if (!dialog) return;
        if (result.ok) {
            if (auto* center = dynamic_cast<DuiHandlerMemberCenter*>(dialog->GetDuiHandler())) {
                center->SaveLoginWay(result.hardwareId, result.hardwareId);
            }
        } else if (result.report) {
            CDlgBase::DuiMessageBox(nullptr, result.error, kNoticeTitle, MB_ICONERROR);
        }
    });
}

void DuiHandlerMemberCenter::SaveLoginWay(const CString& strAccount, const CString& strPassword) {
    m_nLoginWay = kMemberVerificationRemoved;
    m_strAccount = strAccount;
    m_strPassword = strPassword;
    EndCenter(IDOK);
}

void DuiHandlerMemberCenter::EndCenter(int code) {
    if (m_pDialog && m_pDialog->GetSafeHwnd()) m_pDialog->PostMessage(DUI_WM_END_DIALOG, static_cast<WPARAM>(code), 0);
}

INT_PTR RunMemberCenter() {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system) return 0;
    const CString xml = system->GetXmlFile(u"win_memberCenter");
    if (xml.IsEmpty()) return 0;
    CDlgBase* dialog = DuiSystem::CreateDuiDialog(xml, nullptr, CString(), TRUE, DuiSystem::GetDialogTemplateId());
    if (!dialog) return 0;
    auto center = std::make_unique<DuiHandlerMemberCenter>();
    center->m_pDialog = dialog;
    CDuiHandler* handler = DuiSystem::RegisterHandler(dialog, std::move(center), CString(), FALSE);
    const INT_PTR result = dialog->DoModal();
    system->RemoveDuiDialog(dialog);
    system->RemoveDuiHandler(handler);
    return result;
}

// ---- Login form ----------------------------------------------------------------------------------------

CMemberCenterLoginDlg* CreateMemberLoginDlg(CString strName) {
    DuiSystem* system = DuiSystem::GetInstancePointer();
    if (!system) return nullptr;
    const CString xml = system->GetXmlFile(strName);
    if (xml.IsEmpty()) return nullptr;
    auto dialog = std::make_unique<CMemberCenterLoginDlg>(kDefaultDialogTemplate, nullptr, 1);
    dialog->SetXmlFile(xml);
    dialog->SetXmlContent(CString());
    return system->AddDuiDialog(std::move(dialog));
}

CDuiHandlerMemberLogin::CDuiHandlerMemberLogin(CDlgBase* pDialog, int nMode) : m_pDialog(pDialog), m_nMode(nMode) {
    // Keys are not traced: they may be the password's.
    TraceAs(u"CDuiHandlerMemberLogin", KeyTrace::kWithoutKeys);
    BindEvent(u"member.btn.cancel", DUI_MSG_CLICKED, &CDuiHandlerMemberLogin::OnCancelClicked);
    BindEvent(u"Login.edit.normalPwd", DUI_MSG_EDIT_PART, &CDuiHandlerMemberLogin::OnPasswordEye);
    BindEvent(u"Login.edit.normalPwd", DUI_MSG_SMALL_IMAGE_LEAVE, &CDuiHandlerMemberLogin::OnPasswordEye);
    BindEvent(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, &CDuiHandlerMemberLogin::OnNumberPart);
    BindEvent(u"member.btn.login", DUI_MSG_CLICKED, &CDuiHandlerMemberLogin::OnLoginClicked);
}

CDuiHandlerMemberLogin::~CDuiHandlerMemberLogin() {
    // The count-down lives with its form, not with the program.
    if (m_uCountTimer != 0 && DuiSystem::GetInstancePointer()) DuiSystem::RemoveDuiTimer(m_uCountTimer);
}

CControlBase* CDuiHandlerMemberLogin::FindControl(const char16_t* name) const {
    return m_pDialog ? m_pDialog->GetControl(CString(name)) : nullptr;
}

void CDuiHandlerMemberLogin::OnInit() {
    m_uCountTimer = DuiSystem::AddDuiTimer(1000, kCountTimerName, 1);
    TogglePasswordEye();
    ReadVerifyTimer();
}

void CDuiHandlerMemberLogin::ReadVerifyTimer() {
    WCHAR value[2048] = {};
    GetPrivateProfileString(u"SYS", u"VERIFY_TIMER", u"", value, 2048,
                            platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini");
    m_nVerifyPeriod = wtoi16(value);
}

LRESULT CDuiHandlerMemberLogin::OnCancelClicked() {
    if (m_pDialog && m_pDialog->GetSafeHwnd()) m_pDialog->PostMessage(DUI_WM_END_DIALOG, IDCANCEL, 0);
    return 1;
}

LRESULT CDuiHandlerMemberLogin::OnPasswordEye(const DuiEventArgs& args) {
    // The password shows in the clear only while the eye image is held down.
    if (args.lParam == 2) {
        m_nMasked = 1;
    } else if (args.lParam == 1 && args.wParam == 1) {
        m_nMasked = 0;
    }
    TogglePasswordEye();
    return 1;
}

LRESULT CDuiHandlerMemberLogin::OnNumberPart(const DuiEventArgs& args) {
    if (args.wParam != 1 || args.lParam != 1 || !m_pDialog) return 0;
    RequestSmsCode();
    return 1;
}

LRESULT CDuiHandlerMemberLogin::OnLoginClicked(const DuiEventArgs& args) { return SubmitLogin(args.strName); }

void CDuiHandlerMemberLogin::RequestSmsCode() {
    auto* edit = dynamic_cast<CDuiEdit*>(FindControl(u"Login.edit.otpAcc"));
    if (!edit) return;
    const CString number = edit->GetTitle();
    if (number.IsEmpty()) {
        DuiMessageBox(m_pDialog, kEmptyNumber, kNoticeTitle, MB_ICONERROR);
        return;
    }
    // A new code only once the count-down of the last one has ended, and never while one is asked for.
    if (m_nCodeAllowed != 1 || m_bCodeRequestRunning) return;
    const HWND window = m_pDialog->GetSafeHwnd();
    if (!window) return;
    m_bCodeRequestRunning = platform::PostWorkerTaskAndReply(
        window, [number] { return SmsCodeProc(number); },
        [window](MemberRequestResult result) {
            CMemberCenterLoginDlg* dialog = LoginWindowOf(window);
            if (!dialog) return;
            if (CDuiHandlerMemberLogin* handler = dialog->LoginHandler()) handler->m_bCodeRequestRunning = false;
            if (result.ok) {
                dialog->OnCodeSent();
            } else {
                dialog->ShowLoginError(result.error);
            }
        });
}

int CDuiHandlerMemberLogin::SubmitLogin(const CString&) {
    if (!m_pDialog) return 1;
    const bool sms = m_nMode == kMemberFormSms;
    if (CControlBase* account = FindControl(sms ? u"Login.edit.otpAcc" : u"Login.edit.normalAcc")) {
        m_strAccount = TitleOf(account);
    }
    if (CControlBase* secret = FindControl(sms ? u"Login.edit.OtpPwd" : u"Login.edit.normalPwd")) {
        m_strPassword = TitleOf(secret);
    }
    if (m_strAccount.IsEmpty()) {
        DuiMessageBox(m_pDialog, kEmptyNumber, kNoticeTitle, 0);
        return 1;
    }
    if (m_strPassword.IsEmpty()) {
        DuiMessageBox(m_pDialog, kEmptyPassword, kNoticeTitle, 0);
        return 1;
    }
    // One login at a time: a second press while the service has not answered sends nothing.
    if (m_bLoginRunning) return 1;
    const HWND window = m_pDialog->GetSafeHwnd();
    if (!window) return 1;
    auto reply = [window](MemberLoginResult result) {
        CMemberCenterLoginDlg* dialog = LoginWindowOf(window);
        if (!dialog) return;
        if (CDuiHandlerMemberLogin* handler = dialog->LoginHandler()) handler->SetLoginRunning(false);
        if (result.ok) {
            dialog->OnLoginSucceeded(result.success);
        } else {
            dialog->ShowLoginError(result.error);
        }
    };
    bool started = false;
    if (sms) {
        started = platform::PostWorkerTaskAndReply(
            window, [number = m_strAccount, code = m_strPassword] { return OtpLoginProc(number, code); },
            std::move(reply));
    } else {
        started = platform::PostWorkerTaskAndReply(
            window, [account = m_strAccount, password = m_strPassword] { return PasswordLoginProc(account, password); },
            std::move(reply));
    }
    SetLoginRunning(started);
    return 1;
}

void CDuiHandlerMemberLogin::SetLoginRunning(bool running) {
    m_bLoginRunning = running;
    if (CControlBase* button = FindControl(u"member.btn.login")) button->SetControlDisable(running ? TRUE : FALSE);
}

void CDuiHandlerMemberLogin::TogglePasswordEye() {
    auto* edit = dynamic_cast<CDuiEdit*>(FindControl(u"Login.edit.normalPwd"));
    if (!edit) return;
    edit->SetAttribute(u"password", m_nMasked ? u"1" : u"0", FALSE);
    edit->SetSmallImage(m_nMasked ? kEyeClosed : kEyeOpen, FALSE);
    CVornelEdit4Dui* native = edit->GetEditWnd();
    if (native && native->GetSafeHwnd()) {
        native->SendMessage(EM_SETPASSWORDCHAR, m_nMasked ? u'*' : 0, 0);
    }
    edit->UpdateControl(TRUE, TRUE);
}

void CDuiHandlerMemberLogin::OnTimer(UINT uTimerID, CString strTimerName) {
    if (uTimerID != m_uCountTimer || strTimerName != kCountTimerName || m_nCodeAllowed != 0 || m_nCount <= 0) return;
    if (CControlBaseFont* count = AsFont(FindControl(u"Login.text.count"))) {
        CString text;
        text.Format(kCountFormat, m_nCount);
        count->SetTitleAndRedraw(text);
    }
    --m_nCount;
    if (m_nCount != 0) return;
    auto* number = dynamic_cast<CDuiEdit*>(FindControl(u"Login.edit.otpAcc"));
    if (!number) return;
    m_nCodeAllowed = 1;
    number->SetSmallImage(kCodeImage, FALSE);
    number->UpdateControl(TRUE, TRUE);
    if (CControlBaseFont* count = AsFont(FindControl(u"Login.text.count"))) count->SetTitleAndRedraw(kCountEndedHint);
}

void CDuiHandlerMemberLogin::OnCodeSent() {
    m_nCodeAllowed = 0;
    m_nCount = m_nVerifyPeriod / 1000;
    OnTimer(m_uCountTimer, kCountTimerName);
    if (auto* number = dynamic_cast<CDuiEdit*>(FindControl(u"Login.edit.otpAcc"))) {
        number->SetSmallImage(kCodeImageWaiting, FALSE);
        number->UpdateControl(TRUE, TRUE);
    }
}

bool CDuiHandlerMemberLogin::SaveMemberLogin(const shell::SealedMemberLogin& login) {
    return shell::WriteSealedMemberLogin(m_nMode, login);
}

// ---- Login window ----------------------------------------------------------------------------------------

CMemberCenterLoginDlg::~CMemberCenterLoginDlg() = default;

CDuiHandlerMemberLogin* CMemberCenterLoginDlg::LoginHandler() const {
    return dynamic_cast<CDuiHandlerMemberLogin*>(GetDuiHandler());
}

LRESULT CMemberCenterLoginDlg::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MEMBER_LOGIN_ERROR: {
            std::unique_ptr<CString> text(reinterpret_cast<CString*>(wParam));
            if (text) ShowLoginError(*text);
            return 1;
        }
        case WM_MEMBER_CODE_SENT:
            OnCodeSent();
            return 1;
        case WM_MEMBER_LOGIN_SUCCESS: {
            std::unique_ptr<MemberLoginSuccess> success(reinterpret_cast<MemberLoginSuccess*>(wParam));
            if (success) OnLoginSucceeded(*success);
            return 1;
        }
        default:
            return CDlgBase::DefWindowProc(message, wParam, lParam);
    }
}

void CMemberCenterLoginDlg::SetWindowPosition() {
    const HWND owner = GetSafeHwnd() ? ::GetWindow(m_hWnd, GW_OWNER) : nullptr;
    if (!owner || !::IsWindowVisible(owner) || ::IsIconic(owner)) {
        CDlgBase::SetWindowPosition();
        return;
    }
    CRect opener;
    ::GetWindowRect(owner, &opener);
    CRect self;
    GetWindowRect(&self);
    // The centre's caption band and a strip of its body stay in view above the form.
    int below = kOpenerCaptionHeight + kOpenerStripHeight;
    ScaleByDpi(below);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfo(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor);
    const CRect area(monitor.rcWork);
    const int x = std::clamp(static_cast<int>(opener.left + (opener.Width() - self.Width()) / 2),
                             static_cast<int>(area.left), std::max<int>(area.left, area.right - self.Width()));
    const int y = std::clamp(static_cast<int>(opener.top + below), static_cast<int>(area.top),
                             std::max<int>(area.top, area.bottom - self.Height()));
    SetWindowPos(HWND(nullptr), x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

void CMemberCenterLoginDlg::ShowLoginError(const CString& strText) {
    DuiMessageBox(nullptr, strText, kNoticeTitle, MB_ICONERROR);
}

void CMemberCenterLoginDlg::OnCodeSent() {
    if (CDuiHandlerMemberLogin* handler = LoginHandler()) handler->OnCodeSent();
}

void CMemberCenterLoginDlg::OnLoginSucceeded(const MemberLoginSuccess& success) {
    CDuiHandlerMemberLogin* handler = LoginHandler();
    if (!handler) return;
    // A login this computer cannot keep is said so, and the form does not end as though it were kept:
    // the centre would restart the program as though the membership had changed.
    const bool kept = success.saved && handler->SaveMemberLogin(*success.saved);
    if (!kept) {
        DuiMessageBox(
            nullptr,
            CString(kLoginNotKeptText) + u"\n" + (success.saved ? kLoginNotWrittenReason : kLoginNotSealedReason),
            kNoticeTitle, MB_ICONWARNING);
    }
    if (GetSafeHwnd()) PostMessage(DUI_WM_END_DIALOG, kept ? IDOK : IDCANCEL, 0);
}
