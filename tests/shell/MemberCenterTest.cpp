// The member centre and its login forms on the main skin, on the fake clock and the headless window
// core, against the local service's demo member: the password login (refused, then accepted and saved
// without the password), the SMS code login (a second code refused until the count-down ends, a wrong
// and an expired code refused, then accepted), the eye of the password, the membership the centre
// shows, the removal of the device's verification, and answers that come after their window closed
// (dropped without touching the freed form; AddressSanitizer checks the sanitizer run).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "dui/controls/DuiEdit.h"
#include "dui/controls/DuiText.h"
#include "foundation/SealedSecret.h"
#include "foundation/SecretCipher.h"
#include "platform/HeadlessDisplay.h"
#include "platform/Profile.h"
#include "platform/Wnd.h"
#include "service/ClientIdentity.h"
#include "service/TolmClient.h"
#include "shell/MemberCenter.h"
#include "shell/QVApp.h"
#include "tests/shell/OlderLoginFixture.h"
#include "tests/shell/UpdateTestSupport.h"

namespace {

constexpr char16_t kDemoNumber[] = u"0912345678";
constexpr char16_t kDemoPassword[] = u"member1234";
constexpr uint32_t kRequestOtpApi = 102;

class MemberCenterTest : public updatetest::UpdateShellTest {
protected:
    void SetUp() override {
        UpdateShellTest::SetUp();
        if (HasFatalFailure()) return;
        InitClientIdentity();
        SetVerifyTimer(u"60000");
        StartRuntime(u".\\SYS\\SET\\QV.ui");
        ZRN::WriteServiceRecords([this](const ZRN::ServiceRecords& r) {
            r.info.login_servers.RemoveAll();
            ZRN::_ip_port server;
            server.host = u"localhost";
            server.port = server_->TolmTlsPort();
            r.info.login_servers.Add(server);
        });
        ASSERT_TRUE(ConnectTolm());
        CString code;
        CString error;
        ASSERT_TRUE(TCPTolmGetKey(code, error)) << error.ToUtf8();
    }
    void TearDown() override {
        platform::WaitForTimersIdle(0, std::chrono::seconds(30));
        Pump();
        UpdateShellTest::TearDown();
    }

    // [SYS] "VERIFY_TIMER" of the program's settings (null: none).
    static void SetVerifyTimer(const char16_t* value) {
        WritePrivateProfileString(u"SYS", u"VERIFY_TIMER", value,
                                  platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini");
    }
    // A login form of the mode, created as a window (its handler initialised).
    CMemberCenterLoginDlg* OpenForm(int mode) {
        CMemberCenterLoginDlg* dialog =
            CreateMemberLoginDlg(mode == kMemberFormSms ? u"dlg_memberOtp" : u"dlg_memberNormal");
        if (!dialog) return nullptr;
        handler_ = DuiSystem::RegisterHandler(dialog, std::make_unique<CDuiHandlerMemberLogin>(dialog, mode), CString(),
                                              FALSE);
        dialog->Create(dialog->GetTemplateId(), nullptr);
        dialog->SetModeless(TRUE);
        return dialog;
    }
    void CloseForm(CDlgBase* dialog) {
        DuiSystem::Instance()->RemoveDuiDialog(dialog);
        DuiSystem::Instance()->RemoveDuiHandler(handler_);
        handler_ = nullptr;
    }
    void Type(CDlgBase* dialog, const char16_t* edit, const CString& text) {
        auto* control = dynamic_cast<CDuiEdit*>(dialog->GetControl(CString(edit)));
        ASSERT_NE(control, nullptr) << CString(edit).ToUtf8();
        control->SetTitle(text);
    }
    std::string Title(CDlgBase* dialog, const char16_t* name) {
        auto* control = dynamic_cast<CControlBaseFont*>(dialog->GetControl(CString(name)));
        return control ? control->GetTitle().ToUtf8() : "<missing>";
    }
    void Press(const char16_t* name, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        handler_->OnDuiMessage(0, name, msg, wParam, lParam);
    }
    // Runs the workers started so far and the answers they sent.
    void RunWorkers() {
        Advance(1);
        ASSERT_TRUE(platform::WaitForTimersIdle(0, std::chrono::seconds(30)));
        Pump();
    }
    // Types the secret, submits the form and runs the login: the boxes it showed.
    std::vector<std::string> Submit(CDlgBase* form, const char16_t* secretEdit, const CString& secret) {
        boxes_.asked.clear();
        Type(form, secretEdit, secret);
        Press(u"member.btn.login", DUI_MSG_CLICKED);
        RunWorkers();
        return BoxTexts();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& q : boxes_.asked) texts.push_back(q.text);
        return texts;
    }
    size_t CodeRequests() const {
        size_t count = 0;
        for (const auto& r : server_->ReceivedRequests()) count += r.api == kRequestOtpApi ? 1 : 0;
        return count;
    }
    // The last code the service logged for the number.
    CString LoggedCode() {
        std::string code;
        const std::regex line("otp: code ([0-9]{6}) for 0912345678");
        for (const std::string& entry : ServiceLog()) {
            std::smatch match;
            if (std::regex_search(entry, match, line)) code = match[1];
        }
        return CString::FromUtf8(code);
    }
    static std::string Saved(const char16_t* key) {
        WCHAR value[2048] = {};
        GetPrivateProfileString(u"LOGIN", key, u"", value, 2048, shell::MemberLoginFile());
        return CString(value).ToUtf8();
    }
    // A saved value as the program reads it back (sealed for this machine and user).
    static std::string SavedSecret(const char16_t* key) {
        std::optional<shell::SavedMemberLogin> saved = shell::ReadSavedMemberLogin();
        if (!saved) return "<no file>";
        return (CString(key) == u"LOGIN_MACC" ? saved->account : saved->secret).ToUtf8();
    }
    mode_t SavedFileMode() const {
        struct stat st {};
        EXPECT_EQ(stat(Native("USER/SET/VNLLogin.ini").c_str(), &st), 0);
        return st.st_mode & 0777;
    }
    void SetCodeLifetime(int seconds) {
        std::string accounts = ReadFixture("tolm/accounts.json");
        accounts =
            std::regex_replace(accounts, std::regex("\"lifetime\":[0-9]+"), "\"lifetime\":" + std::to_string(seconds));
        SetFixture("tolm/accounts.json", accounts);
    }

