// CDuiListCtrl: settings, XML, rows and their layout, drawing, input and the events the list reports.
#include "dui/controls/DuiListCtrl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlFactory.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiAttributeTable.h"
#include "dui/core/DuiDpi.h"
#include "dui/core/SkinAccess.h"
#include "dui/core/SkinParsers.h"

// The control factory makes CDuiListCtrl from its tag.
DUI_REGISTER_CONTROL(CDuiListCtrl);

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// PaintRow picks frames 0, 1, 2 and 4 of these six.
constexpr int kCheckFrames = 6;

// A text's size as the right-aligned format lays it out.
Gdiplus::SizeF TextSize(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font,
                        const Gdiplus::StringFormat& format) {
    // An empty text takes no room and is not measured.
    if (text.IsEmpty()) return Gdiplus::SizeF(0, 0);
    Gdiplus::RectF box;
    graphics.MeasureString(text, text.GetLength(), &font, Gdiplus::PointF(0, 0), &format, &box);
    return Gdiplus::SizeF(box.Width, box.Height);
}

// A text longer than this many units is measured from its start first: a line of a row shows a few
// dozen characters of it.
constexpr int kLineProbe = 256;

// The fit kept for the text, the font and the width, or a new one.
const ListLineFit& KeptFit(ListLineFit& kept, Gdiplus::Graphics& graphics, const CString& text,
                           const Gdiplus::Font& font, int width) {
    // The cheap comparisons stand first, so the texts are compared only when everything else
    // agrees. The size is cut to int exactly as FitListLine stores it; comparing the uncut size
    // would miss for a fractional one and measure on each paint.
    if (kept.width != width || kept.size != static_cast<int>(font.GetSize()) || kept.style != font.GetStyle() ||
        kept.face != font.Face() || kept.text != text) {
        kept = FitListLine(graphics, text, font, width);
    }
    return kept;
}

// A file image of a row, measured; nothing when it does not load.
void LoadRowFile(const CString& strImage, int ecm, std::unique_ptr<Gdiplus::Image>& image, int& width, int& height) {
    // The outputs are written only after a good load. On failure the row keeps a null picture and
    // its earlier sizes.
    std::unique_ptr<Gdiplus::Image> loaded;
    if (!DuiLoadSkinImage(strImage, ecm, loaded) || !loaded || loaded->GetLastStatus() != Gdiplus::Ok) return;
    width = static_cast<int>(loaded->GetWidth());
    height = static_cast<int>(loaded->GetHeight());
    image = std::move(loaded);
}

}  // namespace

// When a start of the text (whole characters) is wider than the line by two ems, the line's ellipsis
// falls within that start, so the line drawn from it is the line drawn from the whole text. A short
// text, or a start of zero-width characters that does not reach the end of the line, is taken whole.
ListLineFit FitListLine(Gdiplus::Graphics& graphics, const CString& text, const Gdiplus::Font& font, int width) {
    // The text, face, size, style and width are stored with the result, because KeptFit compares
    // them to decide whether the fit still holds.
    ListLineFit fit{text, font.Face(), static_cast<int>(font.GetSize()), font.GetStyle(), width};
    const float room = static_cast<float>(width) + 2 * font.GetSize();
    // The starts tried are 256, 1024, 4096 units and so on, so a very long text is normally
    // settled by a short start. A text of 3000 units is tried at 256 and 1024 before it is
    // measured whole; one of 256 or fewer skips the loop.
    for (int probe = kLineProbe; probe < text.GetLength(); probe *= 4) {
        int length = probe;
        // Not between the halves of a surrogate pair.
        if (text[length] >= 0xDC00 && text[length] <= 0xDFFF) --length;
        if (DuiTextWidth(graphics, text.Left(length), font) > room) {
            fit.shown = length;
            fit.wider = true;
            return fit;
        }
    }
    // No start was wide enough to decide, so the whole text is shown from and measured, this time
    // against the bare width without the two ems.
    fit.shown = text.GetLength();
    fit.wider = static_cast<float>(width) < DuiTextWidth(graphics, text, font);
    return fit;
}

// ---- Construction and attributes -------------------------------------------------------------------------

CDuiListCtrl::CDuiListCtrl(HWND hWnd, CDuiObject* pParent) : CDuiRowControl(hWnd, pParent) {
    // A list is a place of the keyboard, as a desktop's lists are.
    m_bTabStop = TRUE;
}

CDuiListCtrl::~CDuiListCtrl() = default;

// Names are offered in turn to the panel, to the attributes shared by row controls and to the
// list's own table. The first that accepts one ends the search, so a name known to an earlier
// stage does not reach a later one.
HRESULT CDuiListCtrl::SetAttribute(const CString& strName, const CString& strValue, BOOL bLoading) {
    HRESULT hr = CDuiPanel::SetAttribute(strName, strValue, bLoading);
    if (hr >= 0) return hr;

    if (SetRowAttribute(strName, strValue, bLoading, hr)) return hr;
    using A = DuiAttributes<CDuiListCtrl>;
    using enum DuiAttributeResult;
    static constexpr A::Row kRows[] = {
        A::Bool<&CDuiListCtrl::m_bSingleCheck>(u"single-check"),
        A::Int<&CDuiListCtrl::m_bRowTooltip, kOne>(u"row-tip"),
    };
    return A::Apply(kRows, *this, strName, strValue, bLoading);
}

