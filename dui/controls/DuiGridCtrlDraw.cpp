// CDuiGridCtrl: drawing. When the memory picture is out of date the header and the rows in view are
// drawn into it with GDI+; every paint copies the visible part to the window (the fixed columns
// separately), then draws the edge and the paging strip there.
#include <algorithm>
#include <map>

#include "dui/controls/DuiGridCtrl.h"
#include "dui/controls/DuiScroll.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DrawingHelpers.h"
#include "dui/core/DuiDpi.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// Both the header box and the row boxes pick from this strip the same way: 0 unchecked, 1
// unchecked under the mouse, 2 checked, 4 checked under the mouse.
constexpr int kCheckFrames = 6;
constexpr int kSortFrames = 8;
// Pixels the caption rectangle moves left while its column is sorted. The width stays the same, so
// a column at 100 that is 80 wide gets the rectangle 80 to 160 and leaves 20 at its right for the
// arrow.
constexpr int kSortCaptionShift = 20;
constexpr COLORREF kPageButtonFace = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kPageButtonOff = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kPageNumberFace = RGB(0, 0, 0xFF);
constexpr COLORREF kPageNumberText = RGB(0, 0xFF, 0);

// COLORREF stores red in the low byte while GDI+ colours are ARGB, so the channels are taken out
// singly and the alpha is set to opaque.
Gdiplus::Color FromColorRef(COLORREF colour) {
    return Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Without wrapping, both flags go in together, since SetFormatFlags replaces the whole set. With
// wrapping, the format keeps the flags it was built with.
void SetTextFlags(Gdiplus::StringFormat& format, BOOL wrap) {
    if (!wrap)
        format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
}

// A filled triangle with a one-pixel outline, without smoothing, as GDI draws it.
void DrawTriangle(CDC& dc, const Gdiplus::Point (&points)[3], COLORREF pen, COLORREF fill) {
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    Gdiplus::SolidBrush brush(FromColorRef(fill));
    Gdiplus::Pen outline(FromColorRef(pen), 1);
    // The fill comes first so that the outline stays visible on top of it.
    graphics.FillPolygon(&brush, points, 3);
    graphics.DrawPolygon(&outline, points, 3);
}

}  // namespace

void CDuiGridCtrl::DrawFrame(Gdiplus::Graphics& graphics, Gdiplus::Image* image, CSize frame, int nFrames, int nIndex,
                             int x, int y) const {
    DrawStripFrame(graphics, image, frame, nFrames, nIndex, x, y);
}

// m_bUpdate set means the memory picture still holds, so a paint is then just a copy. The paint
// rectangle is ignored: the whole grid is copied. UpdateViewRange has to run before DrawGrid,
// which loops over the row range it keeps.
void CDuiGridCtrl::DrawControl(CDC& dc, CRect) {
    if (!m_bIsVisible || m_rc.Width() <= 0 || m_rc.Height() <= 0) return;
    if (!m_bUpdate) {
        UpdateViewRange();
        DrawGrid(dc);
    }
    CopyToWindow(dc);
}