    // A key as the program's loops take it: pre-translated (the dialog's keys from its edits) first.
    void Key(unsigned keyval) {
        platform::headless::TapKey(keyval);
        updatetest::PumpAsModalLoop(&endCodes_);
    }
    void TypeKeys(const CString& text) {
        for (int i = 0; i < text.GetLength(); ++i) Key(text[i]);
    }

    CDuiHandlerMemberLogin* handler_ = nullptr;
};

const std::string kRefusedPassword = "登入失敗\n錯誤代碼為：10001\n錯誤訊息為：帳號或密碼錯誤";

// ---- Password login ----

TEST_F(MemberCenterTest, APasswordLoginIsRefusedThenAcceptedAndSavedWithoutThePassword) {
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormPassword);
    ASSERT_NE(form, nullptr);
    // Empty fields ask for them and send nothing.
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    Type(form, u"Login.edit.normalAcc", kDemoNumber);
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"手機號碼不能為空", "密碼不能為空"}));
    RunWorkers();
    EXPECT_TRUE(endCodes_.empty());

    boxes_.asked.clear();
    Type(form, u"Login.edit.normalPwd", u"wrong-password");
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{kRefusedPassword});
    EXPECT_EQ(boxes_.asked[0].icon, "skin:IDB_ICON_ERROR");
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_FALSE(Exists("USER/SET/VNLLogin.ini"));

    Type(form, u"Login.edit.normalPwd", kDemoPassword);
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_EQ(ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.mem; }), u"M0001");
    // The saved login: the way, the account, and the digest the service's login sends, never the
    // password itself, not even encrypted.
    EXPECT_EQ(Saved(u"LOGIN_WAY"), "0");
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC"), "0912345678");
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC_MM"), DigestPassword(kDemoPassword).ToUtf8());
    const std::string file = ReadBytes("USER/SET/VNLLogin.ini");
    EXPECT_EQ(file.find("member1234"), std::string::npos);
    // The digest logs in as well as the password: the file is the owner's alone, and its value is not
    // the digest under the built-in settings key.
    EXPECT_EQ(SavedFileMode(), 0600u);
    EXPECT_NE(DecryptString(CString::FromUtf8(Saved(u"LOGIN_MACC_MM"))).ToUtf8(),
              DigestPassword(kDemoPassword).ToUtf8());
    EXPECT_NE(DecryptString(CString::FromUtf8(Saved(u"LOGIN_MACC"))).ToUtf8(), "0912345678");

    // A file others could read is the owner's alone again after the next login.
    chmod(Native("USER/SET/VNLLogin.ini").c_str(), 0644);
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    EXPECT_EQ(SavedFileMode(), 0600u);
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC_MM"), DigestPassword(kDemoPassword).ToUtf8());

    // The program folder copied to another user gives them nothing: the secret it was sealed with lies
    // in this user's own data folder, not in the program folder.
    EXPECT_TRUE(userData_.Exists("qv-shell/UserSecret.key"));
    TempFolder otherProgram;
    otherProgram.Write("USER/SET/VNLLogin.ini", file);
    TempFolder otherUser("qv-test-data");
    platform::SetProgramFolderForTesting(otherProgram.Wide());
    platform::SetUserDataFolderForTesting(otherUser.Path());
    std::optional<shell::SavedMemberLogin> copied = shell::ReadSavedMemberLogin();
    platform::SetUserDataFolderForTesting(userData_.Path());
    platform::SetProgramFolderForTesting(programFolder_.Wide());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->way, 0);
    EXPECT_EQ(copied->account, CString());
    EXPECT_EQ(copied->secret, CString());
    CloseForm(form);
}

// Sealing may wait for the desktop's keyring: the login's worker seals the login, never the UI thread.
TEST_F(MemberCenterTest, TheLoginIsSealedInTheKeyringByItsWorker) {
    keyring_.SetAnswers(true);
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormPassword);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.normalAcc", kDemoNumber);
    EXPECT_TRUE(Submit(form, u"Login.edit.normalPwd", kDemoPassword).empty());
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    EXPECT_EQ(keyring_.Items().size(), 1u);
    EXPECT_FALSE(userData_.Exists("qv-shell/UserSecret.key"));
    const std::vector<std::thread::id> callers = keyring_.Callers();
    ASSERT_FALSE(callers.empty());
    for (std::thread::id caller : callers) EXPECT_NE(caller, std::this_thread::get_id());
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC_MM"), DigestPassword(kDemoPassword).ToUtf8());
    CloseForm(form);
}

