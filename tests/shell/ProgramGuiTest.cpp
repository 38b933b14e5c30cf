// The staged program end to end on the test run's X display: a copy of the staged program folder,
// pointed at the local service started as a child process on free ports, runs "雲杉七星.exe" on a
// display at 150% (the program's DPI setting). The program's first skin dialog is the display-scale
// notice, a skin message box with Chinese text (kept as a screenshot among the test artifacts), its
// text clear of its icon; closing it lets the update dialog
// bring the changed files from the service, and closing the login window that follows ends the
// program through the closing dialog with exit code 0. The update dialog on its own shows its progress
// notes (a second screenshot) and start-up goes on to the consent dialog. In the sanitizer build, a
// block the program loses, before the end of `main` or on its way out, fails it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "dui/core/InterprocessRecord.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "shell/QVApp.h"
#include "tests/dui/GuiTestSupport.h"
#include "tests/platform/LeakCheckLosses.h"
#include "tests/shell/ProgramWindows.h"
#include "tests/support/TempFolder.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts a program with its standard output and error in `output`, in this process's environment
// and the `extra` variables ("NAME=value"); the pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const fs::path& output, const std::vector<std::string>& extra = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    for (const std::string& variable : extra) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits (real time, the program is another process) until `ready` holds, at most `limit`.
template <class Ready>
bool WaitUntil(Ready ready, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// The folder is a copy of what the build stages (the executable and "SYS"; not what a run of the
// staged program left there): settings and skins copied, the executable and the libraries linked
// (nothing writes into them), so the shared staged folder is never touched.
void CopyStage(const fs::path& stage, const fs::path& target) {
    auto place = [&](const fs::path& from, bool link) {
        fs::path to = target / fs::relative(from, stage);
        fs::create_directories(to.parent_path());
        std::error_code linked;
        if (link) fs::create_hard_link(from, to, linked);
        if (!link || linked) fs::copy_file(from, to);
    };
    place(stage / "雲杉七星.exe", true);
    for (const auto& entry : fs::recursive_directory_iterator(stage / "SYS")) {
        if (entry.is_directory()) continue;
        place(entry.path(), fs::relative(entry.path(), stage).string().rfind("SYS/DLL", 0) == 0);
    }
}

struct TopLevel {
    Window window;
    CRect rect;
};

class ProgramGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "no X display";
        temp_ = std::make_unique<TempFolder>("qv-program");
        root_ = temp_->Path();
        folder_ = root_ / "program";
        CopyStage(QV_STAGE_DIR, folder_);
    }
    void TearDown() override {
        for (pid_t* pid : {&program_, &service_}) {
            if (*pid > 0) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        }
        if (display_) XCloseDisplay(display_);
        temp_.reset();
    }

    // The mapped top-level windows of the program (by the process id its windows carry).
    std::vector<TopLevel> ProgramWindows() {
        std::vector<TopLevel> found;
        for (const guitest::MappedWindow& w : guitest::MappedWindowsOf(display_, program_, 50, 0)) {
            found.push_back({w.window, CRect(w.x, w.y, w.x + w.width, w.y + w.height)});
        }
        return found;
    }

    std::optional<TopLevel> WaitForWindow(Window other) {
        std::optional<TopLevel> found;
        WaitUntil(
            [&] {
                for (const TopLevel& w : ProgramWindows()) {
                    if (w.window != other) found = w;
                }
                return found.has_value();
            },
            std::chrono::seconds(60));
        return found;
    }

    // The first window of the program whose rectangle passes `wanted`, waited for at most a minute.
    template <class Wanted>
    std::optional<TopLevel> WaitForWindowWhere(Wanted wanted) {
        std::optional<TopLevel> found;
        WaitUntil(
            [&] {
                for (const TopLevel& w : ProgramWindows()) {
                    if (wanted(w.rect)) found = w;
                }
                return found.has_value();
            },
            std::chrono::seconds(60));
        return found;
    }

    // Starts the local service on free ports, pointed at the copy; the single-instance lock stays inside
    // the copy.
    void StartService() {
        const fs::path serviceOut = root_ / "service.out";
        service_ = Start({(fs::path(QV_STAGE_DIR).parent_path() / "devservice" / "devservice").string(),
                          "--program-folder", folder_.string()},
                         serviceOut);
        ASSERT_GT(service_, 0);
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(serviceOut).find("misbehaviour ") != std::string::npos; },
                              std::chrono::seconds(60)))
            << ReadFile(serviceOut);
        std::ofstream(folder_ / "SYS/SET/SystemSetting.ini", std::ios::app)
            << "[Instance]\r\nLockFolder=USER\\LOCK\r\n";
    }

    void Click(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

    // The program ends by itself (at most two minutes) with exit code 0.
    void ExpectProgramEndsWithZero(const fs::path& output) { ExpectProgramEndsWith(output, 0); }
    void ExpectProgramEndsWith(const fs::path& output, int code) {
        int status = 0;
        ASSERT_TRUE(
            WaitUntil([&] { return waitpid(program_, &status, WNOHANG) == program_; }, std::chrono::seconds(120)))
            << ReadFile(output);
        program_ = -1;
        ASSERT_TRUE(WIFEXITED(status)) << ReadFile(output);
        EXPECT_EQ(WEXITSTATUS(status), code) << ReadFile(output);
    }

    // The caption's close button of the skin dialogs: 32 x 28 pixels at the top right (more when the
    // skin is scaled).
    void ClickClose(const CRect& rc) { Click(rc.right - 16, rc.top + 16); }

    // The broker's important announcement that the login window shows over itself when it opens (the
    // local service has one): `width` pixels wide; closed with its close button.
    void CloseImportantAnnouncement(int width) {
        std::optional<TopLevel> notice =
            WaitForWindowWhere([width](const CRect& rc) { return std::abs(rc.Width() - width) <= 2; });
        ASSERT_TRUE(notice) << ProgramLog();
        ClickClose(notice->rect);
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const TopLevel& w : ProgramWindows()) {
                    if (w.window == notice->window) return false;
                }
                return true;
            },
            std::chrono::seconds(30)));
    }

    // Types ASCII text as key presses (Shift held for capitals) into the window that has the keyboard.
    void Type(const std::string& text) {
        for (char ch : text) {
            const bool shifted = ch >= 'A' && ch <= 'Z';
            const char name[2] = {static_cast<char>(shifted ? ch - 'A' + 'a' : ch), 0};
            const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
            if (shifted) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), True, CurrentTime);
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
            if (shifted) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, CurrentTime);
            XSync(display_, False);  // the server has taken this key before the next one is made
        }
    }

    // Presses and releases one key (a keysym such as XK_Tab) on the window that has the keyboard.
    void PressKey(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XFlush(display_);
    }

    // Waits until the display gives the keyboard to `window`, at most 30 s: keys sent before would go
    // wherever the keyboard was.
    bool WaitForKeyboard(Window window) {
        return WaitUntil([&] { return guitest::KeyboardIsIn(display_, window); }, std::chrono::seconds(30));
    }

    // Whether a window of the program is still mapped.
    bool Shown(Window window) {
        for (const TopLevel& w : ProgramWindows()) {
            if (w.window == window) return true;
        }
        return false;
    }

    // The program's own log (UTF-16 files in "Log"), as UTF-8, for the failure messages.
    std::string ProgramLog() {
        std::string all;
        if (!fs::exists(folder_ / "Log")) return all;
        for (const auto& entry : fs::directory_iterator(folder_ / "Log")) {
            std::string bytes = ReadFile(entry.path());
            all += CString(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2)).ToUtf8();
        }
        return all;
    }

    Display* display_ = nullptr;
    std::unique_ptr<TempFolder> temp_;
    fs::path root_;
    fs::path folder_;
    pid_t service_ = -1;
    pid_t program_ = -1;
};

