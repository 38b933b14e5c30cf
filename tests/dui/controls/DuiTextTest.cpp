// The coloured text: its markup, its measures and scroll bar, the wheel, and what it draws (runs in
// their colours, the mask, the shadow, the hover colour, a long title as far as the control shows it).
#include "dui/controls/DuiText.h"

#include <functional>
#include <string>
#include <vector>

#include "dui/core/ControlSupport.h"
#include "dui/core/DlgBase.h"
#include "tests/dui/controls/ControlTestSupport.h"

namespace {

struct MarkupCase {
    const char* name;
    const char16_t* text;
    std::vector<std::pair<CString, CString>> segments;
    const char16_t* title;
};

class MarkupTable : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTable, SplitsTheTitle) {
    const MarkupCase& c = GetParam();
    std::vector<std::pair<CString, CString>> segments;
    for (const DuiTextSegment& segment : ParseColorMarkup(c.text))
        segments.emplace_back(segment.strColor, segment.strText);
    EXPECT_EQ(segments, c.segments);
    CDuiText text(nullptr, nullptr);
    text.SetTitle(c.text);
    EXPECT_EQ(text.GetTitle(), CString(c.title));
}

INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupTable,
    ::testing::Values(
        MarkupCase{
            "two runs", u"<#FF0000>紅色<#00FF00>綠色", {{u"FF0000", u"紅色"}, {u"00FF00", u"綠色"}}, u"紅色綠色"},
        MarkupCase{"text before the first tag", u"注意：<#FF0000>交易", {{u"FF0000", u"交易"}}, u"交易"},
        MarkupCase{"an invalid tag is text", u"<#FF-000>錯誤<#0000FF>藍", {{u"0000FF", u"藍"}}, u"藍"},
        MarkupCase{"a run ends with its line",
                   u"<#FF0000>第一行\n第二行<#0000FF>藍",
                   {{u"FF0000", u"第一行"}, {u"0000FF", u"藍"}},
                   u"第一行藍"},
        MarkupCase{"a tag at the start of a later line",
                   u"<#FF0000>甲\r\n<#00FF00>乙",
                   {{u"FF0000", u"甲"}, {u"00FF00", u"乙"}},
                   u"甲乙"},
        MarkupCase{"an empty run", u"<#FF0000><#00FF00>綠", {{u"FF0000", u""}, {u"00FF00", u"綠"}}, u"綠"},
        MarkupCase{"no tag leaves the text", u"臺灣證券交易所 <#>", {}, u"臺灣證券交易所 <#>"},
        // Characters outside the ANSI code page survive: the split works on the text itself.
        MarkupCase{"characters beyond Big5",
                   u"<#FF0000>𡃁仔€😀<#00FF00>堃",
                   {{u"FF0000", u"𡃁仔€😀"}, {u"00FF00", u"堃"}},
                   u"𡃁仔€😀堃"},
        MarkupCase{"a colour name of letters and digits", u"<#red1>字", {{u"red1", u"字"}}, u"字"}),
    CaseName<MarkupCase>);

constexpr COLORREF kWhite = RGB(255, 255, 255);

class DuiTextTest : public ControlTest {
protected:
    CDuiText* MakeText(CRect rc) {
        auto* text = parent_.AddControl(std::make_unique<CDuiText>(nullptr, &parent_));
        text->SetRect(rc);
        return text;
    }
    // How many pixels of the canvas inside `rc` are near the colour.
    static int Count(Canvas& canvas, CRect rc, COLORREF colour, int tolerance = 60) {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += Near(canvas.Pixel(x, y), colour, tolerance) ? 1 : 0;
        return n;
    }
    void WriteScrollImage() {
        WriteBmp("image/scroll.bmp", 40, 30, [](int x, int) { return x < 10 ? RGB(220, 220, 220) : RGB(90, 90, 90); });
    }

    CRecordingParent parent_;
};

