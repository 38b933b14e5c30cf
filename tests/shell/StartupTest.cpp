// The start-up sequence with recording modules: the stages in their order, the modules loaded from the
// files the main skin names and told what they need in the interface's order, a module that lacks an
// export refused with the program's message, the maker's edition without a trading module, an older
// crash folder made the user's alone before the first window, and every ending through the closing
// dialog, which frees the modules after every dialog and handler.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "platform/Identity.h"
#include "platform/MultimediaTimer.h"
#include "tests/service/FakeMachine.h"
#include "tests/shell/OlderLoginFixture.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

using Records = std::vector<std::string>;

class StartupTest : public ShellProgramTest {};

const Records kModulesLoaded = {
    "QVDlg_SetDuiSystem",
    "QVDlg_SetDlgBuilder",
    "QVDlg_SetSingletonManagerInstance",
    "Ordrix_SetSingletonManagerInstance",
    "Ordrix_SetDuiSystem",
    "Ordrix_SetDlgBuilder",
};

Records Concat(std::initializer_list<Records> parts) {
    Records all;
    for (const Records& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(StartupTest, StagesRunInOrderAndEveryModuleIsFreedByTheClosingDialog) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    RecordingApp app;
    EXPECT_FALSE(RunInitInstance(app));
    // The login did not succeed: the start ended before a main window, which the exit status says.
    EXPECT_EQ(app.ExitInstance(), CQVApp::kStartFailedExitCode);

    EXPECT_EQ(ShellTestRecords(), Concat({{"update dialog"},
                                          kModulesLoaded,
                                          {"consent dialog", "QVDlg_SetSystemInfo |9.1|9.2", "dump-check thread",
                                           "login dialog", "quote unloaded", "trade unloaded"}}));
    EXPECT_TRUE(messageBoxes_.empty());
    EXPECT_EQ(DuiSystem::GetInstancePointer(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(app.Quote().IsLoaded());
    EXPECT_FALSE(app.IsTradeModuleLoaded());
    EXPECT_TRUE(Exists("USER/SET"));
    EXPECT_TRUE(Exists("Log"));
}

// A start the user ends before the main window ends with 0, as the user asked: the consent declined
// (不同意 answers 7, the caption's close 2). A consent dialog that could not even be shown is a failure.
struct ConsentCase {
    const char* name;
    INT_PTR answer;
    int exitCode;
};

void PrintTo(const ConsentCase& c, std::ostream* os) { *os << c.name; }

class ConsentAnswerTest : public StartupTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentAnswerTest, DecliningTheConsentIsTheUsersChoiceNotAFailure) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    struct ConsentApp : RecordingApp {
        INT_PTR answer = IDNO;
        INT_PTR RunConsentDialog() override {
            ShellTestRecord("consent dialog");
            return answer;
        }
    };
    ConsentApp app;
    app.answer = GetParam().answer;
    EXPECT_FALSE(RunInitInstance(app));
    EXPECT_EQ(app.ExitInstance(), GetParam().exitCode);
    Records records = ShellTestRecords();
    EXPECT_EQ(std::count(records.begin(), records.end(), "login dialog"), 0);
}

INSTANTIATE_TEST_SUITE_P(Consent, ConsentAnswerTest,
                         ::testing::Values(ConsentCase{"Declined", IDNO, 0}, ConsentCase{"Closed", IDCANCEL, 0},
                                           ConsentCase{"NotShown", -1, CQVApp::kStartFailedExitCode}),
                         [](const auto& info) { return std::string(info.param.name); });

// A saved member login in the older form (sealed with a secret beside it) is sealed anew at start-up,
// with the user's own secret, on a worker: the UI thread never waits for the desktop's keyring.
TEST_F(StartupTest, AnOlderSavedLoginIsSealedAnewOnAWorker) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    FakeMachine machine;
    machine.uuid = kOlderLoginMachine;
    SharedServicesGuard identity;
    identity.Redirect(platform::SetMachineIdentityForTesting, static_cast<platform::MachineIdentity*>(&machine));
    keyring_.SetAnswers(true);
    WriteBytes("USER/SET/VNLLogin.ini", OlderLoginFile(kOlderSealedNumber, kOlderSealedDigest));
    WriteBytes("USER/SET/UserSecret.key", OlderLoginUserSecret());
    RecordingApp app;
    RunInitInstance(app);
    EXPECT_TRUE(platform::WaitForTimersIdle());

    const std::vector<std::thread::id> callers = keyring_.Callers();
    ASSERT_FALSE(callers.empty());
    for (std::thread::id caller : callers) EXPECT_NE(caller, std::this_thread::get_id());
    EXPECT_EQ(keyring_.Items().size(), 1u);
    EXPECT_FALSE(Exists("USER/SET/UserSecret.key"));
    const std::string saved = ReadBytes("USER/SET/VNLLogin.ini");
    EXPECT_NE(saved.find("LOGIN_MACC=S2:"), std::string::npos) << saved;
    EXPECT_NE(saved.find("LOGIN_MACC_MM=S2:"), std::string::npos) << saved;
    EXPECT_NE(saved.find("LOGIN_WAY=0"), std::string::npos) << saved;
}