// A login the service took that this computer cannot keep is said so, in the program's words, and the
// form does not end as a kept login (the centre would restart the program into a membership it does not
// know: 一般登入 with no number). Nothing of it is kept: the saved login stays as it was. The user's
// secret has nowhere to go when no keyring answers and the user's data folder cannot be used; the
// settings file cannot be written when the program folder has no room for it.
TEST_F(MemberCenterTest, ALoginThatCannotBeKeptOnThisComputerIsSaidSoAndRestartsNothing) {
    const std::string notKept = CString(kLoginNotKeptText).ToUtf8() + "\n";
    shell::WriteSavedMemberLogin(kMemberLoginSms, u"0987654321", CString());
    TempFolder elsewhere;
    elsewhere.Write("data", "not a folder");
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        std::string said;
    } cases[] = {
        {"no data folder and no keyring", [&] { platform::SetUserDataFolderForTesting(elsewhere / "data"); },
         [&] { platform::SetUserDataFolderForTesting(userData_.Path()); },
         notKept + CString(kLoginNotSealedReason).ToUtf8()},
        {"the settings file cannot be written",
         [&] {
             std::filesystem::rename(Native("USER/SET"), Native("USER/SET.kept"));
             WriteBytes("USER/SET", "not a folder");
         },
         [&] {
             std::filesystem::remove(Native("USER/SET"));
             std::filesystem::rename(Native("USER/SET.kept"), Native("USER/SET"));
         },
         notKept + CString(kLoginNotWrittenReason).ToUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endCodes_.clear();
        CMemberCenterLoginDlg* form = OpenForm(kMemberFormPassword);
        ASSERT_NE(form, nullptr);
        Type(form, u"Login.edit.normalAcc", kDemoNumber);
        c.breakIt();
        const std::vector<std::string> said = Submit(form, u"Login.edit.normalPwd", kDemoPassword);
        c.mendIt();
        EXPECT_EQ(said, std::vector<std::string>{c.said});
        ASSERT_EQ(boxes_.asked.size(), 1u);
        EXPECT_EQ(boxes_.asked[0].icon, "skin:IDB_ICON_WARN");
        EXPECT_EQ(endCodes_, std::vector<int>{IDCANCEL});
        // The service took the login; this computer keeps the login it had.
        EXPECT_EQ(ZRN::ReadServiceRecords([](const ZRN::ConstServiceRecords& r) { return r.info.mem; }), u"M0001");
        EXPECT_EQ(Saved(u"LOGIN_WAY"), "1");
        EXPECT_EQ(SavedSecret(u"LOGIN_MACC"), "0987654321");
        EXPECT_EQ(Saved(u"LOGIN_MACC_MM"), "");
        CloseForm(form);
    }
}

// The older forms of the saved login: encrypted with the built-in settings key, and sealed with a user's
// secret kept beside the file (tests/shell/OlderLoginFixture.h).
struct OlderLogin {
    const char* name;
    std::string account;
    std::string secret;
    bool secretBeside;
};

std::vector<OlderLogin> OlderLogins() {
    const std::string digest = DigestPassword(kDemoPassword).ToUtf8();
    return {
        {"settings key", EncryptString(kDemoNumber).ToUtf8(), EncryptString(CString::FromUtf8(digest)).ToUtf8(), false},
        {"secret beside the file", kOlderSealedNumber, kOlderSealedDigest, true},
    };
}

TEST_F(MemberCenterTest, ALoginSavedInAnOlderFormIsReadOnceAndSealed) {
    const std::string digest = DigestPassword(kDemoPassword).ToUtf8();
    machine_.uuid = kOlderLoginMachine;
    for (const OlderLogin& older : OlderLogins()) {
        SCOPED_TRACE(older.name);
        WriteBytes("USER/SET/VNLLogin.ini", OlderLoginFile(older.account, older.secret));
        chmod(Native("USER/SET/VNLLogin.ini").c_str(), 0644);
        if (older.secretBeside) WriteBytes("USER/SET/UserSecret.key", OlderLoginUserSecret());
        std::optional<shell::SavedMemberLogin> saved = shell::ReadSavedMemberLogin();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->way, 0);
        EXPECT_EQ(saved->account.ToUtf8(), "0912345678");
        EXPECT_EQ(saved->secret.ToUtf8(), digest);
        // Written back sealed with the user's own secret, the owner's alone; the secret that lay beside
        // the file is gone. Read again, the same login.
        EXPECT_EQ(SavedFileMode(), 0600u);
        EXPECT_EQ(Saved(u"LOGIN_MACC_MM").rfind("S2:", 0), 0u);
        EXPECT_EQ(Saved(u"LOGIN_MACC").rfind("S2:", 0), 0u);
        EXPECT_EQ(Saved(u"LOGIN_WAY"), "0");
        EXPECT_FALSE(Exists("USER/SET/UserSecret.key"));
        EXPECT_EQ(SavedSecret(u"LOGIN_MACC_MM"), digest);
        EXPECT_EQ(SavedSecret(u"LOGIN_MACC"), "0912345678");
    }

    // A sealed value changed in the file is refused, not taken for another secret, and left as it is.
    std::string changed = Saved(u"LOGIN_MACC_MM");
    changed[5] = changed[5] == 'A' ? 'B' : 'A';
    WritePrivateProfileString(u"LOGIN", u"LOGIN_MACC_MM", CString::FromUtf8(changed), shell::MemberLoginFile());
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC_MM"), "");
    EXPECT_EQ(Saved(u"LOGIN_MACC_MM"), changed);
}

