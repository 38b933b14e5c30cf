// What a window manager is told of the program's windows and what the program takes from it, on the
// headless display: the window an owned window belongs to and whether it is modal there, the sizes a
// window may be given, the maximised state in both directions, and the keyboard and clicks that reach a
// window a modal dialog disables.
#include <functional>

#include "tests/platform/WindowTestSupport.h"

using namespace wintest;
namespace hl = platform::headless;

namespace {

hl::ManagedWindow View(HWND w) {
    hl::ManagedWindow view;
    EXPECT_TRUE(hl::WindowManagerView(w, &view));
    return view;
}

bool SizeIs(SIZE s, int cx, int cy) { return s.cx == cx && s.cy == cy; }

TEST_F(WindowTest, OwnedWindowsBelongToTheirOwnerAndAreModalWhileItIsDisabled) {
    HWND main = MakeTop(100, 100, 800, 600);
    HWND box = MakeTop(300, 300, 200, 100, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, main);
    EXPECT_EQ(View(main).owner, nullptr);
    EXPECT_EQ(View(box).owner, main);
    EXPECT_FALSE(View(box).modal);
    EXPECT_FALSE(View(box).taskbar);
    EnableWindow(main, FALSE);
    EXPECT_TRUE(View(box).modal);
    EnableWindow(main, TRUE);
    EXPECT_FALSE(View(box).modal);

    // A dialog opened from a menu belongs to the window the menu belongs to: no window manager
    // knows the menu.
    HWND menu = MakeTop(120, 120, 170, 200, WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, main);
    ASSERT_TRUE(platform::SetTransientPopup(menu, true));
    HWND fromMenu = MakeTop(200, 200, 300, 200, WS_POPUP | WS_VISIBLE, 0, menu);
    EXPECT_EQ(View(fromMenu).owner, main);
    EXPECT_EQ(View(menu).owner, nullptr);
}

TEST_F(WindowTest, TheWindowManagerKnowsTheSizesAWindowMayHave) {
    HWND sized = MakeTop(100, 100, 800, 600, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    Handlers()[sized] = [](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        if (m != WM_GETMINMAXINFO) return false;
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize = POINT{640, 480};
        info->ptMaxTrackSize = POINT{1600, 1000};
        return true;
    };
    SetWindowPos(sized, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(SizeIs(View(sized).minSize, 640, 480));
    EXPECT_TRUE(SizeIs(View(sized).maxSize, 1600, 1000));

    // Without a sizing frame only the program sizes the window: its size is both limits.
    HWND fixed = MakeTop(100, 100, 300, 200);
    EXPECT_TRUE(SizeIs(View(fixed).minSize, 300, 200));
    EXPECT_TRUE(SizeIs(View(fixed).maxSize, 300, 200));
    SetWindowPos(fixed, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(SizeIs(View(fixed).minSize, 320, 240));
    EXPECT_TRUE(SizeIs(View(fixed).maxSize, 320, 240));
}

// The window manager's size is the window's size: a window it sizes below what the window would
// accept from the program is laid out at the size it got (the display shows it so).
TEST_F(WindowTest, ASizeFromTheWindowManagerIsTakenAsItIs) {
    HWND w = MakeTop(100, 100, 1280, 800, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
    Handlers()[w] = [](HWND, UINT m, WPARAM, LPARAM lp, LRESULT*) {
        if (m == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{1280, 800};
        if (m == WM_WINDOWPOSCHANGING) {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lp);
            wp->cx = std::max(wp->cx, 1280);
            wp->cy = std::max(wp->cy, 800);
        }
        return false;
    };
    Pump();
    Log().clear();
    hl::PlaceWindowFromOutside(w, RECT{0, 0, 683, 768});
    Pump();
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 683, 768}));
    std::vector<LPARAM> sizes;
    for (const Received& m : Log()) {
        if (m.hwnd == w && m.msg == WM_SIZE) sizes.push_back(m.lParam);
    }
    EXPECT_EQ(sizes, std::vector<LPARAM>{MAKELPARAM(683, 768)});
}

TEST_F(WindowTest, TheMaximisedStateGoesBothWays) {
    HWND w = MakeTop(100, 100, 800, 600, WS_POPUP | WS_VISIBLE | WS_THICKFRAME | WS_MAXIMIZEBOX);
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(View(w).maximized);
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(View(w).maximized);
    Pump();

    // The manager maximises it (its keys, its menu): the window takes the state and says so in its
    // WM_SIZE; the rectangle the manager gives follows as a placement of its own.
    Log().clear();
    hl::SetMaximizedFromOutside(w, true);
    hl::PlaceWindowFromOutside(w, RECT{0, 0, 1920, 1040});
    Pump();
    EXPECT_TRUE(IsZoomed(w));
    std::vector<WPARAM> types;
    for (const Received& m : Log()) {
        if (m.hwnd == w && m.msg == WM_SIZE) types.push_back(m.wParam);
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), static_cast<WPARAM>(SIZE_MAXIMIZED));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 1920, 1040}));

    Log().clear();
    hl::SetMaximizedFromOutside(w, false);
    hl::PlaceWindowFromOutside(w, RECT{100, 100, 900, 700});
    Pump();
    EXPECT_FALSE(IsZoomed(w));
    types.clear();
    for (const Received& m : Log()) {
        if (m.hwnd == w && m.msg == WM_SIZE) types.push_back(m.wParam);
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), static_cast<WPARAM>(SIZE_RESTORED));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{100, 100, 900, 700}));
}

