// Helpers of the shell tests: a program folder with the staged skins and the recording modules, the
// record the recording modules write into, and an application whose stages after start-up only record.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dui/core/DuiSystem.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Windowing.h"
#include "service/ZRN.h"
#include "shell/QVApp.h"
#include "tests/platform/ProgramFolderFixture.h"

class CQVMainDlg;
class CQVMainHandler;

// A main window in the layout `mode` ("dlg_main", "dlg_main_single_line", "dlg_main_lite"), made the
// application's main window and created as the main-window stage creates it (not maximised); and the
// same taken away again.
CQVMainDlg* BuildMainWindowForTesting(CQVApp& app, int mode, bool rebuild);
void CloseMainWindowForTesting(CQVApp& app, CQVMainDlg* dialog);
// The main window's handler as the stage made it; null once the runtime has deleted it.
CQVMainHandler* MainHandlerOf(const CQVMainDlg* dialog);

// The record the recording modules and the recording application write into, in call order.
std::vector<std::string> ShellTestRecords();
void ClearShellTestRecords();
extern "C" void ShellTestRecord(const char* what);

// An application whose update, consent and login stages record their turn and let the program go
// on (the login ends it, as a login that did not complete does).
class RecordingApp : public CQVApp {
public:
    using CQVApp::CQVApp;
    CString edition;  // written as the product code by the update stage when not empty

    INT_PTR RunUpdateDialog() override {
        ShellTestRecord("update dialog");
        if (!edition.IsEmpty()) {
            ZRN::WriteServiceRecords([&](const ZRN::ServiceRecords& records) { records.info.pid = edition; });
        }
        return IDOK;
    }
    INT_PTR RunConsentDialog() override {
        ShellTestRecord("consent dialog");
        return IDOK;
    }
    BOOL RunLoginDialog() override {
        ShellTestRecord("login dialog");
        return FALSE;
    }
    // The test program is no crash handler.
    void StartCrashHandler() override {}
    void StartDumpCheckThread() override { ShellTestRecord("dump-check thread"); }
    BOOL StartNewProcess() override {
        ShellTestRecord("new process");
        return TRUE;
    }
};

// A program folder with the staged skin packages, a settings file that keeps the single-instance lock
// inside the folder, and modules of the test's choice under the names the main skin gives them.
class ShellProgramTest : public ProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies a module built for the tests (its file name in the tests' module folder) to SYS\DLL.
    void InstallModule(const std::string& builtName, const std::string& stagedName);
    // Runs the application's InitInstance while the fake clock moves on whenever the program is idle,
    // so that the closing dialog's timers and the shutdown work run; returns InitInstance's result.
    BOOL RunInitInstance(CQVApp& app);

    platform::FakeClock clock_;
    std::vector<std::string> messageBoxes_;  // "caption: text" of the system message boxes
};
