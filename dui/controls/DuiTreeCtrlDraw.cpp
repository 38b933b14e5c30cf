// CDuiTreeCtrl: drawing. The shown rows that meet the view (the strip) are painted with GDI+ into a
// memory picture of the strip's size, over a veiled copy of what lies under the tree; the items' hosted
// controls are placed over their rows. Every paint copies the part in view to the window.
#include <algorithm>
#include <climits>

#include "dui/controls/DuiScroll.h"
#include "dui/controls/DuiTreeCtrl.h"
#include "dui/core/ControlSupport.h"
#include "dui/core/DuiDpi.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// The strips' frame counts, passed to DrawStripFrame with the size of one frame; PaintRow picks
// frames up to 4 for the check box and the toggle, and up to 5 for the collapse image.
constexpr int kCheckFrames = 6;
constexpr int kCollapseFrames = 8;
constexpr int kToggleFrames = 6;

}  // namespace

// Turns the scroll bar positions into content offsets, then finds the strip: the first and last
// shown rows that meet the view, its top and its height. DrawControl and PaintRows work from these
// members, so it runs before them; the layout is brought up to date first because row tops and
// heights are read from it.
void CDuiTreeCtrl::UpdateViewRange() {
    EnsureLayout();
    const int vw = ViewWidth();
    const int cw = ContentWidth();
    m_nScrollX = 0;
    if (m_pHScroll->m_nMaxRange >= 1) {
        // The position is a share of the hidden width: with a content of 1000, a view of 800 and
        // position 50 of 100, the offset is 200 * 50 / 100 = 100.
        m_nScrollX =
            static_cast<int>(static_cast<double>(cw - vw) * m_pHScroll->m_nCurrentPos / m_pHScroll->m_nMaxRange);
    }
    m_nScrollY = 0;
    if (m_pVScroll->m_nMaxRange >= 1) {
        const double overflow = static_cast<double>(GetTreeVirtualHeight()) - m_rc.Height();
        // Clamped while still a double, because converting a value outside the range of int is
        // undefined.
        m_nScrollY = static_cast<int>(std::clamp(overflow * m_pVScroll->m_nCurrentPos / m_pVScroll->m_nMaxRange,
                                                 static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    }
    // Content shorter than the tree makes the overflow negative; the view then stays at the top
    // and the bar is put back to 0 to agree with it.
    if (m_nScrollY < 0) {
        m_nScrollY = 0;
        if (m_pVScroll->m_nCurrentPos != 0) m_pVScroll->SetCurPos(0);
    }
    // A tree without shown rows has no first or last row: nothing is painted or read.
    m_nFirstRow = m_rows.RowBelow(m_nScrollY);
    m_nLastRow = -1;
    m_nStripTop = 0;
    m_nStripHeight = 0;
    if (m_nFirstRow < 0) return;
    m_nLastRow = m_rows.RowBelow(static_cast<int64_t>(m_nScrollY) + m_rc.Height());
    // A negative answer here means the view reaches past the last row, so the strip ends with the
    // last shown one.
    if (m_nLastRow < 0) m_nLastRow = m_rows.ShownAt(m_rows.ShownCount() - 1);
    m_nStripTop = RowTop(m_nFirstRow);
    // Summed in 64 bits and cut to INT_MAX, since the rows' tops may exceed an int.
    m_nStripHeight =
        static_cast<int>(std::min<int64_t>(m_rows.Top(m_nLastRow) + m_rows.Height(m_nLastRow) - m_nStripTop, INT_MAX));
}

// Rebuilds the strip picture only when m_bUpdate is not set; otherwise the picture and the offsets
// of the last paint are copied again.
void CDuiTreeCtrl::DrawControl(CDC& dc, CRect) {
    if (!m_bIsVisible || m_rc.Width() <= 0 || m_rc.Height() <= 0) return;
    if (!m_bUpdate) {
        UpdateViewRange();
        PaintRows(dc);
    }
    if (m_nFirstRow < 0) return;
    // The first row may begin above the view: with a strip top of 60 and a scroll offset of 70,
    // the copy starts 10 pixels down the picture.
    const int y0 = std::max(0, m_nScrollY - m_nStripTop);
    int height = m_rc.Height();
    // Columns wider than the control leave the bottom band to the horizontal scroll bar; ViewWidth
    // keeps the vertical one clear in the same way.
    if (GetColumnsWidth() > m_rc.Width()) height -= ScrollWidth();
    // Content shorter than the tree: only the rows are copied, the rest shows what lies under it.
    height = std::min(height, m_nStripHeight - y0);
    if (height > 0) dc.BitBlt(m_rc.left, m_rc.top, ViewWidth(), height, &m_memDC, m_nScrollX, y0, SRCCOPY);
}

void CDuiTreeCtrl::PaintRows(CDC& dc) {
    std::vector<DuiObjectRef<CControlBase>> previous;
    // The controls shown by the last paint are set aside and the member starts empty. Both ways
    // out pass the old list on for hiding, the normal one only after the rows have placed their
    // controls.
    previous.swap(m_vecShownControls);
    m_nRowsPainted = 0;
    const int vw = ViewWidth();
    const int cw = ContentWidth();
    const int sh = m_nStripHeight;
    if (m_nFirstRow < 0 || cw <= 0 || sh <= 0 || vw <= 0) {
        UpdateMemDC(dc, 1, 1);
        HideHostedControlsOutOfView(previous);
        return;
    }
    // The picture is as wide as the whole content but only as high as the strip, so x is a content
    // coordinate while y counts from the strip's top. Only the columns in view are filled and
    // veiled below.
    UpdateMemDC(dc, cw, sh);
    const int hx = m_nScrollX;
    const int y0 = std::max(0, m_nScrollY - m_nStripTop);
    m_memDC.FillSolidRect(hx, 0, vw, sh, kWhite);
    DrawVeil(dc, hx, y0, vw, std::min(m_rc.Height(), sh - y0));

    Gdiplus::Graphics graphics(m_memDC.GetSafeHdc());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    const Gdiplus::Font titleFont = MakeControlFont(m_strFontTitle, m_nFontTitleWidth, m_nFontTitleStyle);
    const Gdiplus::Font font = MakeControlFont(m_strFont, m_nFontWidth, m_nFontStyle);
    Gdiplus::StringFormat format;
    SetDuiRowTextFormat(format, m_uAlignment, m_uVAlignment, m_bTextWrap);
    // Row numbers are display indices that also count hidden nodes, so the loop steps with
    // NextShownRow instead of adding 1; its -1 at the end stops the loop.
    for (int row = m_nFirstRow; row >= 0 && row <= m_nLastRow; row = NextShownRow(row)) {
        PaintRow(graphics, font, titleFont, format, row, RowTop(row) - m_nStripTop);
        ++m_nRowsPainted;
    }
    HideHostedControlsOutOfView(previous);
}

// Paints one row from left to right, with x moving past each part that is drawn, so that a missing
// image takes no room. The order matters: the background goes under the images, and those under
// the text. It also places the items' hosted controls in window coordinates.
void CDuiTreeCtrl::PaintRow(Gdiplus::Graphics& graphics, const Gdiplus::Font& font, const Gdiplus::Font& titleFont,
                            const Gdiplus::StringFormat& format, int nRow, int y) {
    TreeNodeInfo& node = NodeAtRow(nRow);
    const int h = static_cast<int>(m_rows.HeightOfKey(KeyOf(node)));
    const int cw = ContentWidth();
    const bool hover = nRow == m_nHoverRow;
    const bool current = nRow == m_nCurrentRow;
    const bool expanded = !node.bCollapsed;

    // The paddings are pixels at 96 DPI, scaled as the row and its fonts are: a picture or a check box
    // stands 3 from what follows it; a line keeps 1 from the row's edges, the second 2 more from the middle.
    const int gap = DpiScaled(3);
    const int edge = DpiScaled(1);
    const int middleGap = DpiScaled(2);

    // The toggle: for a node with children or a root; a childless child keeps only its indent.
    int x = 0;
    if (m_pImageToggle) {
        // With a toggle 16 wide, a level 2 node starts at 32; if it has children its box fills 32
        // to 48 and the rest of the row starts at 48.
        x = node.nLevel * m_sizeToggle.cx;
        if (node.nChildCount > 0 || node.nParentId == 0) {
            // Frames 0 and 1 are collapsed, plain and hovered; 3 and 4 are expanded.
            const int frame = (hover ? 1 : 0) + (expanded ? 3 : 0);
            DrawStripFrame(graphics, m_pImageToggle.get(), m_sizeToggle, kToggleFrames, frame, x,
                           y + (h - m_sizeToggle.cy) / 2);
            x += m_sizeToggle.cx;
        }
    }

    // A colour of 0 means no fill. The fill starts after the toggle, so the indent keeps the
    // veiled background.
    if (const ARGB32 back = RowBackground(hover, current, node.bBackColor, node.clrBack); back != 0) {
        Gdiplus::SolidBrush brush{Gdiplus::Color(back)};
        graphics.FillRectangle(&brush, x, y, cw - x, h);
    }

    if (node.nCheck != -1 && m_pImageCheck) {
        // Unchecked uses frames 0 and 1 (hovered), checked 2 and 4 (hovered).
        const int frame = hover ? (node.nCheck == 1 ? 4 : 1) : (node.nCheck == 1 ? 2 : 0);
        DrawStripFrame(graphics, m_pImageCheck.get(), m_sizeCheck, kCheckFrames, frame, x,
                       y + ImageOffset(h, m_sizeCheck.cy));
        x += m_sizeCheck.cx + gap;
    }
    // The node's own image wins over an index into the shared strip.
    if (node.pImage) {
        graphics.DrawImage(node.pImage.get(), Gdiplus::Rect(x, y + ImageOffset(h, node.nImageHeight), node.nImageWidth,
                                                            node.nImageHeight));
        x += node.nImageWidth + gap;
    } else if (node.nImageIndex != -1 && m_pImage) {
        DrawStripFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, node.nImageIndex, x,
                       y + ImageOffset(h, m_sizeImage.cy));
        x += m_sizeImage.cx + gap;
    }
    // The right image is placed from the content's right edge and leaves x alone, so the items do
    // not make room for it.
    if (node.pRightImage) {
        graphics.DrawImage(node.pRightImage.get(),
                           Gdiplus::Rect(cw - node.nRightImageWidth - 1, y + ImageOffset(h, node.nRightImageHeight),
                                         node.nRightImageWidth, node.nRightImageHeight));
    } else if (node.nRightImageIndex != -1 && m_pImage) {
        DrawStripFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, node.nRightImageIndex,
                       cw - m_sizeImage.cx - 1, y + ImageOffset(h, m_sizeImage.cy));
    }

    // A left position other than 0 replaces the running x, so the first item starts at the same
    // place on every level.
    int s = m_nLeftPos != 0 ? m_nLeftPos : x;
    // A node may hold fewer or more items than there are columns; only pairs of both are painted.
    const int items = std::min(static_cast<int>(node.vecItem.size()), GetColumnCount());
    for (int i = 0; i < items; ++i) {
        TreeItemInfo& item = node.vecItem[static_cast<size_t>(i)];
        const CRect rcItem = ItemRect(nRow, i);
        const bool twoLines = !item.strContent.IsEmpty() && item.strLink.IsEmpty();
        const int areaHeight = twoLines ? h / 2 : h;
        // The first item gives up what the indent and images took, so it still ends at its
        // column's edge: starting at 60 in a column from 0 to 200, it is 140 wide.
        int width = i == 0 ? rcItem.right - s - rcItem.left : rcItem.Width();
        if (s + width > cw) width -= ScrollWidth();
        CRect rcText(s, y + edge, s + width, y + areaHeight - edge);

        int q = 0;
        // An own image with several frames is a collapse image and is left to the block below.
        if (item.pImage && item.nImageCount <= 1) {
            graphics.DrawImage(item.pImage.get(), Gdiplus::Rect(s, y + ImageOffset(h, item.nImageHeight),
                                                                item.nImageWidth, item.nImageHeight));
            q = item.nImageWidth + gap;
        } else if (item.nImageIndex != -1 && m_pImage) {
            DrawStripFrame(graphics, m_pImage.get(), m_sizeImage, m_nImagePicCount, item.nImageIndex, s,
                           y + ImageOffset(h, m_sizeImage.cy));
            q = m_sizeImage.cx + gap;
        }
        rcText.left += q;

        if (item.bCollapseItem) {
            if (item.pImage) {
                // The first half of the frames is collapsed, the second expanded: with 8 frames,
                // an expanded node uses 4, or 5 when hovered.
                const int frame = (hover ? 1 : 0) + (expanded ? item.nImageCount / 2 : 0);
                DrawStripFrame(graphics, item.pImage.get(), CSize(item.nImageWidth, item.nImageHeight),
                               item.nImageCount, frame, s + q, y + (h - item.nImageHeight) / 2);
            } else if (m_pImageCollapse) {
                const int frame = (hover ? 1 : 0) + (expanded ? 4 : 0);
                DrawStripFrame(graphics, m_pImageCollapse.get(), m_sizeCollapse, kCollapseFrames, frame, s + q,
                               y + (h - m_sizeCollapse.cy) / 2);
            }
        }

        const ARGB32 colour = CellTextColour(hover, current, item.clrText, node.bTextColor, node.clrText);

        item.bTitleTruncated = DuiTextWidth(graphics, item.strTitle, font) > static_cast<float>(rcText.Width());
        item.bContentTruncated = DuiTextWidth(graphics, item.strContent, font) > static_cast<float>(rcText.Width());

        const Gdiplus::RectF layout = DuiRectF(rcText.left, rcText.top, rcText.Width(), rcText.Height());
        const Gdiplus::Font& textFont = item.bTitleFont ? titleFont : font;
        if (!item.strLink.IsEmpty()) {
            // The hover colour needs both the hovered row and the hovered item; a title font
            // overrides either colour.
            ARGB32 linkColour = item.clrText != 0 ? item.clrText : m_clrText.GetColor();
            if (hover && node.nHoverItem == i) linkColour = m_clrTextHover.GetColor();
            DuiDrawString(graphics, item.strLink, textFont, layout, format,
                          item.bTitleFont ? m_clrTitle.GetColor() : linkColour);
        } else {
            DuiDrawString(graphics, item.strTitle, textFont, layout, format,
                          item.bTitleFont ? m_clrTitle.GetColor() : colour);
        }
        if (twoLines) {
            DuiDrawString(graphics, item.strContent, font,
                          DuiRectF(rcText.left, y + edge + h / 2 + middleGap, rcText.Width(), h / 2 - 2 * middleGap),
                          format, colour);
        }

        if (!item.vecControl.empty()) {
            CRect rcHost(s, y + 1, rcText.left + rcText.Width(), y + h - 1);
            if (rcHost.right > cw) rcHost.right -= ScrollWidth();
            // The same offset as in DrawControl's copy; if the two differed, the controls would
            // not lie over their cells.
            const int y0 = std::max(0, m_nScrollY - m_nStripTop);
            rcHost.OffsetRect(m_rc.left - m_nScrollX, m_rc.top - y0);
            // A control whose row is partly out of the tree is hidden.
            PlaceHostedControls(item.vecControl, rcHost,
                                [&](const CRect& rc) { return rc.top >= m_rc.top && rc.bottom <= m_rc.bottom; });
        }
        // The first item ends at its column's edge wherever it started; later ones advance by the
        // full column width, even if their text was narrowed for the scroll bar.
        s = i == 0 ? rcItem.right : s + rcItem.Width();
    }

    // Drawn just below the row, on the next row's first pixels; rows are painted downwards, so
    // that row's fill goes over it.
    if (m_pImageSeperator)
        graphics.DrawImage(m_pImageSeperator.get(), Gdiplus::Rect(0, y + h, cw - 2, m_sizeSeperator.cy));
}