TEST_F(DuiTextTest, RunsAreDrawnInTheirColours) {
    CDuiText* text = MakeText(CRect(0, 0, 200, 40));
    text->SetAttribute(u"fontwidth", u"20", TRUE);
    text->SetTitle(u"<#FF0000>紅紅<#0000FF>藍藍");
    Canvas canvas(200, 40, kWhite);
    canvas.Draw(*text);
    EXPECT_GT(Count(canvas, CRect(0, 0, 100, 40), RGB(255, 0, 0)), 20);
    EXPECT_GT(Count(canvas, CRect(0, 0, 200, 40), RGB(0, 0, 255)), 20);
    // The blue run follows the red one: nothing blue before the first red pixel column.
    int firstBlue = 200, lastRed = 0;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 40; ++y) {
            if (Near(canvas.Pixel(x, y), RGB(0, 0, 255), 60)) firstBlue = std::min(firstBlue, x);
            if (Near(canvas.Pixel(x, y), RGB(255, 0, 0), 60)) lastRed = std::max(lastRed, x);
        }
    }
    EXPECT_LT(lastRed, firstBlue);
}

TEST_F(DuiTextTest, ShadowOfThePlainTitleLiesOnePixelRightAndDown) {
    CDuiText* text = MakeText(CRect(0, 0, 200, 40));
    text->SetAttribute(u"fontwidth", u"20", TRUE);
    text->SetAttribute(u"crtext", u"000000", TRUE);
    text->SetAttribute(u"crshadow", u"FF0000", TRUE);
    text->SetAttribute(u"mask", u"不存在", TRUE);  // absent: the plain path
    text->SetTitle(u"一一一");
    Canvas canvas(200, 40, kWhite);
    canvas.Draw(*text);
    // The shadow is the same text one pixel right and down: the leftmost marked column is the text's
    // (dark), the rightmost the shadow's (red).
    auto marked = [&](int x, int y) { return canvas.Pixel(x, y) != kWhite; };
    auto reddish = [&](int x, int y) { return Red(canvas.Pixel(x, y)) > Green(canvas.Pixel(x, y)); };
    int minX = 200, maxX = -1;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 40; ++y)
            if (marked(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_LT(minX, maxX);
    for (int y = 0; y < 40; ++y) {
        if (marked(minX, y)) {
            EXPECT_FALSE(reddish(minX, y)) << y;
        }
        if (marked(maxX, y)) {
            EXPECT_TRUE(reddish(maxX, y)) << y;
        }
    }
}

TEST_F(DuiTextTest, TheMaskIsDrawnInTheMarkColour) {
    CDuiText* text = MakeText(CRect(0, 0, 300, 40));
    text->SetAttribute(u"fontwidth", u"20", TRUE);
    text->SetAttribute(u"crtext", u"000000", TRUE);
    text->SetAttribute(u"crmark", u"0000FF", TRUE);
    EXPECT_EQ(text->SetAttribute(u"mask", u"[mark]", TRUE), TRUE);  // string keys replaced
    text->SetTitle(u"我已閱讀並同意條款");
    Canvas canvas(300, 40, kWhite);
    canvas.Draw(*text);
    EXPECT_GT(Count(canvas, CRect(0, 0, 300, 40), RGB(0, 0, 255)), 20);
    EXPECT_GT(Count(canvas, CRect(0, 0, 300, 40), RGB(0, 0, 0), 40), 20);
}

TEST_F(DuiTextTest, TheHoverColourShowsWhileThePointerIsOver) {
    CDuiText* text = MakeText(CRect(0, 0, 200, 40));
    text->SetAttribute(u"fontwidth", u"20", TRUE);
    text->SetAttribute(u"crhover", u"00C000", TRUE);
    text->SetTitle(u"連結");
    Canvas canvas(200, 40, kWhite);
    canvas.Draw(*text);
    EXPECT_EQ(Count(canvas, CRect(0, 0, 200, 40), RGB(0, 192, 0)), 0);
    EXPECT_TRUE(text->OnControlMouseMove(0, CPoint(10, 10)));
    canvas.Draw(*text);
    EXPECT_GT(Count(canvas, CRect(0, 0, 200, 40), RGB(0, 192, 0)), 10);
    EXPECT_TRUE(text->OnControlLButtonDown(MK_LBUTTON, CPoint(10, 10)));
    EXPECT_EQ(text->GetMouseState(), CDuiText::kPressed);
    EXPECT_FALSE(text->OnControlMouseMove(MK_LBUTTON, CPoint(300, 10)));  // pressed: kept
    EXPECT_TRUE(text->OnControlLButtonUp(0, CPoint(300, 10)));
    EXPECT_EQ(text->GetMouseState(), CDuiText::kOutside);
    canvas.Draw(*text);
    EXPECT_EQ(Count(canvas, CRect(0, 0, 200, 40), RGB(0, 192, 0)), 0);
}

TEST_F(DuiTextTest, MeasuresAndTheScrollBarOfATallText) {
    CDuiText* text = MakeText(CRect(0, 0, 100, 40));
    text->SetTitle(u"短");
    EXPECT_EQ(text->GetContentHeight(), 40);
    EXPECT_FALSE(text->m_pControlScrollV->GetVisible());
    EXPECT_GT(text->GetTextWidth(), 10);
    EXPECT_FALSE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));  // fits: the wheel does nothing

    text->SetTitle(
        u"這是一段很長的文字，用來測試換行與捲動，內容比控制項還要高很多很多。這是一段很長的文字，用來測試換行與捲動"
        u"。");
    int height = text->GetContentHeight();
    EXPECT_GT(height, 40);
    EXPECT_TRUE(text->m_pControlScrollV->GetVisible());
    EXPECT_EQ(text->m_pControlScrollV->m_nMaxRange, height);
    // Without "img-scroll" the bar is still given the range, but the text is drawn from the top.
    // A notch of the wheel moves it three lines, as the desktop's texts move.
    const int line = text->GetLineHeight();
    EXPECT_GT(line, 8);
    EXPECT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
    EXPECT_EQ(text->GetShownOffset(), std::min(3 * line, height - 40));
}