// The picture is as wide as all columns (or the view, if wider) and is not shifted by scrolling:
// column x starts at 0, the header is at y 0, and the first row in view starts whole just below
// it. The scroll offsets are applied later, in CopyToWindow. dc serves here as the source of the
// background under the grid.
void CDuiGridCtrl::DrawGrid(CDC& dc) {
    const int vw = m_rc.Width() - ScrollWidth();
    const int cw = std::max(GetColumnsWidth(), vw);
    const int height = m_nDrawHeight;
    // DrawHeader and DrawRow set these again just when there are fixed columns and the grid is
    // scrolled sideways. Left at 0, they tell CopyToWindow that no separate copy of the fixed
    // columns is needed.
    m_nFixedHeaderWidth = 0;
    m_nFixedRowWidth = 0;
    std::vector<DuiObjectRef<CControlBase>> previous;
    // Takes the list from the last draw and leaves the member empty for this one. The old list
    // goes to HideHostedControlsOutOfView after the rows are done, and also on the early exit
    // below.
    previous.swap(m_vecShownControls);
    if (cw <= 0 || height <= 0) {
        UpdateMemDC(dc, 1, 1);
        HideHostedControlsOutOfView(previous);
        return;
    }
    UpdateMemDC(dc, cw, height);
    const int hx = m_nVirtualLeft;
    // Pixels of the first drawn row that lie above the view. With a scroll position of 130 and
    // rows of 40, r is 10. RowHeight() must not be 0 here.
    const int r = m_nVirtualTop % RowHeight();
    const bool fixedStrip = m_nFixedColumnCount > 0 && hx > 0;
    // Clears just the parts CopyToWindow reads: the view at the scroll position and, when scrolled
    // with fixed columns, the strip to its left from which they are copied.
    m_memDC.FillSolidRect(hx, 0, vw, height, kWhite);
    if (fixedStrip) m_memDC.FillSolidRect(0, 0, hx, height, kWhite);

    // What lies under the grid shows through a white veil of "bk-transparent" percent (uniform, so one
    // blend a band).
    const int percent = std::clamp(m_nBkTransparent, 0, 100);
    BLENDFUNCTION blend;
    // The alpha is the weight of the window's background over the white. 0 percent gives 255, the
    // background in full; 50 percent gives 255 - 127 = 128, about half of each.
    blend.SourceConstantAlpha = static_cast<BYTE>(255 - static_cast<int>(2.55 * percent));
    if (blend.SourceConstantAlpha > 0) {
        // Limited twice: by what is left of the picture below the header and the offset r, and by
        // the height of the rows' view in the window.
        const int rowsHeight = std::min(height - m_nHeaderHeight - r, m_rc.Height() - m_nHeaderHeight);
        // The source starts at m_rc.left whatever x is, because CopyToWindow puts both the
        // scrolled part and the fixed strip at the grid's left edge. For the same reason the rows'
        // band is written r lower, where the copy starts reading: the background then stays in
        // place while the rows scroll over it.
        auto veil = [&](int x, int width) {
            if (width <= 0) return;
            if (m_nHeaderHeight > 0)
                m_memDC.AlphaBlend(x, 0, width, m_nHeaderHeight, &dc, m_rc.left, m_rc.top, width, m_nHeaderHeight,
                                   blend);
            if (rowsHeight > 0) {
                m_memDC.AlphaBlend(x, m_nHeaderHeight + r, width, rowsHeight, &dc, m_rc.left,
                                   m_rc.top + m_nHeaderHeight, width, rowsHeight, blend);
            }
        };
        veil(hx, vw);
        if (fixedStrip) veil(0, hx);
    }

    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    const Gdiplus::Font titleFont = MakeControlFont(m_strFontTitle, m_nFontTitleWidth, m_nFontTitleStyle);
    const Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);

    // Cleared first because DrawHeader sets it just when it draws a check box; otherwise the
    // rectangle of an earlier draw would remain.
    m_rcHeaderCheck = CRect();
    if (m_nHeaderHeight > 0 && !m_vecColumnInfo.empty()) DrawHeader(graphics, titleFont);

    // The range includes its last row. The row count is tested first so that an empty grid never
    // indexes m_vecRowInfo.
    if (GetRowCount() > 0) {
        for (int row = m_nFirstViewRow; row <= m_nLastViewRow; ++row) DrawRow(graphics, font, titleFont, row);
    }
    HideHostedControlsOutOfView(previous);

    // Column separators over the rows.
    const int columns = GetColumnCount();
    // Stops before the last column, which gets no line at its right. Drawing after the rows keeps
    // their backgrounds from covering the lines.
    for (int j = 0; j + 1 < columns; ++j) {
        const CRect& header = m_vecColumnInfo[static_cast<size_t>(j)].rcHeader;
        if (m_bShowColumnSep && m_pImageColumnSep) {
            graphics.DrawImage(m_pImageColumnSep.get(), Gdiplus::Rect(header.right - 1, m_nHeaderHeight,
                                                                      m_sizeColumnSep.cx, height - m_nHeaderHeight));
        }
        if (m_bShowDataColumnSep && m_pImageDataColumnSep &&
            m_vecColumnInfo[static_cast<size_t>(j)].strSepDraw == u"1") {
            graphics.DrawImage(
                m_pImageDataColumnSep.get(),
                Gdiplus::Rect(header.right - 1, m_nHeaderHeight, m_sizeDataColumnSep.cx, height - m_nHeaderHeight));
        }
    }
}

