// Geometry on the headless display: monitors and work areas, coordinates of child windows, paint
// targets, native child placement, minimising and maximising.
#include "platform/Wnd.h"
#include "tests/platform/WindowTestSupport.h"

using namespace wintest;
namespace hl = platform::headless;

namespace {

// Checks window geometry against a simulated display whose monitors, screen pixels and native
// widget placements the tests can set or read back, so exact numbers can be asserted. Positions
// add up from a child through its parents: to the top-level window's surface for painting, and on
// to the screen for pointer and window rectangles. Painting takes two steps, filling the surface
// and then presenting a rectangle of it. Rectangles exclude their right and bottom edges
// throughout. Tests that examine sent messages clear the shared log first, so that messages from
// creating the window don't count.
TEST_F(WindowTest, MonitorsArePrimaryFirstWithWorkAreas) {
    hl::SetMonitors({hl::Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}},
                     hl::Monitor{RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 1024}}});
    HMONITOR primary = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    HMONITOR second = MonitorFromPoint(POINT{2000, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(primary, second);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);
    // The point lies 1800 pixels right of the second monitor's edge at 3200, and further still
    // from the primary.
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 500}, MONITOR_DEFAULTTONEAREST), second);
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 500}, MONITOR_DEFAULTTOPRIMARY), primary);
    // Passed without setting cbSize, so the struct's own initial value has to be an accepted size;
    // the 12 set below is refused.
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfoW(primary, &mi));
    EXPECT_EQ(mi.rcWork, (RECT{0, 0, 1920, 1040}));
    EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
    MONITORINFOEXW mix;
    ASSERT_TRUE(GetMonitorInfoW(second, &mix));
    EXPECT_EQ(mix.rcMonitor, (RECT{1920, 0, 3200, 1024}));
    EXPECT_EQ(mix.dwFlags, 0u);
    MONITORINFO bad;
    bad.cbSize = 12;
    EXPECT_FALSE(GetMonitorInfoW(primary, &bad));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    // The virtual screen spans both monitors, from 0 to the second one's right edge at 3200.
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    HWND w = MakeTop(2100, 100, 300, 200);
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), second);

    Log().clear();
    hl::SetMonitors({hl::Monitor{RECT{0, 0, 1280, 1024}, RECT{0, 0, 1280, 984}}});
    EXPECT_EQ(Trace({{w, "W"}}, {WM_DISPLAYCHANGE}), "W:126");  // WM_DISPLAYCHANGE
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

TEST_F(WindowTest, ChildCoordinatesAndPaintTargetsFollowTheirParents) {
    HWND top = MakeTop(100, 50, 400, 300);
    HWND child = MakeChild(top, 20, 30, 200, 100);
    HWND grandchild = MakeChild(child, 5, 6, 300, 300);  // larger than its parent: clipped
    POINT p{1, 2};
    ClientToScreen(grandchild, &p);
    // x is 100 + 20 + 5 + 1 = 126 and y is 50 + 30 + 6 + 2 = 88: each level adds its offset, with
    // no frame in between.
    EXPECT_EQ(p, (POINT{126, 88}));
    ScreenToClient(grandchild, &p);
    EXPECT_EQ(p, (POINT{1, 2}));
    RECT r;
    GetWindowRect(grandchild, &r);
    EXPECT_EQ(r, (RECT{125, 86, 425, 386}));
    platform::WindowPaintTarget t;
    ASSERT_TRUE(platform::GetWindowPaintTarget(grandchild, &t));
    // Relative to the top-level window's surface, which its descendants share: 20 + 5 and 30 + 6,
    // without the window's screen position.
    EXPECT_EQ(t.origin, (POINT{25, 36}));
    EXPECT_EQ(t.clip, (RECT{25, 36, 220, 130}));  // the child's client area within the surface
    EXPECT_EQ(t.surface->Width(), 400);
    // Only the middle window is hidden; the grandchild loses its visibility and its paint target
    // through its parent.
    ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(grandchild));
    EXPECT_FALSE(platform::GetWindowPaintTarget(grandchild, &t));
}