// ---- Loading and rows ------------------------------------------------------------------------------------

BOOL CDuiListCtrl::Load(DuiXmlNode node, BOOL bLoading) {
    // The panel builds the element's plain child controls once (a second pass would make each twice).
    if (!CDuiPanel::Load(node, bLoading)) return FALSE;
    for (DuiXmlNode row = node.Child(u"row"); row.IsValid(); row = row.NextSibling(u"row")) {
        const CString check = Attribute(row, u"check");
        // The row goes in without pictures, since the image attributes are resolved below into
        // either a picture or a strip index. A missing check attribute gives -1, a row without a
        // check box, which differs from "0", an empty box.
        const int index = InsertItem(-1, Attribute(row, u"id"), SkinText(row, u"title"), SkinText(row, u"content"),
                                     Attribute(row, u"time"), -1, ColourValue(Attribute(row, u"crtext")), CString(), -1,
                                     CString(), Attribute(row, u"link1"), Attribute(row, u"linkaction1"),
                                     Attribute(row, u"link2"), Attribute(row, u"linkaction2"),
                                     check.IsEmpty() ? -1 : wtoi16(check), ColourValue(Attribute(row, u"crback")));
        // The reference is used up before the next row is inserted, as an insertion may move the
        // records.
        ListRowInfo& info = m_vecRow[static_cast<size_t>(index)];
        CSize size;
        LoadDuiItemImage(Attribute(row, u"image"), m_nImageEcm, m_sizeImage, info.pImage, size, info.nImageIndex);
        info.nImageWidth = size.cx;
        info.nImageHeight = size.cy;
        // The size is cleared so that the left picture's measures cannot carry over to a right
        // picture that is absent.
        size = CSize();
        LoadDuiItemImage(Attribute(row, u"right-img"), m_nImageEcm, m_sizeImage, info.pRightImage, size,
                         info.nRightImageIndex);
        info.nRightImageWidth = size.cx;
        info.nRightImageHeight = size.cy;
    }
    // The pictures were set after InsertItem had refreshed the rows, so the layout is marked stale
    // once more.
    RefreshRows();
    return TRUE;
}

// Adds one record and returns the index it ended at. Besides storing the fields it keeps the row
// numbers held by the list in step: the current row, the hover row and the row of the tip.
int CDuiListCtrl::InsertItem(int nIndex, const CString& strId, const CString& strTitle, const CString& strContent,
                             const CString& strTime, int nImageIndex, ARGB32 clrText, const CString& strImage,
                             int nRightImageIndex, const CString& strRightImage, const CString& strLink1,
                             const CString& strLinkAction1, const CString& strLink2, const CString& strLinkAction2,
                             int nCheck, ARGB32 clrBack) {
    ListRowInfo row;
    row.strId = strId;
    row.strTitle = strTitle;
    row.strContent = strContent;
    row.strTime = strTime;
    row.nCheck = nCheck;
    row.nImageIndex = nImageIndex;
    row.nRightImageIndex = nRightImageIndex;
    // A colour of 0 means none was given, and the row then uses the list's own colours.
    row.bTextColor = clrText != 0;
    row.clrText = clrText;
    row.bBackColor = clrBack != 0;
    row.clrBack = clrBack;
    row.strLink1 = strLink1;
    row.strLinkAction1 = strLinkAction1;
    row.strLink2 = strLink2;
    row.strLinkAction2 = strLinkAction2;
    // One row with content switches the whole list to two lines, because all rows share one height
    // and layout.
    if (!strContent.IsEmpty()) m_bSingleLine = FALSE;
    // A file takes precedence over a strip index for the measures. If the file does not load, the
    // picture stays null, and PaintRow falls back to the index when there is one.
    if (!strImage.IsEmpty()) {
        LoadRowFile(strImage, m_nImageEcm, row.pImage, row.nImageWidth, row.nImageHeight);
    } else if (nImageIndex != -1) {
        row.nImageWidth = m_sizeImage.cx;
        row.nImageHeight = m_sizeImage.cy;
    }
    if (!strRightImage.IsEmpty()) {
        LoadRowFile(strRightImage, m_nImageEcm, row.pRightImage, row.nRightImageWidth, row.nRightImageHeight);
    } else if (nRightImageIndex != -1) {
        row.nRightImageWidth = m_sizeImage.cx;
        row.nRightImageHeight = m_sizeImage.cy;
    }
    // The returned index is used from here on, because nIndex may be -1, as Load passes it.
    const int index = m_vecRow.Insert(nIndex, std::move(row));
    RefreshRows();
    // The current row stays on the record the user chose; the rows from the new one on hold other
    // records now, so the row under the pointer is found again (before the pointer first moves over the
    // list the first row keeps its hover look).
    if (m_nCurrentRow >= index) ++m_nCurrentRow;
    if (m_bPointerSeen && (m_nHoverRow >= index || m_nTipRow >= index)) {
        // The tip is cleared before the search, since its row number now names a different record.
        ClearRowTip();
        m_nHoverRow = -1;
        BOOL unused = FALSE;
        TrackHoverRow(m_ptPointer, unused);
    }
    UpdateControl(TRUE, FALSE);
    return index;
}

