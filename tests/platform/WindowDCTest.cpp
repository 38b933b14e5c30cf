// Drawing into windows of the headless display: paint DCs, window DCs, regions, layered windows.
#include <gtest/gtest.h>

#include "platform/WindowDC.h"
#include "platform/Wnd.h"
#include "tests/platform/DrawingTestSupport.h"
#include "tests/platform/WindowTestSupport.h"

using drawing_test::Hex;
using wintest::Handlers;
using wintest::Log;
using wintest::Pump;

namespace {

// These are 0xAARRGGBB screen pixels with full alpha, while a COLORREF keeps red in its low byte.
// A fill with RGB(255, 0, 0), which is 0x000000FF, is therefore compared with 0xFFFF0000.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// A window procedure that paints its whole client area in `color` through BeginPaint and keeps the
// PAINTSTRUCT it got.
struct Painter {
    COLORREF color = RGB(255, 0, 0);
    PAINTSTRUCT last{};
    int paints = 0;
    // The result given for WM_ERASEBKGND. Zero says the background was not erased, so BeginPaint
    // leaves fErase set in the PAINTSTRUCT.
    LRESULT eraseAnswer = 0;
    wintest::Handler Handler() {
        // The handler captures `this`, so the Painter must stay alive and in place for as long as
        // its window can receive messages.
        return [this](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
            if (msg == WM_ERASEBKGND) {
                *result = eraseAnswer;
                return true;
            }
            if (msg != WM_PAINT) return false;
            PAINTSTRUCT ps;
            // BeginPaint validates the update area, so no paint stays pending. It may also send
            // WM_ERASEBKGND, which enters this handler again while WM_PAINT is still being
            // handled.
            HDC dc = BeginPaint(hwnd, &ps);
            // Larger than any window here on purpose: the clipping of the paint DC alone decides
            // which pixels change.
            RECT all{-1000, -1000, 1000, 1000};
            HBRUSH brush = CreateSolidBrush(color);
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            last = ps;
            ++paints;
            *result = 0;
            return true;
        };
    }
};

class WindowDCTest : public wintest::WindowTest {};

}  // namespace

TEST_F(WindowDCTest, BeginPaintDrawsOnlyTheUpdateAreaAndShowsIt) {
    HWND top = MakeTop(10, 10, 100, 80);
    Painter painter;
    Handlers()[top] = painter.Handler();
    // UpdateWindow sends WM_PAINT directly, so the count and the PAINTSTRUCT can be checked at
    // once, without pumping messages.
    UpdateWindow(top);
    ASSERT_EQ(painter.paints, 1);
    EXPECT_EQ(painter.last.rcPaint, (RECT{0, 0, 100, 80}));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(10, 10)), Hex(kRed));
    // The last pixel inside: 10 + 100 - 1 = 109 and 10 + 80 - 1 = 89. The next one diagonally,
    // (110, 90), must stay untouched.
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(109, 89)), Hex(kRed));
    EXPECT_EQ(platform::headless::ScreenPixel(110, 90), 0u);

    // A later paint of a part: only that part changes, and nothing is left to paint afterwards.
    painter.color = RGB(0, 0, 255);
    RECT part{20, 30, 40, 50};
    InvalidateRect(top, &part, FALSE);
    UpdateWindow(top);
    ASSERT_EQ(painter.paints, 2);
    EXPECT_EQ(painter.last.rcPaint, part);
    EXPECT_FALSE(painter.last.fErase);
    // Client (25, 35) lies within the invalid part, x 20 to 39 and y 30 to 49. Client (45, 35)
    // lies to the right of it and keeps the first colour.
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(10 + 25, 10 + 35)), Hex(kBlue));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(10 + 45, 10 + 35)), Hex(kRed));
    RECT pending;
    EXPECT_FALSE(GetUpdateRect(top, &pending, FALSE));

    // An erase that is due is offered to the window first, with the paint DC.
    Log().clear();
    InvalidateRect(top, &part, TRUE);
    UpdateWindow(top);
    bool erased = false;
    // For WM_ERASEBKGND wParam carries the DC, so a non-zero value shows that the window was given
    // something to erase with.
    for (const auto& r : Log())
        if (r.msg == WM_ERASEBKGND) erased = r.wParam != 0;
    EXPECT_TRUE(erased);
    EXPECT_TRUE(painter.last.fErase);  // the window answered 0: its painting erases
    DestroyWindow(top);
}

TEST_F(WindowDCTest, ChildWindowsPaintInsideThemselvesAndClipChildrenKeepsParentsOff) {
    HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    // The parent's client origin is the screen origin, so the child covers screen pixels 10 to 39
    // both ways: (20, 20) is inside it and (41, 20) is outside.
    HWND child = MakeChild(top, 10, 10, 30, 30);
    Painter parentPainter, childPainter;
    parentPainter.color = RGB(255, 0, 0);
    childPainter.color = RGB(0, 255, 0);
    Handlers()[top] = parentPainter.Handler();
    Handlers()[child] = childPainter.Handler();
    UpdateWindow(top);
    UpdateWindow(child);
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(5, 5)), Hex(kRed));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(20, 20)), Hex(kGreen));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(41, 20)), Hex(kRed));

    // The parent repaints everything: with WS_CLIPCHILDREN its paint leaves the child alone.
    parentPainter.color = RGB(0, 0, 255);
    InvalidateRect(top, nullptr, FALSE);
    UpdateWindow(top);
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(5, 5)), Hex(kBlue));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(20, 20)), Hex(kGreen));
    DestroyWindow(top);
}

