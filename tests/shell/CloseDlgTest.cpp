// The closing dialog: the shutdown work's steps in their order on the timer thread, then the release on
// the UI thread (handlers before the modules, the quote module before the trading module), the restart
// only once the modules, the runtime and the single-instance lock are gone; a second instance that
// leaves the running instance's usage time alone, and one whose hand-over failed saying so; a closing
// with nothing to stop; and a closing dialog that Escape and close requests cannot end before its
// release has run.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "dui/core/DuiHandler.h"
#include "platform/CodePage.h"
#include "platform/DC.h"
#include "platform/Gdi.h"
#include "platform/MultimediaTimer.h"
#include "platform/SingleInstance.h"
#include "shell/CloseDlg.h"
#include "shell/MainWindowStage.h"
#include "shell/QVMainDlg.h"
#include "tests/platform/TestSync.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

using Records = std::vector<std::string>;

const ShutdownSteps kRecordingSteps{
    [] { ShellTestRecord("save usage time"); },     [] { ShellTestRecord("self update on exit"); },
    [] { ShellTestRecord("kill timers"); },         [] { ShellTestRecord("release login-server client"); },
    [] { ShellTestRecord("stop socket manager"); },
};

// A handler a module's dialog would leave registered: its end shows when the runtime cleared it.
class RecordingHandler : public CDuiHandler {
public:
    ~RecordingHandler() override { ShellTestRecord("handler deleted"); }
};

platform::SingleInstance::Options LockOptions(const std::string& folder) {
    platform::SingleInstance::Options options;
    options.key = "PLNX";
    options.folder = folder;
    return options;
}

// Logs in (as far as the test goes), leaves a handler registered and asks for a restart, as the main
// window's 1284 does; the restart records what it finds.
class RestartingApp : public RecordingApp {
public:
    explicit RestartingApp(std::string lockFolder) : m_lockFolder(std::move(lockFolder)) {}

    BOOL RunLoginDialog() override {
        ShellTestRecord("login dialog");
        DuiSystem::Instance()->AddDuiHandler(std::make_unique<RecordingHandler>());
        SetRestart(TRUE);
        return FALSE;
    }
    BOOL StartNewProcess() override {
        platform::SingleInstance probe;
        bool lockFree = probe.Acquire(LockOptions(m_lockFolder)) == platform::SingleInstance::Role::First;
        std::string found = "new process:";
        found += DuiSystem::GetInstancePointer() ? " runtime alive" : " runtime released";
        found += Quote().IsLoaded() || IsTradeModuleLoaded() ? ", modules loaded" : ", modules freed";
        found += lockFree ? ", lock free" : ", lock held";
        ShellTestRecord(found.c_str());
        return TRUE;
    }

private:
    std::string m_lockFolder;
};

class CloseDlgTest : public ShellProgramTest {
protected:
    // The closing dialog runs `steps` instead of the program's own until the test ends.
    void UseShutdownSteps(const ShutdownSteps* steps) { services_.Redirect(SetShutdownStepsForTesting, steps); }
    std::string LockFolder() const { return Native("USER/LOCK"); }
};

Records After(const Records& records, const std::string& marker) {
    auto it = std::find(records.begin(), records.end(), marker);
    return it == records.end() ? Records{} : Records(it + 1, records.end());
}

TEST_F(CloseDlgTest, ShutdownWorkThenReleaseThenTheRestart) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    UseShutdownSteps(&kRecordingSteps);
    RestartingApp app(LockFolder());
    EXPECT_FALSE(RunInitInstance(app));

    EXPECT_EQ(After(ShellTestRecords(), "login dialog"),
              (Records{"save usage time", "self update on exit", "kill timers", "release login-server client",
                       "stop socket manager", "handler deleted", "quote unloaded", "trade unloaded",
                       "new process: runtime released, modules freed, lock free"}));
    EXPECT_FALSE(app.GetRestart());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// Logs in and leaves the main window as a closing for good leaves it: still registered with the runtime,
// with no mode requested.
class MainWindowApp : public RecordingApp {
public:
    BOOL RunLoginDialog() override {
        ShellTestRecord("login dialog");
        return TRUE;
    }
    void StartStartupUsageTime() override {}
    void RunMainWindow() override {
        m_bReachedMainWindow = true;
        auto [window, created] = AttachMainWindow(*this, kMainModeFull, false);
        m_pMainDlg = window;
        if (!created) ShellTestRecord("main window not created");
        m_pMainWnd = nullptr;
        ShellTestRecord("main window closed");
    }
};