TEST_F(ProgramGuiTest, StartsShowsTheScaleNoticeAndEndsThroughTheClosingDialog) {
    if (!display_) return;
    StartService();
    // The consent is on record, so the login window follows the update.
    fs::create_directories(folder_ / "USER/UPDATE");
    std::ofstream(folder_ / "USER/UPDATE/UpdateNote.ini") << "[VerInfo]\r\nlicenseCheck=1\r\n";

    // A display at 150%: the program's setting says 144 dots per inch, whatever the X server reports.
    std::ofstream(folder_ / "SYS/SET/SystemSetting.ini", std::ios::app) << "[Display]\r\nDPI=144\r\n";
    const fs::path programOut = root_ / "program.out";
    program_ = Start({(folder_ / "雲杉七星.exe").string()}, programOut);
    ASSERT_GT(program_, 0);

    // The first skin dialog: the notice, with its text painted (dark text on the light body).
    std::optional<TopLevel> box = WaitForWindow(0);
    ASSERT_TRUE(box) << ReadFile(programOut);
    // Painted: mostly the light body, with the strokes of the text in it (grey to near black, never
    // the black of a window that has not been painted).
    std::vector<uint32_t> shot;
    auto painted = [&] {
        size_t light = 0, strokes = 0;
        for (uint32_t p : shot) {
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 0xE0 && g > 0xE0 && b > 0xE0) ++light;
            if (r > 0x10 && r < 0x90 && std::abs(r - g) < 12 && std::abs(g - b) < 12) ++strokes;
        }
        return light > shot.size() / 2 && strokes > 150;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = guitest::Grab(display_, box->rect);
            return painted();
        },
        std::chrono::seconds(30)))
        << ReadFile(programOut);
    guitest::SaveArtifact(shot, box->rect.Width(), box->rect.Height(), "ProgramGuiTest.png");

    // Closing the notice lets start-up go on: the update dialog runs and ends by itself, then the login
    // window (760 x 320 at any scale); closing that (and saying yes to leaving) ends the program.
    ClickClose(box->rect);
    std::optional<TopLevel> login =
        WaitForWindowWhere([](const CRect& rc) { return std::abs(rc.Width() * 320 - rc.Height() * 760) <= 3040; });
    ASSERT_TRUE(login) << ReadFile(programOut);
    EXPECT_TRUE(fs::exists(folder_ / "DAT/ReleaseNotes.txt"));
    CloseImportantAnnouncement(login->rect.Width() * 520 / 760);
    // Its close button asks whether to leave, as 離開 does (a box half its width); Enter answers 確定.
    ClickClose(login->rect);
    std::optional<TopLevel> question =
        WaitForWindowWhere([&](const CRect& rc) { return rc.Width() * 2 <= login->rect.Width() + 4; });
    ASSERT_TRUE(question) << ReadFile(programOut);
    ASSERT_TRUE(WaitForKeyboard(question->window));
    PressKey(XK_Return);

    // Closed by the user before a main window: the user's own choice, not a failure.
    ExpectProgramEndsWithZero(programOut);

    // The scale was decided for this display and kept as the user's choice.
    EXPECT_NE(ReadFile(folder_ / "USER/SET/USER_SET.Ini").find("DPI_AWARE=aware"), std::string::npos);
}