// The older form copied from another machine (the file and the secret beside it) opens nothing here;
// its secret goes all the same, and no value of the current form is touched.
TEST_F(MemberCenterTest, AnOlderLoginFromAnotherMachineOpensNothing) {
    const OlderLogin older = OlderLogins()[1];
    std::optional<CString> current = foundation::SealSecret(kDemoNumber, u"VNLLogin.ini[LOGIN]LOGIN_MACC");
    ASSERT_TRUE(current);
    WriteBytes("USER/SET/VNLLogin.ini", OlderLoginFile(current->ToUtf8(), older.secret));
    WriteBytes("USER/SET/UserSecret.key", OlderLoginUserSecret());
    machine_.uuid = u"0E2D9C1A-7B41-4C0F-9A55-1D0C3E8F2B77";
    std::optional<shell::SavedMemberLogin> saved = shell::ReadSavedMemberLogin();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->account, CString());
    EXPECT_EQ(saved->secret, CString());
    EXPECT_FALSE(Exists("USER/SET/UserSecret.key"));
    EXPECT_EQ(Saved(u"LOGIN_MACC"), current->ToUtf8());
    EXPECT_EQ(Saved(u"LOGIN_MACC_MM"), older.secret);
}

TEST_F(MemberCenterTest, FiveWrongPasswordsMakeTheAccountWaitAndTheFormShowsTheServicesText) {
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormPassword);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.normalAcc", kDemoNumber);
    auto submit = [&](const CString& password) { return Submit(form, u"Login.edit.normalPwd", password); };
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_EQ(submit(u"wrong-password"), std::vector<std::string>{kRefusedPassword}) << attempt;
    }
    const std::string waiting =
        "登入失敗\n錯誤代碼為：10006\n錯誤訊息為：密碼錯誤次數過多，帳號已暫時鎖定，請於15分鐘後再試";
    EXPECT_EQ(submit(u"wrong-password"), std::vector<std::string>{waiting});
    // The right password waits as well, until the service's time has passed.
    EXPECT_EQ(submit(kDemoPassword), std::vector<std::string>{waiting});
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_FALSE(Exists("USER/SET/VNLLogin.ini"));
    Advance(15 * 60 * 1000);
    EXPECT_TRUE(submit(kDemoPassword).empty());
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    CloseForm(form);
}

TEST_F(MemberCenterTest, ASecondSubmitWhileOneRunsSendsNothing) {
    auto requestsOf = [this](uint32_t api) {
        size_t count = 0;
        for (const auto& r : server_->ReceivedRequests()) count += r.api == api ? 1 : 0;
        return count;
    };
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormPassword);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.normalAcc", kDemoNumber);
    Type(form, u"Login.edit.normalPwd", u"wrong-password");
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    EXPECT_TRUE(handler_->IsLoginRunning());
    EXPECT_TRUE(form->GetControl(CString(u"member.btn.login"))->GetDisable());
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    // The workers have answered, but the form has not yet heard it: still one login at a time.
    ASSERT_TRUE(platform::WaitForTimersIdle(0, std::chrono::seconds(30)));
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    EXPECT_EQ(requestsOf(tolm::kLogin.api), 1u);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRefusedPassword});
    EXPECT_FALSE(handler_->IsLoginRunning());
    EXPECT_FALSE(form->GetControl(CString(u"member.btn.login"))->GetDisable());
    // Answered, the form takes the next login.
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    EXPECT_EQ(requestsOf(tolm::kLogin.api), 2u);
    CloseForm(form);

    // The SMS form: one code request and one code login at a time.
    CMemberCenterLoginDlg* sms = OpenForm(kMemberFormSms);
    ASSERT_NE(sms, nullptr);
    Type(sms, u"Login.edit.otpAcc", kDemoNumber);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_EQ(CodeRequests(), 1u);
    Type(sms, u"Login.edit.OtpPwd", LoggedCode() == u"000000" ? u"111111" : u"000000");
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    EXPECT_EQ(requestsOf(tolm::kOtpLogin.api), 1u);
    CloseForm(sms);
}