// The release deletes the main window closed for good, which finishes both modules; then they are
// freed.
TEST_F(CloseDlgTest, BothModulesAreFinishedBeforeTheyAreFreed) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    UseShutdownSteps(&kRecordingSteps);
    MainWindowApp app;
    RunInitInstance(app);
    EXPECT_EQ(app.ExitInstance(), 0);  // the start reached its main window
    Records records = After(ShellTestRecords(), "main window closed");
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const std::string& r) { return r.rfind("QVDlg_", 0) == 0 && r != "QVDlg_Finish"; }),
                  records.end());
    EXPECT_EQ(records,
              (Records{"save usage time", "self update on exit", "kill timers", "release login-server client",
                       "stop socket manager", "QVDlg_Finish", "Ordrix_Finish", "quote unloaded", "trade unloaded"}));
}

// Without the flag nothing is started.
TEST_F(CloseDlgTest, NoRestartWithoutTheFlag) {
    InstallModule("RecQuote.so", "QVQuote.dll");
    InstallModule("RecTrade.so", "Ordrix.dll");
    UseShutdownSteps(&kRecordingSteps);
    RecordingApp app;
    RunInitInstance(app);
    Records records = ShellTestRecords();
    EXPECT_EQ(records.back(), "trade unloaded");
    EXPECT_EQ(std::count(records.begin(), records.end(), "new process"), 0);
}

// A second instance only handed its command line over: the usage time and the update files belong to
// the running instance, whose open period stays in the file untouched (no upload, no end time). The
// steps that run are the program's own, recorded.
TEST_F(CloseDlgTest, SecondInstanceLeavesTheRunningInstancesUsageTimeAlone) {
    static const ShutdownSteps recordedProgramSteps{
        [] { ShellTestRecord("save usage time"), DefaultShutdownSteps().saveUsageTime(); },
        [] { ShellTestRecord("self update on exit"), DefaultShutdownSteps().selfUpdateOnExit(); },
        [] { ShellTestRecord("kill timers"), DefaultShutdownSteps().killTimers(); },
        [] { ShellTestRecord("release login-server client"), DefaultShutdownSteps().releaseTolmClient(); },
        [] { ShellTestRecord("stop socket manager"), DefaultShutdownSteps().stopSocketManager(); },
    };
    UseShutdownSteps(&recordedProgramSteps);
    platform::SingleInstance first;
    ASSERT_EQ(first.Acquire(LockOptions(LockFolder())), platform::SingleInstance::Role::First);
    ASSERT_TRUE(first.Listen([](std::vector<uint8_t>) {}));
    const std::string notes = "[UseTime]\r\nLoginTime=2026-12-14 09:00:00\r\n";
    WriteBytes("USER/UPDATE/UpdateNote.ini", notes);

    RecordingApp app({CString(u"2330")});
    EXPECT_FALSE(RunInitInstance(app));
    EXPECT_TRUE(app.IsSecondInstance());
    EXPECT_EQ(app.ExitInstance(), 0);  // handing the command line over is all a second start does
    // No stage after the lock; of the shutdown work everything but the first two steps.
    EXPECT_EQ(ShellTestRecords(), (Records{"kill timers", "release login-server client", "stop socket manager"}));
    EXPECT_EQ(ReadBytes("USER/UPDATE/UpdateNote.ini"), notes);
    EXPECT_EQ(DuiSystem::GetInstancePointer(), nullptr);
}

// A second instance whose command line the running instance did not take says so in the log.
TEST_F(CloseDlgTest, ASecondInstanceWhoseHandOverFailedSaysSo) {
    UseShutdownSteps(&kRecordingSteps);
    platform::SingleInstance first;
    ASSERT_EQ(first.Acquire(LockOptions(LockFolder())), platform::SingleInstance::Role::First);
    // In place of the running instance's listener, one that hangs up on the record.
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, first.SocketPath().c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    std::thread refuser([listener] { close(accept(listener, nullptr, nullptr)); });

    RecordingApp app({CString(u"2330")});
    EXPECT_FALSE(RunInitInstance(app));
    refuser.join();
    close(listener);
    EXPECT_TRUE(app.IsSecondInstance());
    auto errorLog = [this] {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(Native("Log"))) {
            std::string name = entry.path().filename();
            if (name.size() > 8 && name.compare(name.size() - 8, 8, "_err.LOG") != 0) continue;
            std::string bytes = ReadBytes("Log/" + name);  // UTF-16 after a byte-order mark
            if (bytes.size() >= 2) text += WideToUtf8(Utf16LeBytesToWide(std::string_view(bytes).substr(2)));
        }
        return text;
    };
    EXPECT_TRUE(testsync::Eventually([&] {
        return errorLog().find("[Startup]The running instance did not take this start's command line (2330)") !=
               std::string::npos;
    })) << errorLog();
}

