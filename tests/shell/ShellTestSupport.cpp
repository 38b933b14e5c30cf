#include "tests/shell/ShellTestSupport.h"

#include <chrono>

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

void ShellProgramTest::SetUp() {
    ProgramFolderTest::SetUp();
    ClearShellTestRecords();
    platform::SetClockForTesting(&clock_);
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    const std::filesystem::path stage = QV_STAGE_DIR;
    MakeFolder("SYS/SET");
    MakeFolder("SYS/DLL");
    for (const char* skin : {"Patch.ui", "QV.ui"}) {
        std::filesystem::copy_file(stage / "SYS/SET" / skin, Native(std::string("SYS/SET/") + skin));
    }
    WriteBytes("SYS/SET/SystemSetting.ini", "[Instance]\r\nLockFolder=USER\\LOCK\r\n");
    platform::SetMessageBoxHookForTesting([this](const CString& text, const CString& caption, UINT) {
        messageBoxes_.push_back(caption.ToUtf8() + ": " + text.ToUtf8());
        return IDOK;
    });
    foundation::SetFatalErrorHandler([](const CString& message, int code) {
        ADD_FAILURE() << "fatal log error " << code << ": " << message.ToUtf8();
    });
}

void ShellProgramTest::TearDown() {
    if (DuiSystem::GetInstancePointer()) {
        DuiSystem::GetInstancePointer()->ClearDialogsAndHandlers();
        DuiSystem::Release();
    }
    DuiSystem::SetDlgBuilder(nullptr);
    platform::SetMessageBoxHookForTesting(nullptr);
    platform::ShutdownWindowing();
    platform::SetClockForTesting(nullptr);
    ProgramFolderTest::TearDown();
}

void ShellProgramTest::InstallModule(const std::string& builtName, const std::string& stagedName) {
    std::filesystem::copy_file(std::filesystem::path(QV_SHELL_TEST_MODULES) / builtName,
                               Native("SYS/DLL/" + stagedName), std::filesystem::copy_options::overwrite_existing);
}

BOOL ShellProgramTest::RunInitInstance(CQVApp& app) {
    std::atomic<bool> done{false};
    // The closing dialog waits 2 s before the shutdown work and the work runs on the timer pool: the
    // fake clock moves in steps of 50 ms until InitInstance has returned (at most ten minutes of it).
    std::thread mover([&] {
        for (int step = 0; step < 12000 && !done.load(); ++step) {
            clock_.Advance(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    BOOL result = app.InitInstance();
    done = true;
    mover.join();
    return result;
}
