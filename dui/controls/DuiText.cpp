#include "dui/controls/DuiText.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinParsers.h"
#include "platform/GdiPlusExtents.h"

// The control factory makes CDuiText from its tag.
DUI_REGISTER_CONTROL(CDuiText);

namespace {

constexpr UINT kScrollBarId = 1;
constexpr int kImageGap = 5;  // between the image at the left and the text
constexpr int kNormalScrollWidth = 10;
constexpr float kAutoChangeLineHeight = 10000.0f;
constexpr int kWheelLines = 3;

// The regular expression works on whole characters: UTF-16 in, one wchar_t (UTF-32) per character.
std::wstring ToCharacters(const CString& text) {
    std::wstring out;
    out.reserve(static_cast<size_t>(text.GetLength()));
    for (const CString& character : SplitCharacters(text)) {
        if (character.GetLength() == 2) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((character[0] - 0xD800) << 10) + (character[1] - 0xDC00)));
        } else {
            out.push_back(static_cast<wchar_t>(character[0]));
        }
    }
    return out;
}

CString FromCharacters(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto code = static_cast<uint32_t>(c);
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return CString(out.c_str(), static_cast<int>(out.size()));
}

// The part of a text that can be shown. A title is laid out only as far as its picture can show it: a
// skin's title may run to millions of characters, and Pango shapes every character it is handed at each
// paint (2,000,000 characters took 4.6 s). A line is drawn from its start, and lines are broken one after
// another from the first, so what lies past the picture's last line, or past the picture's right edge on
// a line that does not wrap, changes nothing that is shown and is left out.
struct ShownText {
    bool cut = false;  // else the whole text shows, and `text` is empty
    CString text;
    bool linesLeftOut = false;  // lines below the picture were left out, not only the ends of lines
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A unit count that does not end inside a surrogate pair.
int WholeCharacters(const CString& text, int count) {
    if (count > 0 && count < text.GetLength() && IsHighSurrogate(text[count - 1])) --count;
    return count;
}

// Where the paragraph that starts at `from` ends (a line break that Pango begins a new paragraph at:
// CR, LF or U+2029), or the text's length.
int ParagraphEnd(const CString& text, int from) {
    const char16_t* units = text.GetString();
    const int length = text.GetLength();
    for (int i = from; i < length; ++i) {
        const char16_t unit = units[i];
        if (unit == u'\r' || unit == u'\n' || unit == 0x2029) return i;
    }
    return length;
}

// A guess holds at most this many times its length: a text that takes no more room than that is cut
// unmeasured. Text of any language stays far within it (a letter under 30 marks, which the layout's
// stream-safe bound allows, is 31 units), while zero-width characters without end were laid out again
// at each doubling.
constexpr int64_t kMostUnitsAGuessHolds = 32;

// `text` as `format` lays it out in `layoutWidth`, drawn from the top-left of a picture `pictureWidth` by
// `pictureHeight`. The length first tried assumes characters a fifth of a line's height wide, about the
// narrowest letter or blank of the program's fonts; each try is then laid out (without an ellipsis, which
// would hide how far it reaches) and taken only when it reaches past the picture, else twice as much is
// tried, so narrower or zero-width characters are not cut short of what shows. A text within the first
// guess is returned as it is, at no cost.
ShownText ShownPart(const CString& text, const Gdiplus::Font& font, const Gdiplus::StringFormat& format,
                    int layoutWidth, int pictureWidth, int pictureHeight) {
    const int length = text.GetLength();
    const float lineHeight = std::max(1.0f, font.GetHeight(96.0f));
    const int narrowest = std::max(1, static_cast<int>(lineHeight / 5));
    const int64_t lines = static_cast<int64_t>(std::max(0, pictureHeight) / lineHeight) + 2;
    const int64_t perLine = std::max(0, pictureWidth) / narrowest + 2;
    const bool wraps = !(format.GetFormatFlags() & Gdiplus::StringFormatFlagsNoWrap) && layoutWidth > 0;
    if (length <= (wraps ? lines * perLine : perLine)) return {};

    Gdiplus::StringFormat plain(&format);
    plain.SetTrimming(Gdiplus::StringTrimmingNone);
    const Gdiplus::RectF free(0, 0, static_cast<Gdiplus::REAL>(std::max(0, layoutWidth)), 0);
    auto extents = [&](int from, int count) {
        Gdiplus::RectF box;
        Gdiplus::MeasureStringExtents(text.GetString() + from, count, &font, free, &plain, &box);
        return box;
    };
    // The shortest start of [from, end) that reaches past the picture, or the whole of it.
    auto reaching = [&](int from, int end, int64_t guess, auto reachesPast) {
        for (int64_t count = guess; count < end - from; count *= 2) {
            const int whole = WholeCharacters(text, from + static_cast<int>(count)) - from;
            if (count >= guess * kMostUnitsAGuessHolds || (whole > 0 && reachesPast(extents(from, whole)))) {
                return whole;
            }
        }
        return end - from;
    };

    if (wraps) {
        // Every line before the one the cut falls on is broken as in the whole text: the cut is taken
        // once that line lies two lines below the picture.
        const int count = reaching(0, length, lines * perLine, [&](const Gdiplus::RectF& box) {
            return box.Height >= static_cast<Gdiplus::REAL>(pictureHeight) + 2 * lineHeight;
        });
        if (count == length) return {};
        return {true, text.Left(count), true};
    }
    // One line a paragraph: the paragraphs that reach the picture, each as far as the picture's width.
    // A line of a fallback font may be lower than the font's own: none is half as low.
    const int64_t paragraphs = 2 * lines;
    ShownText shown{true};
    int from = 0;
    for (int64_t line = 0; from < length; ++line) {
        if (line == paragraphs) {
            shown.linesLeftOut = true;
            break;
        }
        const int end = ParagraphEnd(text, from);
        const int count = reaching(from, end, perLine, [&](const Gdiplus::RectF& box) {
            return box.Width > static_cast<Gdiplus::REAL>(pictureWidth);
        });
        shown.text += text.View().substr(static_cast<size_t>(from), static_cast<size_t>(count));
        if (end == length) break;
        const int breakLength = text[end] == u'\r' && end + 1 < length && text[end + 1] == u'\n' ? 2 : 1;
        shown.text += text.View().substr(static_cast<size_t>(end), static_cast<size_t>(breakLength));
        from = end + breakLength;
    }
    return shown;
}

}  // namespace