// A recorded consent skips the consent dialog.
TEST_F(StartupTest, RecordedConsentSkipsTheConsentDialog) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    WriteBytes("USER/UPDATE/UpdateNote.ini", "[VerInfo]\r\nlicenseCheck=20240101\r\n");
    RecordingApp app;
    RunInitInstance(app);
    Records records = ShellTestRecords();
    EXPECT_EQ(std::count(records.begin(), records.end(), "consent dialog"), 0);
    EXPECT_EQ(std::count(records.begin(), records.end(), "login dialog"), 1);
}

// An older program's crash folder (0755), its dumps and list (0644) are the user's alone (0700, 0600)
// from the start on, before the first window, whether or not the consent that starts the dump check is
// ever given; a link in the folder and what it points at are left as they are.
TEST_F(StartupTest, AnOlderCrashFolderIsTheUsersAloneBeforeTheFirstWindow) {
    WriteBytes("SYS/DMP/20240101_101010.dmp", "MDMP");
    WriteBytes("SYS/DMP/dmp.list", std::string(32, 'x'));
    WriteBytes("elsewhere.txt", "not a dump");
    std::filesystem::create_symlink(Native("elsewhere.txt"), Native("SYS/DMP/link.dmp"));
    const char* const older[] = {"SYS/DMP/20240101_101010.dmp", "SYS/DMP/dmp.list", "elsewhere.txt"};
    for (const char* file : older) ASSERT_EQ(chmod(Native(file).c_str(), 0644), 0) << file;
    ASSERT_EQ(chmod(Native("SYS/DMP").c_str(), 0755), 0);
    auto mode = [this](const char* relative) {
        struct stat st {};
        return lstat(Native(relative).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    struct FirstWindowApp : RecordingApp {
        std::function<void()> atFirstWindow;
        INT_PTR RunUpdateDialog() override {
            atFirstWindow();
            return IDCANCEL;
        }
    };
    std::map<std::string, int> modes;
    FirstWindowApp app;
    app.atFirstWindow = [&] {
        for (const char* file : {"SYS/DMP", "SYS/DMP/20240101_101010.dmp", "SYS/DMP/dmp.list", "elsewhere.txt"})
            modes[file] = mode(file);
    };
    RunInitInstance(app);
    EXPECT_EQ(modes, (std::map<std::string, int>{{"SYS/DMP", 0700},
                                                 {"SYS/DMP/20240101_101010.dmp", 0600},
                                                 {"SYS/DMP/dmp.list", 0600},
                                                 {"elsewhere.txt", 0644}}));
    EXPECT_TRUE(std::filesystem::is_symlink(Native("SYS/DMP/link.dmp")));
}

struct RefusedModuleCase {
    const char* name;
    const char* quoteFile;  // null: no quote module installed
    const char* tradeFile;
    const char* message;
    Records records;
};

void PrintTo(const RefusedModuleCase& c, std::ostream* os) { *os << c.name; }

class RefusedModuleTest : public StartupTest, public ::testing::WithParamInterface<RefusedModuleCase> {};

// A module that cannot be loaded or lacks one export (even one the shell never calls) is refused with
// the program's message naming the module file, and the program closes without going on.
TEST_P(RefusedModuleTest, RefusedWithTheMessageAndClosed) {
    const RefusedModuleCase& c = GetParam();
    if (c.quoteFile) InstallModule(c.quoteFile, "QVQuote.dll");
    if (c.tradeFile) InstallModule(c.tradeFile, "Ordrix.dll");
    RecordingApp app;
    EXPECT_FALSE(RunInitInstance(app));
    ASSERT_EQ(messageBoxes_.size(), 1u);
    const std::string& box = messageBoxes_.front();
    EXPECT_EQ(box.substr(box.find(": ") + 2), c.message);
    EXPECT_EQ(ShellTestRecords(), c.records);
    EXPECT_FALSE(app.Quote().IsLoaded());
    EXPECT_FALSE(app.IsTradeModuleLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RefusedModuleTest,
    ::testing::Values(
        RefusedModuleCase{
            "QuoteMissing", nullptr, "RecTrade.so", "ERROR: unable to load QVQuote.dll (126)", {"update dialog"}},
        RefusedModuleCase{"QuoteWithoutPreTranslate",
                          "RecQuoteWithoutPreTranslate.so",
                          "RecTrade.so",
                          "ERROR: unable to find QVQuote.dll function (127)",
                          {"update dialog", "quote unloaded"}},
        RefusedModuleCase{"TradeWithoutDecrypt",
                          "RecQuote.so",
                          "RecTradeWithoutDecrypt.so",
                          "ERROR: unable to find Ordrix.dll function (127)",
                          {"update dialog", "QVDlg_SetDuiSystem", "QVDlg_SetDlgBuilder",
                           "QVDlg_SetSingletonManagerInstance", "trade unloaded", "quote unloaded"}},
        RefusedModuleCase{"TradeMissing",
                          "RecQuote.so",
                          nullptr,
                          "ERROR: unable to load Ordrix.dll (126)",
                          {"update dialog", "QVDlg_SetDuiSystem", "QVDlg_SetDlgBuilder",
                           "QVDlg_SetSingletonManagerInstance", "quote unloaded"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The maker's own edition runs without a trading module: it is not even loaded.
TEST_F(StartupTest, MakersEditionLoadsNoTradingModule) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    RecordingApp app;
    app.edition = u"VNL";
    EXPECT_FALSE(RunInitInstance(app));
    EXPECT_EQ(ShellTestRecords(),
              (Records{"update dialog", "QVDlg_SetDuiSystem", "QVDlg_SetDlgBuilder",
                       "QVDlg_SetSingletonManagerInstance", "consent dialog", "QVDlg_SetSystemInfo |9.1|",
                       "dump-check thread", "login dialog", "quote unloaded"}));
    EXPECT_TRUE(messageBoxes_.empty());
}

// The OLE registration switches end start-up at once: no log, no skin, no closing dialog.
TEST_F(StartupTest, RegistrationSwitchesEndStartUpAtOnce) {
    for (const char16_t* option : {u"/Regserver", u"-unregserver", u"/Unregister", u"/REGISTER"}) {
        RecordingApp app({CString(option)});
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(DuiSystem::GetInstancePointer(), nullptr);
    }
    EXPECT_TRUE(ShellTestRecords().empty());
    EXPECT_FALSE(Exists("Log"));
}

// The main skin's "api" entries name the module files; other names are ignored.
TEST_F(StartupTest, LoadCallbackTakesTheModuleFiles) {
    RecordingApp app;
    app.OnLoadValue(u"qvquote", u"Quote.dll");
    app.OnLoadValue(u"ordrix", u"Trade.dll");
    app.OnLoadValue(u"ntdll", u"ntdll.dll");
    app.OnLoadValue(u"QVQuote", u"Other.dll");
    app.OnLoadValue(u"dwmapi", u"dwmapi.dll");
    EXPECT_EQ(app.Quote().path, CString(u"Quote.dll"));
    EXPECT_EQ(app.Trade().path, CString(u"Trade.dll"));
    EXPECT_EQ(app.GetNtdllPath(), CString(u"ntdll.dll"));
}

}  // namespace