// Each row carries the layout number of its last paint. Raising the list's number makes all of
// them differ without visiting a row; GetCheckRect, GetLineRect and GetLinkRect then answer an
// empty rectangle until PaintRow stamps the row again. Call this after a change that moves
// something within the rows.
void CDuiListCtrl::RefreshRows() {
    // Every row's check and link rectangles go stale at once.
    ++m_nLayout;
    UpdateVScrollBar();
}

void CDuiListCtrl::UpdateVScrollBar() {
    // The total height is computed in 64 bits and then limited: 100 million rows of 30 pixels make
    // 3 billion, more than an int holds.
    UpdateRowScrollBar(ClampToInt(static_cast<int64_t>(GetRowCount()) * m_nRowHeight));
}

// The scroll bar takes the strip of m_nScrollWidth along the right edge, over the full height. Its
// range depends on the rows and the view, so it is updated after the move.
void CDuiListCtrl::SetControlRect(CRect rc) {
    m_rc = rc;
    m_pVScroll->SetRect(CRect(rc.right - m_nScrollWidth, rc.top, rc.right, rc.bottom));
    UpdateVScrollBar();
}

// Null for an index out of range; callers that index m_vecRow directly must check the index
// themselves.
ListRowInfo* CDuiListCtrl::GetRowInfo(int nRow) {
    return IsRowValid(nRow) ? &m_vecRow[static_cast<size_t>(nRow)] : nullptr;
}

// The rectangle is in content coordinates: row 0 starts at 0 whatever the scroll, and row 3 with a
// height of 40 spans 120 to 160. To compare it with the pointer, shift it by m_rc.left and
// m_rc.top - m_nScrollY. An invalid row gives an empty rectangle.
CRect CDuiListCtrl::GetRowRect(int nRow) const {
    if (!IsRowValid(nRow)) return CRect();
    const int top = ClampToInt(static_cast<int64_t>(nRow) * m_nRowHeight);
    return CRect(0, top, ViewWidth(), ClampToInt(static_cast<int64_t>(top) + m_nRowHeight));
}

// The rectangle is the one PaintRow stored, so it is empty for a row not painted since the last
// layout change, and for a row without a check box.
CRect CDuiListCtrl::GetCheckRect(int nRow) const {
    if (!IsRowValid(nRow) || m_vecRow[static_cast<size_t>(nRow)].nLayout != m_nLayout) return CRect();
    return m_vecRow[static_cast<size_t>(nRow)].rcCheck;
}

CRect CDuiListCtrl::GetLineRect(int nRow, int nLine) const {
    if (!IsRowValid(nRow) || m_vecRow[static_cast<size_t>(nRow)].nLayout != m_nLayout) return CRect();
    const ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    return nLine == 0 ? row.rcTitle : (nLine == 1 ? row.rcContent : CRect());
}

// Measures the whole text on one line, whatever part of it the row can show, so it also works for
// a row that has not been painted.
Gdiplus::Size CDuiListCtrl::GetLineTextSize(int nRow, int nLine) const {
    if (!IsRowValid(nRow) || nLine < 0 || nLine > 1) return Gdiplus::Size();
    const ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    const Gdiplus::Font font = nLine == 0 ? MakeControlFont(m_strFontTitle, m_nFontTitleWidth, m_nFontTitleStyle)
                                          : MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    // Without this flag GDI+ leaves spaces at the end of a text out of its width.
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::Size size;
    return GetTextSize(size, font, &format, nLine == 0 ? row.strTitle : row.strContent);
}

// Link 0 is the first link and 1 the second. A link without text has an empty rectangle, which
// PtInRowLink skips.
CRect CDuiListCtrl::GetLinkRect(int nRow, int nLink) const {
    if (!IsRowValid(nRow) || m_vecRow[static_cast<size_t>(nRow)].nLayout != m_nLayout) return CRect();
    const ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    return nLink == 0 ? row.rcLink1 : (nLink == 1 ? row.rcLink2 : CRect());
}