// A text without a scroll image is drawn without being measured; the wheel still finds its bar as
// the text's length says: it passes over a text that fits and is taken by one that overflows.
TEST_F(DuiTextTest, TheWheelOverATextThatIsOnlyDrawnFollowsItsLength) {
    CDuiText* text = MakeText(CRect(0, 0, 100, 40));
    text->SetTitle(u"短");
    Canvas canvas(200, 100, kWhite);
    canvas.Draw(*text);
    EXPECT_FALSE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));

    text->SetTitle(
        u"這是一段很長的文字，用來測試換行與捲動，內容比控制項還要高很多很多。這是一段很長的文字，用來測試換行與捲動"
        u"。");
    canvas.Draw(*text);
    EXPECT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));

    text->SetTitle(u"短");
    canvas.Draw(*text);
    EXPECT_FALSE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
}

// A measure is taken again when anything it depends on changes: the width, the font's size, the title.
TEST_F(DuiTextTest, TheMeasureFollowsTheWidthTheFontAndTheTitle) {
    CDuiText* text = MakeText(CRect(0, 0, 300, 40));
    text->SetTitle(u"這是一段很長的文字，用來測試換行與捲動，內容比控制項還要高很多很多。");
    const int wide = text->GetContentHeight();
    text->SetRect(CRect(0, 0, 100, 40));
    const int narrow = text->GetContentHeight();
    EXPECT_GT(narrow, wide);
    ASSERT_EQ(text->SetAttribute(u"fontwidth", u"24", TRUE), TRUE);
    const int larger = text->GetContentHeight();
    EXPECT_GT(larger, narrow);
    text->SetTitle(u"短");
    EXPECT_EQ(text->GetContentHeight(), 40);
    text->SetRect(CRect(0, 0, 300, 40));
    ASSERT_EQ(text->SetAttribute(u"fontwidth", u"14", TRUE), TRUE);
    text->SetTitle(u"這是一段很長的文字，用來測試換行與捲動，內容比控制項還要高很多很多。");
    EXPECT_EQ(text->GetContentHeight(), wide);
}