// Splits the height of grouped columns into bands: group captions from the top, outermost first,
// and the column's own title in what remains. A first pass over the columns collects the group
// extents and depths, a second one draws from left to right.
void CDuiGridCtrl::DrawHeader(Gdiplus::Graphics& graphics, const Gdiplus::Font& titleFont) {
    const int hh = m_nHeaderHeight;
    const int vw = m_rc.Width() - ScrollWidth();
    const int cw = std::max(GetColumnsWidth(), vw);
    if (m_bHeaderBkSet) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(m_clrHeaderBk.GetColor())};
        graphics.FillRectangle(&brush, 0, 0, cw, hh);
    } else if (m_pImageHeader) {
        DrawImageFrame(graphics, m_pImageHeader.get(), CRect(0, 0, cw, hh), 0, 0, m_sizeHeader.cx, m_sizeHeader.cy, 0);
    }

    int x0 = 0;
    if (m_nHeaderCheck != -1 && m_pImageCheck) {
        // Centred when the header is lower than two boxes or the grid is centred vertically. With
        // a header of 30 and a box of 16 at 96 DPI: 30 < 32, so y is 7 + 1 = 8.
        const int y = (hh < 2 * m_sizeCheck.cy || m_uVAlignment == DUI_VALIGN_MIDDLE)
                          ? (hh - m_sizeCheck.cy) / 2 + DpiScaled(1)
                          : DpiScaled(3);
        const int frame = m_nHeaderCheck == 1 ? (m_bHeaderCheckHover ? 4 : 2) : (m_bHeaderCheckHover ? 1 : 0);
        DrawFrame(graphics, m_pImageCheck.get(), m_sizeCheck, kCheckFrames, frame, 0, y);
        // Kept in the coordinates of the memory picture, without the grid's position or the
        // sideways scroll.
        m_rcHeaderCheck = CRect(0, y, m_sizeCheck.cx, y + m_sizeCheck.cy);
        // Moves the start of the first column's caption past the box. The loop below takes the
        // same amount off that column's width, so its right edge stays where it was.
        x0 = m_sizeCheck.cx + DpiScaled(3);
    }

    // The x range of every group key and, for every outermost key, the most levels of its columns.
    std::map<CString, std::pair<int, int>> ranges;
    std::map<CString, int> levels;
    for (const GridColumnInfo& column : m_vecColumnInfo) {
        for (const CString& key : column.vecGroupKeys) {
            // The first column with a key sets both ends, later ones just push the right end out.
            // This relies on the columns being listed from left to right and on the columns of a
            // group standing side by side.
            auto [it, added] = ranges.try_emplace(key, column.rcHeader.left, column.rcHeader.right);
            if (!added) it->second.second = column.rcHeader.right;
        }
        if (!column.vecGroupKeys.empty()) {
            int& most = levels[column.vecGroupKeys.back()];
            most = std::max(most, static_cast<int>(column.vecGroupKeys.size()));
        }
    }

    Gdiplus::StringFormat headerFormat;
    headerFormat.SetAlignment(DuiHorizontalAlignment(m_uAlignmentHeader));
    headerFormat.SetLineAlignment(DuiVerticalAlignment(m_uVAlignmentHeader));
    headerFormat.SetTrimming(Gdiplus::StringTrimmingEllipsisWord);
    SetTextFlags(headerFormat, m_bTextWrap);
    Gdiplus::SolidBrush separator{Gdiplus::Color(m_clrSeperator.GetColor())};
    const bool separatorLines = m_bHeaderRowSep && m_clrSeperator.GetColor() != 0;

    const int columns = GetColumnCount();
    int x = x0;
    for (int j = 0; j < columns; ++j) {
        const GridColumnInfo& column = m_vecColumnInfo[static_cast<size_t>(j)];
        const int w = column.rcHeader.Width() - (j == 0 ? x0 : 0);
        const int g = static_cast<int>(column.vecGroupKeys.size());
        // The deepest column under the same outermost key decides the number of bands, plus one
        // for the titles, so neighbours line up. With a header of 60 and a depth of 2 there are 3
        // bands of 20; a column with a single key has its group in the first band and its title
        // across the other two.
        const int bands = (g > 0 ? levels[column.vecGroupKeys.back()] : 0) + 1;
        const int bh = hh / bands;
        const bool last = j + 1 == columns;

        for (int level = 0; level < g; ++level) {
            // The keys are stored from innermost to outermost, so level 0, the top band, takes the
            // last one.
            const CString& key = column.vecGroupKeys[static_cast<size_t>(g - 1 - level)];
            const auto& range = ranges[key];
            // Draws the group once, at the column where its range ends. The comparison holds as
            // long as the running x agrees with the rcHeader edges.
            if (x + w != range.second) continue;
            // The caption is what follows the last comma: "A,B" shows as "B". The ranges use the
            // full key, so equal captions under different prefixes stay separate groups.
            const int comma = key.ReverseFind(u',');
            const CString caption = comma < 0 ? key : key.Mid(comma + 1);
            DuiDrawString(graphics, caption, titleFont,
                          DuiRectF(range.first, bh * level, range.second - range.first, bh - 1), headerFormat,
                          m_clrHeader.GetColor());
            if (m_pImageColumnSep && !last) {
                graphics.DrawImage(m_pImageColumnSep.get(),
                                   Gdiplus::Rect(x + w - 1, bh * level, m_sizeColumnSep.cx, bh - 1));
            }
        }
        if (m_pImageColumnSep && !last) {
            // In a grouped column the line starts below the group bands; the loop above draws the
            // parts beside the groups, at the end of each group.
            const Gdiplus::Rect rcSep =
                g == 0 ? Gdiplus::Rect(x + w - 1, 0, m_sizeColumnSep.cx, hh - 1)
                       : Gdiplus::Rect(x + w - 1, bh * g, m_sizeColumnSep.cx, bh * (bands - g) - 1);
            graphics.DrawImage(m_pImageColumnSep.get(), rcSep);
        }
        if (separatorLines) {
            if (g == 0) {
                graphics.FillRectangle(&separator, x, hh - 1, w, 1);
            } else {
                for (int level = 0; level < g; ++level)
                    graphics.FillRectangle(&separator, x, bh * (level + 1) - 1, w, 1);
                // The bottom of the last whole band, not of the header: with a header of 50 and 3
                // bands of 16 the line is at 50 - 2 - 1 = 47.
                graphics.FillRectangle(&separator, x, hh - (hh % bands) - 1, w, 1);
            }
        }

        int captionX = x;
        if (m_pImageSort && j == m_nSortColumn) {
            const int frame = m_nSortMode == kSortAscending ? 4 : (m_nSortMode == kSortDescending ? 0 : kSortFrames);
            const int y = g == 0 ? (hh - m_sizeSort.cy) / 2 + 1 : bh * g + (bh * (bands - g) - m_sizeSort.cy) / 2 + 1;
            DrawFrame(graphics, m_pImageSort.get(), m_sizeSort, kSortFrames, frame, x + w - m_sizeSort.cx, y);
            if (m_nSortMode == kSortAscending || m_nSortMode == kSortDescending) captionX -= kSortCaptionShift;
        }
        const Gdiplus::RectF caption =
            g == 0 ? DuiRectF(captionX, 0, w, hh - 1) : DuiRectF(captionX, bh * g, w, bh * (bands - g) - 1);
        ARGB32 colour = m_clrHeader.GetColor();
        // 0 means the column has no colour of its own. Grouped columns keep the header's colour.
        if (g == 0 && column.clrText != 0) colour = column.clrText;
        if (g == 0 && m_bUseHeaderAlign) {
            // A fresh format, so the header's trimming and wrap setting do not apply here. 0xFFFF
            // means not set and leaves the GDI+ default alignment.
            Gdiplus::StringFormat columnFormat;
            if (column.uAlignment != 0xFFFF) columnFormat.SetAlignment(DuiHorizontalAlignment(column.uAlignment));
            if (column.uVAlignment != 0xFFFF) columnFormat.SetLineAlignment(DuiVerticalAlignment(column.uVAlignment));
            DuiDrawString(graphics, column.strTitle, titleFont, caption, columnFormat, colour);
        } else {
            DuiDrawString(graphics, column.strTitle, titleFont, caption, headerFormat, colour);
        }
        x += w;
        // x is now the right edge of the last fixed column, which is the width CopyToWindow copies
        // again over the scrolled header.
        if (m_nFixedColumnCount > 0 && m_nVirtualLeft > 0 && j == m_nFixedColumnCount - 1) m_nFixedHeaderWidth = x;
    }
}

