// What the web page benchmarks share: the program's loop (and with it GTK's) run until a condition
// holds, a pixel of the screen read back from the X server, the anchor they are measured against (the
// same page in a bare WebKitGTK window), and a program folder with the page and a skin dialog that
// shows it in one of the program's controls. The page is coloured kPageColour all over; both windows
// stand at the same place. Include it after the project's other headers (it brings in Xlib, whose
// macros clash with the platform layer's). Needs QV_SOURCE_DIR (the program's fonts).
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiHandler.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "platform/WinUser.h"
#include "platform/Windowing.h"
#include "tests/support/TempFolder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace bench {

using WebClock = std::chrono::steady_clock;

// How long a page may take to show before the run counts as failed.
constexpr auto kPageLimit = std::chrono::seconds(60);

inline void RunMessagesOnce() {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    g_main_context_iteration(nullptr, FALSE);
}

// Runs the loop until `done` holds; false when it did not within the limit.
template <class F>
bool RunUntil(F done) {
    const WebClock::time_point start = WebClock::now();
    while (WebClock::now() - start < kPageLimit) {
        RunMessagesOnce();
        if (done()) return true;
    }
    return false;
}

// Whether the screen shows `colour` (0xRRGGBB) at `x`, `y`.
inline bool ScreenShows(Display* display, int x, int y, unsigned long colour) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    const bool shows = image && (XGetPixel(image, 0, 0) & 0xFFFFFF) == colour;
    if (image) XDestroyImage(image);
    return shows;
}

// Waits until the screen at `x`, `y` no longer shows `colour` (the last run's window is gone, so that
// a run never finds the page of the one before), then runs `open` and the loop until the screen shows
// `colour` there: the seconds from `open` to the page on the screen, negative when `open` answered
// false or the page never showed.
template <class Open>
double SecondsUntilShown(Display* display, int x, int y, unsigned long colour, Open open) {
    if (!RunUntil([&] { return !ScreenShows(display, x, y, colour); })) return -1;
    const WebClock::time_point start = WebClock::now();
    if (!open()) return -1;
    if (!RunUntil([&] { return ScreenShows(display, x, y, colour); })) return -1;
    return std::chrono::duration<double>(WebClock::now() - start).count();
}

// A page file in an undecorated top-level window at `x`, `y`, drawn without accelerated compositing
// as the program's views draw it.
struct BareWebWindow {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;

    BareWebWindow(int x, int y, int width, int height, const std::string& path) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_move(GTK_WINDOW(window), x, y);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        webkit_web_view_load_uri(view, uri);
        g_free(uri);
    }
    ~BareWebWindow() {
        gtk_widget_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    BareWebWindow(const BareWebWindow&) = delete;
    BareWebWindow& operator=(const BareWebWindow&) = delete;
};

constexpr unsigned long kPageColour = 0x2060C0;
constexpr int kPageX = 100, kPageY = 120, kPageWidth = 400, kPageHeight = 300;

// The dialog's handler: it frees the records of finished loads, as the program's receivers do.
class LoadRecordFreer : public CDuiHandler {
public:
    LRESULT OnDuiMessage(UINT, CString, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == DUI_MSG_WEB_VIEW_EVENT && wParam == DUI_WEB_VIEW_LOADING_FINISHED) {
            std::free(reinterpret_cast<void*>(lParam));
        }
        return 0;
    }
};

// The program on a folder of its own holding "web/bench.html" (`page`) and the dialog "dlg_bench"
// whose body is `control`, a control that shows the page.
struct WebPageProgram {
    LoadRecordFreer loadRecords;
    TempFolder folder;
    Display* display = nullptr;
    DuiSystem* system = nullptr;

    bool Start(const char* page, const std::string& control) {
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        platform::SetProgramFolderForTesting(folder.Wide());
        if (!platform::InitWindowing(platform::WindowBackendKind::Gtk)) return false;
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        InitDpi(96, 96);
        folder.Write("web/bench.html", page);
        folder.Write("xml/dlg_bench.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg name=\"bench\" width=\"" +
                                              std::to_string(kPageWidth) + "\" height=\"" +
                                              std::to_string(kPageHeight) + "\"><base></base><body>" + control +
                                              "</body></dlg>");
        folder.Write("xml/resource.xml",
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                     "<res type=\"xml\" name=\"dlg_bench\" file=\"xml/dlg_bench.xml\"/></root>\n");
        system = &DuiSystem::Start(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        return true;
    }
    void Stop() {
        if (DuiSystem* s = DuiSystem::GetInstancePointer()) s->ClearDialogsAndHandlers();
        DuiSystem::Release();
        DuiLogManager::Close();
        platform::ShutdownWindowing();
        platform::SetProgramFolderForTesting(CString());
        if (display) XCloseDisplay(display);
    }
    std::string PagePath() const { return platform::ResolvePath(u"web\\bench.html"); }

    // The seconds from opening a window to the page on the screen; negative when it never showed.
    template <class Open>
    double UntilOnScreen(Open open) {
        return SecondsUntilShown(display, kPageX + kPageWidth / 2, kPageY + kPageHeight - 20, kPageColour, open);
    }

    // The page in the program's dialog.
    double Dialog() {
        CDlgBase* dialog = nullptr;
        const double seconds = UntilOnScreen([&] {
            dialog = DuiSystem::CreateDuiDialog(u"dlg_bench", nullptr, CString(), FALSE, 0, 1);
            if (!dialog) return false;
            dialog->SetDuiHandler(&loadRecords);
            dialog->SetWindowPos(static_cast<const CWnd*>(nullptr), kPageX, kPageY, kPageWidth, kPageHeight,
                                 SWP_NOZORDER);
            dialog->ShowWindow(SW_SHOW);
            return true;
        });
        if (dialog) system->RemoveDuiDialog(dialog);
        return seconds;
    }

    // The page in a bare window.
    double Bare() {
        std::optional<BareWebWindow> bare;
        return UntilOnScreen([&] {
            bare.emplace(kPageX, kPageY, kPageWidth, kPageHeight, PagePath());
            return true;
        });
    }
};

}  // namespace bench