// Both forms by the keyboard alone: each opens with the number's edit taking the keys; in the SMS form
// Tab goes on to the envelope in that edit, whose Space asks for the code; Tab goes to the secret (the
// password, or the code), Enter logs in; another form closes on Escape.
TEST_F(MemberCenterTest, TheLoginFormsTakeTheKeysEnterLogsInAndEscapeCloses) {
    struct Case {
        int mode;
        const char16_t* account;
        const char16_t* secret;
    } cases[] = {
        {kMemberFormPassword, u"Login.edit.normalAcc", u"Login.edit.normalPwd"},
        {kMemberFormSms, u"Login.edit.otpAcc", u"Login.edit.OtpPwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        endCodes_.clear();
        boxes_.asked.clear();
        CMemberCenterLoginDlg* form = OpenForm(c.mode);
        ASSERT_NE(form, nullptr);
        Pump();
        ASSERT_NE(form->GetFocusControl(), nullptr);
        EXPECT_EQ(form->GetFocusControl()->GetName(), c.account);
        TypeKeys(kDemoNumber);
        CString secret = kDemoPassword;
        if (c.mode == kMemberFormSms) {
            // The envelope in the number's edit is the next place of the keyboard, and Space presses it.
            Key(0xff09);  // Tab
            EXPECT_EQ(form->GetFocusControl()->GetName(), c.account);
            const size_t before = CodeRequests();
            Key(0x20);  // Space
            RunWorkers();
            EXPECT_EQ(CodeRequests(), before + 1);
            secret = LoggedCode();
            ASSERT_EQ(secret.GetLength(), 6);
        }
        Key(0xff09);  // Tab
        EXPECT_EQ(form->GetFocusControl()->GetName(), c.secret);
        TypeKeys(secret);
        EXPECT_EQ(Title(form, c.account), "0912345678");
        EXPECT_EQ(Title(form, c.secret), secret.ToUtf8());
        Key(0xff0d);  // Enter
        RunWorkers();
        EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
        EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
        CloseForm(form);

        endCodes_.clear();
        form = OpenForm(c.mode);
        ASSERT_NE(form, nullptr);
        Pump();
        Key(0xff1b);  // Escape
        EXPECT_EQ(endCodes_, std::vector<int>{IDCANCEL});
        CloseForm(form);
    }
}

TEST_F(MemberCenterTest, ThePasswordShowsOnlyWhileTheEyeIsHeldDownByThePointerOrTheKeyboard) {
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormPassword);
    ASSERT_NE(form, nullptr);
    auto* edit = dynamic_cast<CDuiEdit*>(form->GetControl(CString(u"Login.edit.normalPwd")));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsPassword());
    struct Step {
        UINT msg;
        WPARAM part;
        LPARAM state;
        bool masked;
    } steps[] = {
        {DUI_MSG_EDIT_PART, 1, 1, false},         // pressed on the eye
        {DUI_MSG_EDIT_PART, 1, 2, true},          // released
        {DUI_MSG_EDIT_PART, 1, 1, false},         // pressed again
        {DUI_MSG_SMALL_IMAGE_LEAVE, 1, 2, true},  // the pointer left the eye
        {DUI_MSG_EDIT_PART, 2, 1, true},          // pressed on the text stays masked
    };
    for (const Step& s : steps) {
        Press(u"Login.edit.normalPwd", s.msg, s.part, s.state);
        EXPECT_EQ(handler_->IsMasked() != 0, s.masked) << s.msg << "/" << s.state;
        EXPECT_EQ(edit->IsPassword() != 0, s.masked) << s.msg << "/" << s.state;
    }
    // From the keyboard: Tab from the password's text goes to the eye, which shows the password while
    // Space holds it down; Shift+Tab goes back to the text.
    form->SetFocusControl(edit);
    Key(0xff09);  // Tab
    EXPECT_EQ(form->GetFocusControl(), edit);
    platform::headless::PressKey(0x20);
    Pump();
    EXPECT_FALSE(handler_->IsMasked());
    platform::headless::ReleaseKey(0x20);
    Pump();
    EXPECT_TRUE(handler_->IsMasked());
    platform::headless::PressKey(0xffe1);  // Shift
    Key(0xff09);
    platform::headless::ReleaseKey(0xffe1);
    Key('x');
    EXPECT_EQ(Title(form, u"Login.edit.normalPwd"), "x") << "the text has the keyboard again";
    CloseForm(form);
}

// ---- SMS code login ----

TEST_F(MemberCenterTest, ANewCodeOnlyAfterTheCountDownAndOnlyTheLoggedCodeLogsIn) {
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormSms);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(handler_->GetVerifyPeriod(), 60000);
    // No number: asked for, nothing sent.
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"手機號碼不能為空"});
    RunWorkers();
    EXPECT_EQ(CodeRequests(), 0u);

    Type(form, u"Login.edit.otpAcc", kDemoNumber);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_EQ(CodeRequests(), 1u);
    const CString first = LoggedCode();
    ASSERT_EQ(first.GetLength(), 6);
    EXPECT_EQ(handler_->IsCodeAllowed(), 0);
    EXPECT_EQ(Title(form, u"Login.text.count"), "驗證碼已發送，60秒後可重新取得");

    // Before the count-down ends a second code is refused: nothing is sent.
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_EQ(CodeRequests(), 1u);

    // A wrong code is refused by the service.
    boxes_.asked.clear();
    Type(form, u"Login.edit.OtpPwd", first == u"000000" ? u"111111" : u"000000");
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("10002"), std::string::npos) << BoxTexts()[0];
    EXPECT_TRUE(endCodes_.empty());

    // One count per second, 60 first; the 59th tick ends the count-down with the hint.
    Advance(1000);
    EXPECT_EQ(Title(form, u"Login.text.count"), "驗證碼已發送，59秒後可重新取得");
    for (int tick = 2; tick < 59; ++tick) Advance(1000);
    EXPECT_EQ(Title(form, u"Login.text.count"), "驗證碼已發送，2秒後可重新取得");
    EXPECT_EQ(handler_->IsCodeAllowed(), 0);
    Advance(1000);
    EXPECT_EQ(Title(form, u"Login.text.count"), "驗證碼已發送，若未收到\r\n請點選[取得驗證碼]重新接收");
    EXPECT_EQ(handler_->IsCodeAllowed(), 1);

    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_EQ(CodeRequests(), 2u);
    const CString second = LoggedCode();
    Type(form, u"Login.edit.OtpPwd", second);
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    // The saved login keeps the number; a one-time code is worth nothing once used and is not kept.
    EXPECT_EQ(Saved(u"LOGIN_WAY"), "1");
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC"), "0912345678");
    EXPECT_EQ(Saved(u"LOGIN_MACC_MM"), "");
    CloseForm(form);
}