// nRow must be a valid index. The row is placed by its distance from the first row in view: with
// rows of 40, a header of 30 and first row 3, row 5 starts at 2 * 40 + 30 = 110. Besides drawing,
// it stores the truncation flags in the items and places the hosted controls.
void CDuiGridCtrl::DrawRow(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const Gdiplus::Font& titleFont,
                           int nRow) {
    GridRowInfo& row = m_vecRowInfo[static_cast<size_t>(nRow)];
    const int rh = RowHeight();
    const int vw = m_rc.Width() - ScrollWidth();
    const int cw = std::max(GetColumnsWidth(), vw);
    const int y = (nRow - m_nFirstViewRow) * rh + m_nHeaderHeight;
    const bool hover = nRow == m_nHoverRow;
    const bool current = nRow == m_nDownRow;
    const bool middle = m_uVAlignment == DUI_VALIGN_MIDDLE;

    const ARGB32 back = RowBackground(hover, current, row.bRowBackColor, row.clrBack);
    // 0 means no fill, which leaves the veiled background visible behind the row.
    if (back != 0) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(back)};
        graphics.FillRectangle(&brush, 0, y, cw, rh);
    }

    // The paddings are pixels at 96 DPI, scaled as the rows and their fonts are: a picture or a check
    // box stands 3 from what follows it (3 below the row's top when it is not centred); a line keeps 1
    // from the row's edges, the second 2 more from the middle.
    const int gap = DpiScaled(3);
    const int edge = DpiScaled(1);
    const int middleGap = DpiScaled(2);
    int x = 0;
    if (row.nCheck != -1 && m_pImageCheck) {
        const int offset = (rh < 2 * m_sizeCheck.cy || middle) ? (rh - m_sizeCheck.cy) / 2 + edge : gap;
        const int frame = row.nCheck == 1 ? (hover ? 4 : 2) : (hover ? 1 : 0);
        DrawFrame(graphics, m_pImageCheck.get(), m_sizeCheck, kCheckFrames, frame, 0, y + offset);
        x = m_sizeCheck.cx + gap;
    }
    // The same rule as for the check box: 3 below the top when the line has room for two pictures
    // and is not centred, otherwise the middle plus 1.
    auto imageOffset = [&](int lineHeight, int imageHeight) {
        return (lineHeight >= 2 * imageHeight && !middle) ? gap : (lineHeight - imageHeight) / 2 + edge;
    };
    // The row's own picture goes before an index into the shared strip, and the same holds for the
    // right-hand picture.
    if (row.pImage) {
        graphics.DrawImage(row.pImage.get(),
                           Gdiplus::Rect(x, y + imageOffset(rh, row.sizeImage.cy), row.sizeImage.cx, row.sizeImage.cy));
        x += row.sizeImage.cx + gap;
    } else if (row.nImageIndex != -1 && m_pImage) {
        DrawFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, row.nImageIndex, x,
                  y + imageOffset(rh, m_sizeImage.cy));
        x += m_sizeImage.cx + gap;
    }
    if (row.pRightImage) {
        graphics.DrawImage(row.pRightImage.get(),
                           Gdiplus::Rect(cw - row.sizeRightImage.cx - 1, y + imageOffset(rh, row.sizeRightImage.cy),
                                         row.sizeRightImage.cx, row.sizeRightImage.cy));
    } else if (row.nRightImageIndex != -1 && m_pImage) {
        DrawFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, row.nRightImageIndex,
                  cw - m_sizeImage.cx - 1, y + imageOffset(rh, m_sizeImage.cy));
    }
    // A set left position replaces the start worked out from the check box and the picture, which
    // stay where they were drawn.
    if (m_nLeftPos != 0) x = m_nLeftPos;

    // A row may hold fewer or more items than there are columns; the smaller count keeps both
    // vectors within bounds.
    const int cells = std::min(static_cast<int>(row.vecItems.size()), GetColumnCount());
    for (int j = 0; j < cells; ++j) {
        GridItemInfo& item = row.vecItems[static_cast<size_t>(j)];
        const GridColumnInfo& column = m_vecColumnInfo[static_cast<size_t>(j)];
        const CString& content = item.Content();
        const CString& link = item.Link();
        // Title and content share the row, half each. A cell without content, or with a link, uses
        // the full height.
        const int lineHeight = (content.IsEmpty() || !link.IsEmpty()) ? rh : rh / 2;
        // The first column starts after the check box and picture, so its width runs from there to
        // the column's edge.
        int width = j == 0 ? column.rcHeader.right - x : column.rcHeader.Width();
        if (x + width > cw) width -= ScrollWidth();
        CRect rcText(x, y + edge, x + width, y + lineHeight - edge);
        Gdiplus::Image* own = item.Image();
        if (own || (item.nImageIndex != -1 && m_pImage)) {
            const CSize size = own ? item.sizeImage : m_sizeImage;
            const int offset = (lineHeight < 2 * size.cy || middle) ? (lineHeight - size.cy) / 2 + edge : gap;
            if (own) {
                graphics.DrawImage(own, Gdiplus::Rect(x, y + offset, size.cx, size.cy));
            } else {
                DrawFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, item.nImageIndex, x, y + offset);
            }
            // Moves just the text. x stays, because the hosted controls and the next column are
            // placed from it.
            rcText.left += size.cx + gap;
        }

        const ARGB32 colour = CellTextColour(hover, current, item.clrText, row.bRowColor, row.clrText);

        // Measured against the room left beside the picture and stored in the item on every draw,
        // so the flags follow changes of column width.
        item.bTitleTruncated = DuiTextWidth(graphics, item.strTitle, font) > static_cast<float>(rcText.Width());
        item.bContentTruncated = DuiTextWidth(graphics, content, font) > static_cast<float>(rcText.Width());

        Gdiplus::StringFormat format;
        format.SetAlignment(DuiHorizontalAlignment(column.uAlignment != 0xFFFF ? column.uAlignment : m_uAlignment));
        format.SetLineAlignment(
            DuiVerticalAlignment(column.uVAlignment != 0xFFFF ? column.uVAlignment : m_uVAlignment));
        format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        SetTextFlags(format, m_bTextWrap);
        const Gdiplus::RectF rcLayout = DuiRectF(rcText.left, rcText.top, rcText.Width(), rcText.Height());
        // A link is drawn in place of both title and content. It takes the hover colour just while
        // the mouse is on this very cell, not elsewhere in the row.
        if (!link.IsEmpty()) {
            ARGB32 linkColour = item.clrText != 0 ? item.clrText : m_clrText.GetColor();
            if (hover && row.nHoverItem == j) linkColour = m_clrTextHover.GetColor();
            DuiDrawString(graphics, link, item.bUseTitleFont ? titleFont : font, rcLayout, format,
                          item.bUseTitleFont ? m_clrTitle.GetColor() : linkColour);
        } else {
            DuiDrawString(graphics, item.strTitle, item.bUseTitleFont ? titleFont : font, rcLayout, format,
                          item.bUseTitleFont ? m_clrTitle.GetColor() : colour);
            if (!content.IsEmpty()) {
                // With rows of 40 at 96 DPI the text area starts at y + 1, so the second line
                // starts at y + 1 + 20 + 2 = y + 23 and is 20 - 4 = 16 high. It ends at y + 39, 1
                // above the row's bottom.
                DuiDrawString(
                    graphics, content, font,
                    DuiRectF(rcText.left, rcText.top + rh / 2 + middleGap, rcText.Width(), rh / 2 - 2 * middleGap),
                    format, colour);
            }
        }

        // This test must stay in front of the call: PlaceCellControls uses item.pExtra without
        // checking it.
        if (item.HostedCount() > 0) {
            CRect rcHost(x, y + 1, rcText.right, y + rh - 1);
            if (rcHost.right > cw) rcHost.right -= ScrollWidth();
            PlaceCellControls(item, j, rcHost);
        }

        // After the first column x returns to the column's real edge, whatever indent the check
        // box, picture or left position gave.
        x = j == 0 ? column.rcHeader.right : x + column.rcHeader.Width();
        if (m_nFixedColumnCount > 0 && m_nVirtualLeft > 0 && j == m_nFixedColumnCount - 1) m_nFixedRowWidth = x;
    }

    if (m_pImageSeperator) {
        graphics.DrawImage(m_pImageSeperator.get(), Gdiplus::Rect(0, y + rh, cw - 2, m_sizeSeperator.cy));
    } else if (m_clrSeperator.GetColor() != 0) {
        // The separate row line colour needs both its switch and a value other than 0; otherwise
        // the general separator colour is used.
        const ARGB32 line = (m_bGridRowColor && m_clrRowSep != 0) ? m_clrRowSep : m_clrSeperator.GetColor();
        Gdiplus::SolidBrush brush{Gdiplus::Color(line)};
        graphics.FillRectangle(&brush, 0, y + rh, cw - 2, 1);
    }
}