BOOL CDuiListCtrl::EnsureVisible(int nRow) {
    // The range of the last UpdateViewRange decides. A row before it is scrolled to the top, and a
    // row within it moves nothing, even if it is the last one and partly cut off.
    if (nRow < m_nFirstRow) {
        ScrollToOffset(static_cast<int64_t>(nRow) * m_nRowHeight, static_cast<int64_t>(GetRowCount()) * m_nRowHeight,
                       false);
    } else if (nRow <= m_nLastRow) {
        return TRUE;
    } else {
        // The row is brought near the bottom with about one row below it. With a view of 400, rows
        // of 40 and row 25, the first row becomes 25 - 10 + 2 = 17, and rows 17 to 26 fill the
        // view. The lower limit of 0 matters when the view holds more rows than precede this one.
        const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(nRow) - m_rc.Height() / m_nRowHeight + 2);
        ScrollToOffset(first * m_nRowHeight, static_cast<int64_t>(GetRowCount()) * m_nRowHeight, true);
    }
    // The range is worked out at once instead of at the next paint, so hit tests and a further
    // EnsureVisible already see the new position.
    UpdateViewRange();
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void CDuiListCtrl::UpdateViewRange() {
    // Turns the scroll bar's position into m_nScrollY and the rows to paint. The row height is a
    // divisor here, in RowAtPoint, in EnsureVisible and in GetKeyRows, so it must not be zero.
    const int h = m_nRowHeight;
    const int count = GetRowCount();
    m_nScrollY = 0;
    if (m_pVScroll->m_nMaxRange >= 1) {
        // The position is a share of the height that does not fit. 100 rows of 40 in a view of 400
        // overflow by 3600, so position 50 of 100 scrolls to 1800. The calculation uses double
        // because the product can exceed an int.
        const double overflow = static_cast<double>(count) * h - m_rc.Height();
        m_nScrollY = static_cast<int>(std::clamp(overflow * m_pVScroll->m_nCurrentPos / m_pVScroll->m_nMaxRange,
                                                 static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    }
    // The overflow is negative when the rows are shorter than the view, for instance after rows
    // were removed. The list then returns to the top and takes the bar with it.
    if (m_nScrollY < 0) {
        m_nScrollY = 0;
        if (m_pVScroll->m_nCurrentPos != 0) m_pVScroll->SetCurPos(0);
    }
    // A list without rows paints no row (there is no row 0 to paint).
    if (count == 0) {
        m_nFirstRow = m_nLastRow = -1;
        return;
    }
    // At a scroll of 1800 with a view of 400 and rows of 40, the range is 45 to 55. The last row
    // may just touch the lower edge; it is included so that a partly visible row is painted.
    m_nLastRow = std::clamp(static_cast<int>((static_cast<int64_t>(m_nScrollY) + m_rc.Height()) / h), 0, count - 1);
    // The limit keeps the first row from passing the last when the scroll lies beyond the rows.
    m_nFirstRow = std::min(m_nScrollY / h, m_nLastRow);
}

// A picture taller than half the row is centred even if the list aligns to the top. At 96 DPI in a
// row of 40, one of 24 starts at 8 + 1 = 9, while one of 16 starts at 3 unless the alignment is
// middle.
int CDuiListCtrl::ImageOffset(int ih) const {
    return (2 * ih > m_nRowHeight || m_uVAlignment == DUI_VALIGN_MIDDLE) ? (m_nRowHeight - ih) / 2 + DpiScaled(1)
                                                                         : DpiScaled(3);
}

// Works in two stages: the rows in view are painted whole into the memory picture, and the visible
// part of that is copied to the screen. When m_bUpdate is set the first stage is skipped and the
// kept picture is copied again.
void CDuiListCtrl::DrawControl(CDC& dc, CRect) {
    if (!m_bIsVisible || m_rc.Width() <= 0 || m_rc.Height() <= 0) return;
    const int vw = ViewWidth();
    const int h = m_nRowHeight;
    if (!m_bUpdate) {
        UpdateViewRange();
        m_nRowsPainted = 0;
        // The strip holds whole rows, so it can be taller than the view at both ends. With no rows
        // its height is 0.
        const int stripHeight = m_nFirstRow < 0 ? 0 : (m_nLastRow - m_nFirstRow + 1) * h;
        if (vw <= 0 || stripHeight <= 0) {
            UpdateMemDC(dc, 1, 1);
            return;
        }
        UpdateMemDC(dc, vw, stripHeight);
        // This is the part of the first row already scrolled off: at a scroll of 1810 with first
        // row 45 and rows of 40, it is 1810 - 1800 = 10.
        const int y0 = std::max(0, m_nScrollY - m_nFirstRow * h);
        m_memDC.FillSolidRect(0, 0, vw, stripHeight, kWhite);
        DrawVeil(dc, 0, y0, vw, std::min(m_rc.Height(), stripHeight - y0));

        Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
        const Gdiplus::Font titleFont = MakeControlFont(m_strFontTitle, m_nFontTitleWidth, m_nFontTitleStyle);
        const Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
        Gdiplus::StringFormat left;
        SetDuiRowTextFormat(left, m_uAlignment, m_uVAlignment, m_bTextWrap);
        Gdiplus::StringFormat right;
        SetDuiRowTextFormat(right, DUI_ALIGN_RIGHT, m_uVAlignment, m_bTextWrap);
        for (int row = m_nFirstRow; row <= m_nLastRow; ++row) {
            // Rows are placed relative to the strip, so the first visible row is at 0 whatever its
            // index.
            PaintRow(graphics, font, titleFont, left, right, row, (row - m_nFirstRow) * h);
            ++m_nRowsPainted;
        }
    }
    if (m_nFirstRow < 0) return;
    const int y0 = std::max(0, m_nScrollY - m_nFirstRow * h);
    // Rows that do not fill the view are copied at their own height: two rows of 40 in a view of
    // 400 copy 80 pixels.
    const int height = std::min(m_rc.Height(), (m_nLastRow - m_nFirstRow + 1) * h - y0);
    if (height > 0 && vw > 0) dc.BitBlt(m_rc.left, m_rc.top, vw, height, &m_memDC, 0, y0, SRCCOPY);
}

// Lays out and draws one row in the same pass. The check box and left picture push x to the right,
// while the right picture and the links take room from the right edge. The rectangles found on the
// way are stored in the row for the hit tests, so what is drawn and what reacts to the pointer
// come from the same numbers.
void CDuiListCtrl::PaintRow(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const Gdiplus::Font& titleFont,
                            const Gdiplus::StringFormat& left, const Gdiplus::StringFormat& right, int nRow, int y) {
    ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    const int v = ViewWidth();
    const int h = m_nRowHeight;
    const bool hover = nRow == m_nHoverRow;
    const bool current = nRow == m_nCurrentRow;
    // Painting uses strip coordinates while the hit tests use content coordinates. The shift is
    // the top of the first painted row: with first row 45 and rows of 40, strip position 0 is
    // stored as 1800.
    const int64_t contentShift = static_cast<int64_t>(m_nFirstRow) * h;
    auto toContent = [&](int l, int t, int w, int ht) {
        return CRect(l, ClampToInt(t + contentShift), l + w, ClampToInt(t + ht + contentShift));
    };
    // The stamp makes this row's stored rectangles valid for the getters again.
    row.nLayout = m_nLayout;
    // All are cleared first, so a part not drawn this time, such as a link whose text was removed,
    // cannot be hit at its old place.
    row.rcCheck = row.rcLink1 = row.rcLink2 = row.rcTitle = row.rcContent = CRect();
    // The row's paddings are pixels at 96 DPI, scaled as its height and fonts are: a picture or a check
    // box stands 3 from what follows it, the lines keep 20 from the right edge, a time 5 from the title
    // and a link 10 from the next; a line keeps 1 from the row's edges, the second 2 more from the
    // middle.
    const int gap = DpiScaled(3);
    const int rightMargin = DpiScaled(20);
    const int timeGap = DpiScaled(5);
    const int linkGap = DpiScaled(10);
    const int edge = DpiScaled(1);
    const int middleGap = DpiScaled(2);

    // A background of 0 paints nothing and leaves what DrawControl laid under the rows.
    if (const ARGB32 back = RowBackground(hover, current, row.bBackColor, row.clrBack); back != 0) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(back)};
        graphics.FillRectangle(&brush, 0, y, v, h);
    }

    int x = 0;
    if (row.nCheck != -1 && m_pImageCheck) {
        const int dy = ImageOffset(m_sizeCheck.cy);
        // A ticked box uses frame 2, or 4 under the pointer; any other state uses 0, or 1 under
        // the pointer.
        const int frame = hover ? (row.nCheck == 1 ? 4 : 1) : (row.nCheck == 1 ? 2 : 0);
        DrawStripFrame(graphics, m_pImageCheck.get(), m_sizeCheck, kCheckFrames, frame, 0, y + dy);
        row.rcCheck = toContent(0, y + dy, m_sizeCheck.cx, m_sizeCheck.cy);
        x = m_sizeCheck.cx + gap;
    }
    // The row's own picture goes before its strip index. If neither can be drawn, x does not move
    // and the text starts further left.
    if (row.pImage) {
        graphics.DrawImage(row.pImage.get(),
                           Gdiplus::Rect(x, y + ImageOffset(row.nImageHeight), row.nImageWidth, row.nImageHeight));
        x += row.nImageWidth + gap;
    } else if (row.nImageIndex != -1 && m_pImage) {
        DrawStripFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, row.nImageIndex, x,
                       y + ImageOffset(m_sizeImage.cy));
        x += m_sizeImage.cx + gap;
    }
    // The room taken at the right edge by the picture; the links and the time are placed to the
    // left of it.
    int r = 0;
    if (row.pRightImage) {
        graphics.DrawImage(row.pRightImage.get(),
                           Gdiplus::Rect(v - row.nRightImageWidth - edge, y + ImageOffset(row.nRightImageHeight),
                                         row.nRightImageWidth, row.nRightImageHeight));
        r = row.nRightImageWidth + edge;
    } else if (row.nRightImageIndex != -1 && m_pImage) {
        DrawStripFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, row.nRightImageIndex,
                       v - m_sizeImage.cx - edge, y + ImageOffset(m_sizeImage.cy));
        r = m_sizeImage.cx + edge;
    }

    const int lineHeight = m_bSingleLine ? h : h / 2;
    int titleWidth = v - rightMargin;
    if (!row.strTime.IsEmpty()) titleWidth -= static_cast<int>(DuiTextWidth(graphics, row.strTime, font)) + timeGap;

    // The room taken by the links so far, gaps included.
    int l = 0;
    // The second link is placed first because it stands furthest right, and the first link is set
    // off from it. With a width of 400, no right picture, gaps of 10 and links 40 and 50 wide, the
    // second starts at 340 and the first at 290, ending 10 before it.
    if (!row.strLink2.IsEmpty()) {
        const Gdiplus::SizeF size = TextSize(graphics, row.strLink2, font, right);
        const int w = static_cast<int>(size.Width);
        const int ht = static_cast<int>(size.Height);
        const int left2 = v - w - r - linkGap;
        const int top2 = y + (h - ht) / 2;
        // The hot link counts only on the hover or current row. Other rows may still hold the
        // value from when the pointer left them, and it must not show.
        const bool hot = (hover || current) && row.nHoverLink == 1;
        DuiDrawString(graphics, row.strLink2, font, DuiRectF(left2, top2, w + linkGap - middleGap, ht), right,
                      hot ? m_clrTextHover.GetColor() : m_clrText.GetColor());
        row.rcLink2 = toContent(left2, top2, w, ht);
        l = w + linkGap;
    }
    if (!row.strLink1.IsEmpty()) {
        const Gdiplus::SizeF size = TextSize(graphics, row.strLink1, font, right);
        const int w = static_cast<int>(size.Width);
        const int ht = static_cast<int>(size.Height);
        l += w + linkGap;
        const int left1 = v - l - r;
        const int top1 = y + (h - ht) / 2;
        const bool hot = (hover || current) && row.nHoverLink == 0;
        DuiDrawString(graphics, row.strLink1, font, DuiRectF(left1, top1, w + linkGap - middleGap, ht), right,
                      hot ? m_clrTextHover.GetColor() : m_clrText.GetColor());
        row.rcLink1 = toContent(left1, top1, w, ht);
    }
    // In the example of links 40 and 50 wide, l is 110, so without a time the title has 380 - 110
    // = 270 left.
    titleWidth -= l;
    // Measured once for each text, font and width: a paint of an unchanged row measures nothing.
    row.bTitleTruncated = KeptFit(row.fitTitleTip, graphics, row.strTitle, font, titleWidth).wider;
    row.bContentTruncated = KeptFit(row.fitContentTip, graphics, row.strContent, font, titleWidth).wider;

    const int contentWidth = v - rightMargin;
    const Gdiplus::RectF title = DuiRectF(x, y + edge, titleWidth, lineHeight - 2 * edge);
    // The content sits in the lower half: at 96 DPI in a row of 40 it starts 23 below the row's
    // top and is 16 high.
    const Gdiplus::RectF content = DuiRectF(x, y + edge + h / 2 + middleGap, contentWidth, h / 2 - 2 * middleGap);
    row.rcTitle = toContent(x, y + edge, titleWidth, lineHeight - 2 * edge);
    if (!m_bSingleLine) row.rcContent = toContent(x, y + edge + h / 2 + middleGap, contentWidth, h / 2 - 2 * middleGap);
    const int tw = static_cast<int>(TextSize(graphics, row.strTime, font, right).Width);
    const Gdiplus::RectF time = DuiRectF(v - tw - l - r - linkGap - middleGap, y + edge, tw + linkGap, lineHeight);
    ARGB32 titleColour = row.bTextColor ? row.clrText : m_clrTitle.GetColor();
    ARGB32 textColour = row.bTextColor ? row.clrText : m_clrText.GetColor();
    // The hover colour goes before the current row's colour, and both go before the row's own, so
    // a coloured row still shows that it is chosen.
    if (hover)
        titleColour = textColour = m_clrTextHover.GetColor();
    else if (current)
        titleColour = textColour = m_clrTextDown.GetColor();
    // A line that wraps is drawn from its whole text; one that ends with its ellipsis, from what it can show.
    const auto shown = [&](ListLineFit& kept, const CString& text, const Gdiplus::Font& f, int width) {
        return m_bTextWrap ? text : text.Left(KeptFit(kept, graphics, text, f, width).shown);
    };
    // Drawing and tooltips keep separate fits. They ask with different fonts or widths, and a
    // shared one would be replaced by each in turn and measured on each paint.
    DuiDrawString(graphics, shown(row.fitTitle, row.strTitle, titleFont, titleWidth), titleFont, title, left,
                  titleColour);
    DuiDrawString(graphics, row.strTime, font, time, right, textColour);
    if (!m_bSingleLine) {
        DuiDrawString(graphics, shown(row.fitContent, row.strContent, font, contentWidth), font, content, left,
                      textColour);
    }

    // A separator image goes before the separator colour, and a colour of 0 draws no line.
    if (m_pImageSeperator) {
        graphics.DrawImage(m_pImageSeperator.get(), Gdiplus::Rect(0, y + h, v - 2, m_sizeSeperator.cy));
    } else if (m_clrSeperator.GetColor() != 0) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_clrSeperator.GetColor())};
        graphics.FillRectangle(&brush, 0, y + h, v - 2, 1);
    }
}