TEST_F(WindowTest, InvalidAreasAddUpAndValidate) {
    HWND w = MakeTop(0, 0, 200, 200);
    // Clears whatever creation left invalid, so that only the two rectangles below count.
    ValidateRect(w, nullptr);
    RECT a{10, 10, 20, 20}, b{50, 50, 60, 70};
    InvalidateRect(w, &a, TRUE);
    InvalidateRect(w, &b, FALSE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    // The bounding box of both areas, although they are kept as two separate rectangles.
    EXPECT_EQ(u, (RECT{10, 10, 60, 70}));
    bool erase = false;
    EXPECT_EQ(platform::GetInvalidRects(w, &erase).size(), 2u);
    // The erase request made with the first rectangle survives the second one's FALSE.
    EXPECT_TRUE(erase);
    ValidateRect(w, &a);
    EXPECT_EQ(platform::GetInvalidRects(w, nullptr).size(), 1u);
    ValidateRect(w, nullptr);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(WindowTest, PresentedPixelsShowWhereTheWindowIs) {
    HWND w = MakeTop(100, 100, 50, 40);
    platform::WindowPaintTarget t;
    ASSERT_TRUE(platform::GetWindowPaintTarget(w, &t));
    t.surface->Fill(0xFF00FF00);
    platform::PresentWindowRect(w, RECT{0, 0, 50, 40});
    EXPECT_EQ(hl::ScreenPixel(100, 100), 0xFF00FF00u);
    // The last pixel inside: 100 + 50 - 1 and 100 + 40 - 1.
    EXPECT_EQ(hl::ScreenPixel(149, 139), 0xFF00FF00u);
    EXPECT_EQ(hl::ScreenPixel(150, 140), 0u);
    std::vector<RECT> shape{RECT{0, 0, 10, 10}};
    // The shape is in window coordinates, so it leaves screen pixels 100 to 109 each way; both the
    // picture and hit testing follow it.
    platform::SetWindowShape(w, &shape, FALSE);
    EXPECT_EQ(hl::ScreenPixel(120, 120), 0u);  // outside the shape
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{105, 105}), w);
}

TEST_F(WindowTest, NativeChildWidgetsFollowTheirWindow) {
    HWND top = MakeTop(100, 100, 400, 300);
    HWND child = MakeChild(top, 20, 30, 200, 24);
    // The address of this int serves as the widget's handle, and the placement is looked up by it.
    int widget = 0;
    platform::AttachNativeWidget(child, &widget);
    HWND placedIn = nullptr;
    RECT r;
    bool visible = false;
    ASSERT_TRUE(hl::NativeChildPlacement(&widget, &placedIn, &r, &visible));
    EXPECT_EQ(placedIn, top);
    // Placement is relative to the top-level window: 20 + 200 = 220 and 30 + 24 = 54.
    EXPECT_EQ(r, (RECT{20, 30, 220, 54}));
    EXPECT_TRUE(visible);
    MoveWindow(child, 40, 50, 100, 20, TRUE);
    ASSERT_TRUE(hl::NativeChildPlacement(&widget, &placedIn, &r, &visible));
    EXPECT_EQ(r, (RECT{40, 50, 140, 70}));
    ShowWindow(top, SW_HIDE);
    // A hidden ancestor leaves the placement on record and only turns its visibility off;
    // destroying the child removes the record.
    ASSERT_TRUE(hl::NativeChildPlacement(&widget, &placedIn, &r, &visible));
    EXPECT_FALSE(visible);
    DestroyWindow(child);
    EXPECT_FALSE(hl::NativeChildPlacement(&widget, nullptr, nullptr, nullptr));
}

TEST_F(WindowTest, MinimiseAndMaximiseSendTheirSizeTypes) {
    HWND w = MakeTop(100, 100, 300, 200, WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX);
    Log().clear();
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{100, 100, 400, 300}));
    ShowWindow(w, SW_MAXIMIZE);
    GetWindowRect(w, &r);
    // Maximising fills the work area, not the monitor, so it stops at 1040.
    EXPECT_EQ(r, (RECT{0, 0, 1920, 1040}));
    std::vector<WPARAM> types;
    for (const Received& m : Log()) {
        if (m.msg == WM_SIZE) types.push_back(m.wParam);
    }
    EXPECT_EQ(types, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED, SIZE_MAXIMIZED}));
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(GetWindowPlacement(w, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The normal position still holds the restored rectangle while the window is maximised.
    EXPECT_EQ(wp.rcNormalPosition, (RECT{100, 100, 400, 300}));
}

TEST_F(WindowTest, CenterWindowCentresOnTheOwnerInsideTheWorkArea) {
    CWnd* owner = CWnd::FromHandle(MakeTop(100, 100, 400, 300));
    HWND popup = MakeTop(0, 0, 200, 100, WS_POPUP | WS_VISIBLE, 0, owner->m_hWnd);
    CWnd::FromHandle(popup)->CenterWindow();
    RECT r;
    GetWindowRect(popup, &r);
    // The owner's centre is (300, 250); half the popup's 200x100 taken off gives (200, 200).
    EXPECT_EQ(r, (RECT{200, 200, 400, 300}));
    HWND lonely = MakeTop(0, 0, 2000, 100);
    CWnd::FromHandle(lonely)->CenterWindow();
    GetWindowRect(lonely, &r);
    EXPECT_EQ(r.left, 0);  // wider than the work area: its left edge stays inside
    // With no owner it centres in the work area: (1040 - 100) / 2 = 470. Horizontally that would
    // give (1920 - 2000) / 2 = -40, which is held at 0.
    EXPECT_EQ(r.top, 470);
}

}  // namespace
