// Pixel tests of the GDI layer on in-memory surfaces.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/DC.h"
#include "platform/Gdi.h"
#include "tests/platform/DrawingTestSupport.h"

using drawing_test::Hex;
using drawing_test::Near;

namespace {

// Pixel values are 0xAARRGGBB, the form the surfaces here hold. A COLORREF keeps red in its low
// byte and has no alpha, so kRed and RGB(255, 0, 0) are the same colour but different numbers and
// can't be compared directly.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// A memory DC with a DIB section of its own, bottom-up as the program makes them.
struct BitmapDc {
    // Created by the member initialiser, so the DC already exists when the constructor body
    // selects the bitmap into it.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HBITMAP old = nullptr;
    BitmapDc(int w, int h, bool bottomUp = true) {
        BITMAPINFO bi = drawing_test::Dib32Info(w, h, bottomUp);
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The DC's previous bitmap is kept because the destructor has to put it back.
        old = SelectObject(dc, bitmap);
    }
    ~BitmapDc() {
        // Deselect before deleting: a bitmap that is still selected outlives DeleteObject until
        // its DC lets it go.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // y counts from the top here whichever way the DIB stores its rows; platform::DibRow is what
    // exposes the storage order.
    platform::Surface& Pixels() { return *platform::BitmapSurface(bitmap); }
    // Reads the stored value with its alpha, past the DC and its clip. GetPixel would return a
    // COLORREF and lose the alpha.
    uint32_t At(int x, int y) { return Pixels().Pixel(x, y); }
    void Fill(uint32_t argb) { Pixels().Fill(argb); }
};

}  // namespace

// RGB(0x12, 0x34, 0x56) is the number 0x00563412, so the fill has to swap red and blue and add
// alpha 0xFF to store 0xFF123456. GetPixel has to reverse that.
TEST(GdiTest, ColorRefIsStoredAsOpaqueArgb) {
    BitmapDc b(4, 4);
    RECT r{0, 0, 4, 4};
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    FillRect(b.dc, &r, brush);
    DeleteObject(brush);
    EXPECT_EQ(Hex(b.At(1, 1)), Hex(0xFF123456u));
    EXPECT_EQ(GetPixel(b.dc, 1, 1), RGB(0x12, 0x34, 0x56));
    // The DIB bytes are blue, green, red, alpha, as a Windows 32-bit DIB holds them.
    auto* bytes = reinterpret_cast<const uint8_t*>(platform::DibRow(b.bitmap, 0));
    // Row 0 is the bottom row of this bitmap, but the fill covered every row, so the row order
    // doesn't matter to these bytes.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(SetPixel(b.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(Hex(b.At(0, 0)), Hex(0xFF010203u));
    // Columns run from 0 to 3, so x = 4 is the first one outside and gives CLR_INVALID instead of
    // a colour.
    EXPECT_EQ(GetPixel(b.dc, 4, 0), CLR_INVALID);
}

// Destination pixel (x, y) reads source pixel (x + srcX, y + srcY), and the source is 4 by 4. The
// copied columns therefore run from max(0, -srcX) up to 4 - srcX: for srcX = -2 that is 2 to 6,
// for srcX = 2 it is 0 to 2, and for srcX = 6 nothing is left. Rows follow the same rule.
TEST(GdiTest, BitBltCopiesOnlyWhatLiesInsideTheSource) {
    struct Case {
        const char* name;
        int srcX, srcY;  // source position of the 8 by 8 copy
        RECT copied;     // destination pixels that take the source
    } cases[] = {
        {"inside", 0, 0, {0, 0, 4, 4}},
        {"before the origin", -2, -3, {2, 3, 6, 7}},
        {"past the far edges", 2, 3, {0, 0, 2, 1}},
        {"entirely outside", 6, 0, {0, 0, 0, 0}},
        {"far before", -9, -9, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapDc src(4, 4), dst(8, 8);
        src.Fill(0x80400000u);  // half-transparent red: SRCCOPY keeps the alpha
        dst.Fill(kBlue);
        // The call must succeed even where no source pixel is hit; such a copy leaves the
        // destination as it was.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 8, src.dc, c.srcX, c.srcY, SRCCOPY));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Right and bottom are exclusive, so the all-zero rectangles of the last two cases
                // contain no pixel.
                bool inside = x >= c.copied.left && x < c.copied.right && y >= c.copied.top && y < c.copied.bottom;
                ASSERT_EQ(Hex(dst.At(x, y)), Hex(inside ? 0x80400000u : kBlue)) << x << "," << y;
            }
    }
}

// The source and destination ranges overlap by four pixels. Blue values 0 1 2 3 4 5 must become 0
// 0 1 2 3 4; a plain left-to-right copy would read pixels it had just written and spread 0 over
// the whole row.
TEST(GdiTest, BitBltWithinOneBitmapReadsTheOldPixels) {
    BitmapDc b(6, 1);
    for (int x = 0; x < 6; ++x) b.Pixels().SetPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x));
    ASSERT_TRUE(BitBlt(b.dc, 1, 0, 5, 1, b.dc, 0, 0, SRCCOPY));
    for (int x = 1; x < 6; ++x) EXPECT_EQ(b.At(x, 0), 0xFF000000u | static_cast<uint32_t>(x - 1));
}