std::vector<DuiTextSegment> ParseColorMarkup(const CString& strText) {
    // Perl syntax with Boost's defaults: "$" also matches before a line break inside the text and
    // "." matches line breaks, so a run ends at the next tag or at the end of its line.
    static const boost::wregex kTag(L"<#([a-zA-Z0-9]+)>(.*?(?=<#|$))");
    std::vector<DuiTextSegment> segments;
    // Every run starts with "<#": a text without one (a clock, most titles) skips the expression.
    if (strText.Find(u"<#") < 0) return segments;
    const std::wstring text = ToCharacters(strText);
    try {
        for (boost::wsregex_iterator it(text.begin(), text.end(), kTag), end; it != end; ++it) {
            segments.push_back({FromCharacters((*it)[1].str()), FromCharacters((*it)[2].str())});
        }
    } catch (const std::exception&) {
        // A text too complex to match is shown as it is.
        segments.clear();
    }
    return segments;
}

CDuiText::CDuiText(HWND hWnd, CDuiObject* pParent) : CControlBaseFont(hWnd, pParent) {
    SetImageCount(1);
    // The bar's thickness is a skin size: it follows the display's DPI like every other.
    ScaleByDpi(m_nScrollWidth);
    m_pControlScrollV = AddControl(std::make_unique<CDuiScrollVertical>(hWnd, this, kScrollBarId, CRect(), TRUE));
}

CDuiText::~CDuiText() = default;

// ---- Title and markup ----------------------------------------------------------------------------------

void CDuiText::SetTitle(CString strTitle) {
    m_vecSegments = ParseColorMarkup(strTitle);
    if (m_vecSegments.empty()) {
        m_strTitle = strTitle;
        return;
    }
    CString joined;
    for (const DuiTextSegment& segment : m_vecSegments) joined += segment.strText;
    m_strTitle = joined;
}

// ---- Attributes ----------------------------------------------------------------------------------------

// The bar's image through the bar's own image attribute: a "skin:" key, a resource id or a file,
// cut into the bar's cells.
HRESULT CDuiText::SetScrollImage(const CString& strValue) {
    if (m_pControlScrollV->SetImageAttribute(strValue, TRUE) < 0) return E_FAIL;
    m_bScrollImage = TRUE;
    SetControlRect(m_rc);
    return 1;
}