// A text that scrolls keeps its measure while nothing it is taken of changes: measures, draws and
// notches of the wheel lay the title out once; each of the title (one of the same length too), the
// font's face, size and style, the alignments and the width takes it again, once, and the height follows.
TEST_F(DuiTextTest, TheMeasureIsKeptUntilWhatItIsTakenOfChanges) {
    WriteScrollImage();
    CDuiText* text = MakeText(CRect(0, 0, 300, 200));
    ASSERT_EQ(text->SetAttribute(u"img-scroll", PathOf("image/scroll.bmp"), TRUE), TRUE);
    text->SetAttribute(u"crback", u"FFFFFF", TRUE);
    CString whole;
    for (int i = 0; i < 40; ++i) whole += u"本風險預告書旨在使您於開始交易前充分瞭解交易可能產生之風險。\n";
    text->SetTitle(whole);
    const int height = text->GetContentHeight();
    ASSERT_GT(height, 1000);
    Canvas canvas(300, 200, kWhite);
    for (int notch = 0; notch < 5; ++notch) {
        text->GetContentHeight();
        text->GetTextWidth();
        ASSERT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
        canvas.Draw(*text);
    }
    EXPECT_GT(text->GetShownOffset(), 0);
    EXPECT_EQ(text->GetMeasuresTaken(), 1);
    text->SetTitle(whole);  // the same title again
    EXPECT_EQ(text->GetContentHeight(), height);
    EXPECT_EQ(text->GetMeasuresTaken(), 1);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"title", [&] { text->SetTitle(whole + u"最後一行。"); }},
        // As long as the title before, its last line broken elsewhere.
        {"title of the same length", [&] { text->SetTitle(whole + u"最後\n一行"); }},
        {"font face", [&] { text->SetAttribute(u"fontname", u"Arial", TRUE); }},
        {"font size", [&] { text->SetAttribute(u"fontwidth", u"16", TRUE); }},
        {"font style", [&] { text->SetFont(text->GetFontFace(), text->GetFontSize(), 1); }},
        {"alignment", [&] { text->SetAttribute(u"align", u"center", TRUE); }},
        {"vertical alignment", [&] { text->SetAttribute(u"valign", u"bottom", TRUE); }},
        {"width", [&] { text->SetRect(CRect(0, 0, 280, 200)); }},
    };
    int taken = 1;
    for (const Change& change : changes) {
        change.apply();
        text->GetContentHeight();
        canvas.Draw(*text);
        text->GetContentHeight();
        EXPECT_EQ(text->GetMeasuresTaken(), ++taken) << change.what;
    }
    // The height follows the title: a short one fits, the long one again measures as long.
    text->SetTitle(u"短");
    EXPECT_EQ(text->GetContentHeight(), 200);
    EXPECT_FALSE(text->m_pControlScrollV->GetVisible());
    text->SetTitle(whole);
    EXPECT_GT(text->GetContentHeight(), 1000);
    EXPECT_TRUE(text->m_pControlScrollV->GetVisible());
}

// Over its background fill a text's picture holds the whole text: a notch shows another band of it
// without drawing the text again, and the bar's thumb where it now stands. Over a copy of what lies
// beneath, the band is drawn again.
TEST_F(DuiTextTest, ANotchOverAFilledTextCopiesAnotherBand) {
    WriteScrollImage();
    CDuiText* text = MakeText(CRect(0, 0, 300, 200));
    ASSERT_EQ(text->SetAttribute(u"img-scroll", PathOf("image/scroll.bmp"), TRUE), TRUE);
    CString whole;
    for (int i = 0; i < 40; ++i) whole += u"本風險預告書旨在使您於開始交易前充分瞭解交易可能產生之風險。\n";
    text->SetTitle(whole);
    Canvas canvas(300, 200, kWhite);
    canvas.Draw(*text);
    ASSERT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
    EXPECT_FALSE(text->IsMemDCCurrent());  // no fill: the band's background is copied again

    text->SetAttribute(u"crback", u"FFFFFF", TRUE);
    text->SetAttribute(u"crtext", u"000000", TRUE);
    text->UpdateControl(TRUE, TRUE);
    canvas.Draw(*text);
    const auto band = [&] {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) pixels.push_back(canvas.Pixel(x, y));
        return pixels;
    };
    const std::vector<COLORREF> before = band();
    ASSERT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
    EXPECT_TRUE(text->IsMemDCCurrent());
    canvas.Draw(*text);
    const std::vector<COLORREF> after = band();
    EXPECT_NE(before, after);
    // The band and the bar shown are those of a picture drawn anew at that place.
    text->UpdateControl(TRUE, TRUE);
    canvas.Draw(*text);
    EXPECT_TRUE(band() == after);
}

