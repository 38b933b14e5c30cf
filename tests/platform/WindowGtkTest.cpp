// The gtk backend on the X display of the test run: a window appears where it was asked, shows the
// pixels it painted (read back from the X server), and a click and a key sent through XTest arrive
// as the right messages.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/WinUser.h"
#include "platform/Windowing.h"

// Xlib's macros (None, Bool, Status) would clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

std::vector<MSG> g_received;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_KEYDOWN || msg == WM_CHAR) {
        g_received.push_back(MSG{hwnd, msg, wParam, lParam, 0, POINT{}});
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class GtkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Gtk));
        ASSERT_STREQ(platform::WindowBackendName(), "gtk");
        WNDCLASSEXW wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = u"GtkTestWindow";
        RegisterClassExW(&wc);
        g_received.clear();
    }
    void TearDown() override {
        if (platform::IsWindowingStarted()) platform::ShutdownWindowing();
        if (display_) XCloseDisplay(display_);
    }

    // Runs the message loop until `done` holds or five seconds pass (a timer keeps the loop turning).
    bool PumpUntil(const std::function<bool()>& done) {
        HWND ticker = CreateWindowExW(0, u"GtkTestWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetTimer(ticker, 1, 20, nullptr);
        auto deadline = std::chrono::steady_clock::now() + 5s;
        bool ok = false;
        MSG m;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                ok = true;
                break;
            }
            if (!GetMessageW(&m, nullptr, 0, 0)) break;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        DestroyWindow(ticker);
        return ok;
    }

    unsigned long RootPixel(int x, int y) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    Display* display_ = nullptr;
};

TEST_F(GtkWindowTest, AWindowShowsItsPixelsWhereAskedAndReceivesClickAndKey) {
    HWND w = CreateWindowExW(0, u"GtkTestWindow", u"視窗", WS_POPUP | WS_VISIBLE, 100, 120, 200, 150, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    platform::WindowPaintTarget target;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &target));
    target.surface->Fill(0xFF2060C0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) target.surface->SetPixel(x, y, 0xFFE01010);  // a red corner
    }
    ValidateRect(w, nullptr);
    platform::PresentWindowRect(w, RECT{0, 0, 200, 150});

    ASSERT_TRUE(PumpUntil([&] { return RootPixel(150, 200) == 0x2060C0; })) << std::hex << RootPixel(150, 200);
    EXPECT_EQ(RootPixel(100, 120), 0xE01010u);
    EXPECT_EQ(RootPixel(119, 139), 0xE01010u);
    EXPECT_EQ(RootPixel(120, 140), 0x2060C0u);
    EXPECT_EQ(RootPixel(299, 269), 0x2060C0u);
    EXPECT_NE(RootPixel(300, 270), 0x2060C0u);
    EXPECT_NE(RootPixel(99, 119), 0xE01010u);

    XTestFakeMotionEvent(display_, -1, 150, 170, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    auto count = [&](UINT msg) {
        int n = 0;
        for (const MSG& m : g_received) n += m.message == msg && m.hwnd == w;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return count(WM_LBUTTONUP) == 1; }));
    ASSERT_EQ(count(WM_LBUTTONDOWN), 1);
    for (const MSG& m : g_received) {
        if (m.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(m.lParam), 50);
            EXPECT_EQ(GET_Y_LPARAM(m.lParam), 50);
            EXPECT_EQ(m.wParam, MK_LBUTTON);
        }
    }
    EXPECT_EQ(GetActiveWindow(), w);

    KeyCode a = XKeysymToKeycode(display_, XK_a);
    XTestFakeKeyEvent(display_, a, True, CurrentTime);
    XTestFakeKeyEvent(display_, a, False, CurrentTime);
    XFlush(display_);
    ASSERT_TRUE(PumpUntil([&] { return count(WM_CHAR) == 1; }));
    for (const MSG& m : g_received) {
        if (m.message == WM_KEYDOWN) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
        }
        if (m.message == WM_CHAR) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>('a'));
        }
    }
}

}  // namespace