HRESULT CDuiText::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CControlBaseFont::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    using A = DuiAttributes<CDuiText>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Custom(u"img-scroll",
                  [](CDuiText& text, const CString& value, BOOL loading) -> HRESULT {
                      return text.SetScrollImage(value) >= 0 ? loading : E_FAIL;
                  }),
        A::Custom(u"scroll-width",
                  [](CDuiText& text, const CString& value, BOOL loading) -> HRESULT {
                      text.m_nScrollWidth = wtoi16(value);
                      ScaleByDpi(text.m_nScrollWidth);
                      text.SetControlRect(text.m_rc);
                      return loading;
                  }),
        A::Int<&CDuiText::m_nSingleLine, kLoading>(u"single-line"),
        A::Int<&CDuiText::m_nAutoChangeLine, kLoading>(u"auto-changeline"),
        A::Color<&CDuiText::m_clrText>(u"crtext"),
        A::Custom(u"crhover",
                  [](CDuiText& text, const CString& value, BOOL loading) -> HRESULT {
                      text.m_clrTextHover = ParseColor(value, 0);
                      text.m_bHoverColor = TRUE;
                      return loading;
                  }),
        A::Custom(u"crshadow",
                  [](CDuiText& text, const CString& value, BOOL loading) -> HRESULT {
                      text.m_clrShadow = ParseColor(value, 0);
                      text.m_bShadow = TRUE;
                      return loading;
                  }),
        A::Custom(u"crback",
                  [](CDuiText& text, const CString& value, BOOL loading) -> HRESULT {
                      text.m_clrBack = ParseColor(value, 0);
                      text.m_bBackColor = 1;
                      return loading;
                  }),
        A::Color<&CDuiText::m_clrMark>(u"crmark"),
        A::KeyedText<&CDuiText::m_strMark, kLoading>(u"mask"),
        A::Int<&CDuiText::m_nBkTransparent, kLoading>(u"bk-transparent"),
        A::Custom(u"normal_scroll_skin",
                  [](CDuiText& text, const CString& value, BOOL loading) -> HRESULT {
                      if (wtoi16(value) != 0) {
                          text.SetScrollImage(u"skin:IDB_SCROLL_V_NORMAL");
                          text.m_pControlScrollV->SetUpArrowImage(u"skin:IDB_SCROLL_ARROW_UP");
                          text.m_pControlScrollV->SetDownArrowImage(u"skin:IDB_SCROLL_ARROW_DOWN");
                          text.m_nScrollWidth = kNormalScrollWidth;
                          ScaleByDpi(text.m_nScrollWidth);
                          text.SetControlRect(text.m_rc);
                      }
                      return loading;
                  }),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

void CDuiText::SetControlRect(CRect rc) {
    m_rc = rc;
    if (m_bScrollImage) m_pControlScrollV->SetRect(CRect(rc.right - m_nScrollWidth, rc.top, rc.right, rc.bottom));
}

// ---- Measures ------------------------------------------------------------------------------------------

int CDuiText::GetLayoutWidth() const { return LayoutWidthFor(m_rc.Width()); }

int CDuiText::LayoutWidthFor(int nControlWidth) const {
    const int image = m_pImage ? m_sizeImage.cx + kImageGap : 0;
    return nControlWidth - image - (m_bScrollImage ? m_nScrollWidth : 0);
}

// The measure is taken in the width the title is drawn in. Measured in the control's width less 8, a
// text beside a wider bar (10 pixels with the normal skin, more on a display of high DPI) or beside an
// image wrapped onto more lines in its drawing than in its measure, and its last lines lay beyond the
// end of the scroll range.
Gdiplus::Size CDuiText::MeasureTitle() { return MeasureTextInWidth(GetLayoutWidth()); }

Gdiplus::Size CDuiText::MeasureTitleInWidth(int nControlWidth) {
    return MeasureTextInWidth(LayoutWidthFor(nControlWidth));
}

Gdiplus::Size CDuiText::MeasureTextInWidth(int width) {
    TitleMeasure& last = m_titleMeasure;
    if (last.taken && last.width == width && last.fontWidth == m_nFontWidth && last.fontStyle == m_nFontStyle &&
        last.alignment == m_uAlignment && last.vAlignment == m_uVAlignment && last.font == m_strFont &&
        last.title == m_strTitle) {
        return last.size;
    }
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(DuiHorizontalAlignment(m_uAlignment));
    format.SetLineAlignment(DuiVerticalAlignment(m_uVAlignment));
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::Size size;
    GetTextSizeInWidth(size, font, &format, width, m_strTitle);
    last =
        TitleMeasure{m_strTitle, m_strFont, m_nFontWidth, m_nFontStyle, width, m_uAlignment, m_uVAlignment, size, true};
    ++m_nMeasuresTaken;
    return size;
}