// Worked example for constant 128 with AC_SRC_ALPHA and source 0x80800000: red is 128 * 128 / 255,
// about 64 (0x40). The effective alpha is also about 64, so blue keeps 255 - 64 = 191 (0xBF).
// Without AC_SRC_ALPHA, opaque red at 128 gives red 128 (0x80) and blue 127 (0x7F).
TEST(GdiTest, AlphaBlendWeighsSourceAndDestination) {
    struct Case {
        BYTE constant;
        BYTE format;
        uint32_t source;  // premultiplied
        uint32_t want;
    } cases[] = {
        // Without AC_SRC_ALPHA the source counts as opaque whatever its alpha byte.
        {0, 0, kRed, kBlue},
        {128, 0, kRed, 0xFF80007Fu},
        {255, 0, kRed, kRed},
        {255, 0, 0x80800000u, 0xFF800000u},
        // With AC_SRC_ALPHA: dst = src * c + dst * (1 - srcAlpha * c).
        {0, AC_SRC_ALPHA, 0x80800000u, kBlue},
        {128, AC_SRC_ALPHA, 0x80800000u, 0xFF4000BFu},
        {255, AC_SRC_ALPHA, 0x80800000u, 0xFF80007Fu},
        {255, AC_SRC_ALPHA, 0x00000000u, kBlue},
    };
    for (const Case& c : cases) {
        // The casts make the BYTE values print as numbers; streamed as they are they would come
        // out as characters.
        SCOPED_TRACE(testing::Message() << "alpha " << int(c.constant) << " format " << int(c.format));
        BitmapDc src(3, 3), dst(3, 3);
        src.Fill(c.source);
        dst.Fill(kBlue);
        BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
        ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 3, 3, src.dc, 0, 0, 3, 3, bf));
        // The products are not whole numbers (128 * 128 / 255 is 64.25), so the result goes
        // through Near and isn't tested for equality. Both surfaces are one flat colour, so the
        // centre pixel stands for the rest.
        EXPECT_PRED3(Near, dst.At(1, 1), c.want, 1) << Hex(dst.At(1, 1)) << " want " << Hex(c.want);
    }
}

// Each source pixel becomes a 3 by 3 block: columns 1 to 3 come from source column 0 and columns 4
// to 6 from column 1. In the mirrored case the width of -6 runs left from x = 7, which covers the
// same columns 1 to 6 with the two source columns swapped.
TEST(GdiTest, StretchBltKeepsEdgesAndTouchesNothingElse) {
    // Four distinct source pixels stretched three times over onto (1, 1)-(7, 7) of an 8 by 8 picture.
    struct Case {
        const char* name;
        int mode;
        int cx, cy;  // destination size (negative mirrors)
        int x, y;    // destination origin
    } cases[] = {
        {"nearest", COLORONCOLOR, 6, 6, 1, 1},
        {"halftone", HALFTONE, 6, 6, 1, 1},
        {"mirrored", COLORONCOLOR, -6, 6, 7, 1},
    };
    const uint32_t tl = 0xFF110000u, tr = 0xFF002200u, bl = 0xFF000033u, br = 0xFF444444u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapDc src(2, 2), dst(8, 8);
        src.Pixels().SetPixel(0, 0, tl);
        src.Pixels().SetPixel(1, 0, tr);
        src.Pixels().SetPixel(0, 1, bl);
        src.Pixels().SetPixel(1, 1, br);
        dst.Fill(kBlue);
        // The mode belongs to the destination DC and has to be set before the stretch.
        SetStretchBltMode(dst.dc, c.mode);
        ASSERT_TRUE(StretchBlt(dst.dc, c.x, c.y, c.cx, c.cy, src.dc, 0, 0, 2, 2, SRCCOPY));
        bool mirrored = c.cx < 0;
        EXPECT_EQ(Hex(dst.At(1, 1)), Hex(mirrored ? tr : tl));
        EXPECT_EQ(Hex(dst.At(6, 1)), Hex(mirrored ? tl : tr));
        EXPECT_EQ(Hex(dst.At(1, 6)), Hex(mirrored ? br : bl));
        EXPECT_EQ(Hex(dst.At(6, 6)), Hex(mirrored ? bl : br));
        // (3, 3) is the last pixel of the first block, next to the other three colours. Nearest
        // sampling must keep it pure, while halftone may mix neighbours there, so that mode is
        // checked at the outer corners alone.
        if (c.mode == COLORONCOLOR) {
            EXPECT_EQ(Hex(dst.At(3, 3)), Hex(mirrored ? tr : tl));
        }
        // The one-pixel frame around the target, rows and columns 0 and 7, must keep the
        // background.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(dst.At(i, 0), kBlue);
            EXPECT_EQ(dst.At(i, 7), kBlue);
            EXPECT_EQ(dst.At(0, i), kBlue);
            EXPECT_EQ(dst.At(7, i), kBlue);
        }
    }
}

