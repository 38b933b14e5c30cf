// Time to the first painted frame of a local page: a "webbrowser" control in a skin dialog (the page
// named "file://web/bench.html", resolved in the program folder), against the same page in a bare
// WebKitGTK window. Each iteration opens one of each, in turns, and stops its clock when the page's
// colour shows on the screen (read back from the X server).
//   webbrowser_ms, bare_ms   the mean times to the painted page
//   ratio                    webbrowser_ms / bare_ms
// Needs an X display (run it under xvfb-run with WEBKIT_DISABLE_COMPOSITING_MODE=1, as the tests run).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "dui/core/DlgBase.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Paths.h"
#include "platform/Windowing.h"
#include "tests/support/TempFolder.h"

// Xlib after the project's headers: its macros clash with the layer's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long kPageColour = 0x2060C0;
constexpr int kX = 100, kY = 120, kWidth = 400, kHeight = 300;
constexpr auto kLimit = std::chrono::seconds(60);

const char kPage[] =
    "<!DOCTYPE html><html lang=\"zh-Hant\"><head><meta charset=\"utf-8\"><title>測試</title>"
    "<style>body{margin:0;background:#2060c0;color:#fff;font-size:32px}</style></head>"
    "<body><p>臺灣證券市場公告</p></body></html>";

// Runs the program's loop (and with it GTK's) until the screen shows the page's colour at `x`, `y`;
// the seconds it took, or a negative number when it never did.
double UntilPainted(Display* display, int x, int y, Clock::time_point start) {
    while (Clock::now() - start < kLimit) {
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        g_main_context_iteration(nullptr, FALSE);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        bool painted = image && (XGetPixel(image, 0, 0) & 0xFFFFFF) == kPageColour;
        if (image)
            XDestroyImage(image);
        if (painted)
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
    return -1;
}

struct Fixture {
    TempFolder folder;
    Display* display = nullptr;
    DuiSystem* system = nullptr;

    bool Start() {
        display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        platform::SetProgramFolderForTesting(folder.Wide());
        if (!platform::InitWindowing(platform::WindowBackendKind::Gtk))
            return false;
        platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf");
        InitDpi(96, 96);
        folder.Write("web/bench.html", kPage);
        folder.Write("xml/dlg_bench.xml",
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dlg name=\"bench\" width=\"" +
                         std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
                         "\"><base></base><body><webbrowser name=\"web\" url=\"file://web/bench.html\" "
                         "pos=\"0,0,400,300\"/>"
                         "</body></dlg>");
        folder.Write("xml/resource.xml",
                     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>"
                     "<res type=\"xml\" name=\"dlg_bench\" file=\"xml/dlg_bench.xml\"/></root>\n");
        system = new DuiSystem(nullptr, nullptr, 0, CString(), 1116, 102, CString());
        return true;
    }
    void Stop() {
        if (DuiSystem* s = DuiSystem::GetInstancePointer())
            s->ClearDialogsAndHandlers();
        DuiSystem::Release();
        DuiLogManager::Close();
        platform::ShutdownWindowing();
        platform::SetProgramFolderForTesting(CString());
        if (display)
            XCloseDisplay(display);
    }

    double WebBrowserControl() {
        Clock::time_point start = Clock::now();
        CDlgBase* dialog = DuiSystem::CreateDuiDialog(u"dlg_bench", nullptr, CString(), FALSE, 0, TRUE, 1);
        if (!dialog)
            return -1;
        dialog->SetWindowPos(static_cast<const CWnd*>(nullptr), kX, kY, kWidth, kHeight, SWP_NOZORDER);
        dialog->ShowWindow(SW_SHOW);
        double seconds = UntilPainted(display, kX + kWidth / 2, kY + kHeight - 20, start);
        system->RemoveDuiDialog(dialog);
        return seconds;
    }

    double BareWindow() {
        Clock::time_point start = Clock::now();
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_move(GTK_WINDOW(window), kX, kY);
        gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
        GtkWidget* view = webkit_web_view_new();
        if (!g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) {
            webkit_settings_set_hardware_acceleration_policy(
                webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        }
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        std::string path = platform::ResolvePath(u"web\\bench.html");
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
        g_free(uri);
        double seconds = UntilPainted(display, kX + kWidth / 2, kY + kHeight - 20, start);
        gtk_widget_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return seconds;
    }
};

void BM_FirstPaintedFrame(benchmark::State& state) {
    Fixture fixture;
    if (!fixture.Start()) {
        state.SkipWithError("no X display");
        fixture.Stop();
        return;
    }
    double control = 0, bare = 0;
    int n = 0;
    for (auto _ : state) {
        // In turns, so that neither always meets a warm engine first.
        double a = n % 2 == 0 ? fixture.WebBrowserControl() : fixture.BareWindow();
        double b = n % 2 == 0 ? fixture.BareWindow() : fixture.WebBrowserControl();
        double c = n % 2 == 0 ? a : b, w = n % 2 == 0 ? b : a;
        if (c < 0 || w < 0) {
            state.SkipWithError("a page never showed");
            break;
        }
        state.SetIterationTime(c);
        control += c;
        bare += w;
        ++n;
    }
    if (n > 0) {
        state.counters["webbrowser_ms"] = control / n * 1000;
        state.counters["bare_ms"] = bare / n * 1000;
        state.counters["ratio"] = control / bare;
    }
    fixture.Stop();
}
BENCHMARK(BM_FirstPaintedFrame)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