TEST_F(ProgramGuiTest, TheUpdateDialogBringsTheChangedFilesAndStartUpGoesOn) {
    if (!display_) return;
    StartService();
    // The display's scale is the user's choice already, so no notice comes first.
    fs::create_directories(folder_ / "USER/SET");
    std::ofstream(folder_ / "USER/SET/USER_SET.Ini") << "[SYS]\r\nDPI_AWARE=unaware\r\n";
    const fs::path programOut = root_ / "program.out";
    program_ = Start({(folder_ / "雲杉七星.exe").string()}, programOut);
    ASSERT_GT(program_, 0);

    // The update dialog (480 pixels wide) shows its notes while the two files arrive.
    std::optional<TopLevel> patch = WaitForWindowWhere([](const CRect& rc) { return rc.Width() == 480; });
    ASSERT_TRUE(patch) << ReadFile(programOut);
    const fs::path releaseNotes = folder_ / "DAT/ReleaseNotes.txt";
    const fs::path notice = folder_ / "DAT/Notice/Notice.txt";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(releaseNotes) && fs::exists(notice); }, std::chrono::seconds(60)))
        << ReadFile(programOut);
    // Painted: the light body with the grey strokes of several note lines.
    std::vector<uint32_t> shot;
    auto notesShown = [&] {
        size_t light = 0, strokes = 0;
        for (uint32_t p : shot) {
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r > 0xE0 && g > 0xE0 && b > 0xE0) ++light;
            if (r < 0x90 && std::abs(r - g) < 12 && std::abs(g - b) < 12) ++strokes;
        }
        return light > shot.size() / 2 && strokes > 600;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = guitest::Grab(display_, patch->rect);
            return notesShown();
        },
        std::chrono::seconds(10)))
        << ReadFile(programOut);
    guitest::SaveArtifact(shot, patch->rect.Width(), patch->rect.Height(), "UpdateProgramGuiTest.png");
    EXPECT_NE(ReadFile(releaseNotes).find("更新說明"), std::string::npos);
    EXPECT_NE(ReadFile(notice).find("公告"), std::string::npos);

    // Start-up goes on: the consent dialog (640 pixels wide) follows, with the versions recorded.
    EXPECT_TRUE(WaitForWindowWhere([](const CRect& rc) { return rc.Width() == 640; })) << ReadFile(programOut);
    const std::string notes = ReadFile(folder_ / "USER/UPDATE/UpdateNote.ini");
    EXPECT_NE(notes.find("DAT/ReleaseNotes.txt=20241201000000"), std::string::npos) << notes;
    EXPECT_NE(notes.find("DAT/Notice/Notice.txt=20241201000000"), std::string::npos) << notes;
    EXPECT_NE(notes.find("vertimestamp=20241201000000"), std::string::npos) << notes;
    EXPECT_TRUE(fs::exists(folder_ / "DAT/TREE/TWSE.tree"));
}