void CDuiGridCtrl::PlaceCellControls(GridItemInfo& item, int nColumn, const CRect& rcCell) {
    const bool fixed = nColumn < m_nFixedColumnCount;
    CRect rcParent = rcCell;
    // Turns picture coordinates into those of the window. With a sideways scroll of 50, a cell at
    // 200 lands at m_rc.left + 150, while a fixed column does not move. The row offset is taken
    // off here just as CopyToWindow does for the pixels.
    rcParent.OffsetRect(m_rc.left - (fixed ? 0 : m_nVirtualLeft), m_rc.top - m_nVirtualTop % RowHeight());
    const CRect rcView(m_rc.left, m_rc.top + m_nHeaderHeight, m_rc.right, m_rc.bottom);
    PlaceHostedControls(item.pExtra->vecControls, rcParent, [&](const CRect& rc) {
        // Wholly in the rows' view; over the fixed columns only a fixed column's own controls.
        bool show =
            rc.left >= rcView.left && rc.top >= rcView.top && rc.right <= rcView.right && rc.bottom <= rcView.bottom;
        // Needs the width DrawHeader stored earlier in the same draw. It is 0 while the grid is
        // not scrolled sideways, and then this test hides nothing.
        if (show && m_nFixedColumnCount > 0 && rc.left < m_rc.left + m_nFixedHeaderWidth) show = fixed;
        return show;
    });
}