// ---- Hit tests and tooltips ------------------------------------------------------------------------------

BOOL CDuiListCtrl::PtInRow(CPoint point, int nRow) const {
    // This does not check that the point lies inside the control; RowAtPoint does so before it
    // calls here.
    CRect rc = GetRowRect(nRow);
    if (rc.IsRectNull()) return FALSE;
    rc.OffsetRect(m_rc.left, m_rc.top - m_nScrollY);
    return rc.PtInRect(point);
}

// FALSE as well for a row whose layout is stale, so a check box reacts again once the row has been
// painted.
BOOL CDuiListCtrl::PtInRowCheck(CPoint point, int nRow) const {
    CRect rc = GetCheckRect(nRow);
    if (rc.IsRectNull()) return FALSE;
    rc.OffsetRect(m_rc.left, m_rc.top - m_nScrollY);
    return rc.PtInRect(point);
}

// Gives 0 or 1 for the link under the pointer, else -1. That number is stored in nHoverLink and
// sent along with RowPressed.
int CDuiListCtrl::PtInRowLink(CPoint point, int nRow) const {
    for (int link = 0; link < 2; ++link) {
        CRect rc = GetLinkRect(nRow, link);
        if (rc.IsRectNull()) continue;
        rc.OffsetRect(m_rc.left, m_rc.top - m_nScrollY);
        if (rc.PtInRect(point)) return link;
    }
    return -1;
}