// The login road end to end: after the update, the login window takes the local service's demo
// account typed as a user types it; the trading module logs it in, the shell's own login follows and
// the main window opens; closing it ends the program through the closing dialog. The login window,
// with the local service's announcements listed beside the form, is kept as a screenshot among the
// test artifacts.
TEST_F(ProgramGuiTest, LogsInWithTheDemoAccountAndReachesTheMainWindow) {
    if (!display_) return;
    StartService();
    fs::create_directories(folder_ / "USER/UPDATE");
    std::ofstream(folder_ / "USER/UPDATE/UpdateNote.ini") << "[VerInfo]\r\nlicenseCheck=1\r\n";
    fs::create_directories(folder_ / "USER/SET");
    std::ofstream(folder_ / "USER/SET/USER_SET.Ini") << "[SYS]\r\nDPI_AWARE=unaware\r\n";
    const fs::path programOut = root_ / "program.out";
    program_ = Start({(folder_ / "雲杉七星.exe").string()}, programOut);
    ASSERT_GT(program_, 0);

    // The login window (760 x 320), painted: its dark caption over the light body, and the first
    // announcement's blue dot in the list beside the form (the list's top is 52 + 29; the dot is 14 to
    // 20 across and 12 to 18 down in its row).
    constexpr int kWidth = 760;
    std::optional<TopLevel> login =
        WaitForWindowWhere([](const CRect& rc) { return rc.Width() == kWidth && rc.Height() == 320; });
    ASSERT_TRUE(login) << ReadFile(programOut) << ProgramLog();
    CloseImportantAnnouncement(520);
    std::vector<uint32_t> shot;
    auto painted = [&] {
        if (shot.size() != static_cast<size_t>(kWidth * 320)) return false;
        return shot[10 * kWidth + 200] == 0x1F3A5F && shot[200 * kWidth + 20] == 0xF5F7FA &&
               shot[(81 + 15) * kWidth + 401 + 17] == 0x2F80ED;
    };
    const bool loginPainted = WaitUntil(
        [&] {
            shot = guitest::Grab(display_, login->rect);
            return painted();
        },
        std::chrono::seconds(30));
    guitest::SaveArtifact(shot, login->rect.Width(), login->rect.Height(), "LoginProgramGuiTest.png");
    ASSERT_TRUE(loginPainted) << ReadFile(programOut) << ProgramLog();

    // The account and the password, each typed into its edit; then the login button. The panel starts
    // 36 pixels down; the edits sit at 34 and 78 in it, the buttons at 176.
    const CRect& rc = login->rect;
    // A click reaches the program before the keys made after it (one queue), but the keyboard follows the
    // click only once the window manager has given it to the login window.
    Click(rc.left + 200, rc.top + 36 + 46);
    ASSERT_TRUE(WaitForKeyboard(login->window)) << ProgramLog();
    Type("A123456789");
    Click(rc.left + 200, rc.top + 36 + 90);
    ASSERT_TRUE(WaitForKeyboard(login->window)) << ProgramLog();
    Type("demo1234");
    Click(rc.left + 100, rc.top + 36 + 193);

    // The start-up notes (480 x 280) over the main window end by themselves once the quote module has
    // started; then the main window, maximised to the work area of the whole screen, is the program's
    // only one.
    std::optional<TopLevel> notes =
        WaitForWindowWhere([](const CRect& rc) { return rc.Width() == 480 && rc.Height() == 280; });
    ASSERT_TRUE(notes) << ReadFile(programOut) << ProgramLog();
    ASSERT_TRUE(WaitUntil([&] { return ProgramWindows().size() == 1; }, std::chrono::seconds(60))) << ProgramLog();
    std::optional<TopLevel> main = WaitForWindowWhere([](const CRect& rc) { return rc.Width() > 1600; });
    ASSERT_TRUE(main) << ReadFile(programOut) << ProgramLog();
    std::vector<uint32_t> mainShot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            mainShot = guitest::Grab(display_, main->rect);
            if (mainShot.empty() || mainShot[10 * main->rect.Width() + main->rect.Width() / 2] != 0x1F3A5F)
                return false;
            // Where the notes were, the main window has painted again (the notes' body is F5F7FA).
            const CPoint mid = notes->rect.CenterPoint() - main->rect.TopLeft();
            return mainShot[mid.y * main->rect.Width() + mid.x] != 0xF5F7FA;
        },
        std::chrono::seconds(30)));
    guitest::SaveArtifact(mainShot, main->rect.Width(), main->rect.Height(), "MainProgramGuiTest.png");
    // The password never reaches the log in the clear.
    EXPECT_EQ(ProgramLog().find("demo1234"), std::string::npos);

    ClickClose(main->rect);
    ExpectProgramEndsWithZero(programOut);
}

