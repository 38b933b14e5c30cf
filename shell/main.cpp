// The program "雲杉七星.exe": sets up the process the way the Windows program found it (its folder as
// the working directory, its fonts, its logs and registry sources, the desktop), then hands over to
// the application object, whose InitInstance is the whole program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "platform/CrashCapture.h"
#include "platform/DisplayDpiSetting.h"
#include "platform/Fonts.h"
#include "platform/Identity.h"
#include "platform/LeakCheck.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/UiLanguage.h"
#include "platform/Windowing.h"
#include "shell/CrashHandlerProcess.h"
#include "shell/QVApp.h"

QV_DEFINE_PRODUCT_VERSION(u"" QV_PRODUCT_VERSION);

int main(int argc, char** argv) {
    // Relative paths of the program (".\SYS\SET\Patch.ui", "./SYS/UPDATE/") mean its folder.
    const std::string folder = platform::ResolvePath(platform::GetProgramFolder());
    if (chdir(folder.empty() ? "/" : folder.c_str()) != 0) {
        std::fprintf(stderr, "cannot change to the program folder %s\n", folder.c_str());
        return 1;
    }
    // The toolkit's own texts (the file chooser's) in the program's language, Traditional Chinese, as
    // on a Taiwanese desktop; set before any thread starts.
    platform::SetUiLanguage("zh_TW");
    // The program's own crash handler, started by the program at start-up; it loads its fonts only for
    // a crash, so that its start costs the program's as little as can be.
    if (argc == 3 && std::strcmp(argv[1], platform::kCrashHandlerSwitch) == 0) {
        return RunCrashHandlerProcess(platform::ParseCrashHandlerDescriptor(argv[2]));
    }
    // The program draws every window itself into pictures in memory and never asks GTK for OpenGL:
    // without this, GTK's start probes the display's OpenGL driver (with a software renderer, a
    // compiler library of a hundred megabytes), which costs the first window most of a second. The web
    // views render in processes of their own. A GDK_GL the user set is kept.
    setenv("GDK_GL", "disable", 0);
    // Every write to the environment comes before the first thread starts.
    platform::PrepareDisplayEnvironment();
    platform::LoadFontConfiguration(u"SYS\\SET\\fonts.conf");
    // What the layer refuses goes to the application log (queued until the log runs).
    platform::SetSystemLogHook(
        [](char level, const CString& text) { foundation::QueueLogLine(text, static_cast<char16_t>(level)); });
    platform::ConnectIdentityToRegistry();
    foundation::SetFatalErrorHandler([](const CString& message, int exitCode) {
        if (platform::IsUiThread()) {
            AfxMessageBox(message, MB_OK);
        } else {
            std::fprintf(stderr, "%s\n", message.ToUtf8().c_str());
        }
        std::_Exit(exitCode);
    });
    // The display's DPI comes from the X server unless [Display] "DPI" of the program's settings names
    // one (a screen whose server reports a wrong size, or a user who wants larger windows).
    platform::SetConfiguredDisplayDpi(static_cast<int>(
        GetPrivateProfileInt(u"Display", u"DPI", 0, platform::GetProgramFolder() + u"\\SYS\\SET\\SystemSetting.ini")));
    if (!platform::InitWindowing(platform::WindowBackendKind::Gtk)) {
        std::fprintf(stderr, "雲杉七星: no X display could be opened\n");
        return 1;
    }

    // The skins' text face ("general", the user's face; 微軟正黑體 unless changed: the program's font
    // file gives every Chinese face the same fonts) is loaded beside the making of the first window.
    // Not before the display opens: the two would slow each other (both fault in pages and register
    // types), and the display's start is on the way to every window. Joined as `main` returns.
    const std::jthread fontWarmUp = platform::StartFontWarmUp(u"微軟正黑體");

    std::vector<CString> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(CString::FromUtf8(argv[i]));
    int exitCode = 0;
    {
        CQVApp app(std::move(arguments));
        app.InitInstance();
        exitCode = app.ExitInstance();
    }
    platform::ShutdownWindowing();
    // A build with the address sanitizer checks for leaks here, while the timer, GLib and web engine
    // threads wait parked, and again at exit.
    platform::CheckLeaksNow();
    return exitCode;
}