int CDuiListCtrl::RowAtPoint(CPoint point) const {
    if (!m_rc.PtInRect(point) || GetRowCount() == 0) return -1;
    // The pointer at 150 in a list starting at 100 and scrolled by 1800 is at 1850 in the content,
    // which with rows of 40 is row 46.
    const int64_t y = static_cast<int64_t>(point.y) - m_rc.top + m_nScrollY;
    if (y < 0) return -1;
    const int64_t row = y / m_nRowHeight;
    // The division looks at the height alone; PtInRow also turns down a point to the right of the
    // row's width.
    return row < GetRowCount() && PtInRow(point, static_cast<int>(row)) ? static_cast<int>(row) : -1;
}

void CDuiListCtrl::ShowRowTip(int nRow, const CString& strText) {
    // Nothing is done while the pointer stays on the row the tip was set for. The scroll position
    // is compared too, because scrolling moves the row from under its tip.
    if (!IsRowValid(nRow) || (nRow == m_nTipRow && m_nScrollY == m_nTipScrollY)) return;
    const ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    if (row.bTitleTruncated || row.bContentTruncated) {
        CRect rc = GetRowRect(nRow);
        rc.OffsetRect(m_rc.left, m_rc.top - m_nScrollY);
        SetTooltip(this, strText, rc, TRUE, 0);
    }
    // Row and scroll are noted together, as ClearRowTip reads both to know whether a tip is noted.
    m_nTipRow = nRow;
    m_nTipScrollY = m_nScrollY;
}

