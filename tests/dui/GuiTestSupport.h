// Helpers of the DirectUI tests that run on the X display of the test run: the screen's pixels read
// back from the X server, screenshots kept as PNG files among the build's test artifacts
// (build/<config>/artifacts/), clicks through XTest and test steps run from inside a dialog's own
// modal loop. Skin pictures come from tests/dui/TestBmp.h.
//
// Include it after every other header: Xlib's macros (None, Bool, Status) clash with the layer's.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dui/core/DuiDpi.h"
#include "dui/core/DuiLog.h"
#include "dui/core/DuiSystem.h"
#include "platform/Fonts.h"
#include "platform/Geometry.h"
#include "platform/Windowing.h"
#include "tests/platform/ProgramFolderFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace guitest {

// The screen's pixels over a rectangle, as 0xRRGGBB, row by row; empty when the server has none.
inline std::vector<uint32_t> Grab(Display* display, const CRect& rc) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), rc.left, rc.top, static_cast<unsigned>(rc.Width()),
                              static_cast<unsigned>(rc.Height()), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < rc.Height(); ++y) {
        for (int x = 0; x < rc.Width(); ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return pixels;
}

// Whether a screen pixel (0xRRGGBB) is within 8 of the expected colour in each channel.
inline bool Near(uint32_t pixel, uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        if (a - b > 8 || b - a > 8) return false;
    }
    return true;
}

// Keeps the picture as build/<config>/artifacts/<name>.
inline void SaveArtifact(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(QV_STAGE_DIR).parent_path() / "artifacts";
    std::filesystem::create_directories(folder);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) row[x] = pixels[static_cast<size_t>(y * width + x)];
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, (folder / name).c_str());
    cairo_surface_destroy(surface);
}

// A left click at a screen point, as a user makes it.
inline void Click(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// The pointer moved to a screen point.
inline void MoveTo(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

// One notch of the wheel downwards at a screen point.
inline void WheelDown(Display* display, int x, int y) {
    MoveTo(display, x, y);
    XTestFakeButtonEvent(display, 5, True, CurrentTime);
    XTestFakeButtonEvent(display, 5, False, CurrentTime);
    XFlush(display);
}

// Runs `step` every 50 ms from a thread timer while it lives: the steps of a test run inside the
// modal loop of the dialog under test.
class StepTimer {
public:
    explicit StepTimer(std::function<void()> step) : m_step(std::move(step)) {
        Current() = this;
        m_timer = ::SetTimer(nullptr, 0, 50, &Tick);
    }
    ~StepTimer() {
        ::KillTimer(nullptr, m_timer);
        Current() = nullptr;
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    static StepTimer*& Current() {
        static StepTimer* current = nullptr;
        return current;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (Current() && Current()->m_step) Current()->m_step();
    }
    std::function<void()> m_step;
    UINT_PTR m_timer = 0;
};

// A program folder and the gtk backend on the test run's display, with the program's fonts at 96
// dots per inch; skipped when there is no display. The test makes its runtime (`system_`) on its own
// skin after this set-up; the tear-down clears the runtime's dialogs and handlers and releases it.
class GtkDialogTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "no X display";
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(platform::InitWindowing(platform::WindowBackendKind::Gtk));
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
        InitDpi(96, 96);
    }
    void TearDown() override {
        if (!display_) return;
        if (DuiSystem* system = DuiSystem::GetInstancePointer()) system->ClearDialogsAndHandlers();
        DuiSystem::Release();
        DuiLogManager::Close();
        platform::ShutdownWindowing();
        ProgramFolderTest::TearDown();
        XCloseDisplay(display_);
    }
    // Whether the set-up ran through (a display, the backend, the fonts).
    bool Ready() const { return display_ && !IsSkipped() && !HasFatalFailure(); }

    std::vector<uint32_t> Grab(const CRect& rc) { return guitest::Grab(display_, rc); }

    // Keys through XTest, as a user presses them.
    void Key(KeySym sym, bool down) { XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down, CurrentTime); }
    void Tap(KeySym sym) {
        Key(sym, true);
        Key(sym, false);
    }
    // GTK's simple input method: Ctrl+Shift+U, the code point in hexadecimal, then `end` (space or
    // Enter) commits it.
    void Compose(const std::string& hex, KeySym end) {
        Key(XK_Control_L, true);
        Key(XK_Shift_L, true);
        Tap(XK_u);
        Key(XK_Shift_L, false);
        Key(XK_Control_L, false);
        for (char ch : hex) Tap(static_cast<KeySym>(ch));
        Tap(end);
        XFlush(display_);
    }

    Display* display_ = nullptr;
    DuiSystem* system_ = nullptr;
};

}  // namespace guitest