TEST(GdiTest, TransparentBltSkipsTheKeyColour) {
    BitmapDc src(2, 1), dst(2, 1);
    src.Pixels().SetPixel(0, 0, 0xFFFF00FFu);  // magenta key
    src.Pixels().SetPixel(1, 0, kRed);
    dst.Fill(kBlue);
    // The key is a COLORREF without alpha, yet it has to match the stored 0xFFFF00FF. Source and
    // destination sizes are equal, so no scaling can blend the key with its neighbour.
    ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.At(0, 0), kBlue);
    EXPECT_EQ(dst.At(1, 0), kRed);
}

TEST(GdiTest, SurfaceDcHonoursOriginAndClip) {
    // A DC like a child window's: device origin at (10, 10) of the surface, drawing limited to
    // (10, 10)-(30, 30).
    platform::Surface surface(40, 40);
    // The origin and the limit are both given in surface pixels, not relative to each other.
    HDC dc = platform::CreateSurfaceDC(surface, POINT{10, 10}, RECT{10, 10, 30, 30});
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Larger than the surface on every side, so whatever stays unpainted was held back by the
    // clip.
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, white);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The box comes back in logical coordinates: (10, 10)-(30, 30) less the origin of 10. The
    // inner parentheses keep the commas of the initialiser from splitting the macro's arguments.
    EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
    EXPECT_EQ(surface.Pixel(9, 9), 0u);
    EXPECT_EQ(surface.Pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(29, 29), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(30, 30), 0u);

    // The viewport origin moves logical coordinates; clip rectangles are logical, regions device.
    surface.Fill(0);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    // Logical (0, 0)-(4, 4) plus the viewport origin 5 and the device origin 10 is (15, 15)-(19,
    // 19) on the surface, which the four pixels below bracket.
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 4, 4), SIMPLEREGION);
    FillRect(dc, &all, white);
    EXPECT_EQ(surface.Pixel(14, 14), 0u);
    EXPECT_EQ(surface.Pixel(15, 15), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(18, 18), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(19, 19), 0u);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 4, 4}));

    surface.Fill(0);
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    HRGN second = CreateRectRgn(18, 18, 40, 40);
    CombineRgn(region, region, second, RGN_OR);
    // The region replaces the 4 by 4 clip and ignores the viewport origin. Its parts land on the
    // surface at (10, 10)-(12, 12) and (28, 28)-(50, 50), the second cut off at 30 by the DC's own
    // limit.
    EXPECT_EQ(SelectClipRgn(dc, region), COMPLEXREGION);
    FillRect(dc, &all, white);
    EXPECT_EQ(surface.Pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(12, 12), 0u);
    EXPECT_EQ(surface.Pixel(29, 29), 0xFFFFFFFFu);
    EXPECT_EQ(surface.Pixel(30, 30), 0u);  // still inside the DC's own limit
    DeleteObject(region);
    DeleteObject(second);

    // A null region removes the selected clip but not the limit set at creation, so one rectangle
    // remains.
    EXPECT_EQ(SelectClipRgn(dc, nullptr), SIMPLEREGION);
    platform::ReleaseSurfaceDC(dc);
}