// The dialog's face follows the display's DPI as its size does: the header band is 30 pixels at 96,
// 45 at 144 and 60 at 192, and the body's text grows with it (its first dark pixel lies lower).
TEST(CloseDlgFaceTest, TheHeaderAndTextFollowTheDisplaysDpi) {
    struct Case {
        int dpi;
        int header;
    } cases[] = {{96, 30}, {144, 45}, {192, 60}};
    const COLORREF headerColour = RGB(91, 97, 100);
    const COLORREF bodyColour = RGB(200, 200, 200);
    int lastTextTop = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        platform::SetDisplayDpi(c.dpi);
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 600, 300));
        HBITMAP old = dc.SelectObject(&bitmap);
        CloseDlg::DrawFace(dc, CRect(0, 0, 600, 300), 3);
        EXPECT_EQ(dc.GetPixel(2, c.header - 1), headerColour);
        EXPECT_EQ(dc.GetPixel(2, c.header), bodyColour);
        // The text is centred in the body: its first row with a dark pixel.
        int textTop = -1;
        for (int y = c.header; y < 300 && textTop < 0; ++y) {
            for (int x = 0; x < 600; ++x) {
                if (GetRValue(dc.GetPixel(x, y)) < 100) {
                    textTop = y;
                    break;
                }
            }
        }
        ASSERT_GT(textTop, c.header);
        // A larger font is taller, so a centred text starts higher above the body's middle.
        int middle = (c.header + 300) / 2;
        EXPECT_GT(middle - textTop, lastTextTop);
        lastTextTop = middle - textTop;
        ::SelectObject(dc.GetSafeHdc(), old);
    }
    platform::SetDisplayDpi(96);
}

// A closing with nothing to stop or free (no runtime, no modules, no clients, no timer queue) runs the
// program's own steps and ends.
TEST_F(CloseDlgTest, ClosingWithNothingStartedEndsCleanly) {
    RecordingApp app;
    {
        testsync::IdleClockDriver driver(clock_);
        EXPECT_TRUE(app.RunClosingDialog());
    }
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(Exists("USER/UPDATE/UpdateNote.ini"));  // no period was open
}

// The work starts 2 s after the dialog opens; a close request and Escape before the release end
// nothing, and the dots grow meanwhile. The dialog, which owns no window, stands in the middle of the
// work area, where the main window stood, not in the screen's corner.
TEST_F(CloseDlgTest, TheDialogWaitsForItsReleaseAndAnimates) {
    static std::atomic<int64_t> workStartedAt;
    workStartedAt = -1;
    static const ShutdownSteps steps{
        [] { workStartedAt = platform::GetClock().UtcMillis(); }, [] {}, [] {}, [] {}, [] {},
    };
    UseShutdownSteps(&steps);
    RecordingApp app;
    std::unique_ptr<CloseDlg> dialog = CloseDlg::Make(app);
    ASSERT_TRUE(dialog);
    const int64_t openedAt = clock_.UtcMillis();

    // From the dialog's own loop: a close request and Escape as soon as it shows.
    static CloseDlg* current = nullptr;
    static bool poked = false;
    static RECT shownAt;
    current = dialog.get();
    poked = false;
    UINT_PTR poke = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND window = current->GetSafeHwnd();
        if (poked || !window) return;
        poked = true;
        ::GetWindowRect(window, &shownAt);
        ::PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
    });
    {
        testsync::IdleClockDriver driver(clock_);
        dialog->DoModal();
    }
    ::KillTimer(nullptr, poke);

    EXPECT_TRUE(poked);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const CRect work(monitor.rcWork), shown(shownAt);
    EXPECT_FALSE(shown.IsRectEmpty());
    EXPECT_LE(std::abs(shown.CenterPoint().x - work.CenterPoint().x), 1) << shown.left << "," << shown.top;
    EXPECT_LE(std::abs(shown.CenterPoint().y - work.CenterPoint().y), 1) << shown.left << "," << shown.top;
    EXPECT_TRUE(dialog->IsReleased());
    ASSERT_GE(workStartedAt.load(), 0);
    EXPECT_GE(workStartedAt - openedAt, 2000);
    EXPECT_GE(dialog->GetAnimationCount(), 1);
}

}  // namespace
