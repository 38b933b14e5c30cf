#include "tests/shell/ShellTestSupport.h"

#include <chrono>

#include "platform/MultimediaTimer.h"
#include "service/ClientIdentity.h"
#include "shell/MainWindowStage.h"
#include "shell/QVMainDlg.h"
#include "shell/QVMainHandler.h"
#include "tests/platform/TestSync.h"
#include "tests/service/KeepServiceRecords.h"

namespace {

std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Records() {
    static std::vector<std::string> records;
    return records;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ShellTestRecord(const char* what) {
    std::lock_guard<std::mutex> lock(RecordLock());
    Records().push_back(what);
}

std::vector<std::string> ShellTestRecords() {
    std::lock_guard<std::mutex> lock(RecordLock());
    return Records();
}

void ClearShellTestRecords() {
    std::lock_guard<std::mutex> lock(RecordLock());
    Records().clear();
}

CQVMainDlg* BuildMainWindowForTesting(CQVApp& app, int mode, bool rebuild) {
    auto [dialog, created] = AttachMainWindow(app, mode, rebuild);
    EXPECT_TRUE(created);
    return dialog;
}

CQVMainHandler* MainHandlerOf(const CQVMainDlg* dialog) {
    return dynamic_cast<CQVMainHandler*>(dialog->GetMainHandler());
}

void CloseMainWindowForTesting(CQVApp& app, CQVMainDlg* dialog) {
    DuiSystem::Instance()->RemoveDuiDialog(dialog);
    app.m_pMainWnd = nullptr;
}

void ShellProgramTest::SetUp() {
    ProgramFolderTest::SetUp();
    ClearShellTestRecords();
    // The program's stages write the service records (the update stage the product code of the
    // maker's edition).
    zrntest::KeepServiceRecords(services_);
    // The program's start fills the client identity.
    services_.AtEnd(ResetClientIdentityForTesting);
    services_.Redirect(platform::SetClockForTesting, static_cast<platform::Clock*>(&clock_));
    // The program's start runs the log on the program folder: it is ended, and left as before the
    // start, before the folder goes.
    services_.AtEnd(foundation::ResetLogForTesting);
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    const std::filesystem::path stage = QV_STAGE_DIR;
    MakeFolder("SYS/SET");
    MakeFolder("SYS/DLL");
    for (const char* skin : {"Patch.ui", "QV.ui"}) {
        std::filesystem::copy_file(stage / "SYS/SET" / skin, Native(std::string("SYS/SET/") + skin));
    }
    WriteBytes("SYS/SET/SystemSetting.ini", "[Instance]\r\nLockFolder=USER\\LOCK\r\n");
    services_.Redirect(platform::SetMessageBoxHookForTesting,
                       platform::MessageBoxHook([this](const CString& text, const CString& caption, UINT) {
                           messageBoxes_.push_back(caption.ToUtf8() + ": " + text.ToUtf8());
                           return IDOK;
                       }));
    services_.Redirect(foundation::SetFatalErrorHandler,
                       foundation::FatalErrorHandler([](const CString& message, int code) {
                           ADD_FAILURE() << "fatal log error " << code << ": " << message.ToUtf8();
                       }));
}

void ShellProgramTest::TearDown() {
    if (DuiSystem::GetInstancePointer()) {
        DuiSystem::GetInstancePointer()->ClearDialogsAndHandlers();
        DuiSystem::Release();
    }
    DuiSystem::SetDlgBuilder(nullptr);
    platform::ShutdownWindowing();
    // Work the test started on the timer pool (a news list, an upload) ends before the program folder
    // and the test's objects go, and before the process ends with it half done.
    EXPECT_TRUE(platform::WaitForTimersIdle());
    ProgramFolderTest::TearDown();
}

void ShellProgramTest::InstallModule(const std::string& builtName, const std::string& stagedName) {
    std::filesystem::copy_file(std::filesystem::path(QV_SHELL_TEST_MODULES) / builtName,
                               Native("SYS/DLL/" + stagedName), std::filesystem::copy_options::overwrite_existing);
}

BOOL ShellProgramTest::RunInitInstance(CQVApp& app) {
    // The closing dialog waits 2 s before the shutdown work and the work runs on the timer pool: the
    // fake clock moves on whenever the program waits with nothing to do, until InitInstance returns.
    testsync::IdleClockDriver driver(clock_);
    return app.InitInstance();
}