void CDuiListCtrl::ClearRowTip() {
    // Only a tip of the list's own is cleared: a move over the list leaves other tips alone.
    if (m_nTipRow == -1 && m_nTipScrollY == 0) return;
    ClearTooltip();
    m_nTipRow = -1;
    m_nTipScrollY = 0;
}

// The row must be valid, as it is used as an index without a test. When both lines are cut off,
// the tip shows the title.
void CDuiListCtrl::HandleRowTip(int nRow) {
    if (!m_bRowTooltip) return;
    const ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    if (row.bTitleTruncated) {
        ShowRowTip(nRow, row.strTitle);
    } else if (row.bContentTruncated) {
        ShowRowTip(nRow, row.strContent);
    } else {
        ClearRowTip();
    }
}

// ---- Input -----------------------------------------------------------------------------------------------

void CDuiListCtrl::UpdateHoverLink(int nRow, CPoint point, BOOL& bChanged) {
    // The row must be valid here too. bChanged is raised but not lowered, so the caller starts it
    // at FALSE and can collect several changes in it.
    ListRowInfo& row = m_vecRow[static_cast<size_t>(nRow)];
    const int link = PtInRowLink(point, nRow);
    if (link != row.nHoverLink) bChanged = TRUE;
    row.nHoverLink = link;
}

// Returns true only when the hover row stays the same, which lets OnControlMouseMove treat a move
// within a row apart from a change of row. A row entered by this move gets its link state now and
// its tip with the next move.
bool CDuiListCtrl::TrackHoverRow(CPoint point, BOOL& bChanged) {
    if (!m_rc.PtInRect(point)) {
        m_nHoverRow = -1;
    } else if (IsRowValid(m_nHoverRow) && PtInRow(point, m_nHoverRow)) {
        HandleRowTip(m_nHoverRow);
        UpdateHoverLink(m_nHoverRow, point, bChanged);
        return true;
    } else {
        m_nHoverRow = -1;
        if (IsRowValid(m_nCurrentRow) && PtInRow(point, m_nCurrentRow)) {
            // The current row is never the hover row.
            HandleRowTip(m_nCurrentRow);
            UpdateHoverLink(m_nCurrentRow, point, bChanged);
        } else if (const int row = RowAtPoint(point); row >= 0) {
            m_nHoverRow = row;
            UpdateHoverLink(row, point, bChanged);
        }
    }
    return false;
}

