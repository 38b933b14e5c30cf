// GDI text with the program's pinned fonts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/DC.h"
#include "platform/Fonts.h"
#include "platform/Gdi.h"
#include "tests/platform/DrawingTestSupport.h"

using drawing_test::Ink;
using drawing_test::InkOf;

namespace {

// Each test gets a fresh 200 by 60 memory bitmap with white 14-pixel text on a kBack ground. Tests
// draw through dc_ and then read Pixels(), where whatever differs from kBack counts as ink.
class GdiTextTest : public testing::Test {
protected:
    // Runs once, ahead of the tests of this suite, so the face names asked for in SetUp already
    // resolve through the project's own font configuration.
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::LoadFontConfiguration(u"" QV_SOURCE_DIR "/platform/fonts/fonts.conf"));
    }

    void SetUp() override {
        ASSERT_TRUE(dc_.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap_.CreateCompatibleBitmap(&dc_, 200, 60));
        // SelectObject hands back what was selected before; TearDown needs it to release the
        // bitmap.
        old_ = dc_.SelectObject(&bitmap_);
        // A negative height asks for characters of 14 pixels, not a cell of 14. The expected
        // widths rest on this: a Chinese character is 14 wide, so 台積 is 28.
        ASSERT_TRUE(font_.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                                     CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0, u"微軟正黑體"));
        oldFont_ = dc_.SelectObject(&font_);
        // Opaque text would fill the box around the glyphs, and the ink measured would be that
        // box.
        dc_.SetBkMode(TRANSPARENT);
        dc_.SetTextColor(RGB(255, 255, 255));
        Clear();
    }
    // Members are destroyed in reverse order, font_ and bitmap_ before dc_, so both must be
    // deselected here while the DC still lives.
    void TearDown() override {
        dc_.SelectObject(oldFont_);
        dc_.SelectObject(old_);
    }
    void Clear() { Pixels().Fill(kBack); }
    platform::Surface& Pixels() { return *platform::BitmapSurface(bitmap_); }

    // Opaque black with alpha in the top byte, then red, green and blue: RGB(0, 0, 255) reads back
    // as 0xFF0000FF.
    static constexpr uint32_t kBack = 0xFF000000u;
    CDC dc_;
    CBitmap bitmap_;
    CFont font_;
    HBITMAP old_ = nullptr;
    HFONT oldFont_ = nullptr;
};

}  // namespace