int CDuiText::GetTextWidth() { return MeasureTitle().Width; }

int CDuiText::GetContentHeight() {
    const int height = MeasureTitle().Height;
    m_pControlScrollV->ShowControl(height > m_rc.Height());
    m_pControlScrollV->SetMaxRange(height);
    m_nContentHeight = std::max(height, m_rc.Height());
    return m_nContentHeight;
}

// ---- Drawing -------------------------------------------------------------------------------------------

void CDuiText::DrawText(CDC& dc, int nWidth, int nDrawHeight, int nOffset) {
    const int height = m_rc.Height();
    if (m_bBackColor) {
        Gdiplus::Graphics fill(m_memDC.GetSafeHdc());
        Gdiplus::SolidBrush brush(Gdiplus::Color(m_clrBack.GetColor()));
        fill.FillRectangle(&brush, 0, 0, nWidth, nDrawHeight);
    } else {
        m_memDC.BitBlt(0, 0, nWidth, nDrawHeight, &dc, m_rc.left, m_rc.top, SRCCOPY);
        DrawVerticalTransition(m_memDC, &dc, CRect(0, nOffset, nWidth, nOffset + height), m_rc, m_nBkTransparent,
                               m_nBkTransparent);
    }

    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::SolidBrush textBrush(Gdiplus::Color(m_clrText.GetColor()));
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::StringFormat format;
    format.SetAlignment(DuiHorizontalAlignment(m_uAlignment));
    format.SetLineAlignment(DuiVerticalAlignment(m_uVAlignment));
    INT flags = Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsMeasureTrailingSpaces;
    if (m_nSingleLine) flags |= Gdiplus::StringFormatFlagsNoWrap;
    format.SetFormatFlags(flags);
    if (m_nEllipsis == 1) format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);

    int x0 = 0;
    if (m_pImage) {
        const int fw = m_sizeImage.cx;
        const int fh = m_sizeImage.cy;
        graphics.DrawImage(m_pImage.get(), Gdiplus::Rect(0, (nDrawHeight - fh) / 2, fw, fh), 0, 0, fw, fh,
                           Gdiplus::UnitPixel);
        x0 = fw + kImageGap;
    }
    Gdiplus::SolidBrush shadowBrush(Gdiplus::Color(m_clrShadow.GetColor()));
    auto at = [](int x, int y) {
        return Gdiplus::PointF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y));
    };

    const int mask = m_strMark.IsEmpty() ? -1 : m_strTitle.Find(m_strMark);
    if (mask >= 0) {
        // Each part on its own line from its point, as far as the picture shows it.
        auto shownPart = [&](const CString& part) {
            ShownText shown = ShownPart(part, font, format, 0, nWidth, nDrawHeight);
            return shown.cut ? shown.text : part;
        };
        const CString left = shownPart(m_strTitle.Left(mask));
        const CString right = shownPart(m_strTitle.Mid(mask + m_strMark.GetLength()));
        Gdiplus::Size leftSize, markSize;
        GetTextSize(leftSize, font, &format, left);
        GetTextSize(markSize, font, &format, m_strMark);
        const int markX = x0 + leftSize.Width + 2;
        const int rightX = x0 + leftSize.Width + markSize.Width + 4;
        if (m_bShadow) {
            graphics.DrawString(left, left.GetLength(), &font, at(x0 + 1, 1), &format, &shadowBrush);
            graphics.DrawString(m_strMark, m_strMark.GetLength(), &font, at(markX + 1, 1), &format, &shadowBrush);
            graphics.DrawString(right, right.GetLength(), &font, at(rightX + 1, 1), &format, &shadowBrush);
        }
        Gdiplus::SolidBrush markBrush(Gdiplus::Color(m_clrMark.GetColor()));
        graphics.DrawString(left, left.GetLength(), &font, at(x0, 0), &format, &textBrush);
        graphics.DrawString(m_strMark, m_strMark.GetLength(), &font, at(markX, 0), &format, &markBrush);
        graphics.DrawString(right, right.GetLength(), &font, at(rightX, 0), &format, &textBrush);
        return;
    }

    const int available = GetLayoutWidth();
    const auto drawHeight = static_cast<Gdiplus::REAL>(nDrawHeight);
    // The picture of a text that scrolls holds the whole text; any other shows what its height holds.
    // A text cut below its picture fills the picture from its top: where its middle or end would lie
    // is known only once the whole is laid out.
    const ShownText shown =
        m_bScrollImage ? ShownText{} : ShownPart(m_strTitle, font, format, available, nWidth, nDrawHeight);
    if (shown.linesLeftOut) format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    const CString& title = shown.cut ? shown.text : m_strTitle;
    if (m_bShadow) {
        Gdiplus::RectF shadow(static_cast<Gdiplus::REAL>(x0 + 1), 1, static_cast<Gdiplus::REAL>(available), drawHeight);
        graphics.DrawString(title, title.GetLength(), &font, shadow, &format, &shadowBrush);
    }
    Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(x0), 0, static_cast<Gdiplus::REAL>(available),
                          m_nAutoChangeLine == 1 ? kAutoChangeLineHeight : drawHeight);
    if (m_enMouseState == kHover && m_bHoverColor) {
        Gdiplus::SolidBrush hover(Gdiplus::Color(m_clrTextHover.GetColor()));
        graphics.DrawString(title, title.GetLength(), &font, layout, &format, &hover);
    } else if (m_vecSegments.empty()) {
        graphics.DrawString(title, title.GetLength(), &font, layout, &format, &textBrush);
    } else {
        // Each run in its own colour, character by character from where the whole title starts, down to
        // the picture's last line. The characters stand closer than in the title's own layout (each
        // box less 5 pixels), never twice as close: twice the shown part's characters are at most drawn.
        Gdiplus::RectF whole;
        graphics.MeasureString(title, title.GetLength(), &font,
                               Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(nWidth), drawHeight), &format, &whole);
        Gdiplus::REAL x = whole.X;
        Gdiplus::REAL y = whole.Y;
        int64_t unitsLeft = 2 * static_cast<int64_t>(title.GetLength());
        for (const DuiTextSegment& segment : m_vecSegments) {
            Gdiplus::SolidBrush brush(Gdiplus::Color(ParseColor(segment.strColor, 0).GetColor()));
            const CString& text = segment.strText;
            for (int at = 0, size = 1; at < text.GetLength() && y < drawHeight && unitsLeft > 0; at += size) {
                size = at + 1 < text.GetLength() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]) ? 2 : 1;
                unitsLeft -= size;
                const CString character = text.Mid(at, size);
                Gdiplus::RectF box;
                graphics.MeasureString(character, character.GetLength(), &font, Gdiplus::PointF(x, y), &box);
                if (x + box.Width > static_cast<Gdiplus::REAL>(nWidth)) {
                    x = whole.X;
                    y += box.Height;
                }
                graphics.DrawString(character, character.GetLength(), &font, Gdiplus::PointF(x, y), &brush);
                x += box.Width - 5;
            }
        }
    }
}