// The scroll offsets take effect here: the header is read from x = hx, the rows also from r below
// the header. The fixed columns are read from x = 0 and copied second, so they cover the scrolled
// cells at the left edge.
void CDuiGridCtrl::CopyToWindow(CDC& dc) {
    const int vw = m_rc.Width() - ScrollWidth();
    const int hx = m_nVirtualLeft;
    const int r = m_nVirtualTop % RowHeight();
    const int hh = m_nHeaderHeight;
    const int w = GetColumnsWidth();
    if (hh > 0) {
        dc.BitBlt(m_rc.left, m_rc.top, vw, hh, &m_memDC, hx, 0, SRCCOPY);
        if (m_nFixedColumnCount > 0 && m_nFixedHeaderWidth > 0) {
            dc.BitBlt(m_rc.left, m_rc.top, m_nFixedHeaderWidth, hh, &m_memDC, 0, 0, SRCCOPY);
        }
    }
    int rowsHeight = m_rc.Height() - hh;
    // Columns wider than the grid need a horizontal scroll bar, and its height is kept free of
    // rows.
    if (w > m_rc.Width()) rowsHeight -= ScrollWidth();
    if (rowsHeight > 0 && GetRowCount() > 0) {
        dc.BitBlt(m_rc.left, m_rc.top + hh, vw, rowsHeight, &m_memDC, hx, hh + r, SRCCOPY);
        if (m_nFixedColumnCount > 0 && m_nFixedRowWidth > 0) {
            dc.BitBlt(m_rc.left, m_rc.top + hh, m_nFixedRowWidth, rowsHeight, &m_memDC, 0, hh + r, SRCCOPY);
        }
    }
    if (m_bGridEdge) {
        // Worked out in 64 bits because rows times height can pass the int range: 100 million rows
        // of 40 make 4,000,000,000. After the comparison with m_rc.bottom the value fits an int
        // again.
        const int64_t rowsBottom =
            static_cast<int64_t>(m_rc.top) + hh + static_cast<int64_t>(GetRowCount()) * RowHeight();
        CRect edge(m_rc.left, m_rc.top, w > m_rc.Width() ? m_rc.left + vw : m_rc.left + w,
                   rowsBottom < m_rc.bottom ? static_cast<int>(rowsBottom) : m_rc.bottom);
        dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    } else if (m_bGridHeaderEdge) {
        CRect edge(m_rc.left, m_rc.top, w > m_rc.Width() ? m_rc.left + vw : m_rc.left + w, m_rc.top + hh);
        dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    }
    // Comes last so that the copied rows and the edge do not cover the strip.
    if (IsPaging()) DrawPagingStrip(dc);
}