TEST_F(WindowDCTest, WindowDcsDrawAndShowWhenReleased) {
    HWND top = MakeTop(50, 50, 40, 40);
    Painter painter;
    Handlers()[top] = painter.Handler();
    UpdateWindow(top);
    {
        CWnd wnd;
        wnd.m_hWnd = top;
        // The block ends the life of this DC, and the drawing is looked up on the screen only
        // after that release.
        CClientDC dc(&wnd);
        RECT box;
        EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(box, (RECT{0, 0, 40, 40}));
        dc.FillSolidRect(0, 0, 5, 5, RGB(0, 255, 0));
        // Detached before the scope ends, because a CWnd that still holds a handle destroys the
        // window in its destructor, and the test goes on using it.
        wnd.m_hWnd = nullptr;
    }
    // The fill covers client 0 to 4, screen 50 to 54, so 52 is green and 56 still has the
    // painter's red.
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(52, 52)), Hex(kGreen));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(56, 56)), Hex(kRed));

    // The screen DC measures and makes compatible DCs, and draws nowhere.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    HDC memory = CreateCompatibleDC(screen);
    EXPECT_NE(memory, nullptr);
    DeleteDC(memory);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(top, screen), 0);  // already given back

    // A paint DC does not go back through ReleaseDC.
    PAINTSTRUCT ps;
    HDC paint = BeginPaint(top, &ps);
    // The refusal must leave the paint DC usable, since EndPaint still has to succeed with it. A
    // second EndPaint finds no paint to end.
    EXPECT_EQ(ReleaseDC(top, paint), 0);
    EXPECT_TRUE(EndPaint(top, &ps));
    EXPECT_FALSE(EndPaint(top, &ps));
    DestroyWindow(top);
    EXPECT_EQ(GetDC(top), nullptr);
}

TEST_F(WindowDCTest, WindowRegionsAreTakenOverAndCopiedBack) {
    HWND top = MakeTop(0, 0, 60, 40);
    HRGN shape = CreateRectRgn(0, 0, 60, 40);
    HRGN notch = CreateRectRgn(0, 0, 10, 10);
    // Cutting the 10x10 corner out of the 60x40 rectangle leaves an L shape, which no single
    // rectangle describes; hence COMPLEXREGION below.
    CombineRgn(shape, shape, notch, RGN_DIFF);
    DeleteObject(notch);
    ASSERT_EQ(SetWindowRgn(top, shape, TRUE), 1);
    EXPECT_EQ(GetObjectType(shape), 0u);  // the window owns it now

    // GetWindowRgn fills an existing region, so an empty one is enough. The copy stays the test's
    // to delete.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(top, copy), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(copy, 5, 5));
    EXPECT_TRUE(PtInRegion(copy, 15, 5));
    // Right and bottom edges are exclusive, so (59, 39) is the last point inside.
    EXPECT_TRUE(PtInRegion(copy, 59, 39));
    // A null region removes the shape, after which GetWindowRgn has nothing to copy and reports
    // RGN_ERROR.
    ASSERT_EQ(SetWindowRgn(top, nullptr, FALSE), 1);
    EXPECT_EQ(GetWindowRgn(top, copy), RGN_ERROR);
    DeleteObject(copy);
    DestroyWindow(top);
}

TEST_F(WindowDCTest, UpdateLayeredWindowShowsTheSourcePixelsWithTheirAlpha) {
    HWND shadow = MakeTop(0, 0, 10, 10, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED | WS_EX_TRANSPARENT);
    BITMAPINFO bi = drawing_test::Dib32Info(20, 10);
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP old = SelectObject(dc, bitmap);
    for (int row = 0; row < 10; ++row) {
        uint32_t* line = platform::DibRow(bitmap, row);
        for (int x = 0; x < 20; ++x) line[x] = 0x80400000u;  // half-transparent red, premultiplied
    }
    POINT where{100, 200}, from{0, 0};
    SIZE size{20, 10};
    // A constant alpha of 255 adds no fading of its own, so only the alpha of each pixel counts.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(shadow, nullptr, &where, &size, dc, &from, 0, &blend, ULW_ALPHA));
    RECT r;
    GetWindowRect(shadow, &r);
    // The call moves and resizes the window as well: created as 10x10 at the origin, it now spans
    // 100 + 20 by 200 + 10.
    EXPECT_EQ(r, (RECT{100, 200, 120, 210}));
    EXPECT_EQ(Hex(platform::headless::ScreenPixel(105, 205)), Hex(0x80400000u));
    // A size too large to hold (a skin's number) is refused and changes nothing.
    SIZE huge{1 << 20, 1 << 20};
    // 2^20 by 2^20 is 2^40 pixels, more than 32-bit size arithmetic can hold.
    EXPECT_FALSE(UpdateLayeredWindow(shadow, nullptr, &where, &huge, dc, &from, 0, &blend, ULW_ALPHA));
    GetWindowRect(shadow, &r);
    EXPECT_EQ(r, (RECT{100, 200, 120, 210}));
    // The bitmap has to leave the DC before it is deleted, as GDI does not delete a bitmap that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(shadow);
}