// Chinese faces resolve alike under their Chinese and English names. The empty name and an unknown
// one end at the Latin family instead of failing.
TEST_F(GdiTextTest, WindowsFaceNamesResolveToThePinnedFonts) {
    struct Case {
        const char16_t* face;
        const char16_t* family;
    } cases[] = {
        {u"微軟正黑體", u"Noto Sans CJK TC"}, {u"Microsoft JhengHei", u"Noto Sans CJK TC"},
        {u"新細明體", u"Noto Sans CJK TC"},   {u"PMingLiU", u"Noto Sans CJK TC"},
        {u"Segoe UI", u"DejaVu Sans"},        {u"Arial", u"DejaVu Sans"},
        {u"Tahoma", u"DejaVu Sans"},          {u"", u"DejaVu Sans"},
        {u"No Such Face", u"DejaVu Sans"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ResolveFontFamily(c.face), c.family) << std::u16string(c.face).size();
}

TEST_F(GdiTextTest, MeasuringChineseAndLatinIsStableAndAdds) {
    TEXTMETRICW tm;
    ASSERT_TRUE(dc_.GetTextMetrics(&tm));
    EXPECT_GT(tm.tmAscent, 0);
    EXPECT_GT(tm.tmDescent, 0);
    struct Case {
        const char16_t* text;
    } cases[] = {{u"台積電"}, {u"交易確認 OK"}, {u"Quote 2330"}, {u"委託單已送出，請稍候。"}};
    for (const Case& c : cases) {
        CSize first = dc_.GetTextExtent(CString(c.text));
        CSize again = dc_.GetTextExtent(CString(c.text));
        EXPECT_GT(first.cx, 0);
        EXPECT_EQ(first.cx, again.cx);
        // The height comes from the font and not from the text, so Chinese, Latin and mixed lines
        // are equally tall.
        EXPECT_EQ(first.cy, tm.tmHeight);
        EXPECT_EQ(again.cy, tm.tmHeight);
    }
    // Chinese characters are one em wide; runs measure as the sum of their parts.
    EXPECT_EQ(dc_.GetTextExtent(CString(u"台積電")).cx, 3 * 14);
    // 42 pixels for the three characters plus the width of "AB": no extra space appears where the
    // scripts meet.
    EXPECT_EQ(dc_.GetTextExtent(CString(u"台積電AB")).cx,
              dc_.GetTextExtent(CString(u"台積電")).cx + dc_.GetTextExtent(CString(u"AB")).cx);
    EXPECT_EQ(dc_.GetTextExtent(CString()).cx, 0);
}

// The start-up loads the text face's fonts on a thread of its own while the first window lays out its
// text: text measured meanwhile measures as it does once the loading has ended.
TEST_F(GdiTextTest, TextMeasuredWhileTheFontsLoadElsewhereMeasuresTheSame) {
    const CString texts[] = {u"更新程式", u"登入帳號 Login", u"委託單已送出，請稍候。"};
    std::vector<CSize> during;
    std::jthread loading = platform::StartFontWarmUp(u"微軟正黑體");
    // Measures on this thread while the other may still be loading; results are only stored, to be
    // compared after the join.
    for (const CString& text : texts) during.push_back(dc_.GetTextExtent(text));
    // Must come before the second measuring, which stands for the state after loading.
    loading.join();
    for (size_t i = 0; i < std::size(texts); ++i) {
        // Without this, two empty measurements would agree and pass.
        EXPECT_GT(during[i].cx, 0);
        EXPECT_EQ(dc_.GetTextExtent(texts[i]), during[i]);
    }
}

TEST_F(GdiTextTest, CalcRectMeasuresWithoutDrawing) {
    // The height starts at 0; DT_CALCRECT writes the measured width and height back into the
    // rectangle.
    CRect one(0, 0, 1000, 0);
    int h = dc_.DrawText(CString(u"台積電 2330"), &one, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(one.Width(), dc_.GetTextExtent(CString(u"台積電 2330")).cx);
    EXPECT_EQ(one.Height(), h);
    EXPECT_GT(h, 14);
    EXPECT_FALSE(InkOf(Pixels(), kBack).Any());

    // Word breaking at 50 pixels puts the ten characters on several lines no wider than that.
    CRect wrapped(0, 0, 50, 0);
    int wh = dc_.DrawText(CString(u"一二三四五六七八九十"), &wrapped, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_LE(wrapped.Width(), 50);
    // At 14 pixels each, three characters (42) fit in 50, so ten need four lines. The bound asks
    // for about three line heights, with 3 pixels to spare.
    EXPECT_GE(wh, 3 * h - 3);
    // "&" marks an access key and is not shown; "&&" shows one "&".
    CRect prefixed(0, 0, 1000, 0), plain(0, 0, 1000, 0), amp(0, 0, 1000, 0);
    dc_.DrawText(CString(u"&File"), &prefixed, DT_SINGLELINE | DT_CALCRECT);
    dc_.DrawText(CString(u"File"), &plain, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    dc_.DrawText(CString(u"A&&B"), &amp, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(prefixed.Width(), plain.Width());
    // GetTextExtent gives "&" no special meaning, so "A&B" is measured as written.
    EXPECT_EQ(amp.Width(), dc_.GetTextExtent(CString(u"A&B")).cx);
}

TEST_F(GdiTextTest, AlignmentPlacesTheTextInItsRectangle) {
    // The text is 28 wide in a rectangle from 10 to 110: left gives 10 to 38, centred 46 to 74,
    // right 82 to 110.
    struct Case {
        UINT format;
        int wantLeft, wantRight;  // expected ink span (with a tolerance for side bearings)
    } cases[] = {
        {DT_LEFT, 10, 10 + 28},
        {DT_CENTER, 10 + (100 - 28) / 2, 10 + (100 + 28) / 2},
        {DT_RIGHT, 110 - 28, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Ink left from the previous alignment would widen the span measured for this one.
        Clear();
        CRect r(10, 0, 110, 60);
        dc_.DrawText(CString(u"台積"), &r, c.format | DT_SINGLELINE | DT_VCENTER);
        Ink ink = InkOf(Pixels(), kBack);
        ASSERT_TRUE(ink.Any());
        EXPECT_NEAR(ink.left, c.wantLeft, 3);
        EXPECT_NEAR(ink.right, c.wantRight, 3);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 3);  // vertically centred
    }
    Clear();
    CRect bottom(10, 0, 110, 60);
    int offset = dc_.DrawText(CString(u"台積"), &bottom, DT_SINGLELINE | DT_BOTTOM);
    // With DT_BOTTOM the result is the distance from the rectangle's top to the text's bottom,
    // here the full 60, and not the text's height.
    EXPECT_EQ(offset, 60);
    EXPECT_GE(InkOf(Pixels(), kBack).bottom, 50);
}

TEST_F(GdiTextTest, SingleLineClipsAndEndEllipsisEndsInside) {
    const CString longText(u"一二三四五六七八九十一二三四五");
    CRect r(0, 0, 60, 20);
    dc_.DrawText(longText, &r, DT_SINGLELINE);
    Ink clipped = InkOf(Pixels(), kBack);
    EXPECT_LE(clipped.right, 60);
    EXPECT_LE(clipped.bottom, 20);

    Clear();
    dc_.DrawText(longText, &r, DT_SINGLELINE | DT_NOCLIP);
    // Fifteen characters take 210 pixels, so unclipped text runs far past the rectangle's 60
    // towards the bitmap's edge at 200.
    EXPECT_GT(InkOf(Pixels(), kBack).right, 150);  // no wrapping, no clipping

    Clear();
    dc_.DrawText(longText, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    Ink ellipsis = InkOf(Pixels(), kBack);
    EXPECT_LE(ellipsis.right, 60);
    // The last thing drawn is the ellipsis: three dots on the middle of the line, not a glyph cut off.
    Ink tail = InkOf(Pixels(), kBack, RECT{ellipsis.right - 10, 0, ellipsis.right, 20});
    // Looks only at the last 10 columns of ink; a cut character such as 四 would cover more rows
    // than the dots do.
    EXPECT_LE(tail.bottom - tail.top, 3);
}

TEST_F(GdiTextTest, OpaqueModePaintsTheBackground) {
    dc_.SetBkMode(OPAQUE);
    dc_.SetBkColor(RGB(0, 0, 255));
    CRect r(0, 0, 200, 60);
    dc_.DrawText(CString(u"台"), &r, DT_SINGLELINE);
    EXPECT_EQ(Pixels().Pixel(1, 1), 0xFF0000FFu);
    // This point lies inside the rectangle but right of the single 14-pixel character: the
    // background covers the text's own box, not the whole rectangle.
    EXPECT_EQ(Pixels().Pixel(100, 1), kBack);
}