void CDuiText::DrawControl(CDC& dc, CRect) {
    if (!m_bIsVisible) return;
    const int width = m_rc.Width();
    const int height = m_rc.Height();
    if (width <= 0 || height <= 0) return;
    // Only a text that scrolls needs its laid-out height to draw: it sizes the picture and the band
    // shown. A text that does not scroll is drawn in its own height, and measuring it at each paint
    // would lay it out twice (the status bar's clock, once a second). Its bar, which has no place on
    // screen, is brought up to date where the wheel asks for it.
    const int content = m_bScrollImage ? GetContentHeight() : height;
    int drawHeight = height;
    int offset = 0;
    if (m_bScrollImage && content > height) {
        drawHeight = content;
        offset = GetShownOffset();
    }
    // A measure taken since the picture was drawn means another title, font or width: the picture is
    // out of date even where only its band was to move.
    if (!m_bUpdate || m_nPictureMeasure != m_nMeasuresTaken) {
        UpdateMemDC(dc, width, content);
        DrawText(dc, width, drawHeight, offset);
        m_nPictureMeasure = m_nMeasuresTaken;
    }
    dc.BitBlt(m_rc.left, m_rc.top, width, height, &m_memDC, 0, offset, SRCCOPY);
}

// ---- Input ---------------------------------------------------------------------------------------------

bool CDuiText::OnChildMessage(CControlBase* pSender, const DuiEvent& event) {
    if (pSender == m_pControlScrollV && event.Is(DuiEventKind::ScrollPosition)) ShowScrolledBand();
    return true;
}