TEST(GdiTest, SaveDcRestoresObjectsColoursAndClip) {
    BitmapDc b(10, 10);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // Everything changed after this call, the pen, the text colour and the clip, must be undone by
    // RestoreDC with the returned level.
    int saved = SaveDC(b.dc);
    HPEN before = SelectObject(b.dc, red);
    SetTextColor(b.dc, RGB(1, 2, 3));
    IntersectClipRect(b.dc, 0, 0, 2, 2);
    // The pen is selected: deleting it waits until the DC lets it go.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetCurrentObject(b.dc, OBJ_PEN), red);
    ASSERT_TRUE(RestoreDC(b.dc, saved));
    EXPECT_EQ(GetCurrentObject(b.dc, OBJ_PEN), before);
    EXPECT_EQ(GetTextColor(b.dc), 0u);
    RECT box;
    EXPECT_EQ(GetClipBox(b.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
    // RestoreDC put the earlier pen back, which released the red one and completed its pending
    // deletion.
    EXPECT_EQ(GetObjectType(red), 0u);  // gone now
    // Restoring used up the saved level, so the same number is no longer valid.
    EXPECT_FALSE(RestoreDC(b.dc, saved));
}

TEST(GdiTest, BitmapsBelongToOneDcAtATime) {
    BitmapDc a(2, 2);
    HDC other = CreateCompatibleDC(a.dc);
    // The bitmap is still selected in a.dc, so a second DC gets null and keeps what it had.
    EXPECT_EQ(SelectObject(other, a.bitmap), nullptr);
    // Deleting a selected bitmap keeps its pixels until it is deselected.
    HBITMAP extra = CreateCompatibleBitmap(a.dc, 3, 3);
    // A new memory DC already holds a default bitmap, so a successful selection returns a non-null
    // handle. It is needed later to push the other bitmap out.
    HBITMAP first = SelectObject(other, extra);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(DeleteObject(extra));
    EXPECT_EQ(platform::DcSurface(other)->Width(), 3);
    EXPECT_EQ(SelectObject(other, first), extra);  // deselected: now it goes
    EXPECT_EQ(GetObjectType(extra), 0u);
    EXPECT_EQ(SelectObject(other, extra), nullptr);  // the handle of a deleted bitmap is refused
    DeleteDC(other);
    BITMAP bm;
    ASSERT_EQ(GetObject(a.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // A DIB section reports the address of its pixels here.
    EXPECT_NE(bm.bmBits, nullptr);
}

// The third case is one row more than 2^14 by 2^14, which at four bytes a pixel is just over 1
// GiB. The fourth has 2^40 pixels, a product that wraps to 0 in 32 bits and would then pass for an
// empty bitmap, so the size check needs wider arithmetic.
TEST(GdiTest, BitmapsTooLargeToHoldAreRefused) {
    // Sizes come from skins and pictures: one that cannot be held gives no bitmap, not an abort.
    struct Case {
        int width, height;
        bool made;
    } cases[] = {
        {0, 0, true},
        {640, 480, true},
        {1 << 14, (1 << 14) + 1, false},
        {1 << 20, 1 << 20, false},
        {INT32_MAX, 1, false},
        {1, INT32_MAX, false},
        {-1, 4, false},
    };
    for (const auto& c : cases) {
        HBITMAP compatible = CreateCompatibleBitmap(nullptr, c.width, c.height);
        EXPECT_EQ(compatible != nullptr, c.made) << c.width << "x" << c.height;
        DeleteObject(compatible);
        // Zero and negative sizes are tried on CreateCompatibleBitmap alone: in a DIB header the
        // sign of the height gives the row order, not a size.
        if (c.width <= 0 || c.height <= 0) continue;
        BITMAPINFO bi = drawing_test::Dib32Info(c.width, c.height);
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(dib != nullptr, c.made) << c.width << "x" << c.height;
        EXPECT_EQ(bits != nullptr, c.made);
        DeleteObject(dib);
    }
}

// Each pixel's blue value is its y from the top, so a value read back tells which row it came
// from.
TEST(GdiTest, BottomUpDibRowsAreNumberedFromTheBottom) {
    BitmapDc up(1, 3, true), down(1, 3, false);
    for (int y = 0; y < 3; ++y) {
        up.Pixels().SetPixel(0, y, 0xFF000000u | static_cast<uint32_t>(y));
        down.Pixels().SetPixel(0, y, 0xFF000000u | static_cast<uint32_t>(y));
    }
    EXPECT_EQ(*platform::DibRow(up.bitmap, 0), 0xFF000002u);
    EXPECT_EQ(*platform::DibRow(down.bitmap, 0), 0xFF000000u);
    // Three rows are numbered 0 to 2; the index just past them gives null, not a pointer beyond
    // the pixels.
    EXPECT_EQ(platform::DibRow(up.bitmap, 3), nullptr);

    BITMAPINFO bi = drawing_test::Dib32Info(1, 3);
    uint32_t rows[3] = {};
    // The bitmap is stored top-down and the request is bottom-up, so the rows have to be reversed
    // on the way out. The result is the number of rows copied.
    ASSERT_EQ(GetDIBits(down.dc, down.bitmap, 0, 3, rows, &bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(rows[0], 0xFF000002u);  // a bottom-up request gets the bottom row first
    EXPECT_EQ(rows[2], 0xFF000000u);
}

// The first line paints x = 1 to 3 and leaves the current position at (4, 1). The second starts
// there and paints y = 1 to 3, so the shared corner is drawn once and (4, 4) stays empty.
TEST(GdiTest, LinesLeaveOutTheirEndPoint) {
    BitmapDc b(6, 6);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN old = SelectObject(b.dc, pen);
    MoveToEx(b.dc, 1, 1, nullptr);
    LineTo(b.dc, 4, 1);
    LineTo(b.dc, 4, 4);
    EXPECT_EQ(b.At(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(4, 1), 0xFFFFFFFFu);  // drawn by the second line
    EXPECT_EQ(b.At(4, 3), 0xFFFFFFFFu);
    EXPECT_EQ(b.At(4, 4), 0u);
    EXPECT_EQ(b.At(0, 1), 0u);
    // The old pen goes back first, so that the new one is free when it is deleted.
    SelectObject(b.dc, old);
    DeleteObject(pen);
}

TEST(GdiTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    BitmapDc b(6, 6);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HPEN oldPen = SelectObject(b.dc, pen);
    HBRUSH oldBrush = SelectObject(b.dc, brush);
    // Right and bottom are exclusive: the outline lies on rows and columns 1 and 4, and the brush
    // fills 2 and 3.
    Rectangle(b.dc, 1, 1, 5, 5);
    EXPECT_EQ(Hex(b.At(1, 1)), Hex(kRed));
    EXPECT_EQ(Hex(b.At(4, 4)), Hex(kRed));
    EXPECT_EQ(Hex(b.At(2, 2)), Hex(kBlue));
    EXPECT_EQ(b.At(5, 5), 0u);
    EXPECT_EQ(b.At(0, 0), 0u);
    // PatBlt fills with the brush; WHITENESS ignores it.
    PatBlt(b.dc, 0, 0, 1, 1, PATCOPY);
    PatBlt(b.dc, 5, 5, 1, 1, WHITENESS);
    EXPECT_EQ(Hex(b.At(0, 0)), Hex(kBlue));
    EXPECT_EQ(b.At(5, 5), 0xFFFFFFFFu);
    SelectObject(b.dc, oldPen);
    SelectObject(b.dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// With the null pen the fill loses the last column and row as well: (1, 1)-(5, 4) fills x = 1 to 3
// and y = 1 to 2. A rectangle one pixel wide, such as x from 3 to 4, therefore has nothing left.
TEST(GdiTest, RectangleWithoutAPenFillsOnePixelLessAndNothingOutside) {
    // Corners in either order; an empty or one-pixel rectangle fills nothing.
    struct Case {
        RECT given;
        RECT filled;  // empty: nothing
    } cases[] = {
        {{1, 1, 5, 4}, {1, 1, 4, 3}}, {{5, 4, 1, 1}, {1, 1, 4, 3}}, {{3, 1, 3, 5}, {}},
        {{3, 1, 4, 5}, {}},           {{2, 2, 2, 2}, {}},
    };
    for (const auto& c : cases) {
        BitmapDc b(6, 6);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        HBRUSH oldBrush = SelectObject(b.dc, brush);
        HGDIOBJ oldPen = SelectObject(b.dc, GetStockObject(NULL_PEN));
        Rectangle(b.dc, c.given.left, c.given.top, c.given.right, c.given.bottom);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // PtInRect leaves out the right and bottom edges, as the expected rectangles do,
                // and finds no point in an empty one.
                bool inside = PtInRect(&c.filled, POINT{x, y});
                EXPECT_EQ(Hex(b.At(x, y)), Hex(inside ? kBlue : 0u))
                    << c.given.left << "," << c.given.top << "," << c.given.right << "," << c.given.bottom << " at "
                    << x << "," << y;
            }
        SelectObject(b.dc, oldPen);
        SelectObject(b.dc, oldBrush);
        DeleteObject(brush);
    }
}

TEST(GdiTest, DrawEdgeSunkenUsesShadowThenHighlight) {
    BitmapDc b(6, 6);
    RECT r{0, 0, 6, 6};
    // EDGE_SUNKEN draws two rings, each one pixel wide, and BF_ADJUST shrinks r by both: 6 by 6
    // becomes (2, 2)-(4, 4). BF_MIDDLE isn't given, so the inside stays unpainted.
    ASSERT_TRUE(DrawEdge(b.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST));
    EXPECT_EQ(r, (RECT{2, 2, 4, 4}));
    EXPECT_EQ(GetPixel(b.dc, 0, 0), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(GetPixel(b.dc, 5, 5), GetSysColor(COLOR_3DHIGHLIGHT));
    EXPECT_EQ(GetPixel(b.dc, 1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(GetPixel(b.dc, 4, 4), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(b.At(2, 2), 0u);
}

// The squares (0, 0)-(10, 10) and (5, 5)-(15, 15) overlap in (5, 5)-(10, 10). A region's box can
// hold points the region doesn't: (12, 2) lies in the box of the union but in neither square. With
// RGN_DIFF the box remains the whole first square although its corner is cut out.
TEST(GdiTest, RegionsCombine) {
    struct Case {
        int mode;
        int kind;
        RECT box;
        POINT in, out;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {6, 6}, {2, 2}},
        {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {6, 6}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 8}, {6, 6}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {9, 9}, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // CombineRgn writes into an existing region, so dst has to be created first, here empty.
        HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), dst = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(dst, a, b, c.mode), c.kind);
        RECT box;
        EXPECT_EQ(GetRgnBox(dst, &box), c.kind);
        EXPECT_EQ(box, c.box);
        EXPECT_TRUE(PtInRegion(dst, c.in.x, c.in.y));
        EXPECT_FALSE(PtInRegion(dst, c.out.x, c.out.y));
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(dst);
    }
    HRGN r = CreateRectRgn(10, 10, 0, 0);  // corners are ordered
    RECT box;
    // The corners are put in order as (0, 0)-(10, 10), and the move by (1, 2) gives (1, 2)-(11,
    // 12). x = 11 is then the exclusive right edge.
    OffsetRgn(r, 1, 2);
    GetRgnBox(r, &box);
    EXPECT_EQ(box, (RECT{1, 2, 11, 12}));
    EXPECT_FALSE(PtInRegion(r, 11, 5));
    DeleteObject(r);
}

TEST(GdiTest, MfcClassesOwnTheirHandles) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 4));
    HBITMAP old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(CRect(0, 0, 2, 2), RGB(9, 8, 7));
    EXPECT_EQ(dc.GetBkColor(), RGB(9, 8, 7));  // MFC's FillSolidRect leaves it set
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(9, 8, 7));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 0));
    CFont font;
    ASSERT_TRUE(font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                                CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, u"微軟正黑體"));
    LOGFONTW lf;
    ASSERT_EQ(font.GetLogFont(&lf), static_cast<int>(sizeof lf));
    // A negative height asks for character height rather than cell height, so the sign has to
    // survive the round trip.
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"微軟正黑體");
    CRgn a, b;
    a.CreateRectRgn(0, 0, 4, 4);
    b.CreateRectRgn(2, 2, 6, 6);
    // The result goes into one of its own operands: a becomes (2, 2)-(4, 4), so both inputs must
    // be read before a is overwritten.
    EXPECT_EQ(a.CombineRgn(&a, &b, RGN_AND), SIMPLEREGION);
    EXPECT_TRUE(a.PtInRegion(CPoint(3, 3)));
    // Locals are destroyed in reverse order, so bitmap goes before dc. Putting the old bitmap back
    // first means it is no longer selected by then.
    dc.SelectObject(old);
}

TEST(GdiTest, WindowDcsAreNotDeletedAsMemoryDcs) {
    platform::Surface surface(4, 4);
    HDC dc = platform::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 4, 4});
    // A DC from CreateSurfaceDC is ended by ReleaseSurfaceDC; DeleteDC must refuse it and leave it
    // usable.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);  // still alive
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);  // only memory DCs take bitmaps
    DeleteObject(bitmap);
    platform::ReleaseSurfaceDC(dc);
    // 0 is no background mode but the failure value, which shows that the released handle is no
    // longer accepted.
    EXPECT_EQ(GetBkMode(dc), 0);
}