TEST_F(MemberCenterTest, FiveWrongCodesVoidTheCodeAndTheFormShowsTheServicesText) {
    SetVerifyTimer(u"1000");
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormSms);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.otpAcc", kDemoNumber);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    const CString code = LoggedCode();
    ASSERT_EQ(code.GetLength(), 6);
    auto submit = [&](const CString& typed) { return Submit(form, u"Login.edit.OtpPwd", typed); };
    const CString wrong = code == u"000000" ? u"111111" : u"000000";
    for (int attempt = 1; attempt <= 4; ++attempt) {
        std::vector<std::string> texts = submit(wrong);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("10002"), std::string::npos) << texts[0];
    }
    const std::string voided =
        "登入失敗\n錯誤代碼為：10005\n錯誤訊息為：簡訊驗證碼錯誤次數過多，此驗證碼已失效，請重新取得";
    EXPECT_EQ(submit(wrong), std::vector<std::string>{voided});
    EXPECT_EQ(submit(code), std::vector<std::string>{voided});
    EXPECT_TRUE(endCodes_.empty());

    // A new code logs in (the service sends one 50 s after the last).
    Advance(50 * 1000);
    ASSERT_EQ(handler_->IsCodeAllowed(), 1);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_TRUE(submit(LoggedCode()).empty());
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    CloseForm(form);
}

// The service limits new codes per number; a form whose count-down is shorter than the service's
// wait (a VERIFY_TIMER of 1 s) shows the service's refusal as it shows its other errors, and may ask
// again once the service's time has passed.
TEST_F(MemberCenterTest, CodesAskedForTooOftenAreRefusedWithTheServicesText) {
    SetVerifyTimer(u"1000");
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormSms);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.otpAcc", kDemoNumber);
    auto ask = [&] {
        boxes_.asked.clear();
        Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
        RunWorkers();
        return BoxTexts();
    };
    EXPECT_TRUE(ask().empty());
    const CString first = LoggedCode();
    ASSERT_EQ(first.GetLength(), 6);
    Advance(1000);
    ASSERT_EQ(handler_->IsCodeAllowed(), 1);
    std::vector<std::string> refused = ask();
    EXPECT_EQ(refused,
              std::vector<std::string>{"登入失敗\n錯誤代碼為：10007\n錯誤訊息為：驗證碼已發送，請於49秒後再重新取得"});
    ASSERT_EQ(boxes_.asked.size(), 1u);
    EXPECT_EQ(boxes_.asked[0].icon, "skin:IDB_ICON_ERROR");
    // Refused, the form may ask again; the first code is still the one that logs in.
    EXPECT_EQ(handler_->IsCodeAllowed(), 1);
    EXPECT_EQ(CodeRequests(), 2u);
    EXPECT_EQ(LoggedCode(), first);

    // Five codes in the hour, 50 s apart; the sixth waits for the hour of the first.
    Advance(49 * 1000);
    for (int code = 2; code <= 5; ++code) {
        EXPECT_TRUE(ask().empty()) << code;
        Advance(50 * 1000);
    }
    EXPECT_EQ(ask(), std::vector<std::string>{
                         "登入失敗\n錯誤代碼為：10008\n錯誤訊息為：驗證碼取得次數已達上限，請於56分鐘後再試"});
    Advance(56 * 60 * 1000);
    EXPECT_TRUE(ask().empty());
    const CString last = LoggedCode();
    EXPECT_TRUE(Submit(form, u"Login.edit.OtpPwd", last).empty());
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    CloseForm(form);
}

TEST_F(MemberCenterTest, AnExpiredCodeIsRefused) {
    SetCodeLifetime(0);
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormSms);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.otpAcc", kDemoNumber);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    Type(form, u"Login.edit.OtpPwd", LoggedCode());
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    RunWorkers();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("10003"), std::string::npos) << BoxTexts()[0];
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_FALSE(Exists("USER/SET/VNLLogin.ini"));
    CloseForm(form);
}

TEST_F(MemberCenterTest, WithoutAResendPeriodNoSecondCodeIsAskedForInThatForm) {
    SetVerifyTimer(nullptr);
    CMemberCenterLoginDlg* form = OpenForm(kMemberFormSms);
    ASSERT_NE(form, nullptr);
    Type(form, u"Login.edit.otpAcc", kDemoNumber);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_EQ(handler_->GetCount(), 0);
    for (int i = 0; i < 3; ++i) Advance(1000);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    RunWorkers();
    EXPECT_EQ(CodeRequests(), 1u);
    CloseForm(form);
}

// ---- Answers for a window that closed ----

