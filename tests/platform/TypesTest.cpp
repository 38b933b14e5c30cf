/*
 * Checks the Windows-style types, message-parameter macros, MulDiv and CRect of the platform
 * headers. Widths, HRESULT signs and colour packing are tested while compiling, so a wrong typedef
 * stops the build. The rest are separate gtest cases that share no state.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/Geometry.h"
#include "platform/Types.h"

static_assert(sizeof(BOOL) == 4 && sizeof(INT) == 4 && sizeof(UINT) == 4);
// LONG must stay 4 bytes even on platforms where the native long has 8.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*) && sizeof(UINT_PTR) == sizeof(void*));
static_assert(sizeof(DWORD_PTR) == sizeof(void*));
static_assert(sizeof(WCHAR) == 2 && sizeof(TCHAR) == 2);
static_assert(E_FAIL < 0 && FAILED(E_FAIL) && SUCCEEDED(S_OK) && SUCCEEDED(S_FALSE));
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);
// Red sits in the lowest byte: 0x56 << 16 | 0x34 << 8 | 0x12.
static_assert(RGB(0x12, 0x34, 0x56) == 0x00563412u);
static_assert(GetRValue(0x00563412u) == 0x12 && GetGValue(0x00563412u) == 0x34 && GetBValue(0x00563412u) == 0x56);

TEST(TypesTest, CoordinateMacrosSignExtend) {
    LPARAM lp = MAKELPARAM(-5, -300);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), -300);
    // -5 in 16 bits is 0xFFFB. LOWORD leaves it unsigned (65531), while GET_X_LPARAM extends the
    // sign.
    EXPECT_EQ(LOWORD(lp), 0xFFFB);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(MAKEWPARAM(0, -120)), -120);
    CPoint p(MAKELPARAM(32767, -32768));
    EXPECT_EQ(p.x, 32767);
    EXPECT_EQ(p.y, -32768);
}

TEST(TypesTest, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, want;
    } cases[] = {
        {15, 120, 96, 19},  // 18.75
        {10, 144, 96, 15},  // exactly 15
        {1, 3, 2, 2},       // 1.5 rounds up
        {-1, 3, 2, -2},     // -1.5 rounds away from zero
        {1, -3, 2, -2},
        {-1, -3, 2, 2},
        {1, 3, -2, -2},
        {5, 1, 4, 1},  // 1.25
        {7, 1, 4, 2},  // 1.75
        {-7, 1, 4, -2},
        {100, 0, 7, 0},
        {123, 456, 0, -1},                     // division by zero
        {INT_MAX, 2, 1, -1},                   // does not fit
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // 64-bit intermediate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
    }
}

TEST(TypesTest, RectHelpers) {
    CRect a(0, 0, 10, 10), b(5, 5, 20, 20), r;
    EXPECT_TRUE(r.IntersectRect(&a, &b));
    EXPECT_EQ(r, CRect(5, 5, 10, 10));
    // The rectangles only touch: a ends before x = 10, where the other begins. The result is
    // zeroed, not left at its earlier value.
    EXPECT_FALSE(r.IntersectRect(&a, CRect(10, 0, 20, 10)));
    EXPECT_TRUE(r.IsRectNull());
    EXPECT_TRUE(r.UnionRect(&a, &b));
    EXPECT_EQ(r, CRect(0, 0, 20, 20));
    EXPECT_TRUE(a.PtInRect(CPoint(0, 0)));
    EXPECT_FALSE(a.PtInRect(CPoint(10, 5)));  // right and bottom edges are outside
    a.DeflateRect(2, 3);
    // Each side moves inwards, so the width loses 2 * 2 (10 to 6) and the height 2 * 3 (10 to 4).
    EXPECT_EQ(a, CRect(2, 3, 8, 7));
    EXPECT_EQ(a.Width(), 6);
    EXPECT_EQ(a.Height(), 4);
}