BOOL CDuiListCtrl::OnControlMouseMove(UINT, CPoint point) {
    if (m_vecRow.empty()) return FALSE;
    m_ptPointer = point;
    m_bPointerSeen = TRUE;
    const int oldHover = m_nHoverRow;
    BOOL changed = FALSE;
    // Inside the same row a changed link is repainted, yet the move is reported as not handled.
    if (TrackHoverRow(point, changed)) {
        if (changed) UpdateControl(TRUE, FALSE);
        return FALSE;
    }
    // This also covers the current row, where the hover row stays -1 and a changed link is the
    // sole reason to repaint.
    if (m_nHoverRow == oldHover && !changed) return FALSE;
    UpdateControl(TRUE, FALSE);
    return TRUE;
}

BOOL CDuiListCtrl::OnControlLButtonDown(UINT, CPoint point) {
    if (m_vecRow.empty()) return FALSE;
    SetWindowFocus();
    BOOL unused = FALSE;
    if (IsRowValid(m_nHoverRow)) {
        const int row = m_nHoverRow;
        // A press on a check box is left to the release, which toggles it; the row is not chosen
        // by it.
        if (!PtInRow(point, row) || PtInRowCheck(point, row)) return FALSE;
        UpdateHoverLink(row, point, unused);
        if (row == m_nCurrentRow) return FALSE;
        // Without "down-row" the event is still sent, but the row remains the hover row and no row
        // becomes current.
        if (m_bEnableDownRow) {
            m_nCurrentRow = row;
            m_nHoverRow = -1;
        }
        UpdateControl(TRUE, FALSE);
        // The state is set and the repaint asked for before the event goes out, so a handler that
        // reads the current row sees the new one.
        SendParentMessage(DuiEvent(DuiEventKind::RowPressed, static_cast<WPARAM>(row),
                                   m_vecRow[static_cast<size_t>(row)].nHoverLink));
        return TRUE;
    }
    // A press on the row already current arrives here, since that row is not the hover row. The
    // event is sent again, which lets its links be pressed repeatedly.
    if (IsRowValid(m_nCurrentRow)) {
        const int row = m_nCurrentRow;
        if (!PtInRow(point, row) || PtInRowCheck(point, row)) return FALSE;
        UpdateHoverLink(row, point, unused);
        SendParentMessage(DuiEvent(DuiEventKind::RowPressed, static_cast<WPARAM>(row),
                                   m_vecRow[static_cast<size_t>(row)].nHoverLink));
        return TRUE;
    }
    return FALSE;
}

// An invalid index clears the choice. The parent gets no event from here, so a caller within its
// handler does not set off another.
void CDuiListCtrl::SetCurrentRow(int nRow) {
    m_nCurrentRow = IsRowValid(nRow) ? nRow : -1;
    // As after a press, no row keeps the hover look until the pointer moves over one: the first row's
    // look from before any move would stand beside the chosen row as a second choice.
    m_nHoverRow = -1;
    if (m_nCurrentRow >= 0) EnsureVisible(m_nCurrentRow);
    UpdateControl(TRUE, FALSE);
}

BOOL CDuiListCtrl::OnControlLButtonUp(UINT, CPoint point) {
    if (m_vecRow.empty()) return FALSE;
    const int nRow = IsRowValid(m_nHoverRow) ? m_nHoverRow : (IsRowValid(m_nCurrentRow) ? m_nCurrentRow : -1);
    // The release serves check boxes alone: rows and links are reported at the press. A row whose
    // layout is stale has no box to hit.
    if (nRow < 0 || !PtInRow(point, nRow) || !PtInRowCheck(point, nRow)) return FALSE;
    ClickRowCheck(m_vecRow, nRow, m_bSingleCheck);
    return TRUE;
}

BOOL CDuiListCtrl::OnControlLButtonDblClk(UINT, CPoint point) {
    // The row is found from the point, so the result is right even if no move came before. The -1
    // says that no link is meant.
    const int row = RowAtPoint(point);
    if (row < 0) return FALSE;
    SendParentMessage(DuiEvent(DuiEventKind::ItemDblClk, static_cast<WPARAM>(row), -1));
    return TRUE;
}

CDuiRowControl::KeyRows CDuiListCtrl::GetKeyRows() {
    // All rows are open to the keys, and a page step is the number of whole rows in the view: 400
    // / 40 = 10.
    return KeyRows{0, GetRowCount(), m_nCurrentRow, m_rc.Height() / m_nRowHeight};
}

LRESULT CDuiListCtrl::SendKeyRowEvent(DuiEventKind kind, int nRow) {
    return SendParentMessage(DuiEvent(kind, static_cast<WPARAM>(nRow), -1));
}

CString CDuiListCtrl::RowLinkAction(WPARAM row, LPARAM part) {
    if (!IsRowValid(static_cast<int>(row))) return CString();
    const ListRowInfo& info = m_vecRow[static_cast<size_t>(row)];
    // The part is the link number sent with RowPressed; -1, a press beside the links, gives an
    // empty action.
    return part == 0 ? info.strLinkAction1 : (part == 1 ? info.strLinkAction2 : CString());
}