TEST_F(MemberCenterTest, AnswersThatComeAfterTheirFormClosedTouchNothing) {
    // A login and a code request are under way when their forms close (the forms and their handlers
    // are deleted); their answers are dropped with what they carry.
    CMemberCenterLoginDlg* login = OpenForm(kMemberFormPassword);
    ASSERT_NE(login, nullptr);
    Type(login, u"Login.edit.normalAcc", kDemoNumber);
    Type(login, u"Login.edit.normalPwd", kDemoPassword);
    Press(u"member.btn.login", DUI_MSG_CLICKED);
    CloseForm(login);

    CMemberCenterLoginDlg* sms = OpenForm(kMemberFormSms);
    ASSERT_NE(sms, nullptr);
    Type(sms, u"Login.edit.otpAcc", kDemoNumber);
    Press(u"Login.edit.otpAcc", DUI_MSG_EDIT_PART, 1, 1);
    CloseForm(sms);

    RunWorkers();
    EXPECT_TRUE(boxes_.asked.empty());
    EXPECT_TRUE(endCodes_.empty());
    EXPECT_FALSE(Exists("USER/SET/VNLLogin.ini"));
    EXPECT_EQ(CodeRequests(), 1u);
}

// ---- Member centre ----

class MemberCenterWindowTest : public MemberCenterTest {
protected:
    // A hardware id as this machine's identity makes it: 44 characters, longer than the uid.
    static constexpr char16_t kLongHid[] = u"02FC00000001_8f3a2c4d5e6f7a8b9c0d1e2f3a4b5c6d";

    CDlgBase* OpenCenter(int way) {
        ZRN::WriteServiceRecords([way](const ZRN::ServiceRecords& r) {
            r.info.member_login_way = way;
            r.info.login_id = u"A123456789";
            r.info.mem = u"M0001";
            r.info.uid = u"U0001-with-a-long-user-id-text";
            r.info.hid = kLongHid;
        });
        auto center = std::make_unique<DuiHandlerMemberCenter>();
        center_ = center.get();
        return OpenDialog(u"win_memberCenter", std::move(center),
                          [this](CDlgBase* dialog) { center_->m_pDialog = dialog; });
    }
    void CloseCenter(CDlgBase* dialog) {
        DuiSystem::Instance()->RemoveDuiDialog(dialog);
        DuiSystem::Instance()->RemoveDuiHandler(center_);
    }
    DuiHandlerMemberCenter* center_ = nullptr;
};

TEST_F(MemberCenterWindowTest, TheCentreShowsTheButtonsAndTextsOfTheMembership) {
    const char16_t* const buttons[] = {u"member.btn.modifyPwd", u"member.btn.deleteVerify", u"member.btn.changeNums",
                                       u"member.btn.pwdLogin", u"member.btn.otpLogin"};
    struct Case {
        int way;
        std::vector<bool> shown;  // in the order of `buttons`
        const char* phone;
        const char* loginWay;
    } cases[] = {
        // The number is the member's own, from the saved login, never the trading account that the
        // trading login of this start wrote as the login id (A123456789).
        {0, {true, true, false, false, false}, "0912345678", "一般登入"},
        {1, {false, true, true, false, false}, "0912345678", "簡訊登入"},
        {2, {false, false, false, true, true}, "未認證", "免費試用"},
        {-1, {false, false, false, true, true}, "未認證", "免費試用"},
    };
    // 修改密碼 opens the member site's password page, whose address is set.
    WritePrivateProfileString(u"Links", u"PasswordUrl", u"https://member.example.test/password",
                              u"SYS\\SET\\SystemSetting.ini");
    for (const Case& c : cases) {
        shell::WriteSavedMemberLogin(c.way, kDemoNumber, u"digest");
        CDlgBase* dialog = OpenCenter(c.way);
        ASSERT_NE(dialog, nullptr);
        for (size_t i = 0; i < std::size(buttons); ++i) {
            CControlBase* button = dialog->GetControl(CString(buttons[i]));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->GetVisible() != 0, c.shown[i]) << c.way << " " << CString(buttons[i]).ToUtf8();
        }
        EXPECT_EQ(Title(dialog, u"member.phoneNums"), c.phone);
        EXPECT_EQ(Title(dialog, u"member.login.way"), c.loginWay);
        EXPECT_EQ(Title(dialog, u"member.memid"), "M0001");
        EXPECT_EQ(Title(dialog, u"member.uid"), "uid: U0001-with-a-long-user-id-text");
        EXPECT_EQ(Title(dialog, u"member.hid"), "hid: " + CString(kLongHid).ToUtf8());
        // Both ids are right-aligned at the width the longer text (the hardware id) needs, whole.
        auto* uid = dynamic_cast<CDuiText*>(dialog->GetControl(CString(u"member.uid")));
        auto* hid = dynamic_cast<CDuiText*>(dialog->GetControl(CString(u"member.hid")));
        const CRect client = [&] {
            CRect rc;
            dialog->GetClientRect(&rc);
            return rc;
        }();
        EXPECT_GE(hid->GetRect().Width(), hid->GetTextWidth());
        EXPECT_GT(hid->GetRect().Width(), uid->GetTextWidth() + 10);
        EXPECT_LE(hid->GetRect().Width(), client.Width());
        EXPECT_EQ(hid->GetRect().Width(), uid->GetRect().Width());
        EXPECT_EQ(uid->GetRect().right, client.right);
        EXPECT_EQ(hid->GetRect().bottom, client.bottom);
        CloseCenter(dialog);
    }
}