// The text is measured in the width it is drawn in. A wide bar (a display of high DPI scales the
// normal skin's 10 pixels) or an image at the left leaves the text less room than the control's width
// less 8: lines that wrap there once more must still lie within the scroll range, so that the end of
// the range shows the last line.
TEST_F(DuiTextTest, TheScrollRangeHoldsEveryLineAsDrawn) {
    WriteScrollImage();
    CDuiText* text = MakeText(CRect(0, 0, 300, 200));
    ASSERT_EQ(text->SetAttribute(u"img-scroll", PathOf("image/scroll.bmp"), TRUE), TRUE);
    ASSERT_EQ(text->SetAttribute(u"scroll-width", u"30", TRUE), TRUE);
    const int drawnWidth = 300 - text->m_pControlScrollV->GetRect().Width();
    Gdiplus::Font font = MakeControlFont(text->GetFontFace(), text->GetFontSize(), text->GetFontStyle());
    Gdiplus::StringFormat format;
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    const auto lines = [&](const CString& s, int width) {
        Gdiplus::RectF box;
        INT filled = 0;
        graphics.MeasureString(s, s.GetLength(), &font, Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), 0),
                               &format, &box, nullptr, &filled);
        return filled;
    };
    // A paragraph that fits one line of the control's width less 8 and wraps in the width drawn.
    CString paragraph;
    while (lines(paragraph + u"險", 300 - 8) == 1) paragraph += u"險";
    ASSERT_EQ(lines(paragraph, drawnWidth), 2) << "the paragraph does not wrap where it is drawn";
    CString whole;
    for (int i = 0; i < 40; ++i) whole += paragraph + u"\n";
    text->SetTitle(whole);

    Gdiplus::RectF drawn;
    graphics.MeasureString(whole, whole.GetLength(), &font,
                           Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(drawnWidth), 0), &format, &drawn);
    const int content = text->GetContentHeight();
    EXPECT_GE(content, drawn.GetBottom());
    EXPECT_EQ(text->m_pControlScrollV->m_nMaxRange, content);
    EXPECT_TRUE(text->OnControlKeyDown(VK_END, 1, 0));
    EXPECT_GE(text->GetShownOffset() + 200, drawn.GetBottom());
}

// The reading keys of a text that scrolls (the risk disclosure): Down a line, Page Down a page less a
// line, End to the end (the bar at its range's end, which the consent waits for), Home back; two
// notches of the wheel six lines. A key with a modifier, or a text that fits, takes none of them.
TEST_F(DuiTextTest, TheReadingKeysAndTheWheelScrollALongText) {
    WriteScrollImage();
    CDuiText* text = MakeText(CRect(0, 0, 300, 200));
    ASSERT_EQ(text->SetAttribute(u"img-scroll", PathOf("image/scroll.bmp"), TRUE), TRUE);
    CString whole;
    for (int i = 0; i < 40; ++i)
        whole += u"本風險預告書旨在使您於開始交易前充分瞭解證券、期貨及選擇權交易可能產生之風險。\n";
    text->SetTitle(whole);
    const int hidden = text->GetContentHeight() - 200;
    ASSERT_GT(hidden, 1000);
    const int line = text->GetLineHeight();
    const CDuiScroll& bar = *text->m_pControlScrollV;

    EXPECT_FALSE(text->OnControlKeyDown(VK_END, 1, 0x10));  // Shift+End is not the text's
    EXPECT_TRUE(text->OnControlKeyDown(VK_DOWN, 1, 0));
    EXPECT_EQ(text->GetShownOffset(), line);
    EXPECT_TRUE(text->OnControlKeyDown(VK_NEXT, 1, 0));
    EXPECT_EQ(text->GetShownOffset(), line + 200 - line);
    EXPECT_TRUE(text->OnControlKeyDown(VK_END, 1, 0));
    EXPECT_EQ(text->GetShownOffset(), hidden);
    EXPECT_EQ(bar.m_nCurrentPos, bar.m_nMaxRange);
    EXPECT_TRUE(text->OnControlKeyDown(VK_PRIOR, 1, 0));
    EXPECT_EQ(text->GetShownOffset(), hidden - (200 - line));
    EXPECT_TRUE(text->OnControlKeyDown(VK_HOME, 1, 0));
    EXPECT_EQ(text->GetShownOffset(), 0);
    EXPECT_EQ(bar.m_nCurrentPos, 0);
    EXPECT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 2));
    EXPECT_EQ(text->GetShownOffset(), 6 * line);
    // Notch after notch the wheel reaches the end too, the bar at its range's end.
    for (int notch = 0; notch < 200 && bar.m_nCurrentPos != bar.m_nMaxRange; ++notch) {
        text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1);
    }
    EXPECT_EQ(text->GetShownOffset(), hidden);
    EXPECT_EQ(bar.m_nCurrentPos, bar.m_nMaxRange);

    text->SetTitle(u"短");
    text->GetContentHeight();
    EXPECT_FALSE(text->OnControlKeyDown(VK_END, 1, 0));
}