// The login road by the keyboard alone after a refused password: the account typed, Tab to the
// password, a wrong password and Enter; the refusal's box closes on Enter and the password field has
// the keyboard again with its text selected, so the right password typed over it and Enter log in and
// the main window opens.
TEST_F(ProgramGuiTest, LogsInByTheKeyboardAfterARefusedPasswordAndReachesTheMainWindow) {
    if (!display_) return;
    StartService();
    fs::create_directories(folder_ / "USER/UPDATE");
    std::ofstream(folder_ / "USER/UPDATE/UpdateNote.ini") << "[VerInfo]\r\nlicenseCheck=1\r\n";
    fs::create_directories(folder_ / "USER/SET");
    std::ofstream(folder_ / "USER/SET/USER_SET.Ini") << "[SYS]\r\nDPI_AWARE=unaware\r\n";
    const fs::path programOut = root_ / "program.out";
    program_ = Start({(folder_ / "雲杉七星.exe").string()}, programOut);
    ASSERT_GT(program_, 0);

    // The login window (760 x 320: the form and the announcement list).
    std::optional<TopLevel> login =
        WaitForWindowWhere([](const CRect& rc) { return rc.Width() == 760 && rc.Height() == 320; });
    ASSERT_TRUE(login) << ReadFile(programOut) << ProgramLog();
    CloseImportantAnnouncement(520);
    const CRect& rc = login->rect;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return guitest::Grab(display_, CRect(rc.left + 20, rc.top + 200, rc.left + 21, rc.top + 201)) ==
                   std::vector<uint32_t>{0xF5F7FA};
        },
        std::chrono::seconds(30)));

    // The account field by a click, the rest by the keyboard.
    Click(rc.left + 200, rc.top + 36 + 46);
    ASSERT_TRUE(WaitForKeyboard(login->window));
    Type("A123456789");
    PressKey(XK_Tab);
    Type("wrong999");
    PressKey(XK_Return);

    // The refusal's box over the login window; Enter closes it.
    std::optional<TopLevel> box = WaitForWindowWhere([&](const CRect& r) { return r != rc && r.Width() < 400; });
    ASSERT_TRUE(box) << ReadFile(programOut) << ProgramLog();
    ASSERT_TRUE(WaitForKeyboard(box->window));
    PressKey(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return !Shown(box->window); }, std::chrono::seconds(30))) << ProgramLog();
    ASSERT_TRUE(WaitForKeyboard(login->window));

    // The password field has the keyboard with its text selected: what is typed replaces it.
    Type("demo1234");
    PressKey(XK_Return);
    std::optional<TopLevel> main = WaitForWindowWhere([](const CRect& r) { return r.Width() > 1600; });
    ASSERT_TRUE(main) << ReadFile(programOut) << ProgramLog();
    ASSERT_TRUE(WaitUntil([&] { return ProgramWindows().size() == 1; }, std::chrono::seconds(60))) << ProgramLog();
    main = WaitForWindowWhere([](const CRect& r) { return r.Width() > 1600; });
    ASSERT_TRUE(main);
    ClickClose(main->rect);
    ExpectProgramEndsWithZero(programOut);
}