BOOL CDuiText::OnControlScroll(BOOL bVertical, UINT nFlags, CPoint point, int nDelta) {
    // The bar of a text that does not scroll is not measured at its draw: measure it now.
    if (!m_bScrollImage) GetContentHeight();
    if (!m_pControlScrollV->IsControlVisible()) return FALSE;
    // Three lines a notch, as the desktop's texts move.
    const int lines = kWheelLines * std::max(nDelta, 1);
    ScrollTextBy((nFlags == 1 ? 1 : -1) * lines * GetLineHeight());
    return TRUE;
}

// The reading keys of a text that scrolls: a line with the arrows, a page (less a line kept in view)
// with Page Up and Page Down, the ends with Home and End.
BOOL CDuiText::OnControlKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!m_bScrollImage || !m_pControlScrollV->IsControlVisible() || nFlags != 0) {
        return CControlBaseFont::OnControlKeyDown(nChar, nRepCnt, nFlags);
    }
    const int line = GetLineHeight();
    const int page = std::max(m_rc.Height() - line, line);
    const int whole = std::max(m_nContentHeight, m_rc.Height());
    switch (nChar) {
        case VK_DOWN:
            ScrollTextBy(line);
            return TRUE;
        case VK_UP:
            ScrollTextBy(-line);
            return TRUE;
        case VK_NEXT:
            ScrollTextBy(page);
            return TRUE;
        case VK_PRIOR:
            ScrollTextBy(-page);
            return TRUE;
        case VK_END:
            ScrollTextBy(whole);
            return TRUE;
        case VK_HOME:
            ScrollTextBy(-whole);
            return TRUE;
        default:
            return CControlBaseFont::OnControlKeyDown(nChar, nRepCnt, nFlags);
    }
}

int CDuiText::GetShownOffset() {
    const CDuiScroll& bar = *m_pControlScrollV;
    const int hidden = m_nContentHeight - m_rc.Height();
    if (hidden <= 0 || bar.m_nMaxRange <= 0) return 0;
    const int64_t band = static_cast<int64_t>(hidden) * bar.m_nCurrentPos / bar.m_nMaxRange;
    return static_cast<int>(std::clamp<int64_t>(band, 0, hidden));
}

int CDuiText::GetLineHeight() {
    Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    return std::max(1, static_cast<int>(std::ceil(font.GetHeight(96.0f))));
}

bool CDuiText::ScrollTextBy(int nPixels) {
    CDuiScroll& bar = *m_pControlScrollV;
    const int hidden = GetContentHeight() - m_rc.Height();
    if (hidden <= 0 || bar.m_nMaxRange <= 0) return false;
    // The bar's position runs over its range while the text's offset runs over the hidden part.
    const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(GetShownOffset()) + nPixels, 0, hidden);
    int position = static_cast<int>((target * bar.m_nMaxRange + hidden - 1) / hidden);
    position = std::clamp(position, 0, bar.m_nMaxRange);
    if (position == bar.m_nCurrentPos) return false;
    bar.SetCurPos(position);
    ShowScrolledBand();
    return true;
}

// Over a background fill the picture is the same wherever its band lies: a scroll copies another band
// of it and draws no text (a notch over the risk disclosure drew its thousands of characters again).
// A picture over a copy of what lies under the control holds that copy in the band shown, so it is
// drawn again. The bar's thumb has moved either way.
void CDuiText::ShowScrolledBand() {
    m_pControlScrollV->SetUpdate(FALSE);
    UpdateControl(m_bBackColor ? FALSE : TRUE, FALSE);
}

// The hover colour is part of the picture: a change of look repaints it when there is one.
BOOL CDuiText::OnControlMouseMove(UINT, CPoint point) {
    if (m_bIsDisable || m_enMouseState == kPressed) return FALSE;
    const int state = m_rc.PtInRect(point) ? kHover : kOutside;
    if (state == m_enMouseState) return FALSE;
    m_enMouseState = state;
    UpdateControl(m_bHoverColor, FALSE);
    return TRUE;
}

BOOL CDuiText::OnControlLButtonDown(UINT, CPoint point) {
    if (m_bIsDisable || !m_rc.PtInRect(point) || m_enMouseState == kPressed) return FALSE;
    m_enMouseState = kPressed;
    UpdateControl(m_bHoverColor, FALSE);
    return TRUE;
}

BOOL CDuiText::OnControlLButtonUp(UINT, CPoint point) {
    if (m_bIsDisable) return FALSE;
    const int state = m_rc.PtInRect(point) ? kHover : kOutside;
    if (state == m_enMouseState) return FALSE;
    m_enMouseState = state;
    UpdateControl(m_bHoverColor, FALSE);
    return TRUE;
}