// Minimised while maximised, a window comes back maximised, whichever way it is restored: the
// program's own restore, a second start's SW_SHOWNORMAL or the window manager's (its taskbar entry).
// Meanwhile the manager keeps it maximised where it was, only iconified. Restored once more, it takes
// its normal place; minimised from there, it comes back there.
TEST_F(WindowTest, AWindowMinimisedWhileMaximisedComesBackMaximised) {
    HWND w = MakeTop(100, 100, 800, 600, WS_POPUP | WS_VISIBLE | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
    const RECT normal{100, 100, 900, 700};
    ShowWindow(w, SW_MAXIMIZE);
    RECT maximised;
    GetWindowRect(w, &maximised);
    ASSERT_EQ(maximised, (RECT{0, 0, 1920, 1040}));
    const struct {
        const char* how;
        std::function<void()> restore;
    } kRestores[] = {
        {"SW_RESTORE", [w] { ShowWindow(w, SW_RESTORE); }},
        {"SW_SHOWNORMAL", [w] { ShowWindow(w, SW_SHOWNORMAL); }},
        {"the window manager", [w] { hl::RestoreWindowFromOutside(w); }},
    };
    for (const auto& c : kRestores) {
        SCOPED_TRACE(c.how);
        ShowWindow(w, SW_MINIMIZE);
        Pump();
        EXPECT_TRUE(IsIconic(w));
        EXPECT_FALSE(IsZoomed(w));
        hl::ManagedWindow iconified = View(w);
        EXPECT_TRUE(iconified.minimized);
        EXPECT_TRUE(iconified.maximized);
        EXPECT_EQ(iconified.rect, maximised);
        WINDOWPLACEMENT placement;
        ASSERT_TRUE(GetWindowPlacement(w, &placement));
        EXPECT_EQ(placement.flags, WPF_RESTORETOMAXIMIZED);
        EXPECT_EQ(placement.rcNormalPosition, normal);

        Log().clear();
        c.restore();
        Pump();
        EXPECT_FALSE(IsIconic(w));
        EXPECT_TRUE(IsZoomed(w));
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r, maximised);
        std::vector<WPARAM> types;
        for (const Received& m : Log()) {
            if (m.hwnd == w && m.msg == WM_SIZE) types.push_back(m.wParam);
        }
        EXPECT_EQ(types, std::vector<WPARAM>{SIZE_MAXIMIZED});
        EXPECT_FALSE(View(w).minimized);
        EXPECT_TRUE(View(w).maximized);
    }

    ShowWindow(w, SW_RESTORE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, normal);
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_FALSE(View(w).maximized);
    EXPECT_EQ(View(w).rect, normal);
    hl::RestoreWindowFromOutside(w);
    Pump();
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, normal);
}

// A window manager gives the keyboard to a window that a modal dialog disables (the user clicked it,
// or came back to it with Alt+Tab): the dialog takes it, as on Windows.
TEST_F(WindowTest, TheKeyboardGivenToADisabledOwnerGoesToItsModalDialog) {
    HWND main = MakeTop(100, 100, 800, 600);
    HWND dialog = MakeTop(300, 300, 300, 200, WS_POPUP | WS_VISIBLE, 0, main);
    EnableWindow(main, FALSE);
    SetActiveWindow(dialog);
    Pump();
    ASSERT_EQ(GetActiveWindow(), dialog);
    hl::KeyboardGivenTo(main);
    Pump();
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(hl::KeyboardFocusWindow(), dialog);

    // And a click on the owner brings it back while it is the program's active window already.
    hl::KeyboardGivenTo(main);
    hl::Click(150, 150);
    Pump();
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(hl::KeyboardFocusWindow(), dialog);
}

// A box over a dialog over the main window: a click on the main window brings the box, the window the
// user can answer.
TEST_F(WindowTest, AClickOnADisabledOwnerBringsTheInnermostModalWindow) {
    HWND main = MakeTop(100, 100, 800, 600);
    HWND centre = MakeTop(300, 300, 400, 300, WS_POPUP | WS_VISIBLE, 0, main);
    EnableWindow(main, FALSE);
    HWND box = MakeTop(350, 350, 200, 100, WS_POPUP | WS_VISIBLE, 0, centre);
    EnableWindow(centre, FALSE);
    HWND other = MakeTop(1000, 100, 200, 200);
    Pump();
    ASSERT_EQ(GetActiveWindow(), other);
    hl::Click(150, 150);
    Pump();
    EXPECT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(hl::KeyboardFocusWindow(), box);
}

}  // namespace
