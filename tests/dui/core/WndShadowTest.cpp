// The window shadow: size and offset limits, the picture shadow's size and place, the computed
// shadow's alphas, and the shadow following its dialog (maximised, restored, hidden, shown, gone).
#include <gtest/gtest.h>

#include "dui/core/WndShadow.h"
#include "platform/Geometry.h"
#include "platform/Windowing.h"
#include "tests/dui/core/WindowClockTest.h"

namespace {

// Gives each test plain popup windows to attach a CWndShadow to. The dialog class uses the default
// window procedure, so any following of moves, hiding or destruction comes from the shadow's side
// and not from dialog code.
class WndShadowTest : public WindowClockTest {
protected:
    void SetUp() override {
        // The base starts the headless windowing, which has to be up before window classes are
        // registered.
        WindowClockTest::SetUp();
        WNDCLASSEXW wc;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.lpszClassName = u"ShadowTestDialog";
        ::RegisterClassExW(&wc);
        CWndShadow::RegisterShadowClass(nullptr);
    }
    HWND MakeDialog(int x, int y, int w, int h) {
        HWND hwnd = ::CreateWindowEx(0, u"ShadowTestDialog", u"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                                     nullptr, nullptr);
        // The shape is in window coordinates, so it starts at 0,0 wherever the dialog stands on
        // the screen.
        std::vector<RECT> whole{RECT{0, 0, w, h}};
        platform::SetWindowShape(hwnd, &whole, FALSE);
        return hwnd;
    }
    // A 200 by 100 dialog at (100, 100) with a computed shadow of size 4.
    HWND MakeShadowedDialog(CWndShadow& shadow) {
        HWND dialog = MakeDialog(100, 100, 200, 100);
        shadow.SetSize(4);
        shadow.Create(dialog);
        return dialog;
    }
    static CRect WindowRect(HWND hwnd) {
        RECT rc{};
        ::GetWindowRect(hwnd, &rc);
        return CRect(rc);
    }
};

// The limits are inclusive: -20 and 20 are taken, 21 and -21 are not. One offset out of range is
// enough for SetPosition to refuse the pair.
TEST_F(WndShadowTest, SizesAndOffsetsStayWithinTwenty) {
    CWndShadow shadow;
    // SetUp has already registered the class, so this second call reports FALSE.
    EXPECT_FALSE(CWndShadow::RegisterShadowClass(nullptr));  // once
    EXPECT_FALSE(shadow.SetSize(25));
    EXPECT_FALSE(shadow.SetSize(-21));
    EXPECT_TRUE(shadow.SetSize(20));
    EXPECT_TRUE(shadow.SetSize(-20));
    EXPECT_TRUE(shadow.SetPosition(-20, 20));
    EXPECT_FALSE(shadow.SetPosition(21, 0));
    EXPECT_FALSE(shadow.SetPosition(0, -21));
}

TEST_F(WndShadowTest, APictureShadowSurroundsTheDialogByItsBorders) {
    HWND dialog = MakeDialog(100, 80, 300, 200);
    // Declared before the shadow, so the picture is destroyed after the shadow that was given its
    // pointer.
    std::unique_ptr<Gdiplus::Bitmap> picture(new Gdiplus::Bitmap(30, 30));
    CWndShadow shadow;
    shadow.SetImage(picture.get(), 10, 10, 10, 10);
    shadow.Create(dialog);
    ASSERT_NE(shadow.GetShadowWindow(), nullptr);
    EXPECT_EQ(shadow.GetStatus(), CWndShadow::SS_ENABLED | CWndShadow::SS_VISIBLE | CWndShadow::SS_PARENTVISIBLE);
    // Each border of 10 widens the dialog's rectangle on its side: left 100 - 10 = 90, right 400 +
    // 10 = 410. The offsets used by the computed shadow are not added here.
    EXPECT_EQ(WindowRect(shadow.GetShadowWindow()), CRect(90, 70, 410, 290));  // 320 by 220
    ::SetWindowPos(dialog, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(WindowRect(shadow.GetShadowWindow()).TopLeft(), CPoint(190, 140));
    ::DestroyWindow(dialog);
    EXPECT_FALSE(::IsWindow(shadow.GetShadowWindow()));
}

TEST_F(WndShadowTest, AComputedShadowIsPlacedBySizeAndOffset) {
    CWndShadow shadow;
    HWND dialog = MakeShadowedDialog(shadow);
    // (left + x offset - size, top + y offset - size), 2 size larger each way.
    EXPECT_EQ(WindowRect(shadow.GetShadowWindow()), CRect(101, 101, 309, 209));
    shadow.SetPosition(0, -3);
    // SetPosition moves the window at once, with no message loop run in between: left 100 + 0 - 4
    // = 96, top 100 - 3 - 4 = 93, and the size stays 208 by 108.
    EXPECT_EQ(WindowRect(shadow.GetShadowWindow()), CRect(96, 93, 304, 201));
    ::DestroyWindow(dialog);
}

TEST_F(WndShadowTest, AMaximisedDialogHasNoShadowAndARestoredOneHasItAgain) {
    CWndShadow shadow;
    HWND dialog = MakeShadowedDialog(shadow);
    HWND window = shadow.GetShadowWindow();
    EXPECT_TRUE(::IsWindowVisible(window));
    ::ShowWindow(dialog, SW_MAXIMIZE);
    EXPECT_FALSE(::IsWindowVisible(window));
    ::ShowWindow(dialog, SW_RESTORE);
    // Advance(0) leaves the clock alone and only runs the queued messages. Hiding was visible
    // without it, while the return of the shadow is checked only after the queue is drained.
    Advance(0);
    EXPECT_TRUE(::IsWindowVisible(window));
    ::DestroyWindow(dialog);
}

TEST_F(WndShadowTest, AHiddenDialogsShadowComesBackWhenItIsShown) {
    CWndShadow shadow;
    HWND dialog = MakeShadowedDialog(shadow);
    HWND window = shadow.GetShadowWindow();
    ::ShowWindow(dialog, SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(window));
    ::ShowWindow(dialog, SW_SHOW);
    Advance(0);  // the posted size message brings it back
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(WindowRect(window), CRect(101, 101, 309, 209));
    ::DestroyWindow(dialog);
}

// ---- The computed picture ------------------------------------------------------------------------------

int Alpha(const platform::Surface& s, int x, int y) { return static_cast<int>(s.Pixel(x, y) >> 24); }

// With offset and size both 5, the picture's corner falls on the window's corner. The window then
// covers columns 0 to 19 and rows 0 to 9 of the picture, and the solid shadow, shifted by 5,
// covers columns 5 to 24 and rows 5 to 14. What lies under the window is cleared.
TEST(WndShadowPicture, SolidBehindFadingOutsideClearUnderTheWindow) {
    platform::Surface picture;
    CWndShadow::Params params;  // sharpness 5, darkness 150, black, offsets 5
    params.size = 5;
    CWndShadow::MakeShadow(picture, 20, 10, {RECT{0, 0, 20, 10}}, params);
    ASSERT_EQ(picture.Width(), 30);
    ASSERT_EQ(picture.Height(), 20);
    EXPECT_EQ(Alpha(picture, 10, 7), 0);     // under the window itself
    EXPECT_EQ(Alpha(picture, 22, 7), 150);   // right of the window: full darkness
    EXPECT_EQ(Alpha(picture, 10, 12), 150);  // below it
    // Column 24 is the last solid one, so the distance is 3. The expected values fit 150 * (6 -
    // distance) / 6, which gives 75 here and 79 at distance 2.83.
    EXPECT_EQ(Alpha(picture, 27, 12), 75);   // three pixels beyond the edge: half
    EXPECT_EQ(Alpha(picture, 15, 17), 75);
    EXPECT_EQ(Alpha(picture, 26, 16), 79);  // round corner: distance 2.83
    EXPECT_EQ(Alpha(picture, 29, 19), 0);   // beyond the fade
    // Premultiplied colour.
    params.color = RGB(255, 0, 0);
    CWndShadow::MakeShadow(picture, 20, 10, {RECT{0, 0, 20, 10}}, params);
    // Alpha 150 is 0x96, and full red scaled by it is 0x96 too. Red is the low byte of a COLORREF
    // but lies above green and blue in the pixel.
    EXPECT_EQ(picture.Pixel(22, 7), 0x96960000u);
}

// With no rectangles there is nothing to cast a shadow, so each pixel must be fully clear, colour
// included.
TEST(WndShadowPicture, NoRegionGivesAnEmptyShadow) {
    platform::Surface picture;
    CWndShadow::Params params;
    params.size = 5;
    CWndShadow::MakeShadow(picture, 20, 10, {}, params);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) ASSERT_EQ(picture.Pixel(x, y), 0u) << x << "," << y;
}

TEST(WndShadowPicture, EveryParameterStaysInsideThePicture) {
    platform::Surface picture;
    for (int size : {-20, -3, 0, 2, 20}) {
        for (int sharpness : {0, 5, 20}) {
            for (int offset : {-20, 0, 20}) {
                CWndShadow::Params params;
                params.size = size;
                params.sharpness = sharpness;
                params.xOffset = params.yOffset = offset;
                // The second rectangle reaches one row below the window's height of 8, so the
                // shape itself also goes past the nominal size.
                CWndShadow::MakeShadow(picture, 12, 8, {RECT{0, 0, 12, 8}, RECT{2, 8, 6, 9}}, params);
                // A negative size shrinks the picture: -3 gives a width of 6, and -20 would give
                // -28, which is held at 0.
                EXPECT_EQ(picture.Width(), std::max(12 + 2 * size, 0));
            }
        }
    }
}

}  // namespace