// A text of many screens (a risk disclosure) measures its whole height, however tall, and the wheel
// reaches its end.
TEST_F(DuiTextTest, ALongTextMeasuresItsWholeHeight) {
    CDuiText* text = MakeText(CRect(0, 0, 300, 200));
    CString paragraph = u"本風險預告書旨在使您於開始交易前充分瞭解證券、期貨及選擇權交易可能產生之風險。\n";
    CString whole;
    for (int i = 0; i < 60; ++i) whole += paragraph;
    text->SetTitle(whole);
    const int sixty = text->GetContentHeight();
    text->SetTitle(whole.Left(whole.GetLength() / 2));
    const int thirty = text->GetContentHeight();
    // Sixty paragraphs of three lines or more each: several thousand pixels, twice the height of thirty.
    EXPECT_GT(sixty, 2000);
    EXPECT_NEAR(static_cast<double>(sixty) / std::max(thirty, 1), 2.0, 0.1) << sixty << " / " << thirty;
    EXPECT_EQ(text->m_pControlScrollV->m_nMaxRange, thirty);
}

TEST_F(DuiTextTest, ScrollingShowsTheBandTheBarSelects) {
    WriteScrollImage();
    CDuiText* text = MakeText(CRect(0, 0, 120, 40));
    EXPECT_EQ(text->SetAttribute(u"img-scroll", PathOf("image/scroll.bmp"), TRUE), TRUE);
    EXPECT_TRUE(text->IsScrollEnabled());
    EXPECT_EQ(text->m_pControlScrollV->GetRect(), CRect(112, 0, 120, 40));
    text->SetAttribute(u"crtext", u"000000", TRUE);
    text->SetTitle(u"第一行\n第二行\n第三行\n第四行\n第五行\n第六行");
    Canvas canvas(120, 40, kWhite);
    canvas.Draw(*text);
    const std::string top = [&] {
        std::string s;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x) s.push_back(canvas.Pixel(x, y) == kWhite ? '.' : '#');
        return s;
    }();
    // The wheel moves one row (40) and the text repaints from further down.
    ASSERT_TRUE(text->OnControlScroll(TRUE, 1, CPoint(10, 10), 1));
    canvas.dc().FillSolidRect(0, 0, 120, 40, kWhite);
    canvas.Draw(*text);
    std::string scrolled;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) scrolled.push_back(canvas.Pixel(x, y) == kWhite ? '.' : '#');
    EXPECT_NE(top, scrolled);
    EXPECT_EQ(text->SetAttribute(u"img-scroll", u"missing.png", TRUE), E_FAIL);
    EXPECT_EQ(text->SetAttribute(u"img-scroll", u"", TRUE), E_FAIL);
}

TEST_F(DuiTextTest, TheBarsPositionRepaintsAndGoesOn) {
    CDuiText* text = MakeText(CRect(0, 0, 100, 40));
    Canvas canvas(100, 40, kWhite);
    canvas.Draw(*text);
    ASSERT_TRUE(text->IsMemDCCurrent());
    text->OnChildMessage(text->GetControl(DUI_ID_SCROLL_VERTICAL), DuiEvent(DuiEventKind::ScrollPosition, 10, 0));
    EXPECT_FALSE(text->IsMemDCCurrent());
}

// The bar is a part of the text: its position moves the band the text shows, and no handler hears it
// as an event of the text (the text's id and name with 5), nor does a "taskmsg" text queue it.
TEST_F(DuiTextTest, ItsBarsPositionIsNoEventOfTheText) {
    WriteScrollImage();
    const std::string bar = "img-scroll=\"" + PathOf("image/scroll.bmp").ToUtf8() + "\"";
    WriteDialog(300, 200,
                "<text name=\"plain\" pos=\"10,10,130,50\" " + bar + "/><text name=\"queued\" taskmsg=\"1\" " +
                    "pos=\"10,60,130,100\" " + bar + "/>");
    CDlgBase* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    HearScrollPositions(dialog);
    for (const char16_t* name : {u"plain", u"queued"}) {
        SCOPED_TRACE(CString(name).ToUtf8());
        auto* text = dynamic_cast<CDuiText*>(dialog->GetControl(CString(name)));
        ASSERT_NE(text, nullptr);
        text->SetTitle(u"第一行\n第二行\n第三行\n第四行\n第五行\n第六行");
        ASSERT_GT(text->GetContentHeight(), 40);
        ASSERT_GT(text->m_pControlScrollV->MoveThumb(10), 0);
        EXPECT_GT(text->m_pControlScrollV->m_nCurrentPos, 0);
    }
    ASSERT_TRUE(DrainWorker());
    EXPECT_TRUE(positionsHeard_.empty()) << positionsHeard_[0];
}