// Two real processes: this test is the first instance (its runtime, lock and listener in this
// process, over the same program folder), the staged program started with an argument is the second.
// The second hands its first argument to the first, passes through its closing dialog and ends with 0;
// the first keeps running and its first dialog receives the record.
TEST_F(ProgramGuiTest, SecondInstanceHandsItsArgumentToTheFirstAndEnds) {
    if (!display_) return;
    std::ofstream(folder_ / "SYS/SET/SystemSetting.ini", std::ios::app) << "[Instance]\r\nLockFolder=USER\\LOCK\r\n";
    platform::SetProgramFolderForTesting(CString::FromUtf8(folder_.string()));
    ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Headless));
    {
        CQVApp first;
        ASSERT_TRUE(first.OpenFirstSkinAndLock());
        DuiSystem::SetDlgBuilder(&first);
        CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_msgbox", nullptr, CString(), FALSE, 0, 1);
        ASSERT_NE(dialog, nullptr);

        const fs::path programOut = root_ / "second.out";
        program_ = Start({(folder_ / "雲杉七星.exe").string(), "2330", "ignored"}, programOut);
        ASSERT_GT(program_, 0);
        DuiInterprocessRecord record{};
        bool received = WaitUntil(
            [&] {
                MSG msg;
                while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
                return DuiSystem::Instance()->GetInterprocessRecord(record) == TRUE;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(received) << ReadFile(programOut);
        EXPECT_EQ(CString(record.key).ToUtf8(), "PLNX");
        EXPECT_EQ(CString(record.text).ToUtf8(), "2330");
        EXPECT_EQ(record.msg, 0);
        EXPECT_EQ(record.wParam, 1116);
        EXPECT_EQ(record.param, 1);

        ExpectProgramEndsWithZero(programOut);
        // The second instance went no further than the lock, and then through the closing dialog.
        std::string log;
        for (const auto& entry : fs::directory_iterator(folder_ / "Log")) log += ReadFile(entry.path());
        std::u16string text(reinterpret_cast<const char16_t*>(log.data()), log.size() / 2);
        EXPECT_EQ(text.find(u"[Startup]"), std::u16string::npos);
        EXPECT_NE(text.find(u"[Close]"), std::u16string::npos);

        DuiSystem::Instance()->ClearDialogsAndHandlers();
        DuiSystem::SetInstanceChannel(nullptr);
        DuiSystem::Release();
        DuiSystem::SetDlgBuilder(nullptr);
    }
    platform::ShutdownWindowing();
    platform::SetProgramFolderForTesting(CString());
}

// The program's two leak checks (platform/LeakCheck.h) fail it for a block lost at any time: before
// the end of `main`, and on its way out by a static destructor, an exit handler or a thread that ends
// at exit. A library preloaded into the program loses the block (tests/shell/LeakCheckPreload.cpp);
// the program takes its shortest road through `main`, an OLE registration switch, which ends start-up
// at once with exit code 0.
TEST_F(ProgramGuiTest, ABlockLostAtAnyTimeFailsTheProgram) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#else
    if (!display_) return;
    // The sanitizer's runtime comes first among the preloaded libraries, as it does among the program's.
    std::string preload = LEAK_CHECK_PRELOAD;
    Dl_info runtime{};
    if (dladdr(reinterpret_cast<void*>(&__lsan_do_recoverable_leak_check), &runtime) && runtime.dli_fname &&
        std::string(runtime.dli_fname).find("libasan") != std::string::npos) {
        preload = std::string(runtime.dli_fname) + ":" + preload;
    }
    const struct {
        const char* way;
        size_t bytes;  // 0: nothing lost
    } cases[] = {
        {"none", 0},
        {"start", leakcheck::kWhileRunning},
        {"static", leakcheck::kStaticDestructor},
        {"atexit", leakcheck::kExitHandler},
        {"thread", leakcheck::kThreadEndingAtExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const fs::path programOut = root_ / (std::string("lose-") + c.way + ".out");
        program_ = Start({(folder_ / "雲杉七星.exe").string(), "/RegServer"}, programOut,
                         {"LD_PRELOAD=" + preload, std::string("QV_TEST_LOSE=") + c.way});
        ASSERT_GT(program_, 0);
        ExpectProgramEndsWith(programOut, c.bytes ? 1 : 0);
        const std::string output = ReadFile(programOut);
        if (c.bytes) {
            // Reported once: a block the first check found ends the program before the exit check.
            const std::string report = "Direct leak of " + std::to_string(c.bytes) + " byte(s)";
            const size_t at = output.find(report);
            EXPECT_NE(at, std::string::npos) << output;
            EXPECT_EQ(output.find(report, at + 1), std::string::npos) << output;
        } else {
            EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
        }
    }
#endif
}

}  // namespace