// 修改密碼 opens the member site's password page in the browser; without that page's address the
// button would do nothing, and it is not shown.
TEST_F(MemberCenterWindowTest, ModifyPasswordOpensTheMemberSitesPasswordPage) {
    std::vector<std::string> links;
    DuiShellOps ops = DuiSystem::DefaultShellOps();
    ops.openLink = [&links](const CString& url) -> BOOL {
        links.push_back(url.ToUtf8());
        return TRUE;
    };
    DuiSystem::SetShellOps(ops);
    WritePrivateProfileString(u"Links", u"PasswordUrl", u"", u"SYS\\SET\\SystemSetting.ini");
    CDlgBase* dialog = OpenCenter(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->GetControl(CString(u"member.btn.modifyPwd"))->GetVisible());
    CloseCenter(dialog);

    WritePrivateProfileString(u"Links", u"PasswordUrl", u"https://member.example.test/password",
                              u"SYS\\SET\\SystemSetting.ini");
    dialog = OpenCenter(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetControl(CString(u"member.btn.modifyPwd"))->GetVisible());
    EXPECT_EQ(center_->OnDuiMessage(0, u"member.btn.modifyPwd", DUI_MSG_PRESSED, 0, 0), 1);
    EXPECT_EQ(links, std::vector<std::string>{"https://member.example.test/password"});
    CloseCenter(dialog);
    DuiSystem::SetShellOps(DuiSystem::DefaultShellOps());
}

// A login form opens over the centre, centred across it and below its caption: the two captions (and
// their close buttons) never stand side by side as one.
TEST_F(MemberCenterWindowTest, ALoginFormOpensBelowTheCentresCaption) {
    CDlgBase* center = OpenCenter(2);
    ASSERT_NE(center, nullptr);
    center->SetWindowPos(HWND(nullptr), 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CRect c;
    center->GetWindowRect(&c);
    for (const char16_t* name : {u"dlg_memberNormal", u"dlg_memberOtp"}) {
        CMemberCenterLoginDlg* form = CreateMemberLoginDlg(name);
        ASSERT_NE(form, nullptr);
        handler_ = DuiSystem::RegisterHandler(form, std::make_unique<CDuiHandlerMemberLogin>(form, kMemberFormPassword),
                                              CString(), FALSE);
        form->Create(form->GetTemplateId(), center);
        form->SetModeless(TRUE);
        CRect f;
        form->GetWindowRect(&f);
        EXPECT_LE(std::abs((f.left - c.left) - (c.right - f.right)), 1) << CString(name).ToUtf8();
        EXPECT_EQ(f.top, c.top + 36 + 16) << CString(name).ToUtf8();
        CloseForm(form);
    }
    CloseCenter(center);
}

TEST_F(MemberCenterWindowTest, EscapeClosesTheCentre) {
    CDlgBase* dialog = OpenCenter(2);
    ASSERT_NE(dialog, nullptr);
    Pump();
    platform::headless::TapKey(0xff1b);
    Pump();
    EXPECT_EQ(endCodes_, std::vector<int>{IDCANCEL});
    CloseCenter(dialog);
}

TEST_F(MemberCenterWindowTest, RemovingTheVerificationSavesTheHardwareIdAndEndsTheCentre) {
    CDlgBase* dialog = OpenCenter(0);
    ASSERT_NE(dialog, nullptr);
    center_->OnDuiMessage(0, u"member.btn.deleteVerify", DUI_MSG_PRESSED, 0, 0);
    RunWorkers();
    EXPECT_EQ(endCodes_, std::vector<int>{IDOK});
    const std::string hid = center_->m_strAccount.ToUtf8();
    EXPECT_FALSE(hid.empty());
    EXPECT_EQ(Saved(u"LOGIN_WAY"), "-1");
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC"), hid);
    EXPECT_EQ(SavedSecret(u"LOGIN_MACC_MM"), hid);
    EXPECT_EQ(center_->m_nLoginWay, kMemberVerificationRemoved);

    // A refusal with a key token is tried again; a failed second try is shown.
    endCodes_.clear();
    SetFixture("tolm/140-1.json", R"({"code":"90085","message":"need key","kid":"K1","ktime":"20240101"})");
    SetFixture("tolm/141-1.json", R"({"code":"90001","message":"裝置認證失敗"})");
    center_->OnDuiMessage(0, u"member.btn.deleteVerify", DUI_MSG_PRESSED, 0, 0);
    RunWorkers();
    EXPECT_TRUE(endCodes_.empty());
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("裝置認證失敗"), std::string::npos) << BoxTexts()[0];

    // A plain refusal is silent; an answer after the centre closed reaches nothing.
    boxes_.asked.clear();
    SetFixture("tolm/140-1.json", R"({"code":"90001","message":"refused"})");
    center_->OnDuiMessage(0, u"member.btn.deleteVerify", DUI_MSG_PRESSED, 0, 0);
    RunWorkers();
    SetFixture("tolm/140-1.json", R"({"code":"00000","mem":"M","token":"T","uid":"U"})");
    center_->OnDuiMessage(0, u"member.btn.deleteVerify", DUI_MSG_PRESSED, 0, 0);
    CloseCenter(dialog);
    RunWorkers();
    EXPECT_TRUE(boxes_.asked.empty());
    EXPECT_TRUE(endCodes_.empty());
}

}  // namespace