// A title is laid out only as far as its control shows it: a title of thousands of characters draws
// what the same title cut a little past the control's last line (or, on a line that does not wrap, a
// little past its right edge) draws, pixel for pixel, in each way a text is laid out.
struct ShownPartCase {
    const char* name;
    std::vector<std::pair<const char16_t*, const char16_t*>> attributes;
    const char16_t* repeated;  // the title is this, again and again
    int shortLength;           // a title this long reaches past what the control shows
};

void PrintTo(const ShownPartCase& c, std::ostream* os) { *os << c.name; }

class ShownPartTable : public DuiTextTest, public ::testing::WithParamInterface<ShownPartCase> {};

TEST_P(ShownPartTable, ALongTitleDrawsWhatItsShownPartDraws) {
    const ShownPartCase& c = GetParam();
    auto picture = [&](int length) {
        CString title;
        while (title.GetLength() < length) title += c.repeated;
        CDuiText* text = MakeText(CRect(0, 0, 200, 40));
        text->SetAttribute(u"fontwidth", u"12", TRUE);
        text->SetAttribute(u"crtext", u"000000", TRUE);
        for (const auto& [name, value] : c.attributes) text->SetAttribute(name, value, TRUE);
        text->SetTitle(title.Left(length));
        Canvas canvas(200, 40, kWhite);
        canvas.Draw(*text);
        parent_.RemoveControl(text);
        std::string pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) pixels += canvas.Pixel(x, y) == kWhite ? '.' : '#';
        return pixels;
    };
    const std::string shortPicture = picture(c.shortLength);
    EXPECT_NE(shortPicture.find('#'), std::string::npos);
    EXPECT_EQ(picture(100'000), shortPicture);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ShownPartTable,
    ::testing::Values(
        ShownPartCase{"WrappedWithoutBlanks", {}, u"a", 150},
        ShownPartCase{"WrappedWords", {}, u"The quick brown fox jumps over the lazy dog. ", 150},
        ShownPartCase{"WrappedChinese", {}, u"投資人應瞭解證券交易具有高度風險，", 150},
        ShownPartCase{
            "WrappedWithEllipsis", {{u"ellipsis", u"1"}}, u"The quick brown fox jumps over the lazy dog. ", 150},
        ShownPartCase{"SingleLine", {{u"single-line", u"1"}}, u"a", 60},
        ShownPartCase{"SingleLineInTheMiddle",
                      {{u"single-line", u"1"}, {u"valign", u"middle"}},
                      u"The quick brown fox jumps over the lazy dog. ",
                      60},
        ShownPartCase{"SingleLineWithEllipsis", {{u"single-line", u"1"}, {u"ellipsis", u"1"}}, u"證券交易風險 ", 60},
        ShownPartCase{"SingleLineParagraphs", {{u"single-line", u"1"}}, u"第一行文字很長很長很長很長很長\n", 60}),
    CaseName<ShownPartCase>);

TEST_F(DuiTextTest, AttributeResults) {
    CDuiText* text = MakeText(CRect(0, 0, 100, 40));
    EXPECT_EQ(text->SetAttribute(u"single-line", u"1", TRUE), TRUE);
    EXPECT_EQ(text->SetAttribute(u"crback", u"", TRUE), TRUE);  // an empty colour is transparent
    EXPECT_EQ(text->SetAttribute(u"normal_scroll_skin", u"0", TRUE), TRUE);
    EXPECT_FALSE(text->IsScrollEnabled());
    EXPECT_EQ(text->SetAttribute(u"colour", u"1", TRUE), E_FAIL);
}

}  // namespace