void CDuiGridCtrl::DrawPagingStrip(CDC& dc) {
    const CRect& up = m_rcPageUp;
    dc.FillSolidRect(&up, kPageButtonFace);
    const bool firstPage = m_nCurrentPage <= 1;
    const Gdiplus::Point upPoints[3] = {Gdiplus::Point(up.left + 1, up.bottom - 3),
                                        Gdiplus::Point(up.right - 1, up.bottom - 3),
                                        Gdiplus::Point((up.left + up.right) / 2, up.top + 3)};
    // On the first page the fill equals the button's face, so just a light outline remains and the
    // arrow looks disabled. The down arrow does the same on the last page.
    DrawTriangle(dc, upPoints, firstPage ? kPageButtonOff : RGB(0, 0, 0), firstPage ? kPageButtonFace : RGB(0, 0, 0));

    const CRect& down = m_rcPageDown;
    dc.FillSolidRect(&down, kPageButtonFace);
    // Pages count from 1, so this is the number of rows after the current page. With 100 rows and
    // 20 a page, page 4 leaves 20 and page 5 leaves 0, which makes it the last. The 64-bit product
    // cannot overflow.
    const bool lastPage =
        static_cast<int64_t>(GetRowCount()) - static_cast<int64_t>(m_nPageRowSize) * m_nCurrentPage < 1;
    const Gdiplus::Point downPoints[3] = {Gdiplus::Point(down.left + 1, down.top + 3),
                                          Gdiplus::Point(down.right - 1, down.top + 3),
                                          Gdiplus::Point((down.left + down.right) / 2, down.bottom - 3)};
    DrawTriangle(dc, downPoints, lastPage ? kPageButtonOff : RGB(0, 0, 0), lastPage ? kPageButtonFace : RGB(0, 0, 0));

    const CRect& number = m_rcPageNum;
    dc.FillSolidRect(&number, kPageNumberFace);
    CFont pageFont;
    pageFont.CreateFont(DpiScaled(16), 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"微軟正黑體");
    HFONT oldFont = dc.SelectObject(&pageFont);
    const COLORREF oldColour = dc.SetTextColor(kPageNumberText);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    // The upper half holds the page number and the lower half the sign for "page". lower starts at
    // upper.bottom, so an odd height leaves no gap.
    CRect upper(number.left, number.top, number.right, number.top + number.Height() / 2);
    CRect lower(number.left, upper.bottom, number.right, number.bottom);
    CString page;
    page.Format(u"%d", m_nCurrentPage);
    dc.DrawText(page, &upper, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.DrawText(CString(u"頁"), &lower, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    // The old font has to be back in dc before pageFont is destroyed at the end of the function,
    // since GDI does not delete a font that is still selected.
    dc.SelectObject(oldFont);
}
